/*
 * Serves rows from memory in pages and applies deltas of records with nested detail rows.
 * GetRecords walks Rows with a cursor and packet count that a restart resets. ApplyUpdates hands
 * each top-level record to ApplyRecord, which recurses into dataset-field columns using a Table of
 * field definitions and key column indexes. Rows is snapshotted per top-level record and for the
 * whole call, so refusals and too many errors are undone.
 */
#include "memoryprovider.h"

#include <algorithm>

namespace zt {

using namespace plat;

MemoryProvider::MemoryProvider(QList<TFieldDef> fields, QStringList keyFields)
    : Fields(std::move(fields))
    , KeyFields(std::move(keyFields))
{ }

// With 5 rows and count 2, calls return rows 0–1, 2–3, then 4 with Eof set. With FailAfterPackets
// 2 the third call throws, and so does every later one until a restart; with 0 even the restart
// call throws.
TDataPacket MemoryProvider::GetRecords(int count, const OleVariant &request, bool restart)
{
    if (restart) {
        m_cursor = 0;
        m_packets = 0;
        LastRequest = request;
    }
    if (FailAfterPackets >= 0 && m_packets >= FailAfterPackets)
        throw EDatabaseError(QStringLiteral("The connection to the provider was lost"));
    ++m_packets;
    TDataPacket packet;
    packet.Fields = Fields;
    // A negative count returns all remaining rows.
    const qsizetype end = count < 0 ? Rows.size() : std::min(Rows.size(), m_cursor + count);
    packet.Rows = Rows.mid(m_cursor, end - m_cursor);
    m_cursor = end;
    packet.Eof = m_cursor >= Rows.size();
    return packet;
}

// Fields is a reference, so a Table must not outlive the field list it was built from.
struct MemoryProvider::Table
{
    const QList<TFieldDef> &Fields;
    QList<int> KeyColumns;
};

namespace {

// Keys map to column indexes case-insensitively, in the order of keys; a key matching no field is
// dropped. With no match at all the list is empty, and findRow then matches the first row.
QList<int> keyColumns(const QList<TFieldDef> &fields, const QStringList &keys)
{
    QList<int> columns;
    for (const QString &key : keys) {
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (fields.at(f).Name.compare(key, Qt::CaseInsensitive) == 0)
                columns.append(int(f));
        }
    }
    return columns;
}

qsizetype findRow(const QList<int> &keys, const QList<QList<OleVariant>> &rows,
                  const QList<OleVariant> &values)
{
    // value(c) gives a default variant for a missing column, so short rows compare as if padded.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (std::all_of(keys.cbegin(), keys.cend(),
                        [&](int c) { return rows.at(r).value(c) == values.value(c); }))
            return r;
    }
    return -1;
}

// Compares the record's own columns; detail rows are checked one by one.
bool sameData(const QList<TFieldDef> &fields, const QList<OleVariant> &row,
              const QList<OleVariant> &original)
{
    for (qsizetype c = 0; c < fields.size(); ++c) {
        if (fields.at(c).DataType != ftDataSet && !(row.value(c) == original.value(c)))
            return false;
    }
    return true;
}

QList<QList<OleVariant>> toRows(const OleVariant &cell)
{
    QList<QList<OleVariant>> rows;
    // A non-array cell, such as the null an insert stores, yields no rows.
    if (cell.isArray()) {
        for (const OleVariant &row : cell.toList())
            rows.append(row.toList());
    }
    return rows;
}

OleVariant fromRows(const QList<QList<OleVariant>> &rows)
{
    QList<OleVariant> list;
    for (const QList<OleVariant> &row : rows)
        list.append(OleVariant::fromList(row));
    return OleVariant::fromList(list);
}

} // namespace

// index numbers records depth first across the whole delta, a record before its details; self is
// this record's number. Details are applied before the record's own change, and false means this
// record or any detail was refused.
bool MemoryProvider::ApplyRecord(const Table &table, QList<QList<OleVariant>> &rows,
                                 const TDeltaRecord &d, int &index, TApplyResult &result) const
{
    const int self = index++;
    const auto refuse
        = [&](const QString &message, int code, const QList<OleVariant> &current = {}) {
              // Errors name the record by its key, taken from Values for inserts and Original
              // otherwise, e.g. "ID='7' and LINE='2'", plus the stored row's non-dataset values
              // under upper-case field names.
              const QList<OleVariant> &key = d.Kind == ukInsert ? d.Values : d.Original;
              QStringList context;
              for (int c : table.KeyColumns)
                  context << table.Fields.at(c).Name + QStringLiteral("='")
                          + key.value(c).toString() + u'\'';
              QMap<QString, OleVariant> currentValues;
              for (qsizetype c = 0; c < current.size() && c < table.Fields.size(); ++c) {
                  if (table.Fields.at(c).DataType != ftDataSet)
                      currentValues.insert(table.Fields.at(c).Name.toUpper(), current.at(c));
              }
              result.Errors.append({ self, message, code, context.join(QStringLiteral(" and ")),
                                     d.PreviousError, currentValues });
              // The details of a refused record are not tried: they stay with it.
              index = self + DeltaRecordCount({ d });
              return false;
          };
    qsizetype counter = -1;
    // Looked up per table, so it stays -1 when CounterField is empty or absent from this (possibly
    // detail) table.
    for (qsizetype c = 0; c < table.Fields.size() && !CounterField.isEmpty(); ++c) {
        if (table.Fields.at(c).Name.compare(CounterField, Qt::CaseInsensitive) == 0)
            counter = c;
    }
    qsizetype row;
    if (d.Kind == ukInsert) {
        if (findRow(table.KeyColumns, rows, d.Values) >= 0)
            return refuse(QStringLiteral("Key violation"), 1);
        QList<OleVariant> values = d.Values;
        // Padding reaches the field count; dataset columns start null, so detail rows enter only
        // through d.Details below.
        values.resize(table.Fields.size());
        for (qsizetype c = 0; c < table.Fields.size(); ++c) {
            if (table.Fields.at(c).DataType == ftDataSet)
                values[c] = OleVariant::null();
        }
        rows.append(values);
        row = rows.size() - 1;
    } else {
        // Modifies and deletes find the row by the original key; an Unchanged record skips the
        // comparison and keeps its values, carrying only its details.
        row = findRow(table.KeyColumns, rows, d.Original);
        if (row < 0)
            return refuse(QStringLiteral("Record not found or changed by another user"), 2);
        // Someone else's change travels back, as the application server sends it.
        if (!d.Unchanged && !sameData(table.Fields, rows.at(row), d.Original))
            return refuse(QStringLiteral("Record not found or changed by another user"), 2,
                          rows.at(row));
    }
    bool applied = true;
    for (qsizetype c = 0; c < table.Fields.size(); ++c) {
        const TFieldDef &def = table.Fields.at(c);
        if (def.DataType != ftDataSet || d.Details.value(c).isEmpty())
            continue;
        QStringList keys;
        for (auto it = DetailKeyFields.cbegin(); it != DetailKeyFields.cend(); ++it) {
            if (it.key().compare(def.Name, Qt::CaseInsensitive) == 0)
                keys = it.value();
        }
        const Table child { def.ChildDefs, keyColumns(def.ChildDefs, keys) };
        QList<QList<OleVariant>> nested = toRows(rows.at(row).value(c));
        for (const TDeltaRecord &detail : d.Details.at(c))
            applied = ApplyRecord(child, nested, detail, index, result) && applied;
        // Nested rows are written back even after a refusal; ApplyUpdates restores the whole
        // top-level record.
        rows[row][c] = fromRows(nested);
    }
    if (d.Kind == ukDelete) {
        // Removal comes after the details, so the details of a deleted record are still applied
        // first.
        rows.removeAt(row);
    } else if (d.Kind == ukModify && !d.Unchanged) {
        for (qsizetype c = 0; c < table.Fields.size(); ++c) {
            if (table.Fields.at(c).DataType != ftDataSet)
                rows[row][c] = d.Values.value(c);
        }
    }
    if (counter >= 0 && d.Kind != ukDelete && !d.Unchanged) {
        const OleVariant &original = d.Original.value(counter);
        const int stored
            = d.Kind == ukInsert ? 1 : ((original.isBlank() ? 0 : original.toInt()) + 1) % 1000;
        rows[row][counter] = stored;
        QList<OleVariant> values(table.Fields.size());
        values[counter] = stored;
        result.Stored.append({ self, values });
    }
    return applied;
}

// A refused record restores Rows and drops its Stored entries, but its Errors stay. With maxErrors
// 0 one error rolls everything back; a negative maxErrors never does.
TApplyResult MemoryProvider::ApplyUpdates(const QList<TDeltaRecord> &delta, int maxErrors)
{
    const QList<QList<OleVariant>> before = Rows;
    const Table table { Fields, keyColumns(Fields, KeyFields) };
    TApplyResult result;
    int index = 0;
    for (const TDeltaRecord &d : delta) {
        const QList<QList<OleVariant>> unit = Rows;
        const qsizetype stored = result.Stored.size();
        if (!ApplyRecord(table, Rows, d, index, result)) {
            Rows = unit;
            result.Stored.resize(stored);
        }
    }
    if (maxErrors >= 0 && result.Errors.size() > maxErrors) {
        Rows = before;
        result.RolledBack = true;
        result.Stored.clear();
    }
    return result;
}

} // namespace zt
