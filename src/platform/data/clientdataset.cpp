/*
 * Loads provider packets into a dataset and its nested detail datasets, and sends the change log
 * back as a tree of delta records. InternalInitFieldDefs fetches the first packet and takes its
 * columns, keeping the packet in m_firstPacket for InternalOpen to store; later packets come
 * through GetNextPacket or FetchMore. LoadPacket converts every row with convertRows before
 * storeRows appends any. ApplyUpdates collects changed records per dataset and master and builds
 * the delta depth-first, recording one DeltaEntry per delta record in the same order. It then uses
 * those flat indices to merge applied units, take stored values and reconcile refusals.
 */
#include "platform/data/clientdataset.h"

#include <QSet>

#include <functional>
#include <map>
#include <set>

namespace plat {

// Columns match only in the same order, with names equal ignoring case, the same type and size,
// and child definitions that match in the same way, recursively.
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

// m_remoteComponentSet tells a freed component apart from a server set directly through
// SetRemoteServer. In the first case the QPointer has turned null; in the second,
// m_remoteComponent was null from the start.
IRemoteServer *TClientDataSet::RemoteServer() const
{
    // A component set as the server may be freed before the dataset.
    if (m_remoteComponentSet && !m_remoteComponent)
        return nullptr;
    return m_remoteServer;
}

void TClientDataSet::SetRemoteServer(IRemoteServer *server)
{
    // A plain interface has no object to watch, so the component link and its flag are cleared.
    m_remoteServer = server;
    m_remoteComponent = nullptr;
    m_remoteComponentSet = false;
}

void TClientDataSet::SetRemoteServerComponent(QObject *component)
{
    // A null component passes and clears the server. A component that does not implement
    // IRemoteServer throws before any member changes.
    auto *server = dynamic_cast<IRemoteServer *>(component);
    if (component && !server)
        throw EPropertyError(QStringLiteral("%1 serves no providers").arg(component->objectName()));
    m_remoteServer = server;
    m_remoteComponent = component;
    m_remoteComponentSet = component != nullptr;
}

IAppServerProvider *TClientDataSet::Provider() const
{
    IRemoteServer *server = RemoteServer();
    // A missing server and an unknown ProviderName raise the same error, so callers of Provider
    // never see null.
    IAppServerProvider *provider = server ? server->GetProvider(m_providerName) : nullptr;
    if (!provider)
        throw EDatabaseError(
            QStringLiteral("%1: Missing data provider or data packet").arg(Name()));
    return provider;
}

void TClientDataSet::InternalInitFieldDefs()
{
    // With neither a provider name nor a server there is nothing to fetch: the field definitions
    // stay as they are, and the dataset opens empty and counts as fully fetched.
    if (m_providerName.isEmpty() && !RemoteServer()) {
        m_allFetched = true;
        m_firstPacket = {};
        return;
    }
    // The first packet is fetched here because its columns become the field definitions. It is
    // kept so InternalOpen can store its rows once the fields exist.
    m_firstPacket = Provider()->GetRecords(m_packetRecords, m_request, true);
    FieldDefs() = m_firstPacket.Fields;
}

void TClientDataSet::InternalOpen()
{
    // Set first, so an open without a first packet counts as fully fetched; LoadPacket sets it
    // again from the packet.
    m_allFetched = true;
    if (m_firstPacket.Fields.isEmpty())
        return;
    // Moving the packet out and clearing m_firstPacket makes a later open fetch afresh instead of
    // reloading old rows.
    TDataPacket packet = std::move(m_firstPacket);
    m_firstPacket = {};
    LoadPacket(packet);
}

namespace {

// A fetched record converted for storage, with the detail records of each
// of its dataset fields.
struct FetchedRow
{
    std::vector<Cell> cells;
    std::vector<std::pair<TDataSet *, std::vector<FetchedRow>>> details;
};

using Mismatch = std::function<EDatabaseError(const QString &)>;

void convertRows(TDataSet *ds, const QList<TFieldDef> &defs, const QList<OleVariant> &rows,
                 const QString &where, const Mismatch &mismatch, std::vector<FetchedRow> &out)
{
    struct Column
    {
        // Index into StoredFields, or -1. A column that has neither a stored index nor an active
        // nested dataset is checked for count but its value is dropped.
        int stored = -1;
        TDataSet *nested = nullptr;
    };
    QList<Column> columns;
    for (const TFieldDef &def : defs) {
        TField *field = ds->FindField(def.Name);
        Column column;
        if (auto *dsField = qobject_cast<TDataSetField *>(field)) {
            if (dsField->NestedDataSet() && dsField->NestedDataSet()->Active())
                column.nested = dsField->NestedDataSet();
        } else if (field && field->IsStored()) {
            column.stored = int(ds->StoredFields().indexOf(field));
        }
        columns.append(column);
    }
    out.reserve(out.size() + size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Location used in error messages. At top level where is empty, giving "row 3"; for a
        // detail it is "row 3, Items ", giving "row 3, Items row 1".
        const QString row = QStringLiteral("%1row %2").arg(where).arg(r + 1);
        const OleVariant &rowValue = rows.at(r);
        // A row that is not an array becomes an empty list and so fails the count check, unless
        // there are no columns.
        const QList<OleVariant> values
            = rowValue.isArray() ? rowValue.toList() : QList<OleVariant>();
        if (values.size() != defs.size())
            throw mismatch(QStringLiteral("%1 has %2 values for %3 columns")
                               .arg(row)
                               .arg(values.size())
                               .arg(defs.size()));
        FetchedRow fetched;
        // Cells are indexed by stored field, not by packet column; cells given no value stay
        // default-constructed.
        fetched.cells.resize(size_t(ds->StoredFields().size()));
        for (qsizetype c = 0; c < values.size(); ++c) {
            const Column &column = columns.at(c);
            const OleVariant &value = values.at(c);
            // A blank value leaves the cell unset and, for a dataset field, adds no details.
            if (value.isBlank())
                continue;
            if (column.nested) {
                if (!value.isArray())
                    throw mismatch(
                        QStringLiteral("%1: %2 holds no detail rows").arg(row, defs.at(c).Name));
                std::vector<FetchedRow> details;
                // Details convert recursively against the column's child definitions and throw the
                // same mismatch error, so a bad value deep in a detail still stores nothing.
                convertRows(column.nested, defs.at(c).ChildDefs, value.toList(),
                            QStringLiteral("%1, %2 ").arg(row, defs.at(c).Name), mismatch, details);
                fetched.details.emplace_back(column.nested, std::move(details));
            } else if (column.stored >= 0) {
                try {
                    fetched.cells[size_t(column.stored)]
                        = ds->StoredFields().at(column.stored)->VariantToCell(value);
                } catch (const Exception &e) {
                    // A conversion failure is rethrown as the mismatch error, naming the row.
                    throw mismatch(QStringLiteral("%1: %2").arg(row, e.message()));
                }
            }
        }
        out.push_back(std::move(fetched));
    }
}

// Each master is appended before its details so its new id can be passed as their master id;
// top-level rows get -1.
void storeRows(TDataSet *ds, const std::vector<FetchedRow> &rows, qint64 masterId)
{
    for (const FetchedRow &row : rows) {
        const quint32 id = ds->AppendFetched(row.cells, masterId);
        for (const auto &[nested, details] : row.details)
            storeRows(nested, details, id);
    }
}

// The stored record at `offset` as a provider row; dataset-field columns
// are null (their records travel as details).
QList<OleVariant> recordValues(const TDataSet *ds, const std::vector<Cell> &cells)
{
    QList<OleVariant> values;
    for (const TFieldDef &def : ds->FieldDefs()) {
        TField *field = ds->FindField(def.Name);
        const qsizetype column = field ? ds->StoredFields().indexOf(field) : -1;
        // A column without a stored field, and an unset cell, both go out as null.
        if (column < 0 || std::holds_alternative<std::monostate>(cells[size_t(column)]))
            values.append(OleVariant::null());
        else
            values.append(field->CellToVariant(cells[size_t(column)]));
    }
    return values;
}

} // namespace

void TClientDataSet::LoadPacket(const TDataPacket &packet)
{
    const Mismatch mismatch = [&](const QString &why) {
        return EDatabaseError(
            QStringLiteral("%1: The data packet of provider '%2' does not match the field "
                           "definitions: %3")
                .arg(Name(), m_providerName, why));
    };
    // The packet must carry exactly the dataset's columns, checked before any row is converted.
    if (!sameColumns(packet.Fields, FieldDefs()))
        throw mismatch(QStringLiteral("other columns"));
    // Convert everything, details included, then store: a bad value leaves
    // no half-loaded packet behind.
    QList<OleVariant> rows;
    rows.reserve(packet.Rows.size());
    // Each row is wrapped as an array so that top-level rows take the same convertRows path as
    // detail rows.
    for (const QList<OleVariant> &row : packet.Rows)
        rows.append(OleVariant::fromList(row));
    std::vector<FetchedRow> fetched;
    convertRows(this, packet.Fields, rows, QString(), mismatch, fetched);
    storeRows(this, fetched, -1);
    // Fetching is over when the provider reports Eof, when PacketRecords is negative (everything
    // came at once), or when the packet is short. With PacketRecords 50, a packet of 30 rows ends
    // fetching; one of 50 does not.
    m_allFetched = packet.Eof || (m_packetRecords >= 0 && packet.Rows.size() < m_packetRecords)
        || m_packetRecords < 0;
}

int TClientDataSet::GetNextPacket()
{
    // A closed or fully fetched dataset asks the provider nothing and reports 0.
    if (!Active() || m_allFetched)
        return 0;
    const TDataPacket packet = Provider()->GetRecords(m_packetRecords, m_request, false);
    const int before = RecordCount();
    LoadPacket(packet);
    RecordsAppended();
    // The answer is the growth of RecordCount: 120 before and 170 after gives 50.
    return RecordCount() - before;
}

bool TClientDataSet::FetchMore()
{
    // Fetches only with FetchOnDemand on. A packet that adds no records answers false, so the
    // caller stops moving on.
    return m_fetchOnDemand && !m_allFetched && GetNextPacket() > 0;
}

// A record of the delta as the dataset holds it.
struct TClientDataSet::DeltaEntry
{
    // One entry per delta record, pushed in the order build visits them, so a flat index from the
    // provider picks its entry directly.
    TDataSet *dataSet;
    quint32 id;
    TUpdateKind kind;
    bool changed; // false: it only carries its details' changes
};

namespace {

// Per dataset: the records that have changes of their own or below them,
// by master id, in id order.
using Pending = QHash<const TDataSet *, std::map<qint64, std::vector<quint32>>>;

QList<TDataSet *> nestedDataSets(const TDataSet *ds)
{
    // Only active nested datasets count; an inactive dataset field takes no part in fetching,
    // applying or reverting.
    QList<TDataSet *> result;
    for (TField *field : ds->Fields()) {
        auto *dsField = qobject_cast<TDataSetField *>(field);
        if (dsField && dsField->NestedDataSet() && dsField->NestedDataSet()->Active())
            result.append(dsField->NestedDataSet());
    }
    return result;
}

} // namespace

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckBrowseMode();
    Pending pending;
    // Post-order walk: details are collected first, then each nested record's master id joins this
    // dataset's ids. A master with changed details therefore goes out even when it has no change
    // of its own.
    const std::function<void(TDataSet *)> collect = [&](TDataSet *ds) {
        std::set<quint32> ids;
        for (quint32 id : ds->ChangedIds())
            ids.insert(id);
        for (TDataSet *nested : nestedDataSets(ds)) {
            collect(nested);
            for (const auto &entry : pending.value(nested))
                ids.insert(quint32(entry.first));
        }
        auto &byMaster = pending[ds];
        for (quint32 id : ids)
            byMaster[ds->MasterIdOf(id)].push_back(id);
    };
    collect(this);

    std::vector<DeltaEntry> entries;
    const std::function<QList<TDeltaRecord>(TDataSet *, qint64)> build
        = [&](TDataSet *ds, qint64 masterId) {
              QList<TDeltaRecord> delta;
              const auto byMaster = pending.constFind(ds);
              if (byMaster == pending.cend())
                  return delta;
              const auto ids = byMaster->find(masterId);
              if (ids == byMaster->end())
                  return delta;
              std::vector<Cell> cells;
              for (quint32 id : ids->second) {
                  const ChangeEntry *change = ds->Change(id);
                  TDeltaRecord d;
                  // A record with no change entry only carries its details. It goes as an
                  // unchanged modify whose original equals its values.
                  d.Kind = !change || change->status == usModified
                      ? ukModify
                      : (change->status == usInserted ? ukInsert : ukDelete);
                  d.Unchanged = !change;
                  d.PreviousError = change ? change->lastError : 0;
                  ds->Store()->decode(ds->Store()->offset(id), cells);
                  d.Values = recordValues(ds, cells);
                  if (!change) {
                      d.Original = d.Values;
                  } else if (d.Kind != ukInsert) {
                      ds->Store()->decode(change->original, cells);
                      d.Original = recordValues(ds, cells);
                  }
                  // Pushed before recursing into details, so entries follow the pre-order of the
                  // flattened delta: a master, then its details.
                  entries.push_back({ ds, id, d.Kind, change != nullptr });
                  const qsizetype slot = delta.size();
                  delta.append(d);
                  const QList<TFieldDef> &defs = ds->FieldDefs();
                  for (qsizetype c = 0; c < defs.size(); ++c) {
                      auto *field = qobject_cast<TDataSetField *>(ds->FindField(defs.at(c).Name));
                      if (!field || !field->NestedDataSet() || !field->NestedDataSet()->Active())
                          continue;
                      QList<TDeltaRecord> details = build(field->NestedDataSet(), id);
                      if (details.isEmpty())
                          continue;
                      // Details gets one slot per field definition, sized only once some column
                      // has detail records; a record without details keeps an empty list.
                      delta[slot].Details.resize(defs.size());
                      delta[slot].Details[c] = std::move(details);
                  }
              }
              return delta;
          };
    const QList<TDeltaRecord> delta = build(this, -1);
    if (delta.isEmpty())
        return 0;
    // A provider that fails leaves the change log untouched.
    const TApplyResult result = Provider()->ApplyUpdates(delta, maxErrors);
    QSet<int> refused;
    for (const TReconcileError &e : result.Errors)
        refused.insert(e.Index);
    QSet<int> applied;
    if (!result.RolledBack) {
        // A record and its details were applied together or not at all.
        int start = 0;
        for (const TDeltaRecord &d : delta) {
            // A unit is one top-level record and its details. With two top-level records where the
            // first has two details, the units span indices 0-2 and 3, and a refusal at 2 keeps 0
            // and 1 in the log as well.
            const int end = start + DeltaRecordCount({ d });
            bool unitRefused = false;
            for (int i = start; i < end; ++i)
                unitRefused = unitRefused || refused.contains(i);
            for (int i = start; i < end && !unitRefused; ++i) {
                const DeltaEntry &entry = entries[size_t(i)];
                // A master that only carried details has no change of its own to merge, but its
                // index still counts as applied.
                if (entry.changed)
                    entry.dataSet->MergeRecord(entry.id);
                applied.insert(i);
            }
            start = end;
        }
    }
    // What the provider stored itself (an advanced FLAG counter) replaces
    // what was sent, or the next change of the record would carry a stale
    // original and be refused as changed by another user.
    for (const TStoredValues &s : result.Stored) {
        // Stored values are taken only for applied records, and never for a deletion, which leaves
        // no record to update.
        if (applied.contains(s.Index)) {
            const DeltaEntry &entry = entries[size_t(s.Index)];
            if (entry.kind != ukDelete)
                TakeStoredValues(entry.dataSet, entry.id, s.Values);
        }
    }
    RefreshView(true);
    for (const TReconcileError &e : result.Errors) {
        // An index outside the delta is ignored.
        if (e.Index < 0 || e.Index >= int(entries.size()))
            continue;
        const DeltaEntry &entry = entries[size_t(e.Index)];
        // The next apply of the change tells the provider how this one ended.
        const auto change = entry.dataSet->m_changes.find(entry.id);
        if (change != entry.dataSet->m_changes.end())
            change->lastError = e.ErrorCode;
        // A deleted record cannot be shown, so only other kinds become current before the handler
        // runs.
        if (entry.kind != ukDelete)
            ShowRecord(entry.dataSet, entry.id);
        auto *target = qobject_cast<TClientDataSet *>(entry.dataSet);
        // raSkip is the default. Only raCancel and raAbort act here; any other action leaves the
        // change in the log, as raSkip does.
        TReconcileAction action = raSkip;
        OnReconcileError(
            target ? target : this,
            EReconcileError(e.Message, e.ErrorCode, e.Context, e.PreviousError, e.CurrentValues),
            entry.kind, action);
        if (action == raCancel)
            RevertChange(entry.dataSet, entry.id);
        // Abort stops after this refusal; later refusals go unreported but stay in the log.
        if (action == raAbort)
            break;
    }
    RefreshView(true);
    DataEvent(deDataSetChange);
    // Counts every refusal the provider sent, including those left unreported after an abort.
    return int(result.Errors.size());
}

void TClientDataSet::ShowRecord(TDataSet *dataSet, quint32 id)
{
    // For a detail, its master is made current first, recursively up to the top, so the nested
    // dataset shows that master's details. A detail with no master leaves the position alone.
    if (dataSet != this && dataSet->DataSetField()) {
        const qint64 masterId = dataSet->MasterIdOf(id);
        if (masterId < 0)
            return;
        ShowRecord(dataSet->DataSetField()->DataSet(), quint32(masterId));
    }
    // An id that is no longer a valid bookmark leaves the position unchanged.
    if (dataSet->BookmarkValid(TBookmark(id)))
        dataSet->GotoBookmark(TBookmark(id));
}

void TClientDataSet::TakeStoredValues(TDataSet *dataSet, quint32 id,
                                      const QList<OleVariant> &values)
{
    std::vector<Cell> cells;
    dataSet->Store()->decode(dataSet->Store()->offset(id), cells);
    bool taken = false;
    const QList<TFieldDef> &defs = dataSet->FieldDefs();
    for (qsizetype c = 0; c < defs.size() && c < values.size(); ++c) {
        const OleVariant &value = values.at(c);
        TField *field = dataSet->FindField(defs.at(c).Name);
        // Only stored fields that are not dataset fields take values; values beyond the field
        // definitions are ignored.
        const qsizetype column = field && field->IsStored() && !qobject_cast<TDataSetField *>(field)
            ? dataSet->StoredFields().indexOf(field)
            : -1;
        // Empty means the provider stored nothing for the column, while null clears the cell.
        if (value.isEmpty() || column < 0)
            continue;
        try {
            cells[size_t(column)] = value.isNull() ? Cell() : field->VariantToCell(value);
            taken = true;
        } catch (const EConvertError &) {
            // The change is applied either way; a value the field cannot
            // hold leaves the one sent.
        }
    }
    // The record is rewritten only when at least one value was taken.
    if (taken)
        dataSet->Store()->replace(id, cells);
}

void TClientDataSet::RevertChange(TDataSet *dataSet, quint32 id)
{
    // The details of an inserted or deleted record came or went with it.
    const ChangeEntry *change = dataSet->Change(id);
    // A modified record's details keep their own change entries. An inserted or deleted record
    // pulls its changed details back with it, depth-first, before the record itself is reverted.
    if (change && change->status != usModified) {
        for (TDataSet *nested : nestedDataSets(dataSet)) {
            // Every stored detail record is scanned for this master id.
            for (quint32 detail = 0; detail < nested->Store()->size(); ++detail) {
                if (nested->MasterIdOf(detail) == qint64(id) && nested->Change(detail))
                    RevertChange(nested, detail);
            }
        }
    }
    dataSet->RevertRecord(id);
}

} // namespace plat
