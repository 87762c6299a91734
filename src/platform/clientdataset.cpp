/*
 * Loads records from a provider, which is reached through the remote server, into the dataset's
 * store, and sends changes back. On opening, InternalInitFieldDefs fetches the field definitions
 * and a first packet in one call, and InternalOpen then loads that held packet. GetNextPacket and
 * FetchMore pull further packets until m_allFetched is set. Every packet is checked against the
 * field definitions and fully converted before any row is appended. ApplyUpdates turns the change
 * log into delta records, merges what the provider accepted and hands each refused record to
 * OnReconcileError.
 */
#include "platform/clientdataset.h"

#include <QSet>

namespace plat {

// Columns match position by position on name (ignoring case), type, size and, recursively, child
// columns, so a reordered column counts as a mismatch.
static bool sameColumns(const QList<TFieldDef> &a, const QList<TFieldDef> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).Name.compare(b.at(i).Name, Qt::CaseInsensitive) != 0
            || a.at(i).DataType != b.at(i).DataType || a.at(i).Size != b.at(i).Size
            || !sameColumns(a.at(i).ChildDefs, b.at(i).ChildDefs))
            return false;
    }
    return true;
}

TClientDataSet::TClientDataSet(TComponent *owner)
    : TDataSet(owner)
{ }

TDataSet *TClientDataSet::CreateNestedDataSet(TDataSetField *field)
{
    return new TClientDataSet(field);
}

IAppServerProvider *TClientDataSet::Provider() const
{
    IAppServerProvider *provider
        = m_remoteServer ? m_remoteServer->GetProvider(m_providerName) : nullptr;
    if (!provider)
        throw EDatabaseError(
            QStringLiteral("%1: Missing data provider or data packet").arg(Name()));
    return provider;
}

void TClientDataSet::InternalInitFieldDefs()
{
    // With neither provider name nor server there is nothing to fetch, and InternalOpen will load
    // nothing.
    if (m_providerName.isEmpty() && !m_remoteServer) {
        m_allFetched = true;
        m_firstPacket = {};
        return;
    }
    // The packet's columns become the field definitions; the packet is held until InternalOpen
    // loads it.
    m_firstPacket = Provider()->GetRecords(m_packetRecords, m_request, true);
    FieldDefs() = m_firstPacket.Fields;
}

void TClientDataSet::InternalOpen()
{
    // Set first so an empty held packet leaves the dataset fully fetched; LoadPacket recomputes it
    // otherwise.
    m_allFetched = true;
    if (m_firstPacket.Fields.isEmpty())
        return;
    TDataPacket packet = std::move(m_firstPacket);
    m_firstPacket = {};
    LoadPacket(packet);
}

void TClientDataSet::LoadPacket(const TDataPacket &packet)
{
    const auto mismatch = [&](const QString &why) {
        return EDatabaseError(
            QStringLiteral("%1: The data packet of provider '%2' does not match the field "
                           "definitions: %3")
                .arg(Name(), m_providerName, why));
    };
    if (!sameColumns(packet.Fields, FieldDefs()))
        throw mismatch(QStringLiteral("other columns"));
    // Map packet columns to stored fields, convert everything, then store:
    // a bad value leaves no half-loaded packet behind.
    QList<int> columns;
    for (const TFieldDef &def : packet.Fields) {
        TField *field = FindField(def.Name);
        // Each packet column maps to its stored-field index. It maps to -1, and is skipped, when
        // no field has that name, the field is not stored, or the column is a nested dataset.
        columns.append(field && field->IsStored() && def.DataType != ftDataSet
                           ? int(StoredFields().indexOf(field))
                           : -1);
    }
    std::vector<std::vector<Cell>> rows;
    rows.reserve(size_t(packet.Rows.size()));
    for (qsizetype r = 0; r < packet.Rows.size(); ++r) {
        const QList<OleVariant> &values = packet.Rows.at(r);
        // Example: with 3 columns, a second row of 2 values throws "row 2 has 2 values for 3
        // columns" before anything is appended.
        if (values.size() != packet.Fields.size())
            throw mismatch(QStringLiteral("row %1 has %2 values for %3 columns")
                               .arg(r + 1)
                               .arg(values.size())
                               .arg(packet.Fields.size()));
        std::vector<Cell> cells(size_t(StoredFields().size()));
        for (qsizetype c = 0; c < values.size(); ++c) {
            const int column = columns.at(c);
            if (column < 0 || values.at(c).isBlank())
                continue;
            try {
                cells[size_t(column)] = StoredFields().at(column)->VariantToCell(values.at(c));
            } catch (const Exception &e) {
                throw mismatch(QStringLiteral("row %1: %2").arg(r + 1).arg(e.message()));
            }
        }
        rows.push_back(std::move(cells));
    }
    for (const auto &cells : rows)
        AppendFetched(cells);
    // Fully fetched on Eof, on a short packet (50 asked, 30 returned), or whenever m_packetRecords
    // is negative; with 0, only Eof ends fetching.
    m_allFetched = packet.Eof || (m_packetRecords >= 0 && packet.Rows.size() < m_packetRecords)
        || m_packetRecords < 0;
}

int TClientDataSet::GetNextPacket()
{
    if (!Active() || m_allFetched)
        return 0;
    const TDataPacket packet = Provider()->GetRecords(m_packetRecords, m_request, false);
    const int before = RecordCount();
    LoadPacket(packet);
    RecordsAppended();
    // Records this packet added, e.g. 120 before and 170 after gives 50.
    return RecordCount() - before;
}

bool TClientDataSet::FetchMore()
{
    return m_fetchOnDemand && !m_allFetched && GetNextPacket() > 0;
}

QList<OleVariant> TClientDataSet::Values(quint64 offset) const
{
    std::vector<Cell> cells;
    Store()->decode(offset, cells);
    QList<OleVariant> values;
    for (const TFieldDef &def : FieldDefs()) {
        TField *field = FindField(def.Name);
        // Values follow field-definition order; a definition without a stored field, or an empty
        // cell, gives null.
        const qsizetype column = field ? StoredFields().indexOf(field) : -1;
        if (column < 0 || std::holds_alternative<std::monostate>(cells[size_t(column)]))
            values.append(OleVariant::null());
        else
            values.append(field->CellToVariant(cells[size_t(column)]));
    }
    return values;
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckBrowseMode();
    const std::vector<quint32> ids = ChangedIds();
    QList<TDeltaRecord> delta;
    for (quint32 id : ids) {
        const ChangeEntry *change = Change(id);
        TDeltaRecord d;
        // Inserted maps to ukInsert, deleted to ukDelete, anything else to ukModify; only
        // non-inserts carry original values.
        d.Kind = change->status == usInserted ? ukInsert
                                              : (change->status == usDeleted ? ukDelete : ukModify);
        d.Values = Values(Store()->offset(id));
        if (d.Kind != ukInsert)
            d.Original = Values(change->original);
        delta.append(d);
    }
    if (delta.isEmpty())
        return 0;
    // A provider that fails leaves the change log untouched.
    const TApplyResult result = Provider()->ApplyUpdates(delta, maxErrors);
    // Error indexes are positions in delta, which match positions in ids.
    QSet<int> refused;
    for (const TReconcileError &e : result.Errors)
        refused.insert(e.Index);
    // Unless the provider rolled back, every change it did not refuse is merged; refused ones stay
    // logged for the handler.
    if (!result.RolledBack) {
        for (int i = 0; i < int(ids.size()); ++i) {
            if (!refused.contains(i))
                MergeRecord(ids[size_t(i)]);
        }
    }
    RefreshView(true);
    // Out-of-range indexes are ignored. For the rest, the cursor moves to a still valid,
    // non-deleted record. The handler starts from raSkip: raCancel reverts the record and raAbort
    // skips the remaining errors.
    for (const TReconcileError &e : result.Errors) {
        if (e.Index < 0 || e.Index >= int(ids.size()))
            continue;
        const quint32 id = ids[size_t(e.Index)];
        if (delta.at(e.Index).Kind != ukDelete && BookmarkValid(TBookmark(id)))
            GotoBookmark(TBookmark(id));
        TReconcileAction action = raSkip;
        OnReconcileError(this, EReconcileError(e.Message, e.ErrorCode), delta.at(e.Index).Kind,
                         action);
        if (action == raCancel)
            RevertRecord(id);
        if (action == raAbort)
            break;
    }
    RefreshView(true);
    DataEvent(deDataSetChange);
    return int(result.Errors.size());
}

} // namespace plat
