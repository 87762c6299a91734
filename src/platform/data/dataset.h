#pragma once

#include "platform/components/collection.h"
#include "platform/components/component.h"
#include "platform/components/event.h"
#include "platform/data/field.h"
#include "platform/data/recordstore.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

//! What a dataset tells its data sources.
enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deUpdateRecord,
    deUpdateState,
    //! Fields were reordered, shown, hidden or relabelled.
    deLayoutChange,
};

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

enum TIndexOption { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };

//! A named index: fields ";"-separated; DescFields and CaseInsFields name
//! the fields sorted descending or without regard to case; ixDescending
//! makes every field descending.
struct TIndexDef
{
    QString Name;
    QString Fields;
    QString DescFields;
    QString CaseInsFields;
    int Options = 0;
};

//! One index definition of a dataset, as form resources declare them under
//! IndexDefs (Name, Fields, DescFields, CaseInsFields, Options).
class TIndexDefItem : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Fields READ Fields WRITE SetFields)
    Q_PROPERTY(QString DescFields READ DescFields WRITE SetDescFields)
    Q_PROPERTY(QString CaseInsFields READ CaseInsFields WRITE SetCaseInsFields)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)

public:
    //! TIndexOption by the names resources use.
    enum Option {
        ixPrimary = plat::ixPrimary,
        ixUnique = plat::ixUnique,
        ixDescending = plat::ixDescending,
        ixCaseInsensitive = plat::ixCaseInsensitive,
    };
    Q_DECLARE_FLAGS(TOptions, Option)
    Q_FLAG(TOptions)

    using TCollectionItem::TCollectionItem;
    const TIndexDef &Def() const { return m_def; }
    void SetDef(const TIndexDef &def);
    QString Name() const { return m_def.Name; }
    void SetName(const QString &name) { update(m_def.Name, name); }
    QString Fields() const { return m_def.Fields; }
    void SetFields(const QString &fields) { update(m_def.Fields, fields); }
    QString DescFields() const { return m_def.DescFields; }
    void SetDescFields(const QString &fields) { update(m_def.DescFields, fields); }
    QString CaseInsFields() const { return m_def.CaseInsFields; }
    void SetCaseInsFields(const QString &fields) { update(m_def.CaseInsFields, fields); }
    TOptions Options() const { return TOptions::fromInt(m_def.Options); }
    void SetOptions(TOptions options);

private:
    void update(QString &member, const QString &value);
    TIndexDef m_def;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexDefItem::TOptions)

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

//! A record position that survives sorting and other records' changes.
using TBookmark = qint64;
inline constexpr TBookmark NoBookmark = -1;

//! The editor a grid shows for a field: "CheckBox" with the checked and
//! unchecked values, "CustomEdit" with a control name.
struct TControlType
{
    QString Type;
    QString Parameters;
    //! The field as it was first registered.
    QString FieldName;
};

using TDataSetNotifyEvent = Event<class TDataSet *>;

//! An in-memory dataset: fields, states, navigation, bookmarks, indexes,
//! locate, nested dataset fields, the change log, and notifications to data
//! sources. Records are packed (RecordStore); the active record is held
//! unpacked while it is shown or edited.
class TDataSet : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(plat::TCollection *IndexDefs READ IndexDefs)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
    Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexName)
    Q_PROPERTY(plat::Method BeforeOpen READ getBeforeOpen WRITE setBeforeOpen)
    Q_PROPERTY(plat::Method AfterOpen READ getAfterOpen WRITE setAfterOpen)
    Q_PROPERTY(plat::Method BeforeClose READ getBeforeClose WRITE setBeforeClose)
    Q_PROPERTY(plat::Method AfterClose READ getAfterClose WRITE setAfterClose)
    Q_PROPERTY(plat::Method BeforeInsert READ getBeforeInsert WRITE setBeforeInsert)
    Q_PROPERTY(plat::Method AfterInsert READ getAfterInsert WRITE setAfterInsert)
    Q_PROPERTY(plat::Method BeforeEdit READ getBeforeEdit WRITE setBeforeEdit)
    Q_PROPERTY(plat::Method AfterEdit READ getAfterEdit WRITE setAfterEdit)
    Q_PROPERTY(plat::Method BeforePost READ getBeforePost WRITE setBeforePost)
    Q_PROPERTY(plat::Method AfterPost READ getAfterPost WRITE setAfterPost)
    Q_PROPERTY(plat::Method BeforeCancel READ getBeforeCancel WRITE setBeforeCancel)
    Q_PROPERTY(plat::Method AfterCancel READ getAfterCancel WRITE setAfterCancel)
    Q_PROPERTY(plat::Method BeforeDelete READ getBeforeDelete WRITE setBeforeDelete)
    Q_PROPERTY(plat::Method AfterDelete READ getAfterDelete WRITE setAfterDelete)
    Q_PROPERTY(plat::Method BeforeScroll READ getBeforeScroll WRITE setBeforeScroll)
    Q_PROPERTY(plat::Method AfterScroll READ getAfterScroll WRITE setAfterScroll)
    Q_PROPERTY(plat::Method OnNewRecord READ getOnNewRecord WRITE setOnNewRecord)
    Q_PROPERTY(plat::Method OnCalcFields READ getOnCalcFields WRITE setOnCalcFields)

public:
    explicit TDataSet(TComponent *owner = nullptr);
    ~TDataSet() override;

    //! Column descriptions the fields are made from when no persistent
    //! fields exist (and the columns persistent data fields must match).
    QList<TFieldDef> &FieldDefs() { return m_fieldDefs; }
    const QList<TFieldDef> &FieldDefs() const { return m_fieldDefs; }
    const QList<TField *> &Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    //! EDatabaseError "Field 'X' not found" when missing; case is ignored.
    TField *FieldByName(const QString &name) const;
    //! Null when missing; case is ignored.
    TField *FindField(const QString &name) const;
    //! The code page string fields count bytes in (936 unless set).
    int DataCodePage() const { return m_codePage; }
    void SetDataCodePage(int codePage) { m_codePage = codePage; }
    //! The dataset field this dataset is nested in; null for a top-level one.
    TDataSetField *DataSetField() const { return m_parentField; }

    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return m_state; }

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    //! Moves by `distance` records; the number actually moved.
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_view.empty() && m_state != dsInsert; }
    //! 1-based position of the current record; -1 when none.
    int RecNo() const;
    void SetRecNo(int recNo);
    //! Records in the current view (the current master's, for a nested dataset).
    int RecordCount() const { return int(m_view.size()); }

    TBookmark GetBookmark() const;
    //! EDatabaseError when the record no longer exists.
    void GotoBookmark(TBookmark bookmark);
    bool BookmarkValid(TBookmark bookmark) const;

    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    //! Posts an edited or inserted record; nothing in browse state.
    void CheckBrowseMode();
    //! Whether the active record changed since Edit/Insert.
    bool Modified() const { return m_modified; }

    //! Holds data-source notifications back until the matching EnableControls.
    void DisableControls() { ++m_disableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    //! Finds the first record (in index order) whose `fields` (";"-separated)
    //! equal `values` (one value, or an array of one per field) and makes
    //! it current; false and no move when there is none.
    bool Locate(const QString &fields, const OleVariant &values, int options = 0);
    //! The value of `resultFields` (an array of values when it names several)
    //! in the first record whose `keyFields` equal `keyValues`; Null when
    //! there is none. The current record and the state stay as they are.
    OleVariant Lookup(const QString &keyFields, const OleVariant &keyValues,
                      const QString &resultFields);

    //! The index definitions (TIndexDefItem), for resources and by item.
    TCollection *IndexDefs() const { return m_indexDefs; }
    QList<TIndexDef> IndexDefList() const;
    //! Replaces the index definitions.
    void SetIndexDefs(const QList<TIndexDef> &defs);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    //! Sorts by the ";"-separated fields, ascending; clears IndexName.
    void SetIndexFieldNames(const QString &names);
    QString IndexName() const { return m_indexName; }
    //! Sorts by the named index definition; clears IndexFieldNames.
    void SetIndexName(const QString &name);
    //! Goes to the record whose leading index fields equal `keys`; false when none.
    bool FindKey(const QList<OleVariant> &keys);
    //! Goes to the first record whose leading index fields are not below `keys`.
    void FindNearest(const QList<OleVariant> &keys);

    //! Changes not yet applied (nested datasets' included).
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;
    //! Undoes every change not yet applied.
    void CancelUpdates();
    //! Forgets the change log: the records as they are become the originals.
    void MergeChangeLog();

    //! Registers the editor grids show for a field (its name trimmed, any
    //! letter case); an empty type removes it.
    void SetControlType(const QString &fieldName, const QString &type, const QString &parameters);
    //! The editor registered for a field; empty Type when none.
    TControlType ControlType(const QString &fieldName) const;
    //! Every registered editor, in the order the fields were first registered.
    const QList<TControlType> &ControlTypes() const { return m_controlTypes; }
    //! Drops every registered editor.
    void ClearControlTypes() { m_controlTypes.clear(); }

    //! Records as grids show them: the view plus a record being inserted.
    int DisplayRecordCount() const { return RecordCount() + (m_state == dsInsert ? 1 : 0); }
    //! Calls reader while the fields show the record at display position
    //! recNo (1-based, as RecNo counts) without moving, events or
    //! notifications; the current record and its edits are back afterwards.
    //! GetBookmark inside reader names the record shown. False (reader not
    //! called) outside the records.
    bool ReadRecord(int recNo, const std::function<void()> &reader);
    //! Bytes the stored records take.
    quint64 MemoryUsage() const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    PLAT_EVENT_ACCESSORS(BeforeOpen)
    PLAT_EVENT_ACCESSORS(AfterOpen)
    PLAT_EVENT_ACCESSORS(BeforeClose)
    PLAT_EVENT_ACCESSORS(AfterClose)
    PLAT_EVENT_ACCESSORS(BeforeInsert)
    PLAT_EVENT_ACCESSORS(AfterInsert)
    PLAT_EVENT_ACCESSORS(BeforeEdit)
    PLAT_EVENT_ACCESSORS(AfterEdit)
    PLAT_EVENT_ACCESSORS(BeforePost)
    PLAT_EVENT_ACCESSORS(AfterPost)
    PLAT_EVENT_ACCESSORS(BeforeCancel)
    PLAT_EVENT_ACCESSORS(AfterCancel)
    PLAT_EVENT_ACCESSORS(BeforeDelete)
    PLAT_EVENT_ACCESSORS(AfterDelete)
    PLAT_EVENT_ACCESSORS(BeforeScroll)
    PLAT_EVENT_ACCESSORS(AfterScroll)
    PLAT_EVENT_ACCESSORS(OnNewRecord)
    PLAT_EVENT_ACCESSORS(OnCalcFields)

    //! Stores a record as fetched (unmodified) at the end of the data; the
    //! cells are in stored-field order. For loaders and benchmarks.
    quint32 AppendFetched(const std::vector<Cell> &cells, qint64 masterId = -1);
    //! Stored fields in store-column order.
    const QList<TField *> &StoredFields() const { return m_storedFields; }

protected:
    //! Settles FieldDefs before the fields are made; nothing here.
    virtual void InternalInitFieldDefs() { }
    //! Loads the records of a dataset that opens; nothing here.
    virtual void InternalOpen() { }
    //! Takes records stored with AppendFetched into the view; the current
    //! record stays current and is no longer at the end.
    void RecordsAppended();
    //! Brings more records when a move passes the end; false when none came.
    virtual bool FetchMore() { return false; }
    //! Makes the dataset nested in a dataset field.
    virtual TDataSet *CreateNestedDataSet(TDataSetField *field);
    //! Builds the fields from FieldDefs unless persistent fields exist, and
    //! the storage; EDatabaseError when a persistent field has no column.
    void BindFields();
    //! Tells the data sources (unless controls are disabled).
    void DataEvent(TDataEvent event, TField *field = nullptr);

    struct ChangeEntry
    {
        TUpdateStatus status = usUnmodified;
        quint64 original = 0; // offset of the original version (modified, deleted)
        int lastError = 0; // code of the apply that last refused the change
    };
    //! Record ids with changes, in id order.
    std::vector<quint32> ChangedIds() const;
    const ChangeEntry *Change(quint32 id) const;
    RecordStore *Store() const { return m_store.get(); }
    //! Marks a record's change as applied.
    void MergeRecord(quint32 id);
    //! Undoes one record's change.
    void RevertRecord(quint32 id);
    //! Master id of a nested record.
    qint64 MasterIdOf(quint32 id) const;
    //! Re-reads the view after records were added or changed outside it.
    void RefreshView(bool keepPosition = true);
    //! Record id of the current record; -1 when none.
    qint64 CurrentId() const;

private:
    friend class TField;
    friend class TDataSource;
    friend class TDataSetField;
    friend class TClientDataSet; // reads and settles nested datasets' change logs

    struct SortKey
    {
        int column;
        bool descending;
        bool caseInsensitive;
    };

    void OpenInternal();
    void CloseInternal();
    void CheckActive() const;
    void CheckBrowse(const char *operation);
    void LoadBuffer();
    void CalculateFields();
    void ClearBuffer();
    void SetState(TDataSetState state);
    void BeginInsertion(bool append);
    void ApplySort();
    std::vector<SortKey> ParseSortKeys() const;
    int CompareIds(quint32 a, quint32 b) const;
    void PlaceInView(quint32 id);
    void SetCurrent(int pos);
    void NestedRefresh();
    void DeleteDetails(quint32 masterId);
    bool MatchesMaster(quint32 id) const;
    int StoreColumnOf(const TField *field) const;
    //! View position of the first record matching; -1 when none.
    int FindPosition(const QString &fields, const OleVariant &values, int options) const;
    void CheckLookupField(const TField *field) const;
    //! A lookup field's value for the active record.
    Cell LookupCell(const TField *field) const;
    //! Sets the key fields of a lookup field from the record holding `cell`.
    void SetLookupCell(TField *field, const Cell &cell);
    void StoreRecord(quint32 *id);
    void SetFieldCell(TField *field, const Cell &cell);
    const Cell &FieldCell(const TField *field) const;

    QList<TFieldDef> m_fieldDefs;
    QList<TField *> m_fields;
    QList<TField *> m_storedFields;
    QList<TField *> m_defaultFields; // made from FieldDefs, freed on close
    TDataSetField *m_parentField = nullptr;
    int m_codePage = 936;
    TDataSetState m_state = dsInactive;
    std::unique_ptr<RecordStore> m_store;
    int m_masterColumn = -1; // hidden column with the master id of nested records
    std::vector<quint8> m_deleted; // per id: 1 when the record left the data
    QHash<quint32, ChangeEntry> m_changes;
    std::vector<quint32> m_view; // ids in index order
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    mutable std::vector<Cell> m_buffer; // one per field; lookup fields resolved when read
    std::vector<int> m_columnField; // field index of each store column
    bool m_hasCalcFields = false;
    qint64 m_editId = -1;
    qint64 m_readId = -1; // the record ReadRecord shows; -1 outside it
    int m_insertPos = -1;
    bool m_modified = false;
    int m_disableCount = 0;
    bool m_pendingChange = false;
    bool m_pendingLayout = false;
    TCollection *m_indexDefs;
    QString m_indexFieldNames;
    QString m_indexName;
    std::vector<SortKey> m_sortKeys;
    QList<TDataSource *> m_dataSources;
    QList<TControlType> m_controlTypes;
};

} // namespace plat
