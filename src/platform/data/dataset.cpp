/*
 * Keeps a dataset's records in a RecordStore and shows them through m_view, a list of record ids
 * that leaves out deleted records and, for a nested dataset, the records of other master records,
 * ordered by the active sort keys. BindFields gives each field a slot in m_buffer, which holds the
 * shown record's cells. A stored field that is not a dataset field also gets a store column.
 * LoadBuffer decodes the current record into those slots and runs the calculated fields. Edits
 * change only m_buffer until Post writes it back through StoreRecord and logs the change in
 * m_changes, with the store offset of the earlier record that RevertRecord puts back. Most moves
 * first post or cancel a pending edit through CheckBrowseMode. Data sources hear of every change
 * through DataEvent, which holds events back while controls are disabled.
 */
#include "platform/data/dataset.h"

#include "platform/core/codepage.h"
#include "platform/data/datasource.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Returned by FieldCell for a field that has no slot here; a default Cell is treated as null
// throughout.
const Cell NullCell;

// Splits a ';' list, trims each name and drops blank ones: " Id ; ;Name" gives ["Id", "Name"].
QStringList splitNames(const QString &names)
{
    QStringList result;
    // SkipEmptyParts alone would keep a part made only of spaces, hence the second check below.
    for (const QString &part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

// Case-insensitive membership test on a ';' list, used for an index's DescFields and
// CaseInsFields.
bool containsName(const QString &list, const QString &name)
{
    for (const QString &n : splitNames(list)) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

unsigned char foldAscii(unsigned char c)
{
    // Only 'a' to 'z' are folded; bytes of 128 and above pass unchanged, so non-ASCII letters keep
    // their case in comparisons.
    return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : c;
}

// Bytes of a code page in byte order; without case, ASCII letters are
// folded but never the second byte of a two-byte character.
int compareBytes(const char *a, quint32 an, const char *b, quint32 bn, bool caseInsensitive,
                 int codePage)
{
    // Case-sensitive path: memcmp over the common length, then the shorter string sorts first, so
    // "ab" < "abc" gives -1.
    if (!caseInsensitive) {
        const int r = std::memcmp(a, b, std::min(an, bn));
        if (r != 0)
            return r < 0 ? -1 : 1;
        return an < bn ? -1 : (an > bn ? 1 : 0);
    }
    quint32 i = 0;
    // True while the next byte is the second half of a two-byte character and must not be folded.
    bool trail = false;
    for (; i < an && i < bn; ++i) {
        unsigned char ca = (unsigned char)a[i];
        unsigned char cb = (unsigned char)b[i];
        if (!trail) {
            ca = foldAscii(ca);
            cb = foldAscii(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The lead-byte test uses a's unfolded byte; a trail byte never starts a new character, so
        // two lead bytes in a row are read as one character.
        trail = !trail && isLeadByte((unsigned char)a[i], codePage);
    }
    // Equal over the common length: the shorter string sorts first, exactly as in the
    // case-sensitive path.
    return an < bn ? -1 : (an > bn ? 1 : 0);
}

int compareViews(const CellView &a, const CellView &b, CellKind kind, bool caseInsensitive,
                 int codePage)
{
    // Nulls sort before every value and two nulls are equal, so a null key matches only a null
    // cell.
    if (a.null || b.null)
        return a.null == b.null ? 0 : (a.null ? -1 : 1);
    // The kind comes from the column, not from the views, so both views are read the same way.
    switch (kind) {
    case CellKind::Int:
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    case CellKind::Double:
        return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
    case CellKind::Bytes:
        return compareBytes(a.bytes, a.size, b.bytes, b.size, caseInsensitive, codePage);
    }
    return 0;
}

CellView viewOf(const Cell &cell)
{
    // Any alternative other than qint64, double or QByteArray keeps the default view. The bytes
    // pointer refers into the cell's own array, so the cell must outlive the view.
    CellView v;
    if (const auto *i = std::get_if<qint64>(&cell)) {
        v.null = false;
        v.i = *i;
    } else if (const auto *d = std::get_if<double>(&cell)) {
        v.null = false;
        v.d = *d;
    } else if (const auto *b = std::get_if<QByteArray>(&cell)) {
        v.null = false;
        v.bytes = b->constData();
        v.size = quint32(b->size());
    }
    return v;
}

} // namespace

void TIndexDefItem::SetDef(const TIndexDef &def)
{
    // Each setter emits changed() after the definition is updated.
    m_def = def;
    emit changed();
}

void TIndexDefItem::SetOptions(TOptions options)
{
    m_def.Options = options.toInt();
    emit changed();
}

void TIndexDefItem::update(QString &member, const QString &value)
{
    member = value;
    emit changed();
}

TDataSet::TDataSet(TComponent *owner)
    : TComponent(owner)
    , m_indexDefs(new TCollection(this, [](TCollection *c) { return new TIndexDefItem(c); }))
{ }

QList<TIndexDef> TDataSet::IndexDefList() const
{
    // Copies of the definitions in collection order; later edits to the items do not reach the
    // returned list.
    QList<TIndexDef> defs;
    for (int i = 0; i < m_indexDefs->Count(); ++i)
        defs.append(static_cast<TIndexDefItem *>(m_indexDefs->Item(i))->Def());
    return defs;
}

void TDataSet::SetIndexDefs(const QList<TIndexDef> &defs)
{
    // Replaces every definition; an empty list leaves no indexes.
    m_indexDefs->Clear();
    for (const TIndexDef &def : defs)
        static_cast<TIndexDefItem *>(m_indexDefs->Add())->SetDef(def);
}

TDataSet::~TDataSet()
{
    // Marked inactive first. Data sources and fields are then cut loose from this dataset, and
    // only the default fields it created itself are deleted.
    m_state = dsInactive;
    for (TDataSource *source : std::as_const(m_dataSources))
        source->m_dataSet = nullptr;
    for (TField *field : std::as_const(m_fields))
        field->m_dataSet = nullptr;
    qDeleteAll(m_defaultFields);
    // The parent field's nested pointer is cleared so it does not refer to this dataset after it
    // is gone.
    if (m_parentField)
        m_parentField->m_nested = nullptr;
}

TField *TDataSet::FindField(const QString &name) const
{
    // The first field whose name matches in any letter case wins; nullptr when none matches.
    for (TField *field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    // Same lookup as FindField, but a missing name raises EDatabaseError naming this dataset.
    if (!field)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
    return field;
}

void TDataSet::SetActive(bool active)
{
    // Setting the current state again is a no-op and fires no Before/After events.
    if (active == Active())
        return;
    if (active) {
        BeforeOpen(this);
        OpenInternal();
        AfterOpen(this);
    } else {
        BeforeClose(this);
        CloseInternal();
        AfterClose(this);
    }
}

TDataSet *TDataSet::CreateNestedDataSet(TDataSetField *field)
{
    // The new dataset's owner is the field, so it goes with the field.
    return new TDataSet(field);
}

void TDataSet::BindFields()
{
    // With no fields of its own, the dataset makes a default field for each definition. These are
    // kept in m_defaultFields so CloseInternal can delete them.
    if (m_fields.isEmpty()) {
        for (const TFieldDef &def : std::as_const(m_fieldDefs)) {
            TField *field = TField::create(def.DataType, nullptr);
            if (!field)
                throw EDatabaseError(
                    QStringLiteral("Field '%1' is of an unknown type").arg(def.Name));
            field->SetFieldName(def.Name);
            // Dataset fields and definitions of size 0 keep the field's own size.
            if (def.DataType != ftDataSet && def.Size > 0)
                field->SetSize(def.Size);
            field->SetRequired(def.Required);
            field->SetDataSet(this);
            m_defaultFields.append(field);
        }
    } else if (!m_fieldDefs.isEmpty()) {
        for (TField *field : std::as_const(m_fields)) {
            if (!field->IsDataField())
                continue;
            const auto def
                = std::find_if(m_fieldDefs.cbegin(), m_fieldDefs.cend(), [&](const TFieldDef &d) {
                      return d.Name.compare(field->FieldName(), Qt::CaseInsensitive) == 0;
                  });
            if (def == m_fieldDefs.cend())
                throw EDatabaseError(
                    QStringLiteral("%1: Field '%2' not found").arg(Name(), field->FieldName()));
            // A throwaway field of the definition's type, made only to read its StorageKind; a
            // null probe counts as a mismatch unless the field is widened.
            TField *probe = TField::create(def->DataType, nullptr);
            // A float field also takes a whole-number column: every value
            // converts without loss, as a counter kept in a float field needs.
            const bool widened = qobject_cast<TFloatField *>(field)
                && (def->DataType == ftInteger || def->DataType == ftSmallint
                    || def->DataType == ftWord || def->DataType == ftLargeint);
            // Both sides must store alike and agree on being a dataset field, so a nested field
            // never binds to a plain column or the other way round.
            const bool compatible = widened
                || (probe && (probe->StorageKind() == field->StorageKind())
                    && ((def->DataType == ftDataSet) == (field->DataType() == ftDataSet)));
            delete probe;
            if (!compatible)
                throw EDatabaseError(
                    QStringLiteral("Type mismatch for field '%1'").arg(field->FieldName()));
        }
    }

    // Layout: a slot is the field's index in m_fields, and a column is its index among stored
    // non-dataset fields. For example, fields Id, Calc (calculated), Orders (dataset) and Name
    // give slots 0 to 3, columns Id 0 and Name 1, and m_columnField [0, 3].
    m_storedFields.clear();
    m_columnField.clear();
    m_hasCalcFields = false;
    std::vector<CellKind> kinds;
    for (int i = 0; i < m_fields.size(); ++i) {
        TField *field = m_fields.at(i);
        field->m_column = -1;
        field->m_slot = i;
        // One calculated field is enough for CalculateFields to run OnCalcFields.
        if (!field->IsStored())
            m_hasCalcFields = true;
        if (field->FieldKind() == fkLookup)
            CheckLookupField(field);
        if (field->IsStored() && field->DataType() != ftDataSet) {
            field->m_column = int(kinds.size());
            kinds.push_back(field->StorageKind());
            m_storedFields.append(field);
            m_columnField.push_back(i);
        }
        if (auto *dsField = qobject_cast<TDataSetField *>(field)) {
            // A nested field without a dataset gets one here, before the nested dataset is bound
            // in OpenInternal.
            if (!dsField->NestedDataSet())
                dsField->SetNestedDataSet(CreateNestedDataSet(dsField));
            TDataSet *nested = dsField->NestedDataSet();
            nested->SetDataCodePage(m_codePage);
            // The child definitions go to the nested dataset only when it has no fields, so its
            // own BindFields makes default fields from them.
            for (const TFieldDef &def : std::as_const(m_fieldDefs)) {
                if (def.Name.compare(field->FieldName(), Qt::CaseInsensitive) == 0
                    && nested->m_fields.isEmpty())
                    nested->m_fieldDefs = def.ChildDefs;
            }
        }
    }
    m_masterColumn = -1;
    // A nested dataset stores each record's master record id in one extra Int column after all
    // field columns. m_columnField does not cover it, so LoadBuffer skips it.
    if (m_parentField) {
        m_masterColumn = int(kinds.size());
        kinds.push_back(CellKind::Int);
    }
    // A new store per bind: any records of an earlier store are dropped.
    m_store = std::make_unique<RecordStore>(std::move(kinds));
    m_buffer.assign(size_t(m_fields.size()), Cell());
}

void TDataSet::OpenInternal()
{
    try {
        // The order matters: definitions, then field binding, then nested binding, then the data
        // itself.
        InternalInitFieldDefs();
        BindFields();
        m_state = dsBrowse;
        // Nested datasets are bound and set to browse so they have a store before InternalOpen
        // runs.
        for (TField *field : std::as_const(m_fields)) {
            if (auto *dsField = qobject_cast<TDataSetField *>(field)) {
                TDataSet *nested = dsField->NestedDataSet();
                nested->BindFields();
                nested->m_state = dsBrowse;
            }
        }
        InternalOpen();
        // Sorting and the view come after the data, and the cursor starts on the first record with
        // bof set.
        ApplySort();
        RefreshView(false);
        SetCurrent(m_view.empty() ? -1 : 0);
        m_bof = true;
        m_eof = m_view.empty();
    } catch (...) {
        // Any failure closes everything opened so far before the exception goes on.
        CloseInternal();
        throw;
    }
    DataEvent(deUpdateState);
}

void TDataSet::CloseInternal()
{
    // Nested datasets close first, while their parent fields are still known.
    for (TField *field : std::as_const(m_fields)) {
        if (auto *dsField = qobject_cast<TDataSetField *>(field)) {
            if (dsField->NestedDataSet())
                dsField->NestedDataSet()->CloseInternal();
        }
    }
    m_state = dsInactive;
    m_store.reset();
    m_deleted.clear();
    m_changes.clear();
    m_view.clear();
    m_buffer.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_editId = -1;
    m_modified = false;
    // The list is copied and cleared before each default field is detached and deleted.
    const QList<TField *> defaults = m_defaultFields;
    m_defaultFields.clear();
    for (TField *field : defaults) {
        field->SetDataSet(nullptr);
        delete field;
    }
    DataEvent(deUpdateState);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name()));
}

void TDataSet::SetState(TDataSetState state)
{
    // The event is sent only when the state really changes.
    if (m_state == state)
        return;
    m_state = state;
    DataEvent(deUpdateState);
}

qint64 TDataSet::CurrentId() const
{
    // While editing, the record being edited is the answer even if m_pos has moved. During an
    // insert there is no record yet, so -1.
    if (m_state == dsEdit)
        return m_editId;
    if (m_state == dsInsert || m_pos < 0 || m_pos >= int(m_view.size()))
        return -1;
    return m_view[size_t(m_pos)];
}

void TDataSet::ClearBuffer()
{
    m_buffer.assign(size_t(m_fields.size()), Cell());
}

void TDataSet::LoadBuffer()
{
    // With no current record the buffer stays all null.
    ClearBuffer();
    const qint64 id = CurrentId();
    if (id >= 0) {
        std::vector<Cell> cells;
        // Cells come in column order and are spread to slots through m_columnField; the master
        // column, last, has no slot and is dropped.
        m_store->decode(m_store->offset(quint32(id)), cells);
        for (size_t c = 0; c < m_columnField.size(); ++c)
            m_buffer[size_t(m_columnField[c])] = std::move(cells[c]);
        CalculateFields();
    }
    // Always run, so nested views follow the master's new current record, or show nothing when
    // there is none.
    NestedRefresh();
}

void TDataSet::CalculateFields()
{
    // Nothing to do without calculated fields or without a handler.
    if (!m_hasCalcFields || !OnCalcFields)
        return;
    const TDataSetState saved = m_state;
    // dsCalcFields lets the handler write only non-stored fields (see SetFieldCell). The guard
    // puts the state back even when the handler throws.
    m_state = dsCalcFields;
    const auto restore = qScopeGuard([&] { m_state = saved; });
    // Old calculated values are cleared so a field the handler skips reads as null.
    for (const TField *field : std::as_const(m_fields)) {
        if (!field->IsStored())
            m_buffer[size_t(field->m_slot)] = Cell();
    }
    OnCalcFields(this);
}

bool TDataSet::ReadRecord(int recNo, const std::function<void()> &reader)
{
    // recNo counts displayed rows from 1, the inserted row included.
    if (!Active() || recNo < 1 || recNo > DisplayRecordCount())
        return false;
    // The shown record is read from the live buffer, with m_readId cleared so GetBookmark reports
    // the shown record.
    if (recNo == RecNo()) {
        const qint64 savedReadId = std::exchange(m_readId, qint64(-1));
        const auto restore = qScopeGuard([&] { m_readId = savedReadId; });
        reader();
        return true;
    }
    int pos = recNo - 1;
    // Rows after the insert row are shifted by one: with m_insertPos 2, recNo 5 gives position 3
    // in m_view.
    if (m_state == dsInsert && pos > m_insertPos)
        --pos;
    // The live buffer is set aside, and the scope guard puts it and m_readId back even if reader
    // throws.
    std::vector<Cell> saved = std::exchange(m_buffer, std::vector<Cell>(m_fields.size()));
    const qint64 savedReadId = std::exchange(m_readId, qint64(m_view[size_t(pos)]));
    const auto restore = qScopeGuard([&] {
        m_buffer = std::move(saved);
        m_readId = savedReadId;
    });
    std::vector<Cell> cells;
    m_store->decode(m_store->offset(m_view[size_t(pos)]), cells);
    for (size_t c = 0; c < m_columnField.size(); ++c)
        m_buffer[size_t(m_columnField[c])] = std::move(cells[c]);
    CalculateFields();
    reader();
    return true;
}

const Cell &TDataSet::FieldCell(const TField *field) const
{
    // A field bound to another dataset, or not bound, reads as null rather than another field's
    // slot.
    const int index = field->m_dataSet == this ? field->m_slot : -1;
    if (index < 0 || size_t(index) >= m_buffer.size())
        return NullCell;
    // Looked up on every read, so a change of the lookup dataset shows at once.
    if (field->FieldKind() == fkLookup)
        m_buffer[size_t(index)] = LookupCell(field);
    return m_buffer[size_t(index)];
}

void TDataSet::CheckLookupField(const TField *field) const
{
    const QStringList keys = splitNames(field->KeyFields());
    // A lookup field needs a lookup dataset, key fields, a result field and as many lookup key
    // fields as key fields.
    if (!field->LookupDataSet() || keys.isEmpty() || field->LookupResultField().isEmpty()
        || splitNames(field->LookupKeyFields()).size() != keys.size())
        throw EDatabaseError(
            QStringLiteral("Lookup information for field '%1' is missing").arg(field->FieldName()));
    // FieldByName throws for a key field this dataset does not have.
    for (const QString &key : keys)
        FieldByName(key);
}

Cell TDataSet::LookupCell(const TField *field) const
{
    TDataSet *lookup = field->LookupDataSet();
    // Null while either dataset cannot be read.
    if (!lookup || !lookup->Active() || m_state == dsInactive)
        return Cell();
    QList<OleVariant> keys;
    for (const QString &name : splitNames(field->KeyFields())) {
        const TField *key = FieldByName(name);
        // Any null key means no lookup record can match, so the field is null.
        if (key->IsNull())
            return Cell();
        keys.append(key->Value());
    }
    // One key is passed as a scalar and several as an array, which is how FindPosition reads its
    // values.
    const OleVariant value = lookup->Lookup(
        field->LookupKeyFields(), keys.size() == 1 ? keys.first() : OleVariant::fromList(keys),
        field->LookupResultField());
    return value.isBlank() ? Cell() : field->VariantToCell(value);
}

// Writing a lookup field works backwards: find the lookup record whose result field holds the
// value, then copy its lookup key fields into this dataset's key fields.
void TDataSet::SetLookupCell(TField *field, const Cell &cell)
{
    TDataSet *lookup = field->LookupDataSet();
    if (!lookup || !lookup->Active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                                 .arg(lookup ? lookup->Name() : field->FieldName()));
    const QStringList keyNames = splitNames(field->KeyFields());
    const QStringList lookupKeys = splitNames(field->LookupKeyFields());
    QList<OleVariant> keys;
    // A null cell leaves keys empty, so every key field below is set to null.
    if (!std::holds_alternative<std::monostate>(cell)) {
        const OleVariant value = field->CellToVariant(cell);
        const OleVariant found
            = lookup->Lookup(field->LookupResultField(), value, field->LookupKeyFields());
        // Refused when Lookup gives a single blank value, that is no matching record; a multi-key
        // answer is an array and passes.
        if (found.isBlank() && !found.isArray())
            throw EDatabaseError(QStringLiteral("'%1' is not a value of field '%2'")
                                     .arg(value.toString(), field->DisplayLabel()));
        keys = lookupKeys.size() == 1 ? QList<OleVariant> { found } : found.toList();
    }
    // Every key is checked before any is stored, so a refusal changes nothing.
    std::vector<std::pair<TField *, Cell>> cells;
    for (int i = 0; i < keyNames.size(); ++i) {
        TField *key = FieldByName(keyNames.at(i));
        const OleVariant v = keys.value(i);
        cells.emplace_back(key, v.isBlank() ? Cell() : key->VariantToCell(v));
    }
    for (const auto &[key, keyCell] : cells)
        SetFieldCell(key, keyCell);
}

void TDataSet::SetFieldCell(TField *field, const Cell &cell)
{
    // The same slot rule as FieldCell; writing to an unbound field reports a closed dataset.
    const int index = field->m_dataSet == this ? field->m_slot : -1;
    if (index < 0 || size_t(index) >= m_buffer.size())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name()));
    // During OnCalcFields only calculated fields may be written, with no validation, change flag
    // or events.
    if (m_state == dsCalcFields) {
        if (field->IsStored())
            throw EDatabaseError(
                QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayLabel()));
        m_buffer[size_t(index)] = cell;
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    // A writable lookup field is stored through its key fields instead of its own slot.
    if (field->FieldKind() == fkLookup && !field->ReadOnly()) {
        SetLookupCell(field, cell);
        return;
    }
    if (field->ReadOnly() || field->DataType() == ftDataSet || !field->IsStored())
        throw EDatabaseError(
            QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayLabel()));
    // The size check comes before the value reaches the buffer.
    field->CheckSize(cell);
    // OnValidate sees the new value in place; if it throws, the old value is put back and nothing
    // else changes.
    Cell old = std::exchange(m_buffer[size_t(index)], cell);
    try {
        field->OnValidate(field);
    } catch (...) {
        m_buffer[size_t(index)] = std::move(old);
        throw;
    }
    // Set only after validation, so a refused value does not make CheckBrowseMode post the record.
    m_modified = true;
    if (field->IsStored())
        CalculateFields();
    field->OnChange(field);
    DataEvent(deFieldChange, field);
}

// --- navigation -------------------------------------------------------------

void TDataSet::SetCurrent(int pos)
{
    // Every move goes through here, so the buffer and the nested datasets always follow m_pos.
    m_pos = pos;
    LoadBuffer();
}

void TDataSet::First()
{
    // A pending edit is posted or cancelled before any move.
    CheckActive();
    CheckBrowseMode();
    BeforeScroll(this);
    SetCurrent(m_view.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.empty();
    DataEvent(deDataSetChange);
    AfterScroll(this);
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    BeforeScroll(this);
    // Fetches every remaining record before moving to the last one; bof is set only when there is
    // none.
    while (FetchMore()) { }
    SetCurrent(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
    DataEvent(deDataSetChange);
    AfterScroll(this);
}

int TDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    // A zero move fires no scroll events.
    if (distance == 0)
        return 0;
    BeforeScroll(this);
    int moved = 0;
    int pos = m_pos;
    // Forward moves fetch more records when they reach the end of the view. eof is set when fewer
    // records were moved than asked: at position 1 of 3 with nothing more to fetch, MoveBy(5)
    // moves 1 and sets eof.
    if (distance > 0) {
        while (moved < distance) {
            if (pos + 1 < int(m_view.size())) {
                ++pos;
                ++moved;
            } else if (!FetchMore()) {
                break;
            }
        }
        m_eof = moved < distance;
        if (moved > 0)
            m_bof = false;
    } else {
        // Backward moves stop at the first record, and bof is set when they stop short.
        while (moved > distance && pos > 0) {
            --pos;
            --moved;
        }
        m_bof = moved > distance;
        if (moved < 0)
            m_eof = false;
    }
    // Without movement the buffer is not reloaded, but AfterScroll still fires.
    if (moved != 0) {
        SetCurrent(pos);
        DataEvent(deDataSetScroll);
    }
    AfterScroll(this);
    return moved;
}

int TDataSet::RecNo() const
{
    // During an insert the row number is the insert position, counted from 1.
    if (m_state == dsInsert)
        return m_insertPos + 1;
    return m_pos < 0 ? -1 : m_pos + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    // Out-of-range numbers are ignored; the target lies in the loaded view, so MoveBy fetches
    // nothing.
    if (recNo < 1 || recNo > int(m_view.size()))
        return;
    MoveBy(recNo - 1 - m_pos);
}

TBookmark TDataSet::GetBookmark() const
{
    // Calculated fields and grids ask while another record is shown.
    if (m_readId >= 0)
        return TBookmark(m_readId);
    // A bookmark is a store id, which stays valid across sorting and filtering, unlike a position.
    const qint64 id = m_state == dsEdit ? m_editId : CurrentId();
    return id < 0 ? NoBookmark : TBookmark(id);
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const
{
    // Valid only for a record that is not deleted and is in the current view, so a detail record
    // of another master record is refused.
    return Active() && bookmark >= 0 && quint64(bookmark) < m_deleted.size()
        && !m_deleted[size_t(bookmark)]
        && std::find(m_view.begin(), m_view.end(), quint32(bookmark)) != m_view.end();
}

void TDataSet::GotoBookmark(TBookmark bookmark)
{
    CheckActive();
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    BeforeScroll(this);
    const auto it = std::find(m_view.begin(), m_view.end(), quint32(bookmark));
    SetCurrent(int(it - m_view.begin()));
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    AfterScroll(this);
}

// --- editing ----------------------------------------------------------------

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        // Controls are told first, so they can write edits they still hold into the buffer before
        // m_modified is read.
        DataEvent(deUpdateRecord);
        // Posting can throw on a required field or a refused value, leaving the dataset in edit or
        // insert mode.
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::BeginInsertion(bool append)
{
    CheckActive();
    CheckBrowseMode();
    // A detail record stores its master's id, so an inserted master record is posted first and the
    // master must have a current record.
    if (m_parentField) {
        TDataSet *master = m_parentField->DataSet();
        if (master->State() == dsInsert)
            master->Post();
        if (master->CurrentId() < 0)
            throw EDatabaseError(
                QStringLiteral("%1: The master dataset has no record").arg(Name()));
    }
    BeforeInsert(this);
    BeforeScroll(this);
    // Appending, or inserting with no current record, puts the new row at the end; otherwise it
    // goes before the current record.
    m_insertPos = append || m_pos < 0 ? int(m_view.size()) : m_pos;
    m_editId = -1;
    m_state = dsInsert;
    ClearBuffer();
    NestedRefresh();
    m_modified = false;
    if (append) {
        m_eof = true;
        m_bof = false;
    }
    try {
        // OnNewRecord may fill default values; if it throws, the dataset goes back to browsing the
        // stored record.
        OnNewRecord(this);
    } catch (...) {
        m_state = dsBrowse;
        LoadBuffer();
        throw;
    }
    // Cleared again so values set only by OnNewRecord do not count as a change, and
    // CheckBrowseMode cancels such a record instead of posting it.
    m_modified = false;
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    AfterInsert(this);
    AfterScroll(this);
}

void TDataSet::Append()
{
    BeginInsertion(true);
}

void TDataSet::Insert()
{
    BeginInsertion(false);
}

void TDataSet::Edit()
{
    CheckActive();
    // Already editing or inserting: nothing to do.
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // An empty dataset turns Edit into Insert.
    if (m_view.empty()) {
        Insert();
        return;
    }
    BeforeEdit(this);
    // The edited record is kept by id, so CurrentId and Post keep to it.
    m_editId = CurrentId();
    m_modified = false;
    SetState(dsEdit);
    AfterEdit(this);
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    DataEvent(deUpdateRecord);
    BeforePost(this);
    // The required check skips dataset fields and fields that are not data fields; a throw here
    // leaves the record in edit or insert mode.
    for (TField *field : std::as_const(m_fields)) {
        if (field->IsDataField() && field->Required() && field->DataType() != ftDataSet
            && field->IsNull())
            throw EDatabaseError(
                QStringLiteral("Field '%1' must have a value").arg(field->DisplayLabel()));
    }
    quint32 id;
    if (m_state == dsInsert) {
        // A new record is appended, so its id is the last store index; it is logged as inserted
        // with offset 0, as there is no earlier version.
        StoreRecord(nullptr);
        id = m_store->size() - 1;
        m_changes.insert(id, ChangeEntry { usInserted, 0 });
    } else {
        id = quint32(m_editId);
        StoreRecord(&id);
    }
    m_state = dsBrowse;
    m_editId = -1;
    m_modified = false;
    // The record is shown at its place in the view, which with a sort may differ from where it was
    // edited.
    PlaceInView(id);
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    AfterPost(this);
}

void TDataSet::StoreRecord(quint32 *id)
{
    // Cells are built in column order from the buffer's slots.
    std::vector<Cell> cells(size_t(m_store->columnCount()));
    for (size_t c = 0; c < m_columnField.size(); ++c)
        cells[c] = m_buffer[size_t(m_columnField[c])];
    // The master column gets the master's current record id, which is how the record is tied to
    // its master.
    if (m_masterColumn >= 0)
        cells[size_t(m_masterColumn)] = m_parentField->DataSet()->CurrentId();
    if (!id) {
        m_store->append(cells);
        // m_deleted gets one flag per store record, so it always has the same length as the store.
        m_deleted.push_back(0);
        return;
    }
    // replace gives back the offset of the record it replaced. Only the first change of a record
    // is logged, so later edits keep the fetched version as the original and an inserted record
    // stays inserted.
    const quint64 previous = m_store->replace(*id, cells);
    if (!m_changes.contains(*id))
        m_changes.insert(*id, ChangeEntry { usModified, previous });
}

void TDataSet::PlaceInView(quint32 id)
{
    const auto old = std::find(m_view.begin(), m_view.end(), id);
    int pos;
    if (old != m_view.end()) {
        pos = int(old - m_view.begin());
        // With sort keys, an edited record is taken out and put back where its new values sort.
        if (!m_sortKeys.empty()) {
            m_view.erase(old);
            pos = -1;
        }
    } else {
        pos = -1;
    }
    if (pos < 0) {
        if (m_sortKeys.empty()) {
            // Unsorted: a new record goes to the insert position, clamped to the view; a record
            // already in the view keeps its place.
            pos = std::clamp(m_insertPos, 0, int(m_view.size()));
        } else {
            // upper_bound places a record after every record with equal keys: sorted by Name with
            // view [A, C], a new B goes to position 1.
            const auto it
                = std::upper_bound(m_view.begin(), m_view.end(), id,
                                   [this](quint32 a, quint32 b) { return CompareIds(a, b) < 0; });
            pos = int(it - m_view.begin());
        }
        m_view.insert(m_view.begin() + pos, id);
    }
    SetCurrent(pos);
}

void TDataSet::Cancel()
{
    CheckActive();
    // Outside edit or insert there is nothing to cancel, and no events fire.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    BeforeCancel(this);
    m_state = dsBrowse;
    m_editId = -1;
    m_modified = false;
    // After a cancelled insert at the end, m_pos may point past the view; it moves back to the
    // last record, or -1 when empty.
    if (m_pos >= int(m_view.size()))
        m_pos = int(m_view.size()) - 1;
    // A cancelled first record leaves nothing to stand on.
    if (m_view.empty())
        m_bof = m_eof = true;
    // Reloading the stored record drops whatever was written into the buffer.
    LoadBuffer();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting an unposted record only cancels it.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    BeforeDelete(this);
    BeforeScroll(this);
    if (m_state == dsEdit)
        Cancel();
    const quint32 id = m_view[size_t(m_pos)];
    // Detail records go before the master record, so no detail is left pointing at a deleted
    // master record.
    DeleteDetails(id);
    const auto change = m_changes.find(id);
    // First change: the current offset is logged so RevertRecord can restore the record.
    if (change == m_changes.end())
        m_changes.insert(id, ChangeEntry { usDeleted, m_store->offset(id) });
    else if (change->status == usInserted)
        m_changes.erase(change);
    else
        change->status = usDeleted;
    // The record stays in the store, only flagged, so every other id keeps its meaning.
    m_deleted[id] = 1;
    m_view.erase(m_view.begin() + m_pos);
    m_state = dsBrowse;
    // The cursor keeps its index, which now shows the next record; past the end it moves to the
    // last record and sets eof.
    if (m_pos >= int(m_view.size())) {
        m_pos = int(m_view.size()) - 1;
        m_eof = true;
    }
    if (m_view.empty())
        m_bof = true;
    LoadBuffer();
    DataEvent(deDataSetChange);
    AfterDelete(this);
    AfterScroll(this);
}

void TDataSet::DeleteDetails(quint32 masterId)
{
    for (TField *field : std::as_const(m_fields)) {
        auto *dsField = qobject_cast<TDataSetField *>(field);
        if (!dsField || !dsField->NestedDataSet())
            continue;
        TDataSet *nested = dsField->NestedDataSet();
        // All nested store records are walked, not only the view, since the view shows only the
        // current master record's details.
        for (quint32 id = 0; id < nested->m_store->size(); ++id) {
            if (nested->m_deleted[id] || nested->MasterIdOf(id) != qint64(masterId))
                continue;
            // Depth first: details of details are deleted before their own master record.
            nested->DeleteDetails(id);
            const auto change = nested->m_changes.find(id);
            // The same log rules as Delete: log the offset, drop an insert or turn a modification
            // into a deletion.
            if (change == nested->m_changes.end())
                nested->m_changes.insert(id,
                                         ChangeEntry { usDeleted, nested->m_store->offset(id) });
            else if (change->status == usInserted)
                nested->m_changes.erase(change);
            else
                change->status = usDeleted;
            nested->m_deleted[id] = 1;
        }
    }
}

void TDataSet::EnableControls()
{
    // Extra calls at zero are ignored, so the count never goes below zero.
    if (m_disableCount == 0)
        return;
    // On the last enable, held events are sent as one deUpdateState and one deDataSetChange, or
    // deLayoutChange when any held event was one.
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        DataEvent(deUpdateState);
        DataEvent(std::exchange(m_pendingLayout, false) ? deLayoutChange : deDataSetChange);
    }
}

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    // While disabled, events are not sent, only remembered.
    if (m_disableCount > 0) {
        m_pendingChange = true;
        m_pendingLayout = m_pendingLayout || event == deLayoutChange;
        return;
    }
    // A copy, so a data source can detach itself while events are being sent.
    const QList<TDataSource *> sources = m_dataSources;
    for (TDataSource *source : sources)
        source->DataEvent(event, field);
}

// --- nested datasets --------------------------------------------------------

qint64 TDataSet::MasterIdOf(quint32 id) const
{
    // A top-level dataset has no master column and reports -1.
    if (m_masterColumn < 0)
        return -1;
    return m_store->view(id, m_masterColumn).i;
}

bool TDataSet::MatchesMaster(quint32 id) const
{
    // Top-level records always match.
    if (!m_parentField)
        return true;
    const qint64 masterId = m_parentField->DataSet()->CurrentId();
    // When the master record has no id (no record, or one being inserted), no detail record
    // matches.
    return masterId >= 0 && MasterIdOf(id) == masterId;
}

void TDataSet::NestedRefresh()
{
    for (TField *field : std::as_const(m_fields)) {
        auto *dsField = qobject_cast<TDataSetField *>(field);
        if (!dsField || !dsField->NestedDataSet() || !dsField->NestedDataSet()->Active())
            continue;
        TDataSet *nested = dsField->NestedDataSet();
        // A pending detail edit is cancelled, not posted, when the master record changes.
        if (nested->m_state == dsEdit || nested->m_state == dsInsert)
            nested->Cancel();
        // The detail view is rebuilt for the master's current record and starts at its first
        // record.
        nested->RefreshView(false);
        nested->m_bof = true;
        nested->m_eof = nested->m_view.empty();
        nested->DataEvent(deDataSetChange);
    }
}

void TDataSet::RefreshView(bool keepPosition)
{
    // Read before the view is cleared; in edit mode this is the edited record.
    const qint64 current = keepPosition ? CurrentId() : -1;
    m_view.clear();
    if (!m_store)
        return;
    // The view is rebuilt from the store in id order and then sorted.
    for (quint32 id = 0; id < m_store->size(); ++id) {
        if (!m_deleted[id] && MatchesMaster(id))
            m_view.push_back(id);
    }
    ApplySort();
    int pos = m_view.empty() ? -1 : 0;
    // With keepPosition, the cursor stays on the same record when it is still shown; otherwise it
    // goes to the first record, or -1 when empty.
    if (current >= 0) {
        const auto it = std::find(m_view.begin(), m_view.end(), quint32(current));
        if (it != m_view.end())
            pos = int(it - m_view.begin());
    }
    SetCurrent(pos);
}

void TDataSet::RecordsAppended()
{
    const int before = int(m_view.size());
    RefreshView(true);
    // eof is cleared only when new records lie beyond the current one.
    if (int(m_view.size()) > before && m_pos + 1 < int(m_view.size()))
        m_eof = false;
    DataEvent(deDataSetChange);
}

quint32 TDataSet::AppendFetched(const std::vector<Cell> &cells, qint64 masterId)
{
    // Returns the new record's store id and adds its deleted flag.
    if (m_masterColumn < 0) {
        m_deleted.push_back(0);
        return m_store->append(cells);
    }
    // The fetched cells hold only field columns; the master column is added at the end with the
    // given master id.
    std::vector<Cell> withMaster = cells;
    withMaster.resize(size_t(m_store->columnCount()));
    withMaster[size_t(m_masterColumn)] = masterId;
    m_deleted.push_back(0);
    return m_store->append(withMaster);
}

// --- indexes and search -----------------------------------------------------

void TDataSet::SetIndexFieldNames(const QString &names)
{
    // The two settings exclude each other: field names clear the index name, and the index name
    // clears the field names.
    m_indexFieldNames = names;
    m_indexName.clear();
    // When open, a pending edit is settled and the view is sorted again, staying on the current
    // record.
    if (Active()) {
        CheckBrowseMode();
        RefreshView(true);
        DataEvent(deDataSetChange);
    }
}

void TDataSet::SetIndexName(const QString &name)
{
    const QList<TIndexDef> defs = IndexDefList();
    // An empty name is allowed and removes the index; an unknown name is refused and leaves
    // everything as it was.
    if (!name.isEmpty() && std::none_of(defs.cbegin(), defs.cend(), [&](const TIndexDef &d) {
            return d.Name.compare(name, Qt::CaseInsensitive) == 0;
        }))
        throw EDatabaseError(QStringLiteral("%1: Index '%2' not found").arg(Name(), name));
    m_indexName = name;
    m_indexFieldNames.clear();
    if (Active()) {
        CheckBrowseMode();
        RefreshView(true);
        DataEvent(deDataSetChange);
    }
}

std::vector<TDataSet::SortKey> TDataSet::ParseSortKeys() const
{
    std::vector<SortKey> keys;
    QStringList names;
    const TIndexDef *def = nullptr;
    const QList<TIndexDef> defs = IndexDefList();
    // A set index name wins over field names; a name missing from the index definitions gives no
    // keys and so no sort.
    if (!m_indexName.isEmpty()) {
        for (const TIndexDef &d : defs) {
            // Without a break, the last definition with a matching name is used.
            if (d.Name.compare(m_indexName, Qt::CaseInsensitive) == 0)
                def = &d;
        }
        if (def)
            names = splitNames(def->Fields);
    } else {
        names = splitNames(m_indexFieldNames);
    }
    for (const QString &name : std::as_const(names)) {
        TField *field = FieldByName(name);
        // Only fields with a store column can be sorted on; calculated and dataset fields raise.
        if (field->m_column < 0)
            throw EDatabaseError(
                QStringLiteral("Field '%1' cannot be used in an index").arg(field->FieldName()));
        // Field names alone sort ascending and by case; only an index definition changes that.
        SortKey key { field->m_column, false, false };
        if (def) {
            key.descending = (def->Options & ixDescending) || containsName(def->DescFields, name);
            key.caseInsensitive
                = (def->Options & ixCaseInsensitive) || containsName(def->CaseInsFields, name);
        }
        keys.push_back(key);
    }
    return keys;
}

int TDataSet::CompareIds(quint32 a, quint32 b) const
{
    // Keys are compared in order, and descending keys turn the result round. Records equal on
    // every key give 0, with no tie on id.
    for (const SortKey &key : m_sortKeys) {
        int r = compareViews(m_store->view(a, key.column), m_store->view(b, key.column),
                             m_store->columnKind(key.column), key.caseInsensitive, m_codePage);
        if (r != 0)
            return key.descending ? -r : r;
    }
    return 0;
}

void TDataSet::ApplySort()
{
    if (!m_store)
        return;
    // m_sortKeys is refreshed here, and PlaceInView, FindKey and FindNearest use it.
    m_sortKeys = ParseSortKeys();
    if (m_sortKeys.empty()) {
        // Without keys the view is in store order, which is fetch and append order.
        std::sort(m_view.begin(), m_view.end());
        return;
    }
    // Keys are read once into place; the sort then moves only indices.
    const size_t n = m_view.size();
    const size_t k = m_sortKeys.size();
    // Row-major: record i, key j is at keys[i * k + j]. Byte views point into the store, which the
    // sort does not change.
    std::vector<CellView> keys(n * k);
    for (size_t i = 0; i < n; ++i) {
        const quint64 offset = m_store->offset(m_view[i]);
        for (size_t j = 0; j < k; ++j)
            keys[i * k + j] = m_store->view(offset, m_sortKeys[j].column);
    }
    std::vector<quint32> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = quint32(i);
    // Equal keys fall back to the store id, so records with equal keys keep store order.
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        for (size_t j = 0; j < k; ++j) {
            const SortKey &key = m_sortKeys[j];
            const int r
                = compareViews(keys[a * k + j], keys[b * k + j], m_store->columnKind(key.column),
                               key.caseInsensitive, m_codePage);
            if (r != 0)
                return key.descending ? r > 0 : r < 0;
        }
        return m_view[a] < m_view[b];
    });
    std::vector<quint32> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = m_view[order[i]];
    m_view.swap(sorted);
}

int TDataSet::FindPosition(const QString &fields, const OleVariant &values, int options) const
{
    const QStringList names = splitNames(fields);
    // An empty field list finds nothing.
    if (names.isEmpty())
        return -1;
    struct Key
    {
        int column;
        CellKind kind;
        Cell cell;
    };
    std::vector<Key> keys;
    for (int i = 0; i < names.size(); ++i) {
        TField *field = FieldByName(names.at(i));
        if (field->m_column < 0)
            throw EDatabaseError(
                QStringLiteral("Field '%1' cannot be searched").arg(field->FieldName()));
        // An array value gives one element per field from its low bound. A scalar is for the first
        // field only, and further fields look for null.
        const OleVariant value = values.isArray() ? values.element(values.lowBound(1) + i)
                                                  : (i == 0 ? values : OleVariant::null());
        Cell cell;
        // Strings are turned into the bytes the store holds, UTF-8 for wide strings and the data
        // code page otherwise, so matching is by bytes.
        if (!value.isBlank()) {
            if (qobject_cast<TWideStringField *>(field))
                cell = value.toString().toUtf8();
            else if (qobject_cast<TStringField *>(field) || qobject_cast<TMemoField *>(field))
                cell = value.toAnsi(m_codePage);
            else
                cell = field->VariantToCell(value);
        }
        keys.push_back(Key { field->m_column, field->StorageKind(), std::move(cell) });
    }
    const bool caseInsensitive = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    // A linear scan of the view; the first matching position is returned, -1 when none matches.
    for (size_t pos = 0; pos < m_view.size(); ++pos) {
        const quint64 offset = m_store->offset(m_view[pos]);
        bool match = true;
        for (const Key &key : keys) {
            CellView have = m_store->view(offset, key.column);
            const CellView want = viewOf(key.cell);
            // A partial key cuts the stored string to the key's length, so "Sm" matches "Smith";
            // only for byte columns, and never for a null.
            if (partial && key.kind == CellKind::Bytes && !have.null && !want.null
                && have.size > want.size)
                have.size = want.size;
            if (compareViews(have, want, key.kind, caseInsensitive, m_codePage) != 0) {
                match = false;
                break;
            }
        }
        if (match)
            return int(pos);
    }
    return -1;
}

bool TDataSet::Locate(const QString &fields, const OleVariant &values, int options)
{
    CheckActive();
    CheckBrowseMode();
    const int pos = FindPosition(fields, values, options);
    // No match leaves the cursor where it was and fires no scroll events.
    if (pos < 0)
        return false;
    BeforeScroll(this);
    SetCurrent(pos);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    AfterScroll(this);
    return true;
}

OleVariant TDataSet::Lookup(const QString &keyFields, const OleVariant &keyValues,
                            const QString &resultFields)
{
    CheckActive();
    const QStringList names = splitNames(resultFields);
    QList<TField *> results;
    // Result fields are checked before the search, so a bad name raises even when nothing would
    // match.
    for (const QString &name : names) {
        TField *field = FieldByName(name);
        if (field->m_column < 0)
            throw EDatabaseError(
                QStringLiteral("Field '%1' cannot be looked up").arg(field->FieldName()));
        results.append(field);
    }
    // Searches without moving the cursor, by exact key and case.
    const int pos = FindPosition(keyFields, keyValues, 0);
    // No match, or no result fields, gives null.
    if (pos < 0 || results.isEmpty())
        return OleVariant::null();
    const quint64 offset = m_store->offset(m_view[size_t(pos)]);
    QList<OleVariant> values;
    for (TField *field : std::as_const(results)) {
        const CellView v = m_store->view(offset, field->m_column);
        if (v.null) {
            values.append(OleVariant::null());
            continue;
        }
        // The stored view is copied into a Cell so CellToVariant gives the field's own variant
        // form.
        Cell cell;
        switch (field->StorageKind()) {
        case CellKind::Int:
            cell = v.i;
            break;
        case CellKind::Double:
            cell = v.d;
            break;
        case CellKind::Bytes:
            cell = QByteArray(v.bytes, qsizetype(v.size));
            break;
        }
        values.append(field->CellToVariant(cell));
    }
    // One result field gives a scalar, several give an array in the order named.
    return values.size() == 1 ? values.first() : OleVariant::fromList(values);
}

bool TDataSet::FindKey(const QList<OleVariant> &keys)
{
    // Moves to the nearest record first, so FindKey moves even when it then returns false.
    FindNearest(keys);
    if (m_pos < 0 || keys.isEmpty())
        return false;
    for (int j = 0; j < keys.size() && j < int(m_sortKeys.size()); ++j) {
        // m_storedFields is filled in column order, so a sort key's column indexes its field
        // there.
        TField *field = m_storedFields.at(m_sortKeys[size_t(j)].column);
        const Cell cell = keys.at(j).isBlank() ? Cell() : field->VariantToCell(keys.at(j));
        if (compareViews(m_store->view(m_view[size_t(m_pos)], m_sortKeys[size_t(j)].column),
                         viewOf(cell), field->StorageKind(), m_sortKeys[size_t(j)].caseInsensitive,
                         m_codePage)
            != 0)
            return false;
    }
    return true;
}

void TDataSet::FindNearest(const QList<OleVariant> &keys)
{
    CheckActive();
    CheckBrowseMode();
    // FindNearest needs an active index.
    if (m_sortKeys.empty())
        throw EDatabaseError(QStringLiteral("%1: No index is active").arg(Name()));
    // Only as many keys as given are used, so a shorter key list matches on the leading fields.
    const int count = std::min(int(keys.size()), int(m_sortKeys.size()));
    std::vector<Cell> cells;
    for (int j = 0; j < count; ++j) {
        TField *field = m_storedFields.at(m_sortKeys[size_t(j)].column);
        cells.push_back(keys.at(j).isBlank() ? Cell() : field->VariantToCell(keys.at(j)));
    }
    // lower_bound finds the first record not sorting before the keys, which works because
    // ApplySort keeps the view in sort-key order.
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), 0, [&](quint32 id, int) {
        for (int j = 0; j < count; ++j) {
            const SortKey &key = m_sortKeys[size_t(j)];
            const int r
                = compareViews(m_store->view(id, key.column), viewOf(cells[size_t(j)]),
                               m_store->columnKind(key.column), key.caseInsensitive, m_codePage);
            if (r != 0)
                return key.descending ? r > 0 : r < 0;
        }
        return false;
    });
    BeforeScroll(this);
    // Past every record the cursor goes to the last one; an empty view gives -1.
    const int pos = it == m_view.end() ? int(m_view.size()) - 1 : int(it - m_view.begin());
    SetCurrent(pos);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    AfterScroll(this);
}

// --- change log -------------------------------------------------------------

int TDataSet::ChangeCount() const
{
    // Counts this log and every nested log, deeper levels included, over all master records.
    int count = int(m_changes.size());
    for (TField *field : m_fields) {
        auto *dsField = qobject_cast<TDataSetField *>(field);
        if (dsField && dsField->NestedDataSet())
            count += dsField->NestedDataSet()->ChangeCount();
    }
    return count;
}

TUpdateStatus TDataSet::UpdateStatus() const
{
    // An unposted record already reports as inserted.
    if (m_state == dsInsert)
        return usInserted;
    const qint64 id = CurrentId();
    if (id < 0)
        return usUnmodified;
    const auto it = m_changes.constFind(quint32(id));
    return it == m_changes.cend() ? usUnmodified : it->status;
}

std::vector<quint32> TDataSet::ChangedIds() const
{
    // m_changes has no order, so the ids are sorted into store order.
    std::vector<quint32> ids(m_changes.keyBegin(), m_changes.keyEnd());
    std::sort(ids.begin(), ids.end());
    return ids;
}

const TDataSet::ChangeEntry *TDataSet::Change(quint32 id) const
{
    const auto it = m_changes.constFind(id);
    // The pointer points into the log and holds only until the log changes.
    return it == m_changes.cend() ? nullptr : &*it;
}

void TDataSet::MergeRecord(quint32 id)
{
    // Forgets the change; the store keeps the current values, so the record can no longer be
    // reverted.
    m_changes.remove(id);
}

void TDataSet::RevertRecord(quint32 id)
{
    const auto it = m_changes.find(id);
    if (it == m_changes.end())
        return;
    // An insert is undone by flagging the record deleted. A modification puts the logged offset
    // back, and a deletion does the same and clears the flag.
    switch (it->status) {
    case usInserted:
        m_deleted[id] = 1;
        break;
    case usModified:
        m_store->restore(id, it->original);
        break;
    case usDeleted:
        m_store->restore(id, it->original);
        m_deleted[id] = 0;
        break;
    case usUnmodified:
        break;
    }
    m_changes.erase(it);
}

void TDataSet::CancelUpdates()
{
    CheckActive();
    // A pending edit is dropped before the log is undone.
    Cancel();
    for (quint32 id : ChangedIds())
        RevertRecord(id);
    for (TField *field : std::as_const(m_fields)) {
        auto *dsField = qobject_cast<TDataSetField *>(field);
        if (dsField && dsField->NestedDataSet() && dsField->NestedDataSet()->Active()) {
            TDataSet *nested = dsField->NestedDataSet();
            for (quint32 id : nested->ChangedIds())
                nested->RevertRecord(id);
        }
    }
    // Refreshing runs LoadBuffer, which also rebuilds the nested views.
    RefreshView(true);
    DataEvent(deDataSetChange);
}

void TDataSet::MergeChangeLog()
{
    // The store keeps the current values; afterwards no change can be reverted.
    m_changes.clear();
    for (TField *field : std::as_const(m_fields)) {
        auto *dsField = qobject_cast<TDataSetField *>(field);
        if (dsField && dsField->NestedDataSet() && dsField->NestedDataSet()->Active())
            dsField->NestedDataSet()->MergeChangeLog();
    }
}

// --- grid editors -----------------------------------------------------------

void TDataSet::SetControlType(const QString &fieldName, const QString &type,
                              const QString &parameters)
{
    const QString name = fieldName.trimmed();
    const auto it = std::find_if(m_controlTypes.begin(), m_controlTypes.end(), [&](const auto &t) {
        return t.FieldName.compare(name, Qt::CaseInsensitive) == 0;
    });
    // An empty type removes the entry for that field.
    if (type.isEmpty()) {
        if (it != m_controlTypes.end())
            m_controlTypes.erase(it);
    } else if (it != m_controlTypes.end()) {
        *it = TControlType { type, parameters, it->FieldName };
    } else if (!name.isEmpty()) {
        // A blank field name adds nothing.
        m_controlTypes.append(TControlType { type, parameters, name });
    }
}

TControlType TDataSet::ControlType(const QString &fieldName) const
{
    const QString name = fieldName.trimmed();
    for (const TControlType &t : m_controlTypes) {
        if (t.FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    // A default TControlType when the field has none.
    return {};
}

quint64 TDataSet::MemoryUsage() const
{
    if (!m_store)
        return 0;
    // An estimate: store memory, one byte per deleted flag, four bytes per view entry, and per
    // change-log slot a key, an entry and a fixed 8 bytes.
    return m_store->memoryUsage() + m_deleted.capacity() + m_view.capacity() * sizeof(quint32)
        + quint64(m_changes.capacity()) * (sizeof(quint32) + sizeof(ChangeEntry) + 8);
}

} // namespace plat
