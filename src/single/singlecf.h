#pragma once

#include "browse/basecf.h"
#include "single/singlecd.h"

#include <QPointer>
#include <QStringList>

#include <functional>

namespace plat {
class TDataSource;
class TPanel;
class TPopupMenu;
class TTabSheet;
} // namespace plat

namespace zami {

class TExtPageControl;
class TQueryWindow;

//! The input habits and number display the options dialog edits.
struct TSingleOptions
{
    bool KeepOnAdd = true;
    bool FocusPageOne = true;
    bool ColorManaged = false;
    bool MoneyAutoZero = true;
    bool MoneyThousand = true;
    bool QuantityAutoZero = true;
    bool QuantityThousand = true;
};

//! The window of a maintenance program over one master table: the record
//! on detail pages, a user-field page and a browse page with the grid,
//! pages guarded by the detail rights, OK and Cancel, the query window and
//! saved schemes, the host's open modes, printing with a per-machine
//! default format, the calculator, options and the exports.
//!
//! A descendant creates its TdmSingle descendant in its constructor with
//! the window as owner, and names FirstEditControl and SecondEditControl.
class TfrmSingle : public TfrmBase, public TSingleDataOwner
{
    Q_OBJECT

public:
    explicit TfrmSingle(plat::TComponent *owner = nullptr);
    ~TfrmSingle() override;

    //! Makes a query window owned by the window; set by the query layer.
    //! The result must also implement TQueryWindow.
    using QueryWindowFactory = std::function<plat::TForm *(TfrmSingle *owner)>;
    static QueryWindowFactory &QueryWindowMaker();
    //! Shows the options dialog over the window with the current values;
    //! true when closed with OK. Set by the options layer; without it the
    //! command does nothing.
    using OptionsRunner = std::function<bool(TfrmSingle *window, TSingleOptions &options)>;
    static OptionsRunner &OptionsDialog();

    // Designed components.
    plat::TToolButton *btnOK = nullptr, *btnCancel = nullptr;
    plat::TPanel *pnlHead = nullptr;
    TExtPageControl *pgHead = nullptr;
    plat::TTabSheet *tbsHead1 = nullptr, *tbsUDF = nullptr, *tbsBrowse = nullptr;
    plat::TwwDBGrid *gdHead = nullptr;
    plat::TMenuItem *MenuItem1 = nullptr, *miPreview = nullptr, *miPrint = nullptr,
                    *miVoucherFormats = nullptr, *miOK = nullptr, *miCancel = nullptr,
                    *miExport = nullptr, *miTable2Excel = nullptr, *miTable2Excel2 = nullptr,
                    *P1 = nullptr, *miBBPrint = nullptr, *miBBSelectAll = nullptr,
                    *miBBUnSelectAll = nullptr, *miTools = nullptr, *miCacl = nullptr,
                    *miOptions = nullptr, *miVoucherFormatsPrint = nullptr;
    plat::TPopupMenu *popPrint = nullptr, *mnCondition = nullptr, *pmMultiSelect = nullptr,
                     *pmColorCondition = nullptr;
    plat::TImageList *imgSingle = nullptr, *SortMapList = nullptr;

    //! Receive the focus after an edit and after an add; set by the program.
    plat::TWinControl *SecondEditControl = nullptr, *FirstEditControl = nullptr;
    //! Names of the controls that end each page; Enter on one moves to the next page.
    QStringList PageEndControls;
    //! The control that ends the last detail page; Enter on it saves.
    plat::TWinControl *LastControl = nullptr;
    //! The page active before the current change.
    plat::TTabSheet *PreviousPage = nullptr;
    //! Names of the grid columns that are link sources, separated by character 3.
    QString LinkFields;
    plat::TToolButton *btnColorFilter = nullptr, *btnCalculator = nullptr;
    bool ColorManaged = false;
    bool AttachmentsEnabled = false;
    //! Field whose value keys the per-machine default format; empty: the first key field.
    QString PrintKeyField;
    //! Stands for the key of a new record under automatic numbering.
    QString AutoNumberText;
    bool TitleSortEnabled = false;
    //! The first open used the host's parameter text.
    bool OpenedWithParam = false;
    //! Close the window when it is shown (after a data import).
    bool CloseAtShow = false;

    //! The data module as the single-table layer knows it; null before one exists.
    TdmSingle *SingleModule() const;
    //! The query window's query side; null until the query layer provides one.
    TQueryWindow *QueryForm() const;

    // The virtual operations of this layer, in their fixed order.
    //! Keeps the page or returns to the previous one by the detail rights.
    Q_INVOKABLE virtual void pgHeadChange(QObject *Sender);
    //! The field of cdsMain when Table is the main table; null otherwise.
    virtual plat::TField *FindMainField(const QString &Table, const QString &FieldName);
    // Attachments (their own layer fills these).
    virtual void ShowAttachments() { }
    virtual bool HasAttachment() { return false; }
    virtual void LoadAttachmentKeys() { }
    //! Outside a GB system, the window's combo boxes make their fields required.
    virtual void AddComboRequiredFields();
    //! The batch menu follows the selection; the grid services fill it.
    virtual void UpdateBatchMenu() { }
    // User-defined fields (their own layer fills these).
    virtual void QueryUserFieldValue(plat::TField *Field) { }
    virtual void UserFieldChanged(plat::TField *Sender) { }
    virtual plat::TField *FieldFromQualifiedName(const QString &Name) { return nullptr; }
    // The colour filter (the colour rules fill these).
    virtual void ApplyColorFilter() { }
    virtual void ColorMenuClick(QObject *Sender) { }
    //! Runs once the query window knows its target; nothing here.
    virtual void AfterQueryWindowReady() { }
    //! Adds one record with the host's values and closes after saving it.
    virtual void AddWithValues(const plat::OleVariant &Values);
    //! Changes the current record with the host's values and closes after saving it.
    virtual void EditWithValues(const plat::OleVariant &Values);
    virtual void FollowGridLink(plat::TwwDBGrid *Grid, plat::TDataSet *DataSet) { }
    //! Opens the main dataset with the saved scheme named by the menu item.
    virtual void RunSavedScheme(QObject *MenuItem);
    // Services for derived windows (the grid services fill these).
    virtual void LookupParameter(plat::OleVariant &Param) { }
    virtual void LookupParameterTop(plat::OleVariant &Param) { }
    virtual void BuildLinkValues(plat::OleVariant &Values) { }
    //! PrintKeyField's (or the first key field's) value; empty without such a field.
    virtual void GetPrintKeyValue(QString &Value);
    //! The document formats of the program under Item, the machine's default checked.
    virtual void BuildFormatMenu(plat::TMenuItem *Item, bool Force);
    //! Imports the host's data text (the grid services fill this).
    virtual void ImportData(const QString &Text) { }

    // Dynamic operations.
    virtual void CreateColorComponents(const QString &Text) { }
    //! The next number of the main table for today (or NumberingDateField's
    //! date); "unknown" after message 000033 when it fails.
    virtual void GetAutoNumber(QString &Value);

    // Overrides of the browse/edit window.
    bool AddRecord() override { return AddRecord(true); }
    //! Clear: the kept values are emptied first (an explicit add).
    virtual bool AddRecord(bool Clear);
    bool EditRecord() override;
    bool QueryRecords() override;
    bool SaveRecord() override;
    bool CancelRecord(bool Ask) override;
    bool KeepsEditing() override { return false; }
    bool CheckRequiredFields(plat::TDataSet *DataSet) override;
    void ShowState(int Kind) override;
    void OpenDataSet(plat::TDataSet *DataSet, const QString &Where, const QString &Order) override;
    void AfterGridViewsLoaded() override;
    void ApplyRights() override;
    void LoadRights() override;
    void LoadClientSettings() override;
    void AfterStartUp() override;
    void AfterShow() override;

    // What the data module asks of its window.
    bool OwnerTitleSortEnabled() const override { return TitleSortEnabled; }
    bool OwnerColorManaged() const override { return ColorManaged; }
    QString OwnerParamText() const override { return ParamText; }
    QString OwnerCurrentWhere() const override { return CurrentWhere; }
    QString OwnerCurrentOrder() const override { return CurrentOrder; }
    bool OwnerOpenColorData(const QString &where, const QString &order) override;
    bool OwnerOpenColorDataForKey() override { return OpenColorDataForKey(); }
    void OwnerRestoreControlColors() override { }
    void OwnerPaintControls() override { }
    plat::TwwDBGrid *OwnerBrowseGrid() const override { return gdHead; }
    void OwnerApplyDefaultTexts(plat::TDataSet *dataSet) override { }
    QString OwnerConvertUIText(const QString &text) const override;
    QString OwnerUICodePage() const override { return GetUICodePage(); }
    int OwnerMessageDlg(const QString &text, plat::TMsgDlgType type,
                        const plat::TMsgDlgButtons &buttons) override;

    //! Opens the calculator for a control (the active one when null) and
    //! writes its result back; release 9 only.
    void RunCalculator(plat::TWinControl *Control);
    //! The keep-editing flag, for the close and cancel decisions.
    bool KeepsEditingFlag() const { return KeepEditing; }

    // Published handlers.
    Q_INVOKABLE void FormCreate(QObject *Sender);
    Q_INVOKABLE void FormShow(QObject *Sender);
    Q_INVOKABLE void FormClose(QObject *Sender);
    Q_INVOKABLE void FormKeyDown(QObject *Sender, int &Key, int Shift);
    Q_INVOKABLE void FormKeyPress(QObject *Sender, QChar &Key);
    Q_INVOKABLE void pgHeadChanging(QObject *Sender, bool &AllowChange);
    Q_INVOKABLE void MenuItem1Click(QObject *Sender);
    Q_INVOKABLE void popPrintPopup(QObject *Sender);
    Q_INVOKABLE void miPrintClick(QObject *Sender);
    Q_INVOKABLE void miPreviewClick(QObject *Sender);
    Q_INVOKABLE void miOKClick(QObject *Sender);
    Q_INVOKABLE void miCancelClick(QObject *Sender);
    Q_INVOKABLE void miTable2ExcelClick(QObject *Sender);
    Q_INVOKABLE void miTable2Excel2Click(QObject *Sender);
    Q_INVOKABLE void miCaclClick(QObject *Sender);
    Q_INVOKABLE void miOptionsClick(QObject *Sender);
    Q_INVOKABLE void FormatItemClick(QObject *Sender);
    Q_INVOKABLE void gdHeadTitleButtonClick(QObject *Sender, const QString &FieldName);

protected:
    //! The language text `key` of this layer's file, else defaultText.
    QString SingleText(const QString &key, const QString &defaultText, bool convert) const;
    //! Opens the main dataset with a condition and order as a query does:
    //! the row limit first, the condition's translation, errors shown.
    void OpenQueried(const QString &Where, const QString &Order);
    //! The per-machine default formats of the program; a test puts its own here.
    virtual QString DefaultFormat(const QString &Program, const QString &Key);
    //! Writes (Value) or forgets (empty Value) the default format; false when it fails.
    virtual bool StoreDefaultFormat(const QString &Program, const QString &Key,
                                    const QString &Value);

private:
    class ResizeHook;
    void findDesigned();
    void createToolButtons();
    void buildSchemeMenu();
    void enterOnControl(QChar &Key);
    bool isNumericTarget(plat::TWinControl *control) const;
    void setPage(plat::TTabSheet *page, bool guarded);
    plat::TTabSheet *lastDetailPage() const;
    void resizeStatus();
    void ensureQueryWindow();

    std::unique_ptr<ResizeHook> m_resizeHook;
    plat::TTabSheet *m_changingFrom = nullptr;
};

} // namespace zami
