/*
 * Serves rows from memory in packets, finds rows by their key fields, and applies a delta that is
 * rolled back entirely past an error limit. GetRecords keeps a cursor and a packet count, and a
 * restart resets both.
 */
#include "platform/provider.h"

namespace plat {

TMemoryProvider::TMemoryProvider(QList<TFieldDef> fields, QStringList keyFields)
    : Fields(std::move(fields))
    , KeyFields(std::move(keyFields))
{ }

TDataPacket TMemoryProvider::GetRecords(int count, const OleVariant &request, bool restart)
{
    if (restart) {
        m_cursor = 0;
        m_packets = 0;
        LastRequest = request;
    }
    // A non-negative FailAfterPackets makes every packet after that many fail, until a restart.
    if (FailAfterPackets >= 0 && m_packets >= FailAfterPackets)
        throw EDatabaseError(QStringLiteral("The connection to the provider was lost"));
    ++m_packets;
    TDataPacket packet;
    packet.Fields = Fields;
    // A negative count sends all remaining rows. With 5 rows and count 2, the packets hold rows
    // 0–1, 2–3 and 4, and only the third has Eof set.
    const qsizetype end = count < 0 ? Rows.size() : std::min(Rows.size(), m_cursor + count);
    packet.Rows = Rows.mid(m_cursor, end - m_cursor);
    m_cursor = end;
    packet.Eof = m_cursor >= Rows.size();
    return packet;
}

// Compares only the key-field columns, found by position in Fields. With no KeyFields every row
// matches, so the first row is returned.
qsizetype TMemoryProvider::findRow(const QList<OleVariant> &values) const
{
    for (qsizetype r = 0; r < Rows.size(); ++r) {
        bool match = true;
        for (const QString &key : KeyFields) {
            for (qsizetype f = 0; f < Fields.size(); ++f) {
                if (Fields.at(f).Name.compare(key, Qt::CaseInsensitive) == 0
                    && !(Rows.at(r).value(f) == values.value(f)))
                    match = false;
            }
        }
        if (match)
            return r;
    }
    return -1;
}

TApplyResult TMemoryProvider::ApplyUpdates(const QList<TDeltaRecord> &delta, int maxErrors)
{
    const QList<QList<OleVariant>> before = Rows;
    TApplyResult result;
    for (int i = 0; i < delta.size(); ++i) {
        const TDeltaRecord &d = delta.at(i);
        if (d.Kind == ukInsert) {
            if (findRow(d.Values) >= 0)
                result.Errors.append({ i, QStringLiteral("Key violation"), 1 });
            else
                Rows.append(d.Values);
            continue;
        }
        const qsizetype row = findRow(d.Original);
        // The row found by key must also equal the original in every column, or the change is
        // reported as an error.
        if (row < 0 || Rows.at(row) != d.Original) {
            result.Errors.append(
                { i, QStringLiteral("Record not found or changed by another user"), 2 });
            continue;
        }
        if (d.Kind == ukDelete)
            Rows.removeAt(row);
        else
            Rows[row] = d.Values;
    }
    // A negative maxErrors never rolls back. With maxErrors 0, a single error restores the
    // snapshot taken before the loop.
    if (maxErrors >= 0 && result.Errors.size() > maxErrors) {
        Rows = before;
        result.RolledBack = true;
    }
    return result;
}

} // namespace plat
