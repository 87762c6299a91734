#pragma once

#include "database.h"

#include <QList>
#include <QString>
#include <QStringList>

// The tables the server modules serve: the module table CUSMA and the system
// tables the client windows read, with their demo content.

namespace zami::server {

struct ColumnDef
{
    enum Type { Text, Integer, Float, Memo };
    QString name;
    Type type = Text;
    //! Bytes of a text column in the data code page; 0 for the other types.
    int size = 0;
    bool key = false;
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;

    //! The column of that name (any letter case); null when absent.
    const ColumnDef *column(const QString &name) const;
    //! Names of the key columns, in column order.
    QStringList keyColumns() const;
    //! Names of every column, in order.
    QStringList columnNames() const;
};

//! Every table the server creates.
const QList<TableDef> &allTables();
//! The table of that name (any letter case); null when the server has none.
const TableDef *findTable(const QString &name);
//! Whether a column of any table is a number (the dialect adapter asks this).
bool isNumericColumn(const QString &column);
//! Whether a column of any table holds text.
bool isTextColumn(const QString &column);

//! The company, database and administrator that first start creates.
struct DemoNames
{
    QString company = QStringLiteral("DEMO");
    QString database = QStringLiteral("DEMO");
    QString administrator = QStringLiteral("DS");
};

//! The password every demo user starts with.
inline constexpr const char *DemoPassword = "demo";

//! Creates the tables and fills the demo content when the database has no
//! CUSMA yet, else adds what ensureSecurityTables and ensureLookupMasters
//! add; safe against several sessions starting at once.
void ensureSchema(Database &db, const DemoNames &names);
//! Creates the password and ticket tables of a database made before they
//! existed; with `demo`, its users get the demo password.
void ensureSecurityTables(Database &db, const DemoNames *demo);
//! Creates the customer, supplier and account masters (COPMA, PURMA, ACTMA)
//! of a database made before they existed; with `demo`, with the demo rows.
void ensureLookupMasters(Database &db, const DemoNames *demo);

//! What a client's own statements (SimpleSQL, TransactionSQL, QueryUDFData,
//! provider and lookup conditions) may touch: they read the server's tables
//! and change them, except the tables that say who may do what (users,
//! companies, rights), what a program serves (programs, server data), which
//! rules run in every session (field and colour rules), and the per-user
//! documents that members keep for their owners. Password hashes (KVRPW)
//! and tickets (KVRTK) they neither read nor change.
ClientRules clientRules();
//! PostgreSQL: creates the role of clientRules() when missing, lets this
//! connection's user take it, and grants it on this database exactly what
//! the rules allow; safe against several sessions starting at once.
void ensureClientRole(Database &db, const ClientRules &rules);

} // namespace zami::server
