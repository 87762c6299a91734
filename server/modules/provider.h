#pragma once

#include "platform/data/wirepacket.h"
#include "schema.h"
#include "session.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace zami::server {

//! The tail of a SELECT: " WHERE (c1) AND (c2) ..." over the conditions that
//! are not empty, then " ORDER BY order" when given and " LIMIT n" when n > 0.
QString selectTail(const QStringList &conditions, const QString &order = {}, qint64 limit = 0);

//! A named source of packets: a data request [WHERE, ORDER BY] sets what it
//! serves, packets are read in turn from one cursor, changes may be applied.
class Provider
{
public:
    //! `rowLimit`, when given, caps every request at that many rows while positive.
    Provider(QString name, DatabaseSession &session, const int *rowLimit = nullptr);
    virtual ~Provider();

    const QString &name() const { return m_name; }
    //! Takes [WHERE, ORDER BY] (either may be empty) and starts over.
    void dataRequest(const plat::OleVariant &data);
    //! Starts over with the current request at the next packet.
    void reset();
    //! The data packet of the next `count` rows (-1 all that are left, 0
    //! only the field list); `rowCount` receives the number of rows.
    plat::OleVariant getRecords(int count, int *rowCount = nullptr);
    //! Applies a change log; see TableProvider.
    virtual plat::ReconcileErrors applyUpdates(const plat::Delta &delta, int maxErrors,
                                               int &errorCount);

    const QString &where() const { return m_where; }

protected:
    //! The statement serving the current request, in the engine's dialect.
    virtual QString selectSql(Row &params) = 0;
    virtual QList<plat::PacketField> fields() = 0;

    //! The client's condition, checked and translated; empty for none.
    QString condition() const;
    //! The client's order, checked and translated; `fallback` when empty.
    QString order(const QString &fallback) const;
    //! The request's condition, order (`fallbackOrder` when it has none) and row limit.
    QString tail(const QString &fallbackOrder) const;
    int rowLimit() const { return m_rowLimit ? *m_rowLimit : 0; }

    DatabaseSession &m_session;

private:
    //! Appends up to `count` rows of the cursor as row variants.
    void readRows(int count, QList<plat::OleVariant> &rows);
    void startReadAhead(int count);
    //! Waits for the read-ahead; its failure ends the cursor and is thrown.
    void finishReadAhead();

    QString m_name;
    const int *m_rowLimit;
    QString m_where;
    QString m_order;
    std::unique_ptr<Cursor> m_cursor;
    bool m_exhausted = false;
    // While a packet travels to the client and is decoded there, the next
    // one is read from the cursor on a worker: the client's decoding and the
    // database's stepping overlap instead of taking turns.
    // Rows are made and freed on the worker: the packet handed out last is
    // kept until the next one is asked for, as by then it has been sent,
    // and then dropped on the worker. Memory taken on one thread and given
    // back on another costs the allocator more than the rows cost to read.
    class ReadAhead;
    QList<plat::OleVariant> m_ahead;
    std::exception_ptr m_readError;
    plat::OleVariant m_sent;
    plat::OleVariant m_retired;
    std::unique_ptr<ReadAhead> m_readAhead;
};

//! All columns of one table, with optimistic apply against key and FLAG.
class TableProvider : public Provider
{
public:
    TableProvider(QString name, DatabaseSession &session, const TableDef &table,
                  const int *rowLimit = nullptr);

    //! Rows the current condition selects (capped by the row limit).
    qint64 recordCount();
    //! Inserts, changes and deletes in one transaction. A change or delete
    //! needs the record's FLAG, MODIFIER and MODI_DATE as fetched (where the
    //! table has them); FLAG becomes (FLAG + 1) mod 1000, a new record gets
    //! 1. Refused changes come back with the reason; with more refusals than
    //! maxErrors (-1: no limit) nothing is kept. The tables keep no detail
    //! records: a change carrying detail changes is refused whole (Invalid),
    //! with its details.
    plat::ReconcileErrors applyUpdates(const plat::Delta &delta, int maxErrors,
                                       int &errorCount) override;

    const TableDef &table() const { return m_table; }
    static plat::PacketField packetField(const ColumnDef &c);

protected:
    QString selectSql(Row &params) override;
    QList<plat::PacketField> fields() override;
    //! Why `change` may not be applied at all; empty when it may.
    virtual QString whyRefused(const plat::Delta &delta, const plat::DeltaChange &change) const;

private:
    const TableDef &m_table;
};

} // namespace zami::server

namespace zami::server {

//! Per record of a table: its key and one colour description per ruled
//! component, from the program's rule document in ADMNH.
class ColorProvider : public Provider
{
public:
    ColorProvider(QString name, DatabaseSession &session, const TableDef &table, QString program,
                  const int *rowLimit = nullptr);

protected:
    QString selectSql(Row &params) override;
    QList<plat::PacketField> fields() override;

private:
    struct Rule
    {
        QString condition;
        QString description;
    };
    struct Component
    {
        QString name;
        QList<Rule> rules;
    };
    void loadRules();

    const TableDef &m_table;
    QString m_program;
    QList<Component> m_components;
    bool m_loaded = false;
};

//! The saved query schemes of one user and program.
class SchemeProvider : public TableProvider
{
public:
    //! `actsFor` tells whether the session may act for a user: changes to
    //! schemes of anyone else are refused.
    SchemeProvider(QString name, DatabaseSession &session,
                   std::function<bool(const QString &)> actsFor);
    void select(const QString &user, const QString &program);

protected:
    QString selectSql(Row &params) override;
    QString whyRefused(const plat::Delta &delta, const plat::DeltaChange &change) const override;

private:
    std::function<bool(const QString &)> m_actsFor;
    QString m_user;
    QString m_program;
};

} // namespace zami::server
