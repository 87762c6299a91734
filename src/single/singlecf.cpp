/*
 * Runs a maintenance window over one master table and its TdmSingle module. Creation finds the
 * designed components by name, adds the tool buttons and links the module's data sources. Start-up
 * and show open the data, build the query window and scheme menu, and act on OpenMode. Record
 * states, guarded page switches and key handling keep the user on the detail pages while editing,
 * and saves go through the module's ApplyDataSet. The print formats, default format choice,
 * options and automatic numbers are handled here through Brokers and the module.
 */
#include "single/singlecf.h"

#include "controls/extpage.h"
#include "kernel/alertlog.h"
#include "kernel/datasetutils.h"
#include "kernel/libstrs.h"
#include "kernel/release.h"
#include "kernel/userdefini.h"
#include "platform/core/exception.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/remote/automation.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/extctrls.h"
#include "platform/widgets/imagelist.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/wwdbcombo.h"
#include "platform/widgets/wwdbgrid.h"
#include "query/querywindow.h"
#include "root/controlutils.h"
#include "single/singleimages.h"

#include <QEvent>
#include <QScopeGuard>

namespace zami {

namespace {

const QString LangSection = QStringLiteral("TfrmSingle");

// The fields of one dataset's entry of a "ds:F1,F2;ds2:F3" list.
QString fieldsOf(const QString &list, const QString &dataSet)
{
    for (const QString &entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (entry.section(QLatin1Char(':'), 0, 0).trimmed().compare(dataSet, Qt::CaseInsensitive)
            == 0)
            return entry.section(QLatin1Char(':'), 1);
    }
    return {};
}

// True only when the control, its widget and every ancestor are enabled and the widget is visible
// within its window; the callers use it so that SetFocus is never called on a hidden or disabled
// control.
bool canFocus(plat::TWinControl *control)
{
    if (!control || !control->Enabled() || !control->widget())
        return false;
    for (plat::TWinControl *c = control; c; c = c->Parent())
        if (!c->Enabled())
            return false;
    return control->widget()->isVisibleTo(control->widget()->window());
}

} // namespace

// The first status panel follows the window's width.
class TfrmSingle::ResizeHook : public QObject
{
public:
    explicit ResizeHook(TfrmSingle *window)
        : m_window(window)
    { }

protected:
    // Returns false so that the resize still reaches the window's own handling; the filter only
    // follows it with the status panel width.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_window->resizeStatus();
        return false;
    }

private:
    TfrmSingle *m_window;
};

TfrmSingle::TfrmSingle(plat::TComponent *owner)
    : TfrmBase(owner)
    , m_resizeHook(std::make_unique<ResizeHook>(this))
{
    // Installed in the constructor, so the status panel follows every resize from the first one
    // on.
    registerExtControls();
    widget()->installEventFilter(m_resizeHook.get());
}

TfrmSingle::~TfrmSingle()
{
    // The widget may already be gone; the filter is removed only while it still exists.
    if (widget())
        widget()->removeEventFilter(m_resizeHook.get());
}

TfrmSingle::QueryWindowFactory &TfrmSingle::QueryWindowMaker()
{
    // One factory shared by every single-table window; it stays empty until it is assigned, and
    // ensureQueryWindow checks it before calling.
    static QueryWindowFactory factory;
    return factory;
}

TfrmSingle::OptionsRunner &TfrmSingle::OptionsDialog()
{
    // Shared like the query window factory; miOptionsClick does nothing while it is empty.
    static OptionsRunner runner;
    return runner;
}

TdmSingle *TfrmSingle::SingleModule() const
{
    // Null when the module is not a TdmSingle, which is why every caller checks it before use.
    return qobject_cast<TdmSingle *>(DataModule);
}

TQueryWindow *TfrmSingle::QueryForm() const
{
    return dynamic_cast<TQueryWindow *>(QueryWindow.data());
}

QString TfrmSingle::SingleText(const QString &key, const QString &defaultText, bool convert) const
{
    return GetLangText(LangSection, key, convert, defaultText);
}

QString TfrmSingle::OwnerConvertUIText(const QString &text) const
{
    return ConvertUIText(plat::OleVariant(text)).toString();
}

int TfrmSingle::OwnerMessageDlg(const QString &text, plat::TMsgDlgType type,
                                const plat::TMsgDlgButtons &buttons)
{
    return ConvMessageDlg(text, type, buttons);
}

bool TfrmSingle::OwnerOpenColorData(const QString &where, const QString &order)
{
    return OpenColorData(where, order);
}

// --- creation and start-up ------------------------------------------------

void TfrmSingle::findDesigned()
{
    // Looks a component up by its designed name and casts it to the member's own type, so a
    // missing component or one of another type leaves the member null.
    auto find = [this](auto *&member, const char *name) {
        member = qobject_cast<std::remove_reference_t<decltype(*member)> *>(
            FindComponent(QString::fromLatin1(name)));
    };
    find(btnOK, "btnOK");
    find(btnCancel, "btnCancel");
    find(pnlHead, "pnlHead");
    find(pgHead, "pgHead");
    find(tbsHead1, "tbsHead1");
    find(tbsUDF, "tbsUDF");
    find(tbsBrowse, "tbsBrowse");
    find(gdHead, "gdHead");
    find(MenuItem1, "MenuItem1");
    find(miPreview, "miPreview");
    find(miPrint, "miPrint");
    find(miVoucherFormats, "miVoucherFormats");
    find(miOK, "miOK");
    find(miCancel, "miCancel");
    find(miExport, "miExport");
    find(miTable2Excel, "miTable2Excel");
    find(miTable2Excel2, "miTable2Excel2");
    find(P1, "P1");
    find(miBBPrint, "miBBPrint");
    find(miBBSelectAll, "miBBSelectAll");
    find(miBBUnSelectAll, "miBBUnSelectAll");
    find(miTools, "miTools");
    find(miCacl, "miCacl");
    find(miOptions, "miOptions");
    find(miVoucherFormatsPrint, "miVoucherFormatsPrint");
    find(popPrint, "popPrint");
    find(mnCondition, "mnCondition");
    find(pmMultiSelect, "pmMultiSelect");
    find(pmColorCondition, "pmColorCondition");
    find(imgSingle, "imgSingle");
    find(SortMapList, "SortMapList");
}

void TfrmSingle::FormCreate(QObject *Sender)
{
    // Runs before the base creation so that every designed member is set, or null, before anything
    // that uses it.
    findDesigned();
    TfrmBase::FormCreate(Sender);
    // The browse/edit layer filled ImageList1 with its own pictures first.
    FillSingleImages(ImageList1, imgSingle, SortMapList);
    if (TdmBase *dm = BaseModule()) {
        // Each data source of the module is relinked to this window's controls.
        for (plat::TComponent *component : dm->Components())
            if (auto *source = qobject_cast<plat::TDataSource *>(component))
                RelinkDataSources(source);
    }
    createToolButtons();
    resizeStatus();
}

void TfrmSingle::createToolButtons()
{
    // No buttons are added when there is no tool bar or under release 7.
    if (!ToolBar1 || isRelease7())
        return;
    // Each picture is appended to ImageList1 and the button takes the new index, so the pictures
    // the browse layer put there first keep theirs.
    auto add = [this](const char *name, int image) {
        auto *button = new plat::TToolButton(this);
        button->SetName(QString::fromLatin1(name));
        button->SetParent(ToolBar1);
        if (imgSingle && ImageList1)
            button->SetImageIndex(ImageList1->Add(imgSingle->GetImage(image)));
        return button;
    };
    btnColorFilter = add("btnColorFilter", 0);
    btnColorFilter->SetStyle(plat::tbsDropDown);
    btnColorFilter->SetDropdownMenu(pmColorCondition);
    // Starts hidden; FormShow hides it again, and the options dialog can hide it after colour
    // management is switched off.
    btnColorFilter->SetVisible(false);
    btnCalculator = add("btnCalculator", 1);
    btnCalculator->OnClick = [this](QObject *sender) { miCaclClick(sender); };
    // Packed after adding, so the new buttons take their place in the bar.
    PackToolBar(ToolBar1);
}

void TfrmSingle::resizeStatus()
{
    if (Status && Status->Panel(1))
        Status->Panel(1)->SetWidth(qMax(0, Width() - 290));
}

void TfrmSingle::LoadClientSettings()
{
    TfrmBase::LoadClientSettings();
    // Set after the base load, so these values override whatever the client settings held.
    AttachmentsEnabled = false;
    TitleSortEnabled = true;
    // The selection column serves instead.
    if (gdHead)
        gdHead->SetMultiSelect(false);
}

void TfrmSingle::LoadRights()
{
    TfrmBase::LoadRights();
    if (pgHead) {
        pgHead->SetActivePageIndex(0);
        // The first page is made active before GetLastControls fills PageEndControls and
        // LastControl, which enterOnControl uses for Enter.
        pgHead->GetLastControls(PageEndControls, LastControl);
    }
    // The user-defined field rules come with their own layer.
    if (BaseModule())
        SetupUserFields();
}

void TfrmSingle::ensureQueryWindow()
{
    // The query window is created only once; later calls only point it again at the module's
    // current dataset and key fields.
    if (!QueryWindow && QueryWindowMaker()) {
        QueryWindow = QueryWindowMaker()(this);
        // Schemes saved, deleted or renamed in the query window change the scheme menu.
        if (TQueryWindow *query = QueryForm()) {
            query->SchemesChanged = [this] { buildSchemeMenu(); };
            query->SchemeRenamed = [this](const QString &oldName, const QString &newName) {
                // Every scheme menu item whose caption equals the old name exactly takes the new
                // name; nothing else is rebuilt.
                if (!mnCondition)
                    return;
                plat::TMenuItem *root = mnCondition->Items();
                for (int i = 0; i < root->Count(); ++i) {
                    if (root->Items(i)->Caption() == oldName)
                        root->Items(i)->SetCaption(newName);
                }
            };
        }
    }
    TdmBase *dm = BaseModule();
    // SqlType is passed to the query window as 1 when it is nonzero and 0 otherwise.
    if (TQueryWindow *query = QueryForm(); query && dm)
        query->SetQueryTarget(dm->cdsMain, dm->MainTable, dm->KeyFields, dm->MainSelectList,
                              SqlType != 0 ? 1 : 0);
}

void TfrmSingle::AfterStartUp()
{
    TfrmBase::AfterStartUp();
    TdmSingle *dm = SingleModule();
    if (!dm)
        return;
    AddComboRequiredFields();
    ensureQueryWindow();
    if (tbsUDF)
        tbsUDF->SetTabVisible(false);
    // Formats are set after the query window exists and before the colour and fast input settings
    // are read, which happens only under release 9.
    dm->ApplySystemCurrencyFormats();
    if (isRelease9()) {
        ColorManaged = ReadUserSetting(QStringLiteral("InputSettings003"),
                                       QStringLiteral("IsColorManage"), false);
        FastInput = ReadUserSetting(QStringLiteral("InputSettings004"),
                                    QStringLiteral("FastInputEnabled"), true);
    }
}

void TfrmSingle::AfterGridViewsLoaded()
{
    TfrmBase::AfterGridViewsLoaded();
    if (TdmBase *dm = BaseModule()) {
        // The required fields of the main dataset and its key fields each get their own background
        // colour.
        SetFieldsColor(this, fieldsOf(RequiredFields, dm->cdsMain->Name()), QStringLiteral(","),
                       plat::RGB(255, 255, 175));
        SetFieldsColor(this, dm->KeyFields, QStringLiteral(","), plat::RGB(0, 200, 200));
    }
    if (gdHead)
        FitGridColumns(gdHead);
}

void TfrmSingle::AfterShow()
{
    TfrmBase::AfterShow();
    TdmSingle *dm = SingleModule();
    if (!dm)
        return;
    // Mode 11 does not open with the parameter; it passes it to ImportData below instead.
    if (!ParamText.isEmpty() && OpenMode != 11) {
        OpenedWithParam = true;
        try {
            OpenDataSet(dm->cdsMain, ParamText, QString());
        } catch (const std::exception &e) {
            // The failure is logged and rethrown, so the window's start stops there.
            WriteAlertLog(QStringLiteral("Class BaseCF-476"), plat::exceptionMessage(e));
            throw;
        }
    }
    ensureQueryWindow();
    AfterQueryWindowReady();
    const QString param = ParamText;
    // The parameter is copied first and then cleared, so the mode handling below still has it
    // while later reads see none.
    ParamText.clear();
    switch (OpenMode) {
    case 1:
        AddRecord(true);
        break;
    case 3:
        EditRecord();
        break;
    case 5:
        // Mode 5 prints straight away, without a preview.
        PrintPreview = false;
        PrintRecord();
        break;
    case 7:
        AddWithValues(ModeParam);
        break;
    case 8:
        EditWithValues(ModeParam);
        break;
    case 11:
        ImportData(param);
        break;
    default:
        break;
    }
}

void TfrmSingle::FormShow(QObject *Sender)
{
    // Cleared first, so a value left from an earlier show does not set off the colour refresh
    // below.
    OpenedWithParam = false;
    if (btnColorFilter) {
        // Visible only with a colour query window, which the colour rules bring.
        btnColorFilter->SetVisible(false);
    }
    PackToolBar(ToolBar1);
    TfrmBase::FormShow(Sender);
    buildSchemeMenu();
    TdmSingle *dm = SingleModule();
    if (OpenedWithParam && dm)
        dm->RefreshRecordColor();
    if (btnColorFilter)
        btnColorFilter->SetHint(OwnerConvertUIText(QStringLiteral("颜色筛选")));
    if (btnCalculator)
        btnCalculator->SetHint(OwnerConvertUIText(QStringLiteral("计算器")));
    if (CloseAtShow)
        plat::PostMessage(this, WM_CLOSE);
}

void TfrmSingle::FormClose(QObject *Sender)
{
    TfrmBase::FormClose(Sender);
    // Modes 7 and 8, the opens with host values, return 1; every other mode returns 2.
    ReturnCode = (OpenMode == 7 || OpenMode == 8) ? 1 : 2;
}

void TfrmSingle::AddComboRequiredFields()
{
    // Combo boxes become required only when the system and interface code pages are not both
    // "936".
    if (GetSysCodePage() == QLatin1String("936") && GetUICodePage() == QLatin1String("936"))
        return;
    TdmBase *dm = BaseModule();
    if (!dm)
        return;
    const QString listed = fieldsOf(RequiredFields, dm->cdsMain->Name());
    QStringList names;
    for (plat::TComponent *component : Components()) {
        auto *combo = qobject_cast<plat::TwwDBComboBox *>(component);
        // Only visible, enabled and writable combo boxes that are not user-defined field boxes are
        // counted.
        if (!combo || !combo->Visible() || !combo->Enabled() || combo->ReadOnly()
            || combo->Name().contains(QLatin1String("cboUDF"), Qt::CaseInsensitive))
            continue;
        if (!combo->DataSource() || combo->DataSource()->DataSet() != dm->cdsMain)
            continue;
        const plat::TField *field = dm->cdsMain->FindField(combo->DataField());
        if (!field || field->ReadOnly())
            continue;
        // A field already listed for cdsMain, or already collected, is not added twice. Example:
        // listed "NAME" and combos on NAME and TYPE add only "cdsMain:TYPE".
        const QStringList already = listed.split(QLatin1Char(','));
        bool named = names.contains(field->FieldName(), Qt::CaseInsensitive);
        for (const QString &name : already)
            named = named || name.trimmed().compare(field->FieldName(), Qt::CaseInsensitive) == 0;
        if (!named)
            names << field->FieldName();
    }
    if (!names.isEmpty())
        AddRequiredFields(QStringLiteral("cdsMain:") + names.join(QLatin1Char(',')));
}

plat::TField *TfrmSingle::FindMainField(const QString &Table, const QString &FieldName)
{
    TdmBase *dm = BaseModule();
    // A field is found only when Table matches the server's M11_TABLE value, ignoring case; any
    // other table gives null.
    if (!dm || !Brokers
        || Table.compare(Brokers->ServerValue(QStringLiteral("M11_TABLE")), Qt::CaseInsensitive)
            != 0)
        return nullptr;
    return dm->cdsMain->FindField(FieldName);
}

// --- record states ----------------------------------------------------------

bool TfrmSingle::AddRecord(bool Clear)
{
    TdmSingle *dm = SingleModule();
    if (Clear && dm)
        dm->ClearKeptValues();
    if (pgHead)
        setPage(pgHead->Pages(0), false);
    const bool added = TfrmBase::AddRecord();
    if (canFocus(FirstEditControl))
        FirstEditControl->SetFocus();
    return added;
}

void TfrmSingle::AddWithValues(const plat::OleVariant &Values)
{
    // SingleRecordMode makes SaveRecord close the window after the first successful save.
    SingleRecordMode = true;
    // PresetValues is set before the record is added, so the module's InitNewRecord applies it to
    // the new record.
    if (TdmSingle *dm = SingleModule())
        dm->PresetValues = Values;
    AddRecord(true);
}

void TfrmSingle::EditWithValues(const plat::OleVariant &Values)
{
    SingleRecordMode = true;
    TdmSingle *dm = SingleModule();
    if (dm)
        dm->PresetValues = Values;
    // The host's values reach the record being changed as they reach a new
    // one; the user still saves or cancels them.
    if (EditRecord() && dm && dm->cdsMain->State() == plat::dsEdit)
        dm->ApplyPresetValues();
}

bool TfrmSingle::EditRecord()
{
    // Goes to the first page when FocusPageOne is set or when the browse page is showing, because
    // records are not edited on the browse page.
    if (pgHead && (FocusPageOne || pgHead->ActivePage() == tbsBrowse))
        setPage(pgHead->Pages(0), false);
    const bool edited = TfrmBase::EditRecord();
    if (canFocus(SecondEditControl))
        SecondEditControl->SetFocus();
    return edited;
}

bool TfrmSingle::SaveRecord()
{
    TdmSingle *dm = SingleModule();
    if (!dm)
        return false;
    bool result = false;
    // Also when the post or the apply throws: the flag says the save did not end editing.
    const auto keepEditing = qScopeGuard([&] { KeepEditing = !result; });
    plat::TClientDataSet *cds = dm->cdsMain;
    // Pending edits are posted before the apply; otherwise ApplyDataSet would not see them.
    if (IsEditing(cds))
        cds->Post();
    // EditState 2 is the insert state here; only then does the module's BeforeInsertApply run.
    if (EditState == 2)
        dm->BeforeInsertApply();
    if (dm->ApplyDataSet(cds)) {
        result = true;
        if (SingleRecordMode) {
            SetEditState(0);
            Close();
        } else if (KeepOnAdd && EditState == 2) {
            // With KeepOnAdd, a saved new record is followed by another without clearing, so the
            // kept values are carried to it.
            AddRecord(false);
        } else {
            SetEditState(0);
        }
    } else {
        ShowMsg(QStringLiteral("E"), QStringLiteral("000008"));
        // After a refused apply the record goes back into edit, so the user can correct it and
        // save again.
        if (cds->Active() && !IsEditing(cds))
            cds->Edit();
    }
    return result;
}

bool TfrmSingle::CancelRecord(bool Ask)
{
    const bool cancelled = TfrmBase::CancelRecord(Ask);
    // A completed cancel sets the remembered condition to "1=1".
    if (cancelled)
        CurrentWhere = QStringLiteral("1=1");
    // The colour record is refreshed even when the cancel was declined.
    if (TdmSingle *dm = SingleModule())
        dm->RefreshRecordColor();
    return cancelled;
}

bool TfrmSingle::CheckRequiredFields(plat::TDataSet *DataSet)
{
    TdmBase *dm = BaseModule();
    if (dm && DataSet == dm->cdsMain && IsEditing(DataSet)) {
        // The key comes first: a record without its key is never worth another question.
        const QString required = RequiredFields;
        const auto restore = qScopeGuard([&] { RequiredFields = required; });
        // Example: with KeyFields "CODE" the first pass checks only "cdsMain:CODE", and the guard
        // puts the full list back even if the check throws.
        RequiredFields = QStringLiteral("cdsMain:") + dm->KeyFields;
        if (!TfrmBase::CheckRequiredFields(DataSet))
            return false;
    }
    // The second pass checks every required field. For other datasets, or when cdsMain is not in
    // editing, only this pass runs.
    return TfrmBase::CheckRequiredFields(DataSet);
}

void TfrmSingle::OpenDataSet(plat::TDataSet *DataSet, const QString &Where, const QString &Order)
{
    TfrmBase::OpenDataSet(DataSet, Where, Order);
    TdmSingle *dm = SingleModule();
    // An empty index list leaves DefaultIndexFields unchanged, so SortByField can still return to
    // the last real order.
    if (dm && DataSet == dm->cdsMain && !DataSet->IndexFieldNames().isEmpty())
        dm->DefaultIndexFields = DataSet->IndexFieldNames();
}

void TfrmSingle::ShowState(int Kind)
{
    // Kind 1 is the only state that counts as not editing; Kind 2 also locks the key fields below.
    const bool editing = Kind != 1;
    const auto onDetail = [this](plat::TControl *control) {
        // Walks up the parents: pnlHead counts as detail, and the first tab sheet found decides,
        // counting only pages of pgHead other than the browse page.
        for (plat::TWinControl *parent = control->Parent(); parent; parent = parent->Parent()) {
            if (parent == pnlHead)
                return true;
            if (auto *page = qobject_cast<plat::TTabSheet *>(parent))
                return page->PageControl() == pgHead && page != tbsBrowse;
        }
        return false;
    };
    for (plat::TComponent *component : Components()) {
        auto *button = qobject_cast<plat::TSpeedButton *>(component); // bit buttons too
        if (button && onDetail(button))
            button->SetEnabled(editing);
    }
    if (TdmBase *dm = BaseModule())
        SetFieldsEnabled(this, dm->KeyFields, QStringLiteral(","), Kind != 2);
    if (pgHead) {
        for (int i = 0; i < pgHead->PageCount(); ++i) {
            plat::TTabSheet *page = pgHead->Pages(i);
            // The browse page is enabled only when not editing. Pages up to index 14 follow their
            // DetailRights entry, and pages beyond it are not touched.
            if (page == tbsBrowse)
                page->SetEnabled(!editing);
            else if (i <= 14)
                page->SetEnabled(DetailRights[i] && editing);
        }
    }
    if (pnlHead)
        pnlHead->SetEnabled(DetailRights[0] && editing);
    TfrmBase::ShowState(Kind);
}

void TfrmSingle::ApplyRights()
{
    TfrmBase::ApplyRights();
    TdmBase *dm = BaseModule();
    plat::TClientDataSet *cds = dm ? dm->cdsMain : nullptr;
    const bool hasRecords = cds && cds->Active() && !cds->IsEmpty();
    if (btnPrint) {
        // Print stays enabled only if the base left it enabled and every listed condition holds;
        // the print menu items then copy its state.
        btnPrint->SetEnabled(btnPrint->Enabled() && !ProgramNote.isEmpty() && EditState == 0
                             && hasRecords && PrintAllowed && Rights[4]);
        for (plat::TMenuItem *item : { miPrint, miPreview, miVoucherFormats })
            if (item)
                item->SetEnabled(btnPrint->Enabled());
    }
    const bool editing = EditState != 0;
    for (plat::TToolButton *button : { btnOK, btnCancel })
        if (button)
            button->SetEnabled(editing);
    for (plat::TMenuItem *item : { miOK, miCancel })
        if (item)
            item->SetEnabled(editing);
    // Export needs records, a dataset that is not being edited and the print permission.
    const bool exports = hasRecords && !IsEditing(cds) && PrintAllowed;
    for (plat::TMenuItem *item : { miTable2Excel, miTable2Excel2 })
        if (item)
            item->SetEnabled(exports);
    UpdateBatchMenu();
    if (tbsBrowse)
        tbsBrowse->SetTabVisible(EditState == 0);
    if (btnColorFilter && btnQuery)
        btnColorFilter->SetEnabled(btnQuery->Enabled() && btnQuery->Visible());
}

// --- pages ------------------------------------------------------------------

void TfrmSingle::setPage(plat::TTabSheet *page, bool guarded)
{
    // Nothing happens when the page is null or already active.
    if (!pgHead || !page || page == pgHead->ActivePage())
        return;
    plat::TTabSheet *from = pgHead->ActivePage();
    pgHead->SetActivePage(page);
    // Unguarded switches, and switches the page control refused, stop here. A guarded switch runs
    // pgHeadChange itself with the page it left, so the bounce-back rules apply.
    if (!guarded || pgHead->ActivePage() != page)
        return;
    PreviousPage = from;
    pgHeadChange(pgHead);
}

void TfrmSingle::pgHeadChanging(QObject *, bool &)
{
    // Records the page being left, so that pgHeadChange can send the user back to it.
    PreviousPage = pgHead ? pgHead->ActivePage() : nullptr;
}

void TfrmSingle::pgHeadChange(QObject *)
{
    if (!pgHead)
        return;
    plat::TTabSheet *page = pgHead->ActivePage();
    if (!page || !PreviousPage || page == PreviousPage)
        return;
    bool back = false;
    // While editing with FocusPageOne, the browse page cannot be entered.
    if (page == tbsBrowse && EditState != 0 && FocusPageOne)
        back = true;
    const int index = page->PageIndex();
    // For pages 1 to 14, a set flag at DetailRights[15 + index] refuses the page: page 3 checks
    // DetailRights[18].
    if (index >= 1 && index <= 14 && DetailRights[15 + index])
        back = true;
    if (back)
        pgHead->SetActivePage(PreviousPage);
}

plat::TTabSheet *TfrmSingle::lastDetailPage() const
{
    // Searches from the end for the last visible page that is not the browse page. pgHead must not
    // be null here; the only caller has already checked it.
    for (int i = pgHead->PageCount() - 1; i >= 0; --i) {
        plat::TTabSheet *page = pgHead->Pages(i);
        if (page != tbsBrowse && page->TabVisible())
            return page;
    }
    return nullptr;
}

// --- keys -------------------------------------------------------------------

void TfrmSingle::FormKeyDown(QObject *Sender, int &Key, int Shift)
{
    const bool ctrl = Shift & Qt::ControlModifier;
    const bool shift = Shift & Qt::ShiftModifier;
    const bool editing = EditState != 0;
    if (pgHead && ctrl) {
        // Ctrl+Shift+Tab, Backtab or Ctrl+PageUp go back; Ctrl+Tab or Ctrl+PageDown go forward.
        const bool previous
            = Key == Qt::Key_Backtab || (Key == Qt::Key_Tab && shift) || Key == Qt::Key_PageUp;
        const bool next = (Key == Qt::Key_Tab && !shift) || Key == Qt::Key_PageDown;
        if (previous || next) {
            plat::TTabSheet *active = pgHead->ActivePage();
            plat::TTabSheet *target = pgHead->FindNextPage(active, next);
            // While editing, going back from the first page wraps to the last detail page and
            // going forward onto the browse page wraps to the first page, so the keys never reach
            // the browse page during an edit.
            if (previous && editing && pgHead->ActivePageIndex() == 0)
                target = lastDetailPage();
            else if (next && editing && target == tbsBrowse)
                target = pgHead->Pages(0);
            setPage(target, true);
            // The key is set to 0 so the base handler and the control do not also act on it.
            Key = 0;
            return;
        }
    }
    // Enter on the browse grid opens the current record's first page through the guarded switch.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && pgHead && gdHead
        && pgHead->ActivePage() == tbsBrowse && ActiveGrid() == gdHead) {
        setPage(pgHead->Pages(0), true);
        Key = 0;
        return;
    }
    TfrmBase::FormKeyDown(Sender, Key, Shift);
}

bool TfrmSingle::isNumericTarget(plat::TWinControl *control) const
{
    plat::TField *field = nullptr;
    if (auto *grid = qobject_cast<plat::TDBGrid *>(control))
        field = grid->SelectedField();
    else if (auto *edit = qobject_cast<plat::TDBEdit *>(control))
        field = edit->Field();
    else if (auto *combo = qobject_cast<plat::TwwDBCustomComboBox *>(control))
        field = combo->Field();
    if (!field)
        return false;
    // Integer, float and currency fields count as numeric; every other type, and a control with no
    // field, does not.
    switch (field->DataType()) {
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftFloat:
    case plat::ftCurrency:
    case plat::ftLargeint:
        return true;
    default:
        return false;
    }
}

void TfrmSingle::FormKeyPress(QObject *Sender, QChar &Key)
{
    // Under release 9, "+", "*" or "/" typed into a numeric control opens the calculator, and the
    // character is discarded.
    if (isRelease9()
        && (Key == QLatin1Char('+') || Key == QLatin1Char('*') || Key == QLatin1Char('/'))) {
        plat::TWinControl *control = ActiveControl();
        if (isNumericTarget(control)) {
            Key = QChar();
            RunCalculator(control);
            return;
        }
    }
    TdmBase *dm = BaseModule();
    // Enter is handled here only while the dataset is being edited or inserted and not inside a
    // memo, where Enter belongs to the text.
    if (Key == QLatin1Char('\r') && dm && dm->cdsMain->State() != plat::dsBrowse
        && !qobject_cast<plat::TMemo *>(ActiveControl())) {
        enterOnControl(Key);
        // A null key means enterOnControl has consumed Enter, so the base handler must not see it.
        if (Key.isNull())
            return;
    }
    TfrmBase::FormKeyPress(Sender, Key);
}

void TfrmSingle::enterOnControl(QChar &Key)
{
    plat::TWinControl *control = ActiveControl();
    if (!control)
        return;
    // Enter on the last control saves the record.
    if (control == LastControl) {
        Key = QChar();
        SaveRecord();
        return;
    }
    plat::TRadioGroup *group = nullptr;
    for (plat::TWinControl *c = control; c && !group; c = c->Parent())
        group = qobject_cast<plat::TRadioGroup *>(c);
    // A control listed as the end of its page, or one inside a radio group listed that way, moves
    // to the next page and focuses its next control.
    const bool pageEnd = PageEndControls.contains(control->Name())
        || (group && PageEndControls.contains(group->Name()));
    if (pageEnd && pgHead) {
        Key = QChar();
        plat::TTabSheet *next = pgHead->FindNextPage(pgHead->ActivePage(), true);
        setPage(next, true);
        SelectNext(true);
        return;
    }
    // Inside any other radio group Enter moves on to the next control. Elsewhere the key stays for
    // the base handler.
    if (group) {
        Key = QChar();
        SelectNext(true);
    }
}

// --- query and schemes --------------------------------------------------------

bool TfrmSingle::QueryRecords()
{
    TQueryWindow *query = QueryForm();
    if (!query || !BaseModule())
        return false;
    QString limit;
    // The row limit comes from the system value SYS151; missing or non-numeric text gives 0.
    if (Brokers)
        Brokers->GetSystemValue(QStringLiteral("SYS151"), limit);
    query->SetRowLimit(limit.trimmed().toInt());
    QString where, order;
    // A query the user does not carry out leaves the data as it is and returns false.
    if (!query->ExecuteQuery(where, order))
        return false;
    OpenQueried(where, order);
    return true;
}

void TfrmSingle::OpenQueried(const QString &Where, const QString &Order)
{
    TdmBase *dm = BaseModule();
    if (!dm)
        return;
    try {
        const plat::TCursorGuard hourglass;
        TQueryWindow *query = QueryForm();
        // With SqlType 0 the query window's row limit is sent to the application server before the
        // open.
        if (SqlType == 0 && query && dm->AppServer.isObject()) {
            QList<plat::OleVariant> args { plat::OleVariant(query->GetRowLimit()) };
            dm->AppServer.toObject()->invoke(QStringLiteral("SetTopRow"), args);
        }
        QString condition;
        TranslateCondition(Where, condition);
        OpenDataSet(dm->cdsMain, condition, Order);
        SetEditState(0);
    } catch (const plat::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        ConvMessageDlg(OwnerConvertUIText(plat::exceptionMessage(e)), plat::mtError,
                       { plat::mbOK });
        ShowMsg(QStringLiteral("W"), QStringLiteral("000001"));
    }
    if (pgHead && tbsBrowse)
        setPage(tbsBrowse, false);
    if (canFocus(gdHead))
        gdHead->SetFocus();
}

void TfrmSingle::buildSchemeMenu()
{
    TdmBase *dm = BaseModule();
    if (!dm || !mnCondition || !Brokers)
        return;
    plat::TMenuItem *root = mnCondition->Items();
    // Items are deleted from the last one to the first until none are left.
    while (root->Count() > 0)
        delete root->Items(root->Count() - 1);
    int count = 0;
    try {
        if (dm->AppServer.isObject()) {
            // An array with bounds 0 to 11; only its first two elements, the user and the program,
            // are set before LoadTable.
            plat::OleVariant keys = plat::OleVariant::createArray({ { 0, 11 } });
            keys.setElement(0, plat::OleVariant(Brokers->UserID));
            keys.setElement(1, plat::OleVariant(Brokers->ProgramID));
            QList<plat::OleVariant> args { keys };
            dm->AppServer.toObject()->invoke(QStringLiteral("LoadTable"), args);
        }
        plat::TClientDataSet *schemes = dm->cdsSaveCondition;
        if (schemes) {
            schemes->Close();
            schemes->Open();
            for (schemes->First(); !schemes->Eof(); schemes->Next()) {
                auto *item = new plat::TMenuItem(this);
                // Items are named mnu0, mnu1 and so on, in the order of the scheme rows.
                item->SetName(QStringLiteral("mnu%1").arg(count++));
                item->SetCaption(
                    ConvertDataText(
                        plat::OleVariant(
                            schemes->FieldByName(QStringLiteral("NCONDITION"))->AsString()))
                        .toString());
                item->OnClick = [this](QObject *sender) { RunSavedScheme(sender); };
                root->Add(item);
            }
        }
    } catch (const std::exception &e) {
        // A failure is only logged; the items built before it stay in the menu.
        WriteAlertLog(QStringLiteral("SingleCF-Schemes"), plat::exceptionMessage(e));
    }
    if (btnQuery) {
        // The query button gets a dropdown only when at least one scheme was loaded.
        btnQuery->SetStyle(count == 0 ? plat::tbsButton : plat::tbsDropDown);
        btnQuery->SetDropdownMenu(count == 0 ? nullptr : mnCondition);
    }
}

void TfrmSingle::RunSavedScheme(QObject *MenuItem)
{
    auto *item = qobject_cast<plat::TMenuItem *>(MenuItem);
    TdmBase *dm = BaseModule();
    if (!item || !dm || !dm->cdsSaveCondition || !dm->cdsSaveCondition->Active() || !Brokers)
        return;
    plat::TClientDataSet *schemes = dm->cdsSaveCondition;
    // The scheme row is found by its caption converted back to source text, together with the user
    // and the program; if no row is found, nothing runs.
    const QList<plat::OleVariant> keys { UIToSourceText(plat::OleVariant(item->Caption())),
                                         plat::OleVariant(Brokers->UserID),
                                         plat::OleVariant(Brokers->ProgramID) };
    if (!schemes->FindKey(keys))
        return;
    TQueryWindow *query = QueryForm();
    if (!query)
        return;
    // The saved page and condition are loaded into the query window, and the condition is read
    // back from it, so the open uses the same text a manual query would.
    query->ApplyScheme(schemes->FieldByName(QStringLiteral("ActivePage"))->AsInteger(),
                       schemes->FieldByName(QStringLiteral("VCONDITION"))->AsString());
    QString where, order;
    query->GetCondition(where, order);
    OpenQueried(where, order);
}

// --- printing and formats ----------------------------------------------------

void TfrmSingle::miPrintClick(QObject *)
{
    PrintPreview = false;
    PrintRecord();
}

void TfrmSingle::miPreviewClick(QObject *)
{
    PrintPreview = true;
    // The guard clears the preview flag even if printing throws, so later prints are not previews.
    const auto reset = qScopeGuard([this] { PrintPreview = false; });
    PrintRecord();
}

void TfrmSingle::MenuItem1Click(QObject *)
{
    // Not forced: the list is built only when the menu is still empty, and the default mark is
    // refreshed every time.
    BuildFormatMenu(miVoucherFormats, false);
}

void TfrmSingle::popPrintPopup(QObject *)
{
    BuildFormatMenu(miVoucherFormatsPrint, false);
}

void TfrmSingle::GetPrintKeyValue(QString &Value)
{
    Value.clear();
    TdmBase *dm = BaseModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    // Uses PrintKeyField when it is set, else the first of the key fields: KeyFields "CODE, SEQ"
    // gives "CODE".
    const QString name = PrintKeyField.isEmpty()
        ? dm->KeyFields.section(QLatin1Char(','), 0, 0).trimmed()
        : PrintKeyField;
    if (const plat::TField *field = dm->cdsMain->FindField(name))
        Value = field->AsString();
}

QString TfrmSingle::DefaultFormat(const QString &Program, const QString &Key)
{
    return TUserDefIni().GetDefaultFormat(Program, Key);
}

bool TfrmSingle::StoreDefaultFormat(const QString &Program, const QString &Key,
                                    const QString &Value)
{
    try {
        TUserDefIni ini;
        // An empty value removes the stored default instead of writing an empty one.
        if (Value.isEmpty())
            ini.DeleteDefaultFormat(Program, Key);
        else
            ini.SetDefaultFormat(Program, Key, Value);
        return true;
    } catch (const std::exception &e) {
        // The failure is logged and reported as false, so FormatItemClick can undo the check mark.
        WriteAlertLog(QStringLiteral("SingleCF-DefaultFormat"), plat::exceptionMessage(e));
        return false;
    }
}

void TfrmSingle::BuildFormatMenu(plat::TMenuItem *Item, bool Force)
{
    if (!Item)
        return;
    if (Force || Item->Count() == 0) {
        while (Item->Count() > 0)
            delete Item->Items(Item->Count() - 1);
        plat::OleVariant rows;
        if (Brokers) {
            // Matches every WARRANT row whose NT001 contains the upper-cased ProgramNote, ordered
            // by NT002; the pattern is quoted by SqlQuoted.
            const QString sql = QStringLiteral("select NT001,NT002 from WARRANT where "
                                               "UPPER(NT001) like %1 order by NT002")
                                    .arg(SqlQuoted(u'%' + ProgramNote.toUpper() + u'%'));
            try {
                Brokers->ExecServerCommand(
                    QStringLiteral("SimpleSql"),
                    plat::OleVariant::arrayOf(
                        { plat::OleVariant(sql), plat::OleVariant(QStringLiteral("NT002")) }),
                    rows);
            } catch (const std::exception &e) {
                WriteAlertLog(QStringLiteral("SingleCF-Formats"), plat::exceptionMessage(e));
                // On a failure the result is emptied, so the menu falls back to the placeholder
                // item.
                rows = plat::OleVariant();
            }
        }
        // Only a one-dimensional array is used. Each row is either an array whose first element is
        // the name, or the name itself.
        const QList<plat::OleVariant> list
            = rows.isArray() && rows.dimCount() == 1 ? rows.toList() : QList<plat::OleVariant>();
        for (const plat::OleVariant &row : list) {
            const plat::OleVariant name
                = row.isArray() ? row.toList().value(0) : plat::OleVariant(row);
            auto *item = new plat::TMenuItem(this);
            item->SetCaption(ConvertDataText(name).toString());
            item->SetRadioItem(true);
            item->SetGroupIndex(1);
            item->OnClick = [this](QObject *sender) { FormatItemClick(sender); };
            Item->Add(item);
        }
        // When no format is found, a disabled placeholder is added; since it is not a radio item,
        // it never gets checked.
        if (Item->Count() == 0) {
            auto *item = new plat::TMenuItem(this);
            item->SetCaption(
                SingleText(QStringLiteral("sQuery"), QStringLiteral("<无格式>"), true));
            item->SetEnabled(false);
            Item->Add(item);
        }
    }
    QString key;
    GetPrintKeyValue(key);
    const QString current = DefaultFormat(ProgramNote, key);
    for (int i = 0; i < Item->Count(); ++i) {
        plat::TMenuItem *item = Item->Items(i);
        if (item->RadioItem())
            item->SetChecked(current != QLatin1String("<New>") && item->Caption() == current);
    }
}

void TfrmSingle::FormatItemClick(QObject *Sender)
{
    auto *item = qobject_cast<plat::TMenuItem *>(Sender);
    if (!item)
        return;
    const bool wasChecked = item->Checked();
    // A checked item asks to remove the local default; an unchecked one asks to make it the
    // default, with "%s" replaced by the caption.
    QString question = wasChecked ? SingleText(QStringLiteral("sCancelDefaultFormat"),
                                               QStringLiteral("是否要取消本机默认格式?"), true)
                                  : SingleText(QStringLiteral("sSetDefaultFormat"),
                                               QStringLiteral("将格式[%s]设为本机默认格式?"), true);
    question.replace(QLatin1String("%s"), item->Caption());
    if (ShowMsg(QStringLiteral("W"), QStringLiteral("100079"), { question }) != plat::mrOk)
        return;
    // The mark is changed before storing, and put back below if storing fails.
    item->SetChecked(!wasChecked);
    QString key;
    GetPrintKeyValue(key);
    const QString program = ProgramNote.toUpper();
    // Unchecking stores an empty value, which StoreDefaultFormat turns into a delete.
    const bool stored = StoreDefaultFormat(program, key, wasChecked ? QString() : item->Caption());
    if (stored)
        return;
    item->SetChecked(wasChecked);
    ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
            { SingleText(QStringLiteral("sUpdError"), QStringLiteral("更新失败!"), false) });
}

// --- commands ----------------------------------------------------------------

void TfrmSingle::miOKClick(QObject *)
{
    SaveRecord();
}

void TfrmSingle::miCancelClick(QObject *)
{
    CancelRecord(true);
}

void TfrmSingle::miTable2ExcelClick(QObject *)
{
    if (TdmSingle *dm = SingleModule())
        dm->ExportToExcel(dm->cdsMain, this, true);
}

void TfrmSingle::miTable2Excel2Click(QObject *)
{
    if (TdmSingle *dm = SingleModule())
        dm->ExportToXlsFile(dm->cdsMain, this);
}

void TfrmSingle::miCaclClick(QObject *)
{
    RunCalculator(nullptr);
}

void TfrmSingle::miOptionsClick(QObject *)
{
    TdmBase *dm = BaseModule();
    if (!OptionsDialog() || !dm)
        return;
    // The dialog edits a copy; nothing changes unless it returns true.
    TSingleOptions options { KeepOnAdd,           FocusPageOne,      ColorManaged,
                             dm->MoneyAutoZero,   dm->MoneyThousand, dm->QuantityAutoZero,
                             dm->QuantityThousand };
    if (!OptionsDialog()(this, options))
        return;
    KeepOnAdd = options.KeepOnAdd;
    FocusPageOne = options.FocusPageOne;
    // Colour management can only be switched off here: the filter button is hidden and the tool
    // bar packed again.
    if (ColorManaged && !options.ColorManaged && btnColorFilter) {
        btnColorFilter->SetVisible(false);
        ColorManaged = false;
        PackToolBar(ToolBar1);
    }
    dm->MoneyAutoZero = options.MoneyAutoZero;
    dm->MoneyThousand = options.MoneyThousand;
    dm->QuantityAutoZero = options.QuantityAutoZero;
    dm->QuantityThousand = options.QuantityThousand;
    // Detached and attached again, so that every grid and edit redraws.
    for (plat::TComponent *component : dm->Components()) {
        auto *source = qobject_cast<plat::TDataSource *>(component);
        if (!source)
            continue;
        plat::TDataSet *dataSet = source->DataSet();
        // Detached and then attached again with the same dataset.
        source->SetDataSet(nullptr);
        source->SetDataSet(dataSet);
    }
}

void TfrmSingle::gdHeadTitleButtonClick(QObject *, const QString &FieldName)
{
    if (TdmSingle *dm = SingleModule())
        dm->SortByField(FieldName);
}

// --- automatic numbers -------------------------------------------------------

void TfrmSingle::GetAutoNumber(QString &Value)
{
    TdmBase *dm = BaseModule();
    if (!dm || !Brokers)
        return;
    try {
        QString dateText;
        // Without a named date field, or when it is not found, the date is today's in the window's
        // date style.
        plat::TField *dateField = dm->NumberingDateField.isEmpty()
            ? nullptr
            : dm->cdsMain->FindField(dm->NumberingDateField);
        if (!dateField) {
            dateText = DateToText(DateStyle, DateSeparator, QDate::currentDate());
        } else if (dateField->DataType() == plat::ftDate
                   || dateField->DataType() == plat::ftDateTime) {
            // Date fields give their date as yyyyMMdd; text fields are parsed and written again in
            // the window's style.
            dateText = dateField->AsDateTime().date().toString(QStringLiteral("yyyyMMdd"));
        } else {
            const QDate date = TextToDate(dateField->AsString(), DateStyle, DateSeparator);
            dateText = DateToText(DateStyle, DateSeparator, date);
        }
        QString keys = dm->KeyFields;
        // The key list is given a trailing comma: "CODE,SEQ" becomes "CODE,SEQ,".
        if (!keys.endsWith(QLatin1Char(',')))
            keys += QLatin1Char(',');
        Brokers->QueryMaxSeq(dm->cdsMain, dm->MainTable, keys, dateText, Value);
    } catch (const plat::EAbort &) {
        throw;
    } catch (const std::exception &) {
        // Any failure other than an abort sets the number to "unknown" and shows an error, so the
        // caller always gets some value.
        Value = QStringLiteral("unknown");
        ShowMsg(QStringLiteral("E"), QStringLiteral("000033"));
    }
}

} // namespace zami
