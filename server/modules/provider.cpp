/*
 * Serves the rows of database queries to clients in packets and applies clients' change deltas
 * back to tables. Provider keeps the condition and order of the last data request and opens a
 * cursor on the first getRecords that asks for rows. After a packet it may fetch the next one's
 * rows on a single worker thread, and getRecords, reset and the destructor wait for that job
 * before they touch the shared buffer, cursor or error. TableProvider selects one table's columns
 * and applies inserts, modifications and deletions in one transaction, each change under its own
 * savepoint, matching records by key, FLAG and audit stamps. ColorProvider turns XML colour rules
 * stored per program into CASE columns, and SchemeProvider reads the CONSAVE records of one user
 * and program and refuses changes to records of owners the session may not act for.
 */
#include "provider.h"

#include "kernel/alertlog.h"
#include "platform/core/codepage.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zami::server {

using plat::OleVariant;

// One thread for the provider's life: a thread per packet would start each
// packet's rows in a fresh allocator arena.
class Provider::ReadAhead
{
public:
    // m_thread is declared last, so the mutex, condition variable, job and stop flag exist before
    // the thread starts running run().
    ReadAhead()
        : m_thread([this] { run(); })
    { }
    ~ReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            // Set under the lock, so the worker's wait predicate cannot miss it; a job posted but
            // not yet started is dropped.
            m_stop = true;
        }
        m_wake.notify_all();
        // Blocks until a job already running has returned.
        m_thread.join();
    }
    //! Runs job on the worker, after the one before has finished.
    void post(std::function<void()> job)
    {
        {
            std::unique_lock lock(m_mutex);
            // At most one job is pending or running: a second post waits until the worker has
            // cleared the first.
            m_wake.wait(lock, [this] { return !m_job; });
            m_job = std::move(job);
        }
        // notify_all, because the worker, post and wait callers all sleep on the one condition
        // variable.
        m_wake.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // m_job is cleared only after the job has returned, so this waits for completion, not just
        // for the start.
        m_wake.wait(lock, [this] { return !m_job; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (m_stop)
                return;
            // The job runs unlocked, so post and wait can take the mutex and go back to sleep on
            // their predicate.
            lock.unlock();
            m_job();
            lock.lock();
            m_job = nullptr;
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    bool m_stop = false;
    std::thread m_thread;
};

// Builds the clause after FROM. Blank conditions are dropped and each other one is parenthesised,
// so an OR inside one cannot bind across the AND. Example: {"A=1 OR B=2", ""}, "ID", 50 gives "
// WHERE (A=1 OR B=2) ORDER BY ID LIMIT 50"; all blank with limit 0 gives an empty string.
QString selectTail(const QStringList &conditions, const QString &order, qint64 limit)
{
    QStringList terms;
    for (const QString &c : conditions) {
        if (!c.trimmed().isEmpty())
            terms << u'(' + c + u')';
    }
    QString tail;
    if (!terms.isEmpty())
        tail += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    if (!order.trimmed().isEmpty())
        tail += QStringLiteral(" ORDER BY ") + order;
    if (limit > 0)
        tail += QStringLiteral(" LIMIT %1").arg(limit);
    return tail;
}

Provider::Provider(QString name, DatabaseSession &session, const int *rowLimit)
    : m_session(session)
    , m_name(std::move(name))
    , m_rowLimit(rowLimit)
{ }

Provider::~Provider()
{
    // Waits for the worker before the members it writes are destroyed; a read error it stored is
    // rethrown here and swallowed.
    try {
        finishReadAhead();
    } catch (...) {
        // Nobody is left to be told.
    }
}

// data is an array of [condition, order], a single value taken as the condition, or blank for
// neither. Example: ["all", "NAME"] leaves no condition and orders by NAME.
void Provider::dataRequest(const OleVariant &data)
{
    QString where, order;
    if (data.isArray()) {
        const QList<OleVariant> items = data.toList();
        where = items.value(0).toString().trimmed();
        order = items.value(1).toString().trimmed();
    } else if (!data.isBlank()) {
        where = data.toString().trimmed();
    }
    if (where.compare(QStringLiteral("All"), Qt::CaseInsensitive) == 0)
        where.clear();
    // Checked now, so a bad condition fails the request, not a later fetch.
    m_session.dialect().translateFragment(where);
    m_session.dialect().translateFragment(order);
    // Kept untranslated; condition() and order() translate again each time they are used.
    m_where = where;
    m_order = order;
    // Drops the open cursor and buffered rows, so the next getRecords runs the query again with
    // the new condition.
    reset();
}

void Provider::reset()
{
    try {
        // The worker appends to m_ahead, so it must be idle before the buffer is cleared.
        finishReadAhead();
    } catch (...) {
        // The rows read ahead belong to the request being dropped.
    }
    m_ahead.clear();
    m_sent = OleVariant();
    m_retired = OleVariant();
    // With m_exhausted false as well, the next getRecords that asks for rows opens a fresh cursor.
    m_cursor.reset();
    m_exhausted = false;
}

QString Provider::condition() const
{
    // An empty condition gives an empty string, which selectTail drops.
    return m_where.isEmpty() ? QString() : m_session.dialect().translateFragment(m_where);
}

QString Provider::order(const QString &fallback) const
{
    // The fallback is returned as given, without translation.
    return m_order.isEmpty() ? fallback : m_session.dialect().translateFragment(m_order);
}

QString Provider::tail(const QString &fallbackOrder) const
{
    // Example: condition "ID>5", no order, fallback "ID", limit 100 give " WHERE (ID>5) ORDER BY
    // ID LIMIT 100".
    return selectTail({ condition() }, order(fallbackOrder), rowLimit());
}

void Provider::readRows(int count, QList<OleVariant> &rows)
{
    QList<Row> read;
    // A false fetch marks the end; the rows fetched by that call are still appended below.
    if (!m_cursor->fetch(count, read))
        m_exhausted = true;
    rows.reserve(rows.size() + read.size());
    // Each Row becomes one list variant, appended after the rows already in rows.
    for (Row &row : read)
        rows.append(OleVariant::fromList(std::move(row)));
}

void Provider::startReadAhead(int count)
{
    // Made on the first read-ahead and kept for later packets.
    if (!m_readAhead)
        m_readAhead = std::make_unique<ReadAhead>();
    // Captures this; the destructor and reset wait for the job, so the provider outlives it.
    m_readAhead->post([this, count] {
        // The previous packet's hold is dropped on the worker thread, beside the rows it reads.
        m_retired = OleVariant();
        try {
            readRows(count, m_ahead);
        } catch (...) {
            // Kept for finishReadAhead to rethrow on the caller's thread.
            m_readError = std::current_exception();
        }
    });
}

// Has to run before m_ahead, m_cursor or m_exhausted are read, since the worker may still be
// writing them.
void Provider::finishReadAhead()
{
    if (m_readAhead)
        m_readAhead->wait();
    // The worker only marks the end; the cursor is closed here, on the caller's thread.
    if (m_exhausted)
        m_cursor.reset();
    if (m_readError) {
        // exchange clears the stored error, so it is thrown once; the buffer and cursor go with
        // it, and the next fetch starts the query again.
        const std::exception_ptr error = std::exchange(m_readError, nullptr);
        m_ahead.clear();
        m_cursor.reset();
        std::rethrow_exception(error);
    }
}

// count 0 gives a packet of fields with no rows and eof set; a negative count asks for all
// remaining rows.
OleVariant Provider::getRecords(int count, int *rowCount)
{
    finishReadAhead();
    QList<OleVariant> rows;
    bool eof = true;
    if (count != 0) {
        // !m_exhausted keeps a query that has been read to its end from opening again once its
        // cursor is closed.
        if (!m_cursor && !m_exhausted) {
            Row params;
            const QString sql = selectSql(params);
            m_cursor = m_session.cursorDatabase(m_name).openCursor(sql, params);
        }
        // Buffered rows are served first. Example: 50 buffered and count 20 take 20 and leave 30;
        // count 80 takes all 50 and leaves 30 missing.
        if (count < 0 || count >= m_ahead.size()) {
            rows = std::move(m_ahead);
            m_ahead.clear();
        } else {
            rows = m_ahead.mid(0, count);
            m_ahead.remove(0, count);
        }
        // -1 asks readRows for everything left; 0 means the buffer covered the request and nothing
        // is fetched.
        const int missing = count < 0 ? -1 : count - int(rows.size());
        if (m_cursor && missing != 0) {
            try {
                readRows(missing, rows);
            } catch (...) {
                m_ahead.clear();
                // With the cursor gone and m_exhausted unchanged, the next call reopens the query
                // from the start.
                m_cursor.reset();
                throw;
            }
        }
        if (m_exhausted)
            m_cursor.reset();
        // End of data only when the cursor is closed and nothing is left buffered.
        eof = !m_cursor && m_ahead.isEmpty();
    }
    if (rowCount)
        *rowCount = int(rows.size());
    OleVariant packet = plat::WirePacket::toVariant(fields(), std::move(rows), eof);
    m_retired = std::exchange(m_sent, OleVariant());
    // Reads ahead only for a positive count with an open cursor, an empty buffer and the session's
    // consent; it fetches count rows for the next call.
    if (count > 0 && m_cursor && m_ahead.isEmpty() && m_session.cursorsMayReadAhead()) {
        // This packet is held until the next getRecords, whose worker job then releases it.
        m_sent = packet;
        startReadAhead(count);
    } else {
        // Without a read-ahead the previous packet is released on this thread instead.
        m_retired = OleVariant();
    }
    return packet;
}

plat::ReconcileErrors Provider::applyUpdates(const plat::Delta &, int, int &)
{
    // The base provider takes no changes; TableProvider overrides this.
    throw plat::Exception(QStringLiteral("The provider %1 does not take changes").arg(m_name));
}

// ---------------------------------------------------------------------------

TableProvider::TableProvider(QString name, DatabaseSession &session, const TableDef &table,
                             const int *rowLimit)
    : Provider(std::move(name), session, rowLimit)
    , m_table(table)
{ }

plat::PacketField TableProvider::packetField(const ColumnDef &c)
{
    plat::PacketField f;
    f.name = c.name;
    f.key = c.key;
    // Key columns are the required ones; only text columns carry a size.
    f.required = c.key;
    switch (c.type) {
    case ColumnDef::Text:
        f.kind = plat::FieldKind::String;
        f.size = c.size;
        break;
    case ColumnDef::Integer:
        f.kind = plat::FieldKind::Integer;
        break;
    case ColumnDef::Float:
        f.kind = plat::FieldKind::Float;
        break;
    case ColumnDef::Memo:
        f.kind = plat::FieldKind::Memo;
        break;
    }
    return f;
}

QList<plat::PacketField> TableProvider::fields()
{
    QList<plat::PacketField> list;
    for (const ColumnDef &c : m_table.columns)
        list.append(packetField(c));
    return list;
}

QString TableProvider::selectSql(Row &)
{
    // Without a client order, rows come sorted by the key columns, so packets follow each other in
    // a stable order.
    return QStringLiteral("SELECT %1 FROM %2").arg(m_table.columnNames().join(u','), m_table.name)
        + tail(m_table.keyColumns().join(u','));
}

qint64 TableProvider::recordCount()
{
    // No order or limit here: a LIMIT would apply to the single count row, so the cap is applied
    // below. Example: 5000 matching rows with a limit of 1000 give 1000.
    const QList<Row> rows = m_session.clientRead(
        QStringLiteral("SELECT COUNT(*) FROM %1").arg(m_table.name) + selectTail({ condition() }));
    qint64 count = rows.value(0).value(0).toInt64();
    if (rowLimit() > 0)
        count = qMin<qint64>(count, rowLimit());
    return count;
}

namespace {

// Thrown to refuse one change; applyUpdates catches it and reports the change instead of stopping.
struct Refusal
{
    plat::ReconcileCode code;
    QString message;
};

// The fields of a delta mapped to the columns of its table, once per apply.
struct DeltaColumns
{
    // Referenced, not copied: the map must not outlive the table definition.
    const TableDef &table;
    //! Per delta field; null for a nested dataset field, which is no column.
    QList<const ColumnDef *> columns;
    QStringList keys;
    // Delta field positions of the columns in keys, in the same order.
    QList<int> keyIndexes;
    // -1 when the delta has no FLAG field; the constructor accepts that only for a table without
    // FLAG.
    int flagIndex = -1;
    bool hasFlag = false;
    //! The audit columns a change stamps, with their delta fields: FLAG
    //! wraps at 1000, so these tell a wrapped counter from the copy fetched.
    QStringList stamps;
    QList<int> stampIndexes;
    //! Of the reconcile texts.
    Language language;

    // A field the table does not have makes the whole delta unusable.
    DeltaColumns(const TableDef &t, const plat::Delta &delta, Language lang)
        : table(t)
        , keys(t.keyColumns())
        , flagIndex(delta.fieldIndex(QStringLiteral("FLAG")))
        , hasFlag(t.column(QStringLiteral("FLAG")) != nullptr)
        , language(lang)
    {
        for (const plat::PacketField &f : delta.fields) {
            if (f.kind == plat::FieldKind::DataSet) {
                columns.append(nullptr);
                continue;
            }
            const ColumnDef *c = table.column(f.name);
            if (!c)
                throw plat::Exception(
                    QStringLiteral("The table %1 has no field %2").arg(table.name, f.name));
            columns.append(c);
        }
        for (const QString &k : std::as_const(keys)) {
            const int i = delta.fieldIndex(k);
            if (i < 0)
                throw plat::Exception(QStringLiteral("The changes lack the key field %1").arg(k));
            keyIndexes.append(i);
        }
        if (hasFlag && flagIndex < 0)
            throw plat::Exception(QStringLiteral("The changes lack the field FLAG"));
        // Only stamps the table has are used, but a delta for such a table must carry them.
        for (const QString &name : { QStringLiteral("MODIFIER"), QStringLiteral("MODI_DATE") }) {
            if (!t.column(name))
                continue;
            const int i = delta.fieldIndex(name);
            if (i < 0)
                throw plat::Exception(QStringLiteral("The changes lack the field %1").arg(name));
            stamps << name;
            stampIndexes << i;
        }
    }

    Refusal refusal(plat::ReconcileCode code, ServerText text) const
    {
        return { code, serverText(text, language) };
    }
    //! Whether a row carries a value for every field.
    bool complete(const plat::PacketRow &row) const { return row.size() == columns.size(); }
    //! "TABLE KEY='value' and ..." for reconcile contexts.
    QString keyText(const plat::PacketRow &row) const
    {
        QStringList parts;
        for (int i = 0; i < keys.size(); ++i)
            parts << keys[i] + QStringLiteral("='") + row.value(keyIndexes[i]).toString() + u'\'';
        return table.name + u' ' + parts.join(QStringLiteral(" and "));
    }
    QString keyWhere(const plat::PacketRow &row, Row &params) const
    {
        QStringList parts;
        for (int i = 0; i < keys.size(); ++i) {
            // Key values are bound as parameters, in the order of the placeholders.
            parts << keys[i] + QStringLiteral(" = ?");
            params << row.value(keyIndexes[i]);
        }
        return parts.join(QStringLiteral(" AND "));
    }
    //! The record of that key as the database holds it; empty when none.
    Row currentRow(Database &db, const plat::PacketRow &row) const
    {
        Row params;
        const QString sql
            = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                  .arg(table.columnNames().join(u','), table.name, keyWhere(row, params));
        const QList<Row> rows = db.query(sql, params);
        // An empty Row when no record has that key.
        return rows.isEmpty() ? Row() : rows.first();
    }
    void requireKey(const plat::PacketRow &row) const
    {
        for (int i = 0; i < keys.size(); ++i) {
            // A blank key is refused before any statement runs.
            if (row.value(keyIndexes[i]).toString().trimmed().isEmpty())
                throw Refusal { plat::ReconcileCode::Invalid,
                                serverText(ServerText::EmptyKey, language).arg(keys[i]) };
        }
    }
    //! The FLAG the change was fetched with; 0 for none.
    int fetchedFlag(const plat::PacketRow &original) const
    {
        // A blank FLAG counts as 0, as COALESCE(FLAG, 0) does in the matching statement.
        return original[flagIndex].isBlank() ? 0 : original[flagIndex].toInt();
    }
};

void checkValue(const DeltaColumns &map, const ColumnDef &c, const OleVariant &v)
{
    // Blank values pass every check.
    if (v.isBlank())
        return;
    // Sizes count bytes in the data code page, as the client counts them.
    if (c.type == ColumnDef::Text && c.size > 0
        && plat::encodeToCodePage(v.toString(), plat::CodePage::Gbk).size() > c.size)
        throw Refusal {
            // Example: a text column of size 10 refuses six double-byte GBK characters, which take
            // 12 bytes.
            plat::ReconcileCode::Invalid,
            serverText(ServerText::ValueTooLong, map.language).arg(c.name).arg(c.size)
        };
    if (c.type == ColumnDef::Integer || c.type == ColumnDef::Float) {
        try {
            // Called only for its exception; the number itself is discarded.
            v.toDouble();
        } catch (const plat::Exception &) {
            throw Refusal { plat::ReconcileCode::Invalid,
                            serverText(ServerText::NotANumber, map.language).arg(c.name) };
        }
    }
}

// The tables keep no detail records: a change carrying details is refused
// whole, with its details.
void refuseDetails(const DeltaColumns &map, const plat::Delta &delta,
                   const plat::DeltaChange &change)
{
    for (qsizetype f = 0; f < change.details.size(); ++f) {
        // Any nested detail list that holds changes refuses the whole change; f also names the
        // nested field in the message.
        if (!change.details[f].isEmpty())
            throw Refusal { plat::ReconcileCode::Invalid,
                            serverText(ServerText::NoDetailRecords, map.language)
                                .arg(map.table.name, delta.fields.value(f).name) };
    }
}

// A new record gets FLAG 1, whatever the client stamped. Answers the FLAG
// stored, -1 when the table has none.
int applyInsert(Database &db, const DeltaColumns &map, const plat::DeltaChange &change)
{
    const plat::PacketRow &row = change.current;
    // The new values must carry every delta field.
    if (!map.complete(row))
        throw map.refusal(plat::ReconcileCode::Invalid, ServerText::NoNewValues);
    map.requireKey(row);
    QStringList names, marks;
    Row params;
    for (int i = 0; i < map.columns.size(); ++i) {
        // FLAG, nested fields and fields left empty stay out of the INSERT.
        if (i == map.flagIndex || !map.columns[i] || row[i].isEmpty())
            continue;
        checkValue(map, *map.columns[i], row[i]);
        names << map.columns[i]->name;
        marks << QStringLiteral("?");
        params << row[i];
    }
    if (map.hasFlag) {
        names << QStringLiteral("FLAG");
        marks << QStringLiteral("?");
        params << 1;
    }
    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(map.table.name, names.join(u','), marks.join(u',')),
               params);
    return map.hasFlag ? 1 : -1;
}

// A change or deletion finds its record by key, by the FLAG it was fetched
// with and by the modifier and date stamped with that FLAG, as 1000 changes
// bring FLAG back; a change moves FLAG to (fetched + 1) mod 1000. Finding no
// record means someone else changed or deleted it meanwhile. Answers the
// FLAG a change stored, -1 when it stored none.
int applyModifyOrDelete(Database &db, const DeltaColumns &map, const plat::DeltaChange &change)
{
    const plat::PacketRow &original = change.original;
    if (!map.complete(original))
        throw map.refusal(plat::ReconcileCode::Invalid, ServerText::NoOriginal);
    map.requireKey(original);
    Row params;
    QString sql;
    int storedFlag = -1;
    if (change.kind == plat::ChangeKind::Modify) {
        QStringList sets;
        // Bounded by both sizes, since the current row may carry fewer values than the map.
        for (int i = 0; i < map.columns.size() && i < change.current.size(); ++i) {
            if (i == map.flagIndex || !map.columns[i] || change.current[i].isEmpty())
                continue;
            checkValue(map, *map.columns[i], change.current[i]);
            sets << map.columns[i]->name + QStringLiteral(" = ?");
            params << change.current[i];
        }
        if (map.hasFlag) {
            // Example: fetched 999 stores 0, and a blank FLAG stores 1.
            storedFlag = (map.fetchedFlag(original) + 1) % 1000;
            sets << QStringLiteral("FLAG = ?");
            params << storedFlag;
        }
        // With nothing to set and no FLAG, no statement runs and the change counts as applied.
        if (sets.isEmpty())
            return -1;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(map.table.name, sets.join(u','));
    } else {
        sql = QStringLiteral("DELETE FROM %1 WHERE ").arg(map.table.name);
    }
    // The WHERE uses the original key, so a change to the key still finds its record.
    sql += map.keyWhere(original, params);
    if (map.hasFlag) {
        sql += QStringLiteral(" AND COALESCE(FLAG, 0) = ?");
        params << map.fetchedFlag(original);
    }
    // An empty stamp and none are one: clients send either for a record
    // never changed.
    for (int i = 0; i < map.stamps.size(); ++i) {
        const OleVariant &fetched = original[map.stampIndexes[i]];
        sql += QStringLiteral(" AND COALESCE(%1, '') = ?").arg(map.stamps[i]);
        // A blank stamp is sent as an empty string, to match COALESCE(stamp, '').
        params << (fetched.isBlank() ? QString() : fetched.toString());
    }
    // Exactly one row affected means the record was found unchanged.
    if (db.execute(sql, params) == 1)
        return storedFlag;
    // Read again by key alone, to tell a deleted record from one changed by someone else.
    if (map.currentRow(db, original).isEmpty())
        throw map.refusal(plat::ReconcileCode::Missing, ServerText::RecordDeleted);
    throw map.refusal(plat::ReconcileCode::Changed, ServerText::RecordChanged);
}

//! A lost connection, a time-out or a client gone ends the whole apply; any
//! other refused statement refuses only its change.
bool endsApply(const EDatabaseError &e)
{
    return e.kind() == EDatabaseError::Connection || e.kind() == EDatabaseError::Timeout
        || e.kind() == EDatabaseError::Abandoned;
}

Refusal refusalOf(const DeltaColumns &map, const EDatabaseError &e)
{
    // A unique-key violation gets its own code; any other database refusal carries the database's
    // message.
    if (e.kind() == EDatabaseError::UniqueViolation)
        return map.refusal(plat::ReconcileCode::DuplicateKey, ServerText::DuplicateKey);
    return { plat::ReconcileCode::Failed,
             serverText(ServerText::DatabaseRefusedChange, map.language).arg(e.message()) };
}

} // namespace

plat::ReconcileErrors TableProvider::applyUpdates(const plat::Delta &delta, int maxErrors,
                                                  int &errorCount)
{
    // Throws before the transaction starts when the delta's fields do not fit the table.
    const DeltaColumns map(m_table, delta, m_session.language());
    Database &db = m_session.writer();
    plat::ReconcileErrors errors;
    errorCount = 0;
    // All changes share one transaction; each one also gets a savepoint so a refusal undoes only
    // that change.
    db.begin();
    try {
        // Reconcile indexes count detail changes too (refused with their record).
        int index = 0;
        for (const plat::DeltaChange &change : delta.changes) {
            const int changeIndex = index;
            // The next change's index skips past this change's detail changes.
            index += plat::deltaChangeCount({ change });
            // One name serves every change: each savepoint is released or rolled back before the
            // next is set.
            const QString savepoint = QStringLiteral("zchange");
            db.savepoint(savepoint);
            std::optional<Refusal> refusal;
            // The FLAG the change stored; the client takes it over.
            int storedFlag = -1;
            try {
                // The subclass hook runs first, before any other check or statement.
                if (const QString why = whyRefused(delta, change); !why.isEmpty())
                    throw Refusal { plat::ReconcileCode::Invalid, why };
                refuseDetails(map, delta, change);
                storedFlag = change.kind == plat::ChangeKind::Insert
                    ? applyInsert(db, map, change)
                    : applyModifyOrDelete(db, map, change);
            } catch (const Refusal &r) {
                refusal = r;
            } catch (const EDatabaseError &e) {
                if (endsApply(e))
                    throw;
                refusal = refusalOf(map, e);
            } catch (const plat::EConvertError &e) {
                refusal = Refusal { plat::ReconcileCode::Invalid, e.message() };
            }
            if (!refusal) {
                db.releaseSavepoint(savepoint);
                // Only changes that stored a FLAG are reported as applied, with a row holding just
                // the new FLAG.
                if (storedFlag >= 0) {
                    plat::PacketRow values(map.columns.size());
                    values[map.flagIndex] = storedFlag;
                    errors.applied.append({ changeIndex, values });
                }
                continue;
            }
            // Undoes this change's statements and keeps the transaction going.
            db.rollbackTo(savepoint);
            db.releaseSavepoint(savepoint);
            const plat::PacketRow &keyRow
                = change.kind == plat::ChangeKind::Insert ? change.current : change.original;
            plat::ReconcileEntry entry;
            entry.changeIndex = changeIndex;
            entry.kind = change.kind;
            entry.message = refusal->message;
            // Without a complete key row the context is just the table name.
            entry.context = map.complete(keyRow) ? map.keyText(keyRow) : m_table.name;
            entry.code = refusal->code;
            entry.previousError = change.previousError;
            // Only a record someone else changed travels back: its MODIFIER and
            // MODI_DATE tell the user who and when. With any other refusal the
            // stored record is no news and would pass for someone's change.
            if (refusal->code == plat::ReconcileCode::Changed && map.complete(keyRow))
                entry.currentValues = map.currentRow(db, keyRow);
            errors.entries.append(entry);
            ++errorCount;
            // A negative maxErrors sets no limit. Past it, nothing is stored, so the applied list
            // is cleared; maxErrors 0 makes the first refusal cancel the whole delta.
            if (maxErrors >= 0 && errorCount > maxErrors) {
                db.rollback();
                errors.applied.clear();
                return errors;
            }
        }
        // Session checks before commit; one that throws rolls the transaction back below.
        m_session.beforeApplyCommit();
        m_session.checkClientBeforeCommit();
        db.commit();
    } catch (...) {
        // Checked first, since a failing commit may already have ended the transaction.
        if (db.inTransaction())
            db.rollback();
        throw;
    }
    return errors;
}

QString TableProvider::whyRefused(const plat::Delta &, const plat::DeltaChange &) const
{
    // Accepts every change; SchemeProvider overrides this.
    return {};
}

// ---------------------------------------------------------------------------

namespace {

// A component of a window is named like an identifier; the name becomes a
// column alias, so nothing else may pass.
bool isComponentName(const QString &name)
{
    // Compiled once, on the first call.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString quotedIdentifier(const QString &name)
{
    // Embedded quotes are doubled; example: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// For a log line: no line breaks or other controls from stored text.
QString printable(const QString &text)
{
    QString out;
    // At most the first 200 characters, each non-printable one replaced by '?'.
    for (const QChar c : text.left(200))
        out += c.isPrint() ? c : u'?';
    return out;
}

} // namespace

ColorProvider::ColorProvider(QString name, DatabaseSession &session, const TableDef &table,
                             QString program, const int *rowLimit)
    : Provider(std::move(name), session, rowLimit)
    , m_table(table)
    , m_program(std::move(program))
{ }

void ColorProvider::loadRules()
{
    if (m_loaded)
        return;
    // Set before the query, so a failed query or bad XML is not read again on a later call and the
    // components read so far stay.
    m_loaded = true;
    const QList<Row> rows = m_session.writer().queryReadOnly(
        QStringLiteral("SELECT NH003 FROM ADMNH WHERE NH001 = ?"), { m_program.toUpper() });
    // No stored rules means no colour columns, only the key columns.
    if (rows.isEmpty())
        return;
    QXmlStreamReader xml(rows.first().value(0).toString());
    Component *current = nullptr;
    bool inHead = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            const auto attrs = xml.attributes();
            if (name == u"head")
                inHead = true;
            else if (inHead && name == u"component") {
                // Cleared first, so conditions under a disabled or refused component do not attach
                // to the one before it.
                current = nullptr;
                const QString component = attrs.value(QLatin1String("name")).toString();
                if (attrs.value(QLatin1String("enable")) != u"Y")
                    continue;
                if (!isComponentName(component)) {
                    zami::WriteAlertLog(
                        QStringLiteral("pvdColor"),
                        QStringLiteral("The colour rules of %1 name the component \"%2\", "
                                       "which is no component name: its rules are skipped")
                            .arg(printable(m_program), printable(component)));
                    continue;
                }
                m_components.append({ component, {} });
                // Taken after the append; it is reset before the next component is appended.
                current = &m_components.last();
            } else if (current && name == u"condition") {
                QStringList parts;
                // Example: bkcolor="red" and bold="Y" give the description "bkcolor=red;bold=Y".
                for (const char *a : { "bkcolor", "colorx", "bold", "italic" }) {
                    const QString v = attrs.value(QLatin1String(a)).toString();
                    if (!v.isEmpty())
                        parts << QLatin1String(a) + u'=' + v;
                }
                current->rules.append(
                    { attrs.value(QLatin1String("value")).toString(), parts.join(u';') });
            }
        } else if (xml.isEndElement() && xml.name() == u"head") {
            inHead = false;
        }
    }
    // Malformed XML throws after the components parsed so far have been kept.
    if (xml.hasError())
        throw plat::Exception(QStringLiteral("The colour rules of %1 are no valid XML: %2")
                                  .arg(m_program, xml.errorString()));
}

QList<plat::PacketField> ColorProvider::fields()
{
    loadRules();
    QList<plat::PacketField> list;
    // Key columns first, then one string field per component, in the order selectSql produces
    // them.
    for (const QString &k : m_table.keyColumns())
        list.append(TableProvider::packetField(*m_table.column(k)));
    for (const Component &c : m_components) {
        plat::PacketField f;
        f.name = c.name;
        f.kind = plat::FieldKind::String;
        f.size = 255;
        list.append(f);
    }
    return list;
}

QString ColorProvider::selectSql(Row &params)
{
    loadRules();
    QStringList select = m_table.keyColumns();
    for (const Component &c : m_components) {
        QString expr = QStringLiteral("CASE");
        for (const Rule &r : c.rules) {
            // Rule conditions are checked like any client condition.
            expr += QStringLiteral(" WHEN (%1) THEN ?")
                        .arg(m_session.dialect().translateFragment(r.condition));
            // Descriptions are bound as parameters in rule order; CASE answers with the first rule
            // that holds.
            params << r.description;
        }
        expr += QStringLiteral(" ELSE '' END");
        // A component without rules gets an empty string, since a CASE needs at least one WHEN.
        if (c.rules.isEmpty())
            expr = QStringLiteral("''");
        // Example: rules (A>1, "bold=Y") and (B=0, "colorx=red") for NAME give CASE WHEN (A>1)
        // THEN ? WHEN (B=0) THEN ? ELSE '' END AS "NAME".
        select << expr + QStringLiteral(" AS ") + quotedIdentifier(c.name);
    }
    return QStringLiteral("SELECT %1 FROM %2").arg(select.join(u','), m_table.name)
        + tail(m_table.keyColumns().join(u','));
}

// ---------------------------------------------------------------------------

SchemeProvider::SchemeProvider(QString name, DatabaseSession &session,
                               std::function<bool(const QString &)> actsFor)
    : TableProvider(std::move(name), session, *findTable(QStringLiteral("CONSAVE")))
    , m_actsFor(std::move(actsFor))
{ }

void SchemeProvider::select(const QString &user, const QString &program)
{
    m_user = user;
    m_program = program;
    // The next getRecords then runs the query for this user and program.
    reset();
}

QString SchemeProvider::selectSql(Row &params)
{
    // Parameters follow the placeholders: CREATOR first, then PROGRAMME. The request's condition
    // and order and the row limit play no part here.
    params << m_user << m_program;
    return QStringLiteral("SELECT %1 FROM CONSAVE").arg(table().columnNames().join(u','))
        + selectTail({ QStringLiteral("CREATOR = ?"), QStringLiteral("PROGRAMME = ?") },
                     QStringLiteral("NCONDITION"));
}

// The record's owner as fetched and as changed must both be the session's
// user: a change names the record by its original key, CREATOR among it.
QString SchemeProvider::whyRefused(const plat::Delta &delta, const plat::DeltaChange &change) const
{
    // A delta without CREATOR has no owner to check, and its change is accepted.
    const int creator = delta.fieldIndex(QStringLiteral("CREATOR"));
    const bool insert = change.kind == plat::ChangeKind::Insert;
    QList<OleVariant> owners;
    if (creator >= 0) {
        if (!insert)
            owners << change.original.value(creator);
        // An insert always checks its new owner; a modification checks it only when CREATOR is
        // being set.
        if (change.kind != plat::ChangeKind::Delete
            && (insert || !change.current.value(creator).isEmpty()))
            owners << change.current.value(creator);
    }
    for (const OleVariant &owner : std::as_const(owners)) {
        // A blank owner is checked as an empty string.
        if (!m_actsFor(owner.isBlank() ? QString() : owner.toString())) {
            const ServerText text = insert                ? ServerText::SchemeOfOthersSaved
                : change.kind == plat::ChangeKind::Delete ? ServerText::SchemeOfOthersDeleted
                                                          : ServerText::SchemeOfOthersChanged;
            return serverText(text, m_session.language());
        }
    }
    return {};
}

} // namespace zami::server
