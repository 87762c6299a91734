#pragma once

#include "browse/basecd.h"
#include "platform/data/clientdataset.h"
#include "platform/widgets/dialogs.h"

#include <QString>
#include <QStringList>

namespace plat {
class TwwDBGrid;
} // namespace plat

namespace zami {

//! What a single-table data module asks of its window beyond TBaseDataOwner:
//! the title sorting switch, the colour rules, the browse grid's selection,
//! the open parameters and the window's texts. The single-table window
//! implements it; a module owned by anything else sorts nothing, paints no
//! colours, selects no record and shows its messages in a plain box.
class TSingleDataOwner
{
public:
    virtual ~TSingleDataOwner() = default;
    //! Column sorting by title click is on.
    virtual bool OwnerTitleSortEnabled() const = 0;
    //! The window paints its controls by the colour rules.
    virtual bool OwnerColorManaged() const = 0;
    //! The parameter text the window was opened with; empty for none.
    virtual QString OwnerParamText() const = 0;
    //! Condition and order of the last open of the main dataset.
    virtual QString OwnerCurrentWhere() const = 0;
    virtual QString OwnerCurrentOrder() const = 0;
    //! Opens the colour dataset with that condition and order; false on failure.
    virtual bool OwnerOpenColorData(const QString &where, const QString &order) = 0;
    //! Opens the colour dataset on the current record's key; false on failure.
    virtual bool OwnerOpenColorDataForKey() = 0;
    //! Puts the controls back to their own colours before a record is painted.
    virtual void OwnerRestoreControlColors() = 0;
    //! Paints the controls by the colour record current in the colour dataset.
    virtual void OwnerPaintControls() = 0;
    //! The grid the records are browsed in; null when there is none.
    virtual plat::TwwDBGrid *OwnerBrowseGrid() const = 0;
    //! The window's settings document fills its default texts into a new record.
    virtual void OwnerApplyDefaultTexts(plat::TDataSet *dataSet) = 0;
    //! A text built at run time, converted for the interface.
    virtual QString OwnerConvertUIText(const QString &text) const = 0;
    //! "936", "950" or "437".
    virtual QString OwnerUICodePage() const = 0;
    //! A message box through the window's converter; the button pressed.
    virtual int OwnerMessageDlg(const QString &text, plat::TMsgDlgType type,
                                const plat::TMsgDlgButtons &buttons)
        = 0;
};

//! Who last changed a record on the server and when, as a refused save
//! reports it; both empty when the refusal does not say.
struct TRecordChanger
{
    QString Modifier;
    QString ModifyDate;
};

//! MODIFIER and MODI_DATE of the record as the server holds it now; a
//! refusal carries the record only when someone else changed it.
TRecordChanger RecordChangerOf(const plat::EReconcileError &error);

//! The data module of a maintenance program over one master table: saving
//! with reconcile-error reporting, values carried from one new record to the
//! next, preset values handed in by the host, sorting by a grid column, the
//! selection column and the detail edit permission.
class TdmSingle : public TdmBase
{
    Q_OBJECT

public:
    explicit TdmSingle(plat::TComponent *owner = nullptr);
    ~TdmSingle() override;
    void AfterConstruction() override;

    //! The last key field is numbered automatically; cleared at every new record.
    bool AutoNumbering = false;
    //! "FIELD=value" lines: a new record takes these values over from the
    //! record saved before. The program names the fields, the module the values.
    QStringList KeptValues;
    plat::TField *SortField = nullptr;
    //! The selection column "MultiSelected".
    plat::TField *MultiSelectField = nullptr;
    int KeyFieldCount = 0;
    //! Two-dimensional array, one column per field: row 0 the field name,
    //! row 1 the value.
    plat::OleVariant PresetValues;
    //! The index field names in force after the last query; back when
    //! sorting is switched off.
    QString DefaultIndexFields;
    bool ShowMultiSelect = false;

    // The operations descendants override, in their fixed order.
    //! On: the last key field becomes AutoNumberField and stops being required.
    virtual void SetAutoNumbering(bool On);
    //! Sets every field of cdsMain that PresetValues names to its value.
    virtual void ApplyPresetValues();
    virtual void GetAutoNumberField(QString &Name);
    //! Unformatted export through a workbook file writer. Nothing exports
    //! here yet: false, and nothing is shown, until the export layer fills it.
    virtual bool ExportToXlsFile(plat::TDataSet *DataSet, plat::TComponent *Window);
    //! Runs before the window applies a new record; nothing here.
    virtual void BeforeInsertApply();
    //! Export through a spreadsheet program. Nothing exports here yet: false,
    //! and nothing is shown, until the export layer fills it.
    virtual bool ExportToExcel(plat::TDataSet *DataSet, plat::TComponent *Window, bool Formatted);
    //! The same with every value as displayed text; false and nothing shown
    //! until the export layer fills it.
    virtual bool ExportToExcelPlain(plat::TDataSet *DataSet, plat::TComponent *Window);
    //! Fetches packets until none is left, then goes to the first record.
    virtual void FetchAll(plat::TDataSet *DataSet);
    //! The decimals of the first quantity class 0 to 10 listing the field, else Default.
    virtual int GetQuantityDigitsFor(const QString &FieldName, int Default);
    //! DisplayText, or the stored part (before the tab) of the first item
    //! containing it of the window combo box the field's grid setting names.
    virtual void MapDisplayValue(plat::TDataSet *DataSet, plat::TComponent *Window, QString &Text,
                                 const QString &DisplayText, const QString &FieldName);
    //! Formats every amount by the local currency.
    virtual void ApplySystemCurrencyFormats();

    // Overrides.
    //! Restores kept values, applies preset values, the window's default
    //! texts and the user-defined field defaults.
    void InitNewRecord(plat::TDataSet *dataSet) override;
    void SetKeyFields(const QString &keys) override;
    //! Denied when the first detail dataset's records may not be changed.
    bool CanModify() override;
    //! The root's save; then kept values (insert) and the colour refresh.
    bool ApplyDataSet(plat::TClientDataSet *dataSet) override;

    // Routines the window uses.
    //! Sorts cdsMain by a column: ascending, then toggling; empty switches
    //! sorting off.
    void SortByField(const QString &FieldName);
    bool IsSortedAscending(plat::TDataSet *DataSet) const;
    void SetMultiSelectVisible(bool Visible);
    //! Every kept value becomes one blank, so the next new record starts empty.
    void ClearKeptValues();
    //! Hands the colour record of the current key to the window's colour rules.
    void RefreshRecordColor();

    // Published handlers.
    Q_INVOKABLE void DataModuleCreate(QObject *sender);
    Q_INVOKABLE void DataModuleDestroy(QObject *sender);
    //! Shows the refusal (with who changed the record and when, when the
    //! server says) and logs it; the action stays the dataset's default.
    void cdsMainReconcileError(plat::TClientDataSet *dataSet, const plat::EReconcileError &error,
                               plat::TUpdateKind updateKind, plat::TReconcileAction &action);
    Q_INVOKABLE void cdsMainBeforeOpen(plat::TDataSet *dataSet);
    Q_INVOKABLE void cdsMainAfterScroll(plat::TDataSet *dataSet);

protected:
    //! The window's single-table side; null when it has none.
    TSingleDataOwner *SingleOwner() const;
    //! Writes the defaults of the program's user-defined fields into a new
    //! record; nothing here until the user-defined fields fill it.
    virtual void ApplyUserFieldDefaults(plat::TDataSet *dataSet);

private:
    void multiSelectedText(plat::TField *sender, QString &text, bool displayText);
    bool m_destroyed = false;
};

} // namespace zami
