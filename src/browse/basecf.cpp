/*
 * Runs the browse/edit window that sits on a TdmBase data module. Start-up happens in order.
 * FormCreate finds the designed components and loads the rights flags. LoadRights relinks the
 * module's data sources and shows the browse state. AfterStartUp applies the field-level rights
 * and user settings. AfterShow loads the window settings, the grid views and the NUMFD
 * definitions. The menu and tool-bar handlers go through runCommand into AddRecord, EditRecord,
 * DeleteRecord, CancelRecord and the navigation calls. Each state change passes through
 * SetEditState, ShowState and ApplyRights. EditState, the *Allowed flags, m_ownerRule and
 * ReadOnlyReason are shared state. RecordChanged recomputes them for every record the main dataset
 * moves to.
 */
#include "browse/basecf.h"

#include "browse/browseimages.h"
#include "custom/gridview.h"
#include "custom/mt_doc.h"
#include "kernel/alertlog.h"
#include "kernel/datasetutils.h"
#include "kernel/libstrs.h"
#include "kernel/orvaneini.h"
#include "kernel/proputils.h"
#include "kernel/release.h"
#include "kernel/xmlutils.h"
#include "platform/components/formloader.h"
#include "platform/core/exception.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/imagelist.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/wwdbgrid.h"
#include "query/kvsearch.h"

#include <QDesktopServices>
#include <QScopeGuard>
#include <QUrl>

#include <pugixml.hpp>

namespace zami {

namespace {

// Section of the language files that WindowText reads the window's own texts from.
const QString LangSection = QStringLiteral("TfrmBase");

// "ds:F1,F2;ds2:F3" as (dataset, fields) pairs in order; blanks dropped.
QList<QPair<QString, QStringList>> parseFieldList(const QString &list)
{
    // Example: "cdsMain: A, ,B;x;det:" gives (cdsMain,[A,B]) and (det,[]). "x" has no colon and is
    // dropped, while a dataset with no fields is kept with an empty list.
    QList<QPair<QString, QStringList>> entries;
    for (const QString &entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QStringList fields;
        for (const QString &field : entry.mid(colon + 1).split(QLatin1Char(',')))
            if (!field.trimmed().isEmpty())
                fields << field.trimmed();
        entries.append({ entry.left(colon).trimmed(), fields });
    }
    return entries;
}

// A grid answers with its dataset directly. Any other control is read through a published
// DataSource property, and the result is null when there is no such property or it holds no
// TDataSource.
plat::TDataSet *dataSetOfControl(const QObject *control)
{
    if (const auto *grid = qobject_cast<const plat::TDBGrid *>(control))
        return grid->DataSet();
    if (!HasProp(control, QStringLiteral("DataSource")))
        return nullptr;
    auto *source = qobject_cast<plat::TDataSource *>(
        plat::objectProperty(control, QStringLiteral("DataSource")));
    return source ? source->DataSet() : nullptr;
}

} // namespace

// Closing is asked first: a refused close never reaches the root window's
// own close handling, which would free the window.
class TfrmBase::CloseFilter : public QObject
{
public:
    explicit CloseFilter(TfrmBase *window)
        : m_window(window)
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false lets the close go on. While the window is being destroyed the close is
        // never questioned, so teardown shows no save prompt.
        if (event->type() != QEvent::Close || m_window->IsDestroying())
            return false;
        bool canClose = true;
        m_window->FormCloseQuery(m_window, canClose);
        if (canClose)
            return false;
        // Ignoring the event and reporting it handled is what keeps the window open after
        // FormCloseQuery refuses.
        event->ignore();
        return true;
    }

private:
    TfrmBase *m_window;
};

TfrmBase::TfrmBase(plat::TComponent *owner)
    : TfrmRadical(owner)
    , m_closeFilter(std::make_unique<CloseFilter>(this))
{
    registerSearchComponents();
    // The filter sees the widget's Close event before the window does, which is what routes every
    // close, including ExitWindow's, through FormCloseQuery.
    widget()->installEventFilter(m_closeFilter.get());
    // OpenDocumentFile is a replaceable hook. ViewDocument calls it with the checked-out file
    // path, and by default the desktop's associated application opens it.
    OpenDocumentFile
        = [](const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
}

TfrmBase::~TfrmBase()
{
    // The filter is taken off only while the widget still exists, before m_closeFilter itself is
    // freed.
    if (widget())
        widget()->removeEventFilter(m_closeFilter.get());
}

void TfrmBase::findDesigned()
{
    // Each member is looked up by its design name and cast to the member's own type. A component
    // that is absent or of another type leaves the member null, which is why the rest of the
    // window tests these pointers before use.
    auto find = [this](auto *&member, const char *name) {
        member = qobject_cast<std::remove_reference_t<decltype(*member)> *>(
            FindComponent(QString::fromLatin1(name)));
    };
    find(Status, "Status");
    find(ToolBar1, "ToolBar1");
    find(btnAdd, "btnAdd");
    find(btnQuery, "btnQuery");
    find(btnEdit, "btnEdit");
    find(btnDelete, "btnDelete");
    find(btnPrint, "btnPrint");
    find(btnFirst, "btnFirst");
    find(btnPrior, "btnPrior");
    find(btnNext, "btnNext");
    find(btnLast, "btnLast");
    find(btnReFresh, "btnReFresh");
    find(MainMenu, "MainMenu");
    find(miAdd, "miAdd");
    find(miQuery, "miQuery");
    find(miEdit, "miEdit");
    find(miDelete, "miDelete");
    find(miViewItem, "miViewItem");
    find(miFirst, "miFirst");
    find(miPrior, "miPrior");
    find(miNext, "miNext");
    find(miLast, "miLast");
    find(NG, "NG");
    find(MenuItem11, "MenuItem11");
    find(miToolBar, "miToolBar");
    find(miManager, "miManager");
    find(mnSearch, "mnSearch");
    find(miExit, "miExit");
    find(ImageList1, "ImageList1");
    find(kvSearchDialog1, "kvSearchDialog1");
    find(KvUserIntl1, "KvUserIntl1");
    FillBrowseImages(ImageList1);
}

TdmBase *TfrmBase::BaseModule() const
{
    // Null when the data module is not a TdmBase; callers check before use.
    return qobject_cast<TdmBase *>(DataModule);
}

int TfrmBase::ShowMsg(const QString &Kind, const QString &Code, const QStringList &Args,
                      int DefaultButton)
{
    // Without brokers nothing is shown and mrOk comes back, so OK-style confirmations such as the
    // delete prompt behave as accepted.
    if (!Brokers)
        return plat::mrOk;
    // A negative DefaultButton means the plain OK button; any other value is taken as a
    // TMsgDlgBtn.
    return Brokers->ShowMsg(Kind, Code, Args, 936, true,
                            DefaultButton < 0 ? plat::mbOK : plat::TMsgDlgBtn(DefaultButton));
}

QString TfrmBase::WindowText(const QString &key, const QString &defaultText) const
{
    return GetLangText(LangSection, key, true, defaultText);
}

// --- creation and start-up ------------------------------------------------

void TfrmBase::FormCreate(QObject *Sender)
{
    // The components must be found before LoadRightFlags, whose ApplyRights enables the buttons
    // and menu items through these members.
    findDesigned();
    TfrmRadical::FormCreate(Sender);
    LoadRightFlags();
}

void TfrmBase::LoadClientSettings()
{
    TfrmRadical::LoadClientSettings();
    // These defaults are set after the base load so they always win. DocumentKeyIsItem decides
    // which validation ViewDocument uses.
    DocumentKeyIsItem = true;
    KeepEditing = false;
    PrintPreview = false;
}

void TfrmBase::LoadRights()
{
    TfrmRadical::LoadRights();
    TdmBase *dm = BaseModule();
    if (!dm)
        return;
    // The audit fields start hidden; miManagerClick shows them again on the user's command.
    dm->ShowSystemFields(false);
    for (plat::TComponent *component : dm->Components())
        if (auto *source = qobject_cast<plat::TDataSource *>(component))
            RelinkDataSources(source);
    dm->AfterRightsLoaded();
    // Kind 1 is the browse text. RecordChanged then fills the counter panel and the per-record
    // rights for the current record.
    ShowState(1);
    RecordChanged(dm->cdsMain);
    // Panel 4 shows the server as "address - port".
    if (Status && Status->Panel(4) && dm->MIDAS)
        Status->Panel(4)->SetText(dm->MIDAS->Address() + QStringLiteral(" - ")
                                  + QString::number(dm->MIDAS->Port()));
}

void TfrmBase::AfterStartUp()
{
    TfrmRadical::AfterStartUp();
    TdmBase *dm = BaseModule();
    if (!dm)
        return;
    // Read-only takes precedence: slot 34 makes list A read-only even when slot 32 is also
    // missing. Only without both 34 and 32 is the list disabled. List B follows slots 35 and 33
    // the same way.
    if (DetailRights[34])
        SetFieldListState(RightsFieldsA, QStringLiteral("ReadOnly"));
    else if (!DetailRights[32])
        SetFieldListState(RightsFieldsA, QStringLiteral("Disabled"));
    if (DetailRights[35])
        SetFieldListState(RightsFieldsB, QStringLiteral("ReadOnly"));
    else if (!DetailRights[33])
        SetFieldListState(RightsFieldsB, QStringLiteral("Disabled"));

    // SYS024 "1" disables both lists, "3" only list A and "2" only list B. Any other value, or
    // empty without brokers, changes nothing.
    QString sys024;
    if (Brokers)
        Brokers->GetSystemValue(QStringLiteral("SYS024"), sys024);
    if (sys024 == QLatin1String("1") || sys024 == QLatin1String("3"))
        SetFieldListState(Sys024FieldsA, QStringLiteral("Disabled"));
    if (sys024 == QLatin1String("1") || sys024 == QLatin1String("2"))
        SetFieldListState(Sys024FieldsB, QStringLiteral("Disabled"));

    // A hint without a short part would show an empty tip.
    for (plat::TControl *control : Controls()) {
        // Example: an empty hint becomes " " and "|Long text" becomes " |Long text".
        const QString hint = control->Hint();
        if (hint.section(QLatin1Char('|'), 0, 0).trimmed().isEmpty())
            control->SetHint(QLatin1Char(' ') + hint);
    }
    dm->LoadNumberFieldSettings();
    // Both switches default to true whenever the user setting cannot be read.
    FocusPageOne = ReadUserSetting(QStringLiteral("InputSettings001"),
                                   QStringLiteral("IsFocusPageOne"), true);
    KeepOnAdd
        = ReadUserSetting(QStringLiteral("InputSettings002"), QStringLiteral("IsKeepOnAdd"), true);
}

void TfrmBase::AfterShow()
{
    TfrmRadical::AfterShow();
    // In open mode 10 the window settings, and with them the required fields they declare, are
    // loaded only in release 7.
    if (OpenMode != 10 || isRelease7())
        LoadWindowSettings();
    LoadGridViews();
    AfterGridViewsLoaded();
    TdmBase *dm = BaseModule();
    if (!dm || !Brokers)
        return;
    // The main table is read first, and a field's first NUMFD line wins, so the main table's
    // precision beats a detail table's for the same field name.
    for (const char *key : { "M11_TABLE", "D11_TABLE", "H11_TABLE", "F11_TABLE" })
        dm->LoadNumberDefinitions(Brokers->ServerValue(QString::fromLatin1(key)));
}

void TfrmBase::LoadWindowSettings()
{
    TfrmRadical::LoadWindowSettings();
    // Every component marked Required -1 in the settings document is added as a required field of
    // cdsMain, merged with any already listed.
    const QString required
        = SettingsDoc()->SelectComponentIDs(QStringLiteral("Components/*[Required='-1']"));
    if (!required.isEmpty())
        AddRequiredFields(QStringLiteral("cdsMain:") + required);
}

// Built once per window. Later calls return the same document even when the server gave nothing
// and it is empty.
TMT_Doc *TfrmBase::SettingsDoc()
{
    if (m_settingsDoc)
        return m_settingsDoc.get();
    QString text;
    TdmBase *dm = BaseModule();
    if (dm && dm->AppServer.isObject() && Brokers) {
        QList<plat::OleVariant> args { plat::OleVariant(Brokers->CompanyID),
                                       plat::OleVariant(Brokers->ProgramID) };
        try {
            text = dm->AppServer.toObject()->invoke(QStringLiteral("GetFormat"), args).toString();
        } catch (const std::exception &e) {
            // Release 7 lets a GetFormat failure propagate; other releases log it and go on with
            // an empty document.
            if (isRelease7())
                throw;
            WriteAlertLog(QStringLiteral("BaseCF-GetFormat"), plat::exceptionMessage(e));
        }
    }
    // Empty text gives an empty document. A text that fails to load throws in release 7 and falls
    // back to an empty document elsewhere.
    if (text.isEmpty()) {
        m_settingsDoc = std::make_unique<TMT_Doc>();
    } else if (isRelease7()) {
        m_settingsDoc = std::make_unique<TMT_Doc>(text);
    } else {
        try {
            m_settingsDoc = std::make_unique<TMT_Doc>(text);
        } catch (const std::exception &) {
            m_settingsDoc = std::make_unique<TMT_Doc>();
        }
    }
    // The converter is set on every document, including an empty fallback.
    m_settingsDoc->Converter = KvConverter;
    return m_settingsDoc.get();
}

bool TfrmBase::ReadUserSetting(const QString &Section, const QString &Key, bool Default)
{
    if (!Brokers)
        return Default;
    try {
        plat::OleVariant result;
        Brokers->ExecServerCommand(QStringLiteral("GetUserDefine"),
                                   plat::OleVariant::arrayOf({ plat::OleVariant(Brokers->CompanyID),
                                                               plat::OleVariant(Brokers->UserID),
                                                               plat::OleVariant(Brokers->ProgramID),
                                                               plat::OleVariant(Section) }),
                                   result);
        const QString text = result.isBlank() ? QString() : result.toString();
        if (text.isEmpty())
            return Default;
        QString error;
        const auto doc = LoadXMLText(text, &error);
        // A parse error, an empty answer, a missing element or any exception gives Default, so a
        // broken setting never stops start-up.
        if (!error.isEmpty())
            return Default;
        const QByteArray key = Key.toUtf8();
        const pugi::xml_node node = doc->document_element().child(key.constData());
        if (!node || node.type() != pugi::node_element)
            return Default;
        // Only the exact text "True" counts. "true" or "1" reads as false, not as Default.
        return QString::fromUtf8(node.text().get()) == QLatin1String("True");
    } catch (const std::exception &) {
        return Default;
    }
}

// --- state and rights -----------------------------------------------------

void TfrmBase::SetEditState(quint8 State)
{
    EditState = State;
    // EditState 0, 1 and 2 map to ShowState kinds 1, 2 and 3 (browse, edit, insert).
    ShowState(State + 1);
}

void TfrmBase::ShowState(int Kind)
{
    static const char *const english[] = { "Browse", "Edit", "Insert" };
    static const char16_t *const chinese[] = { u"浏览", u"更改", u"新增" };
    // Out-of-range kinds are clamped: 0 shows Browse and 5 shows Insert.
    const int index = qBound(1, Kind, 3) - 1;
    const QString codePage = GetUICodePage();
    QString text;
    // Code pages 950 and 936 get the Chinese words, converted when Converted is set; every other
    // code page gets the English words.
    if (codePage != QLatin1String("950") && codePage != QLatin1String("936")) {
        text = QString::fromLatin1(english[index]);
    } else {
        text = QString::fromUtf16(chinese[index]);
        if (Converted)
            text = ConvertValue(GetUIConvertKind(), plat::OleVariant(text)).toString();
    }
    if (Status && Status->Panel(0))
        Status->Panel(0)->SetText(text);
    // The language files cannot reach a status panel by name.
    if (Status && Status->Panel(2))
        Status->Panel(2)->SetText(
            WindowText(QStringLiteral("CountLabel"), QStringLiteral("单据笔数")));
    // Every state change ends here, so buttons, menus and the read-only reason always follow the
    // new state.
    ApplyRights();
}

void TfrmBase::ApplyRights()
{
    plat::TClientDataSet *cds = BaseModule() ? BaseModule()->cdsMain : nullptr;
    const bool editing = IsEditing(cds);
    // hasRows is false while editing, so navigation, edit, delete and print are all disabled
    // during an edit or insert.
    const bool hasRows = !editing && cds && cds->Active() && !(cds->Bof() && cds->Eof());
    auto enable = [](auto *control, bool on) {
        if (control)
            control->SetEnabled(on);
    };
    // Each command needs both its *Allowed flag and its Rights slot: add 0, edit 1, query 2,
    // delete 3, print 4.
    const bool add = !editing && AddAllowed && Rights[0];
    enable(btnAdd, add);
    enable(miAdd, add);
    const bool query = !editing && QueryAllowed && Rights[2];
    enable(btnQuery, query);
    enable(miQuery, query);
    const bool edit = hasRows && EditAllowed && Rights[1];
    enable(btnEdit, edit);
    enable(miEdit, edit);
    const bool remove = hasRows && DeleteAllowed && Rights[3];
    enable(btnDelete, remove);
    enable(miDelete, remove);
    enable(btnPrint, hasRows && PrintAllowed && Rights[4]);
    for (auto *button : { btnFirst, btnPrior, btnNext, btnLast })
        enable(button, hasRows);
    for (auto *item : { miFirst, miPrior, miNext, miLast })
        enable(item, hasRows);
    enable(miExit, !editing);
    if (miViewItem) {
        // View item is shown only when cdsMain has records and DocumentKeyFields names a field to
        // look up.
        const bool view = cds && cds->Active() && !cds->IsEmpty() && !DocumentKeyFields.isEmpty();
        miViewItem->SetVisible(view);
        miViewItem->SetEnabled(view);
    }
    // KeepEditing is reset on every rights pass; CancelRecord reads it to decide whether a refused
    // cancel still returns to browse.
    KeepEditing = false;
    // ComponentRights lines look like "btnX=Y;miY=N". Each named component with an Enabled
    // property is enabled only for "Y". This runs after the rules above, so it overrides them.
    for (const QString &entry : ComponentRights.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        plat::TComponent *component = FindComponent(entry.left(equals).trimmed());
        if (component && HasProp(component, QStringLiteral("Enabled")))
            SetOrdPropByName(component, QStringLiteral("Enabled"),
                             entry.mid(equals + 1).trimmed() == QLatin1String("Y") ? 1 : 0);
    }
    // Runs last so it sees the final EditAllowed.
    showReadOnlyReason();
}

void TfrmBase::LoadRightFlags()
{
    const TDetailRights &r = DetailRights;
    AddAllowed = r[36];
    QueryAllowed = r[37];
    // With slot 31 set, edit, delete and flags 40, 41 and 45 keep the values applyRecordRights
    // chose for the current record instead of the plain slots.
    const bool byOwner = r[31];
    if (!byOwner) {
        EditAllowed = r[38];
        DeleteAllowed = r[39];
        Flag40Allowed = r[40];
        Flag41Allowed = r[41];
    }
    PrintAllowed = r[42];
    Flag32Allowed = r[32];
    Flag34Allowed = r[34];
    Flag33Allowed = r[33];
    Flag35Allowed = r[35];
    Flag43Allowed = r[43];
    Flag44Allowed = r[44];
    if (!byOwner)
        Flag45Allowed = r[45];
    ApplyRights();
}

void TfrmBase::RecordChanged(plat::TDataSet *DataSet)
{
    if (!DataSet)
        return;
    // Record rights must come first: LoadRightFlags then keeps them under slot 31 and ends in
    // ApplyRights.
    applyRecordRights(DataSet);
    LoadRightFlags();
    if (Status && Status->Panel(3)) {
        const int count = BaseModule() ? BaseModule()->RecordCount : 0;
        const int recNo = DataSet->Active() ? DataSet->RecNo() : 0;
        // Example: record 3 of 120 shows "3/120". With no record number (closed or empty) only
        // "120" is shown.
        Status->Panel(3)->SetText(recNo > 0 ? QStringLiteral("%1/%2").arg(recNo).arg(count)
                                            : QString::number(count));
    }
}

void TfrmBase::applyRecordRights(plat::TDataSet *dataSet)
{
    // m_ownerRule stays 0 when per-owner rights are off or there is no record, and then the flags
    // are left unchanged here.
    m_ownerRule = 0;
    const TDetailRights &r = DetailRights;
    if (!r[31] || !dataSet->Active() || dataSet->IsEmpty())
        return;
    const plat::TField *creatorField = dataSet->FindField(QStringLiteral("CREATOR"));
    const plat::TField *groupField = dataSet->FindField(QStringLiteral("USR_GROUP"));
    const QString creator = creatorField ? creatorField->AsString().trimmed() : QString();
    const QString group = groupField ? groupField->AsString().trimmed() : QString();
    const QString user = Brokers ? Brokers->UserID.trimmed() : QString();
    int edit = 38, remove = 39, f40 = 40, f41 = 41, f45 = 45;
    m_ownerRule = 1;
    // A blank creator or the user's own record uses slots 38-41 and 45 (rule 1). Another user's
    // record in a listed group uses slots 47-50 and 52 (rule 2); otherwise slots 54-57 and 59
    // (rule 3).
    if (!creator.isEmpty() && creator != user) {
        // The group counts as the user's when GroupList contains it in single or double quotes.
        // Example: GroupList "'A','B'" and group "B" give rule 2.
        const bool sameGroup = GroupList.contains(QLatin1Char('\'') + group + QLatin1Char('\''))
            || GroupList.contains(QLatin1Char('"') + group + QLatin1Char('"'));
        if (sameGroup) {
            edit = 47, remove = 48, f40 = 49, f41 = 50, f45 = 52;
            m_ownerRule = 2;
        } else {
            edit = 54, remove = 55, f40 = 56, f41 = 57, f45 = 59;
            m_ownerRule = 3;
        }
    }
    EditAllowed = r[edit];
    DeleteAllowed = r[remove];
    Flag40Allowed = r[f40];
    Flag41Allowed = r[f41];
    Flag45Allowed = r[f45];
}

// Beyond the enabling itself: the status bar says why a record cannot be
// changed, so that a disabled Edit button is never a mystery.
void TfrmBase::showReadOnlyReason()
{
    plat::TClientDataSet *cds = BaseModule() ? BaseModule()->cdsMain : nullptr;
    QString reason;
    // A reason is given only in browse state, on a record, when editing is not allowed.
    if (EditState == 0 && cds && cds->Active() && !cds->IsEmpty() && !(EditAllowed && Rights[1])) {
        // Group-specific texts appear only when the user has the edit right at all. Otherwise,
        // including rule 0 or 1, the plain no-right text is shown.
        if (Rights[1] && m_ownerRule == 2)
            reason = WindowText(QStringLiteral("ReadOnlySameGroup"),
                                QStringLiteral("此资料由同组的其他用户建立，您没有更改的权限"));
        else if (Rights[1] && m_ownerRule == 3)
            reason = WindowText(QStringLiteral("ReadOnlyOtherGroup"),
                                QStringLiteral("此资料由其他组的用户建立，您没有更改的权限"));
        else
            reason = WindowText(QStringLiteral("ReadOnlyNoRight"),
                                QStringLiteral("您没有更改本程序资料的权限"));
    }
    // An unchanged reason leaves the panel alone, so a derived window's text there is not
    // overwritten on every scroll.
    if (reason == ReadOnlyReason)
        return;
    plat::TStatusPanel *panel = Status ? Status->Panel(1) : nullptr;
    // Panel 1 belongs to derived windows otherwise: only our own text is replaced.
    if (panel && (reason.isEmpty() ? panel->Text() == ReadOnlyReason : true))
        panel->SetText(reason);
    ReadOnlyReason = reason;
}

// --- the three states -----------------------------------------------------

bool TfrmBase::AddRecord()
{
    TdmBase *dm = BaseModule();
    if (!dm)
        return false;
    dm->LoadToday();
    // The "1=2" condition opens cdsMain with no rows, so the new record is the only one shown.
    OpenDataSet(dm->cdsMain, QStringLiteral("1=2"), dm->KeyFields);
    // Insert state is set before Append so handlers run by Append already see it. It is set again
    // afterwards so ApplyRights sees the dataset actually inserting.
    SetEditState(2);
    try {
        dm->cdsMain->Append();
    } catch (...) {
        // A refused new record leaves no insert state behind.
        SetEditState(0);
        throw;
    }
    SetEditState(2);
    return true;
}

bool TfrmBase::EditRecord()
{
    TdmBase *dm = BaseModule();
    // Only a browsing dataset of a module that allows changes can go into edit.
    if (!dm || !dm->CanModify() || !IsBrowsing(dm->cdsMain))
        return false;
    dm->LoadToday();
    // Set both before and after Edit for the same reason as in AddRecord.
    SetEditState(1);
    try {
        dm->cdsMain->Edit();
    } catch (...) {
        SetEditState(0);
        throw;
    }
    SetEditState(1);
    return true;
}

bool TfrmBase::DeleteRecord(bool Confirm)
{
    TdmBase *dm = BaseModule();
    if (!dm || !IsBrowsing(dm->cdsMain) || !dm->CanModify())
        return false;
    // Any answer other than OK, with Cancel as the default button, stops the delete.
    if (Confirm
        && ShowMsg(QStringLiteral("C"), QStringLiteral("000001"), {}, plat::mbCancel) != plat::mrOk)
        return false;
    bool result = false;
    try {
        // Detail records are removed with the master before the change log is applied to the
        // server.
        DeleteCascade(dm->cdsMain, true, true);
        result = dm->ApplyDataSet(dm->cdsMain);
    } catch (const plat::EAbort &) {
        result = false;
    } catch (const std::exception &e) {
        WriteAlertLog(QStringLiteral("BaseCF-484"), plat::exceptionMessage(e));
        ShowMsg(QStringLiteral("E"), QStringLiteral("000007"));
        result = false;
    }
    SetEditState(0);
    return result;
}

bool TfrmBase::CancelRecord(bool Ask)
{
    TdmBase *dm = BaseModule();
    if (!dm)
        return false;
    plat::TClientDataSet *cds = dm->cdsMain;
    // A change is pending when the dataset has either an unapplied change log or a modified
    // current record.
    const bool pending = cds->Active() && (cds->ChangeCount() > 0 || cds->Modified());
    if (pending && Ask) {
        // Insert asks with message 000004 and edit with 000002.
        const QString code = EditState == 2 ? QStringLiteral("000004") : QStringLiteral("000002");
        if (ShowMsg(QStringLiteral("C"), code) != plat::mrOk) {
            // A refused cancel keeps the edit, except in edit state when KeepEditing is set and
            // KeepsEditing() is false; then the window returns to browse anyway.
            const bool browseAnyway = EditState == 1 && KeepEditing && !KeepsEditing();
            if (!browseAnyway)
                return false;
        }
    }
    if (cds->Active()) {
        // Cancel drops the current edit and CancelUpdates drops the whole change log, so nothing
        // unapplied survives.
        cds->Cancel();
        cds->CancelUpdates();
    }
    SetEditState(0);
    // In single-record mode no value is returned and the dataset is closed.
    if (SingleRecordMode) {
        ReturnValue = plat::OleVariant();
        cds->Close();
    }
    return true;
}

bool TfrmBase::ExitWindow()
{
    // Close goes through CloseFilter, so unsaved edits are still questioned.
    Close();
    return true;
}

bool TfrmBase::ViewDocument()
{
    TdmBase *dm = BaseModule();
    // Only the first dataset and the first field of DocumentKeyFields are used.
    const auto entries = parseFieldList(DocumentKeyFields);
    // Returns false only without a data module. Every other early exit, including no brokers,
    // returns true.
    if (!dm || entries.isEmpty() || entries.first().second.isEmpty() || !Brokers)
        return dm != nullptr;
    auto *dataSet = qobject_cast<plat::TDataSet *>(dm->FindComponent(entries.first().first));
    plat::TField *field = dataSet ? dataSet->FindField(entries.first().second.first()) : nullptr;
    if (!field)
        return true;
    plat::OleVariant keys = plat::OleVariant::arrayOf({ plat::OleVariant(field->AsString()) });
    plat::OleVariant data;
    // Items validate against INVMB query 12 and other documents against CMSMV query 07, chosen by
    // DocumentKeyIsItem.
    const bool found = DocumentKeyIsItem
        ? Brokers->ValidateValue(QStringLiteral("INVMB"), QStringLiteral("12"), keys, data)
        : Brokers->ValidateValue(QStringLiteral("CMSMV"), QStringLiteral("07"), keys, data);
    const QList<plat::OleVariant> document
        = data.isArray() && data.dimCount() == 1 ? data.toList() : QList<plat::OleVariant>();
    // The first element of a one-dimensional answer must be non-empty text to go on.
    if (!found || document.isEmpty() || document.at(0).toString().isEmpty())
        return true;
    try {
        plat::OleVariant server = plat::CreateOleObject(QStringLiteral("FerrixC.DMSClass1"));
        plat::OleVariant output;
        // document.value(1) gives an empty variant when the answer holds only one element.
        QList<plat::OleVariant> args { plat::OleVariant(Brokers->UserID),
                                       plat::OleVariant(QStringLiteral("R")),
                                       document.at(0),
                                       document.value(1),
                                       plat::OleVariant(QString()),
                                       plat::OleVariant::byRef(output) };
        const int answer = server.toObject()->invoke(QStringLiteral("CheckOut"), args).toInt();
        // A non-negative answer with a non-empty output array opens its first element as a file.
        // Failures are logged and never shown.
        if (answer >= 0 && output.isArray() && output.elementCount() > 0 && OpenDocumentFile)
            OpenDocumentFile(output.toList().first().toString());
    } catch (const std::exception &e) {
        WriteAlertLog(QStringLiteral("BaseCF-ViewDocument"), plat::exceptionMessage(e));
    }
    return true;
}

void TfrmBase::QueryFromQbe()
{
    TdmBase *dm = BaseModule();
    if (!dm)
        return;
    QString where, order;
    // The query window's LastWhere and LastOrder are read only when published; otherwise empty
    // strings reopen cdsMain.
    if (QueryWindow) {
        if (HasProp(QueryWindow, QStringLiteral("LastWhere")))
            where = GetStrPropByName(QueryWindow, QStringLiteral("LastWhere"));
        if (HasProp(QueryWindow, QStringLiteral("LastOrder")))
            order = GetStrPropByName(QueryWindow, QStringLiteral("LastOrder"));
    }
    OpenDataSet(dm->cdsMain, where, order);
}

// --- required fields and field lists ---------------------------------------

bool TfrmBase::CheckRequiredFields(plat::TDataSet *DataSet)
{
    // Browse state and a null dataset always pass.
    if (EditState == 0 || !DataSet)
        return true;
    plat::TField *missing = nullptr;
    if (!FindEmptyRequiredField(DataSet, RequiredFields, missing) || !missing)
        return true;
    // Only the first empty required field is reported, by its label, and the focus is moved to it.
    ShowMsg(QStringLiteral("E"), QStringLiteral("000003"), { missing->DisplayLabel() });
    focusField(DataSet, missing);
    return false;
}

void TfrmBase::focusField(plat::TDataSet *dataSet, plat::TField *field)
{
    TdmBase *dm = BaseModule();
    // For a detail dataset shown in the focused grid, selecting the column is enough.
    if (dm && dataSet != dm->cdsMain) {
        if (auto *grid = qobject_cast<plat::TDBGrid *>(ActiveControl())) {
            grid->SetSelectedField(field);
            return;
        }
    }
    plat::TDataSource *source = nullptr;
    if (plat::TComponent *root = dm ? static_cast<plat::TComponent *>(dm) : nullptr) {
        // The module's data sources are searched from the last component, so the last source on
        // this dataset is used.
        for (int i = root->ComponentCount() - 1; i >= 0 && !source; --i) {
            auto *candidate = qobject_cast<plat::TDataSource *>(root->Component(i));
            if (candidate && candidate->DataSet() == dataSet)
                source = candidate;
        }
    }
    if (!source)
        return;
    plat::TWinControl *control = nullptr;
    const QList<plat::TDataLink *> &links = source->DataLinks();
    // Links are also searched from the last, for a visible control bound to the field by name in
    // any letter case.
    for (qsizetype i = links.size() - 1; i >= 0 && !control; --i) {
        const auto *link = dynamic_cast<const plat::TFieldDataLink *>(links.at(i));
        if (link && link->Control() && link->Control()->Visible()
            && link->FieldName().compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            control = link->Control();
    }
    if (!control)
        return;
    // Every page between the control and the window comes to the front.
    for (plat::TWinControl *parent = control->Parent(); parent && parent != this;
         parent = parent->Parent()) {
        auto *sheet = qobject_cast<plat::TTabSheet *>(parent);
        if (!sheet || !sheet->TabVisible())
            continue;
        plat::TPageControl *pages = sheet->PageControl();
        // A hidden or disabled page control stops the climb, leaving the outer pages as they are.
        if (!pages || !pages->Visible() || !pages->Enabled())
            break;
        pages->SetActivePage(sheet);
    }
    control->SetFocus();
}

void TfrmBase::AddRequiredFields(const QString &List)
{
    // Dataset names match in any letter case and keep their first spelling. Fields are merged
    // without case-insensitive duplicates, in order of first appearance.
    QList<QPair<QString, QStringList>> merged;
    // Example: "cdsMain:A" plus "CDSMAIN:a,B;det:C" gives "cdsMain:A,B;det:C". An empty
    // RequiredFields leaves a leading blank entry that parseFieldList drops.
    for (const auto &entry : parseFieldList(RequiredFields + QLatin1Char(';') + List)) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const auto &m) {
            return m.first.compare(entry.first, Qt::CaseInsensitive) == 0;
        });
        if (it == merged.end()) {
            merged.append({ entry.first, {} });
            it = merged.end() - 1;
        }
        for (const QString &field : entry.second)
            if (!it->second.contains(field, Qt::CaseInsensitive))
                it->second << field;
    }
    QStringList entries;
    for (const auto &entry : merged)
        entries << entry.first + QLatin1Char(':') + entry.second.join(QLatin1Char(','));
    RequiredFields = entries.join(QLatin1Char(';'));
}

void TfrmBase::SetFieldListState(const QString &List, const QString &State)
{
    TdmBase *dm = BaseModule();
    if (!dm)
        return;
    const bool readOnly = State.compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0;
    const bool disabled = State.compare(QLatin1String("Disabled"), Qt::CaseInsensitive) == 0;
    // Any state other than ReadOnly or Disabled (in any case) changes nothing.
    if (!readOnly && !disabled)
        return;
    const QString dataField = QStringLiteral("DataField");
    for (const auto &entry : parseFieldList(List)) {
        auto *dataSet = qobject_cast<plat::TDataSet *>(dm->FindComponent(entry.first));
        if (!dataSet)
            continue;
        for (const QString &name : entry.second) {
            if (plat::TField *field = dataSet->FindField(name))
                readOnly ? field->SetReadOnly(true) : field->SetVisible(false);
            for (plat::TComponent *component : Components()) {
                // Controls are matched by DataField name alone, whichever dataset they show.
                if (!HasProp(component, dataField)
                    || GetStrPropByName(component, dataField).compare(name, Qt::CaseInsensitive)
                        != 0)
                    continue;
                if (readOnly) {
                    if (HasProp(component, QStringLiteral("ReadOnly")))
                        SetOrdPropByName(component, QStringLiteral("ReadOnly"), 1);
                    if (HasProp(component, QStringLiteral("TabStop")))
                        SetOrdPropByName(component, QStringLiteral("TabStop"), 0);
                } else {
                    // A disabled control is unbound from its field as well as disabled. Both
                    // states give the control the window's colour.
                    SetStrPropByName(component, dataField, QString());
                    if (HasProp(component, QStringLiteral("Enabled")))
                        SetOrdPropByName(component, QStringLiteral("Enabled"), 0);
                }
                if (auto *control = qobject_cast<plat::TControl *>(component))
                    control->SetColor(Color());
            }
        }
    }
}

// --- opening datasets -----------------------------------------------------

void TfrmBase::OpenDataSet(plat::TDataSet *DataSet, const QString &Where, const QString &Order)
{
    auto *cds = qobject_cast<plat::TClientDataSet *>(DataSet);
    if (!cds)
        return;
    TdmBase *dm = BaseModule();
    // In release 9 the main dataset's where and order are remembered, and the colour dataset is
    // reopened with them first.
    if (dm && cds == dm->cdsMain && isRelease9()) {
        CurrentWhere = Where;
        CurrentOrder = Order;
        OpenColorData(Where, Order);
    }
    // The guard shows the hourglass only for the duration of the reopen, including when it throws.
    const plat::TCursorGuard hourglass;
    ReopenWithParams(cds, plat::OleVariant(Where), plat::OleVariant(Order));
}

bool TfrmBase::OpenColorData(const QString &Where, const QString &Order)
{
    TdmBase *dm = BaseModule();
    // No colour data in release 7, without a module or without the colour dataset. A failing
    // reopen is swallowed and gives false.
    if (isRelease7() || !dm || !dm->cdsMainColor)
        return false;
    try {
        ReopenWithParams(dm->cdsMainColor, plat::OleVariant(Where), plat::OleVariant(Order));
        AfterColorDataOpened();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TfrmBase::OpenColorDataForKey()
{
    TdmBase *dm = BaseModule();
    if (isRelease7() || !dm || !dm->cdsMainColor)
        return false;
    try {
        QString where;
        // Builds the condition of the current main record. Example: KeyFields "M11_KEY,SEQ",
        // MainTable "T", string key "A1" and integer SEQ 3 give "T.M11_KEY=" followed by
        // SqlQuoted("A1"), then " and T.SEQ=3".
        for (const QString &key : dm->KeyFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const plat::TField *field = dm->cdsMain->FieldByName(key.trimmed());
            const QString name = dm->MainTable.isEmpty()
                ? key.trimmed()
                : dm->MainTable + QLatin1Char('.') + key.trimmed();
            QString value = field->AsString();
            // Numeric types and ftBytes go in unquoted; every other type goes through SqlQuoted.
            switch (field->DataType()) {
            case plat::ftSmallint:
            case plat::ftInteger:
            case plat::ftWord:
            case plat::ftFloat:
            case plat::ftBytes:
                break;
            default:
                value = SqlQuoted(value);
            }
            where += name + QLatin1Char('=') + value + QLatin1String(" and ");
        }
        where.chop(5);
        // Replaces the remembered where and drops the order, so the colour dataset shows only this
        // record. Any exception gives false.
        CurrentWhere = where;
        ReopenWithParams(dm->cdsMainColor, plat::OleVariant(where), plat::OleVariant(QString()));
        AfterColorDataOpened();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Grid views are saved on the user's command under GetProgramID + "C" and
// the user; the layout files themselves belong to the customisation layer.
QList<plat::TDataSet *> TfrmBase::gridViewDataSets() const
{
    // Every dataset of the module takes part, in component order.
    QList<plat::TDataSet *> dataSets;
    if (const TdmBase *dm = BaseModule()) {
        for (plat::TComponent *c : dm->Components()) {
            if (auto *ds = qobject_cast<plat::TDataSet *>(c))
                dataSets << ds;
        }
    }
    return dataSets;
}

void TfrmBase::SaveGridViews()
{
    // A fresh TOrvaneIniC is read on each save. Without a grid-view path nothing is saved, and
    // without brokers the user part is empty.
    const TOrvaneIniC ini;
    if (ini.GridViewDataPath.isEmpty())
        return;
    const QString user = Brokers ? Brokers->UserID : QString();
    for (plat::TDataSet *ds : gridViewDataSets())
        SaveGridView(ini.GridViewDataPath, user, ProgramID() + u'C', *ds);
}

void TfrmBase::LoadGridViews()
{
    // Loading follows the same path, program key and user as SaveGridViews, so a saved layout
    // comes back.
    const TOrvaneIniC ini;
    if (ini.GridViewDataPath.isEmpty())
        return;
    const QString user = Brokers ? Brokers->UserID : QString();
    for (plat::TDataSet *ds : gridViewDataSets())
        LoadGridView(ini.GridViewDataPath, user, ProgramID() + u'C', *ds);
}

// --- keys and closing -----------------------------------------------------

void TfrmBase::HandleF2Key(int &Key, plat::TWinControl *Control)
{
    // The base handler runs first. On a read-only control the key is cleared and a silent abort
    // ends it; FormKeyDown or MessageReceived catches the abort.
    TfrmRadical::HandleF2Key(Key, Control);
    if (Control && HasProp(Control, QStringLiteral("ReadOnly"))
        && GetOrdPropByName(Control, QStringLiteral("ReadOnly")) != 0) {
        Key = 0;
        throw plat::EAbort();
    }
}

void TfrmBase::HandleF3Key(int &Key, plat::TWinControl *Control)
{
    // Same read-only rule as F2.
    TfrmRadical::HandleF3Key(Key, Control);
    if (Control && HasProp(Control, QStringLiteral("ReadOnly"))
        && GetOrdPropByName(Control, QStringLiteral("ReadOnly")) != 0) {
        Key = 0;
        throw plat::EAbort();
    }
}

void TfrmBase::HandleF4Key(int &Key, plat::TWinControl *Control)
{
    // Same read-only rule as F2.
    TfrmRadical::HandleF4Key(Key, Control);
    if (Control && HasProp(Control, QStringLiteral("ReadOnly"))
        && GetOrdPropByName(Control, QStringLiteral("ReadOnly")) != 0) {
        Key = 0;
        throw plat::EAbort();
    }
}

void TfrmBase::HandleF11Key(int &Key, plat::TWinControl *Control)
{
    TfrmRadical::HandleF11Key(Key, Control);
    // Open mode 10 never gets the character picker.
    if (OpenMode == 10 || !Control)
        return;
    const QString className = plat::shortClassName(Control->metaObject());
    const bool lookupEdit
        = className == QLatin1String("TKvBtnDBEdit") || className == QLatin1String("TKvBtnDBCombo");
    // Read-only lookup edits of these two classes are skipped. Other controls are stopped later by
    // their field's read-only flag.
    if (lookupEdit && HasProp(Control, QStringLiteral("ReadOnly"))
        && GetOrdPropByName(Control, QStringLiteral("ReadOnly")) != 0)
        return;
    plat::TDataSet *dataSet = dataSetOfControl(Control);
    if (!dataSet || !dataSet->Active())
        return;
    plat::TField *field = nullptr;
    if (auto *grid = qobject_cast<plat::TDBGrid *>(Control))
        field = grid->SelectedField();
    else if (HasProp(Control, QStringLiteral("DataField")))
        field = dataSet->FindField(GetStrPropByName(Control, QStringLiteral("DataField")));
    if (!field || field->ReadOnly())
        return;
    // Spaces are removed so "cdsMain: F1, F2" matches. Both the dataset and the field name compare
    // in any letter case.
    QString list = DocumentKeyFields;
    list.remove(QLatin1Char(' '));
    bool listed = false;
    for (const QString &line : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char(':'), 0, 0);
        const QStringList fields = line.section(QLatin1Char(':'), 1).split(QLatin1Char(','));
        if (name.compare(dataSet->Name(), Qt::CaseInsensitive) == 0
            && fields.contains(field->FieldName(), Qt::CaseInsensitive))
            listed = true;
    }
    if (!listed || !Brokers)
        return;
    plat::OleVariant result;
    Brokers->ShowCharacters(2, false, QString(), QString(), 0, result);
    // The picked text is written only in edit or insert state, putting the dataset into edit first
    // when needed.
    if (result.isArray() && result.elementCount() > 0 && (EditState == 1 || EditState == 2)) {
        if (!IsEditing(dataSet))
            dataSet->Edit();
        SetFieldText(field, result.toList().first().toString(), false);
    }
    // The key is consumed whenever the field is listed, even when nothing was picked.
    Key = 0;
}

void TfrmBase::MessageReceived(plat::TMessageEvent &message)
{
    // The lookup keys posted by lookup edits abort silently like pressed ones.
    try {
        TfrmRadical::MessageReceived(message);
    } catch (const plat::EAbort &) { }
}

void TfrmBase::GetHelpTopic(const QString &Prefix, QString &Topic) const
{
    // Browse state always uses topic Prefix + "0000"; edit and insert take the base topic.
    if (EditState == 0)
        Topic = Prefix + QStringLiteral("0000");
    else
        TfrmRadical::GetHelpTopic(Prefix, Topic);
}

void TfrmBase::FormKeyDown(QObject *Sender, int &Key, int Shift)
{
    try {
        TfrmRadical::FormKeyDown(Sender, Key, Shift);
    } catch (const plat::EAbort &) {
        // A lookup key on a read-only control ends here; nothing more to say.
        Key = 0;
        return;
    }
    // Escape exits in browse state and cancels with a question in edit or insert; FormCloseQuery
    // does not ask again on that cancel.
    if (Key != Qt::Key_Escape)
        return;
    Key = 0;
    if (EditState == 0)
        ExitWindow();
    else
        CancelRecord(true);
}

void TfrmBase::FormCloseQuery(QObject *, bool &CanClose)
{
    CanClose = true;
    if (EditState == 0)
        return;
    // Edit asks with message 000002 and insert with 000001.
    const int answer = ShowMsg(
        QStringLiteral("D"), EditState == 1 ? QStringLiteral("000002") : QStringLiteral("000001"));
    // Yes closes only if SaveRecord succeeds, and No only if the cancel succeeds; any other answer
    // keeps the window open.
    if (answer == plat::mrYes)
        CanClose = SaveRecord();
    else if (answer == plat::mrNo)
        CanClose = CancelRecord(false);
    else
        CanClose = false;
}

void TfrmBase::FormClose(QObject *Sender)
{
    TfrmRadical::FormClose(Sender);
    // The query window is freed only when this window owns it.
    if (OwnsQueryWindow && QueryWindow)
        delete QueryWindow.data();
}

// --- menus and tool bar ---------------------------------------------------

// A command of the menu or tool bar ends here, as the platform's application
// object ends an event: a silent abort shows nothing, any other failure its
// text, and the window stays usable.
void TfrmBase::runCommand(const std::function<void()> &command)
{
    // Running every command through here means an exception from a data call never escapes the
    // click handler.
    try {
        command();
    } catch (const plat::EAbort &) {
    } catch (const std::exception &e) {
        ConvMessageDlg(plat::exceptionMessage(e), plat::mtError, { plat::mbOK });
    }
}

void TfrmBase::miAddClick(QObject *)
{
    runCommand([this] { AddRecord(); });
}

void TfrmBase::miQueryClick(QObject *)
{
    runCommand([this] { QueryRecords(); });
}

void TfrmBase::miEditClick(QObject *)
{
    runCommand([this] { EditRecord(); });
}

void TfrmBase::miDeleteClick(QObject *)
{
    runCommand([this] { DeleteRecord(true); });
}

void TfrmBase::miViewItemClick(QObject *)
{
    runCommand([this] { ViewDocument(); });
}

void TfrmBase::miFirstClick(QObject *)
{
    if (TdmBase *dm = BaseModule())
        runCommand([dm] { dm->cdsMain->First(); });
}

void TfrmBase::miPriorClick(QObject *)
{
    TdmBase *dm = BaseModule();
    // Prior is not tried at the first record.
    if (dm && !dm->cdsMain->Bof())
        runCommand([dm] { dm->cdsMain->Prior(); });
}

void TfrmBase::miNextClick(QObject *)
{
    TdmBase *dm = BaseModule();
    if (!dm)
        return;
    runCommand([dm] {
        dm->cdsMain->Next();
        // Once more at the end, so that the next packet is fetched.
        if (dm->cdsMain->Eof())
            dm->cdsMain->Next();
    });
}

void TfrmBase::miLastClick(QObject *)
{
    // Reaching the last record goes through FetchNext with the main dataset.
    if (TdmBase *dm = BaseModule())
        runCommand([dm] { FetchNext(dm->cdsMain); });
}

void TfrmBase::NGClick(QObject *)
{
    SaveGridViews();
}

void TfrmBase::MenuItem11Click(QObject *)
{
    // The search item is enabled only while the focus sits inside a wwDBGrid, checked each time
    // MenuItem11 is clicked.
    if (mnSearch)
        mnSearch->SetEnabled(ActiveGrid() != nullptr);
}

void TfrmBase::miToolBarClick(QObject *)
{
    if (!miToolBar)
        return;
    // The toolbar follows the item's new checked state.
    miToolBar->SetChecked(!miToolBar->Checked());
    if (ToolBar1)
        ToolBar1->SetVisible(miToolBar->Checked());
}

void TfrmBase::miManagerClick(QObject *)
{
    if (!miManager)
        return;
    miManager->SetChecked(!miManager->Checked());
    // The checked state shows or hides the audit fields of cdsMain.
    if (TdmBase *dm = BaseModule())
        dm->ShowSystemFields(miManager->Checked());
}

void TfrmBase::mnSearchClick(QObject *)
{
    plat::TwwDBGrid *grid = ActiveGrid();
    TdmBase *dm = BaseModule();
    if (!grid || !kvSearchDialog1)
        return;
    kvSearchDialog1->SetSearchGrid(grid);
    const bool fetch = dm ? dm->FetchOnScroll : false;
    // Packet fetching is off while the search moves through records. The scope guard restores the
    // previous value on every way out.
    if (dm)
        dm->FetchOnScroll = false;
    const auto restore = qScopeGuard([&] {
        if (dm)
            dm->FetchOnScroll = fetch;
    });
    runCommand([this] { kvSearchDialog1->Execute(); });
}

void TfrmBase::miExitClick(QObject *)
{
    Close();
}

plat::TwwDBGrid *TfrmBase::ActiveGrid() const
{
    // Walks up from the focused control, so a control inside a grid also finds it.
    for (plat::TWinControl *control = ActiveControl(); control; control = control->Parent())
        if (auto *grid = qobject_cast<plat::TwwDBGrid *>(control))
            return grid;
    return nullptr;
}

void TfrmBase::DateFieldDBComboDlgExit(QObject *Sender)
{
    TdmBase *dm = BaseModule();
    if (!Sender || !dm || !HasProp(Sender, QStringLiteral("Text")))
        return;
    QString text = GetStrPropByName(Sender, QStringLiteral("Text"));
    // Example: with separator "/", a text "  /  /  " counts as blank.
    if (!DateSeparator.isEmpty())
        text.remove(DateSeparator);
    if (!text.trimmed().isEmpty())
        return;
    plat::TDataSet *dataSet = dataSetOfControl(Sender);
    if (!dataSet || !HasProp(Sender, QStringLiteral("DataField")))
        return;
    plat::TField *field = dataSet->FindField(GetStrPropByName(Sender, QStringLiteral("DataField")));
    QString mask;
    dm->DateFieldEditMask(mask);
    // A blank date is cleared only on an editable, non-null field of a dataset in edit that uses
    // the module's date edit mask.
    if (field && !field->ReadOnly() && IsEditing(dataSet) && !field->IsNull()
        && field->EditMask() == mask)
        field->Clear();
}

// --- quick locate ---------------------------------------------------------

void TfrmBase::kvSearchDialog1InitDialog(QObject *Dialog)
{
    auto *dialog = qobject_cast<TfrmSearchDlg *>(Dialog);
    if (!dialog)
        return;
    if (ToolBar1)
        dialog->Font()->Assign(ToolBar1->Font());
    const plat::OleVariant source = UIToSourceText(plat::OleVariant(kvSearchDialog1->Caption));
    // The caption is turned back to source text, then converted with kind 2 for system code page
    // 950 and kind 0 otherwise.
    dialog->SetCaption(
        ConvertValue(GetSysCodePage() == QLatin1String("950") ? 2 : 0, source).toString());
    for (plat::TComponent *component : dialog->Components())
        if (HasProp(component, QStringLiteral("Caption")))
            SetStrPropByName(component, QStringLiteral("Caption"),
                             ConvertUIText(plat::OleVariant(GetStrPropByName(
                                               component, QStringLiteral("Caption"))))
                                 .toString());
    // Preselecting the grid's current column is best effort; any failure is ignored.
    try {
        plat::TwwDBGrid *grid = kvSearchDialog1->SearchGrid();
        if (plat::TField *field = grid ? grid->SelectedField() : nullptr)
            dialog->SelectFieldLabel(field->DisplayLabel());
    } catch (const std::exception &) { }
}

void TfrmBase::kvSearchDialog1SelectField(QObject *, const QString &FieldName, const QString &)
{
    plat::TwwDBGrid *grid = kvSearchDialog1 ? kvSearchDialog1->SearchGrid() : nullptr;
    plat::TDataSet *dataSet = grid ? grid->DataSet() : nullptr;
    // Picking a field in the dialog moves the grid to that column when the grid's dataset has it.
    if (plat::TField *field = dataSet ? dataSet->FindField(FieldName) : nullptr)
        grid->SetSelectedField(field);
}

void TfrmBase::kvSearchDialog1BeforeSearch(QObject *Dialog)
{
    auto *dialog = qobject_cast<TfrmSearchDlg *>(Dialog);
    // An empty search text shows message 000032 with the blank-text wording, then aborts the
    // search silently.
    if (!dialog || !dialog->cbbText->Text().isEmpty())
        return;
    const QString text = KvUserIntl1 ? KvUserIntl1->UserMessages()->SearchedTextBlank : QString();
    ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
            { ConvertUIText(plat::OleVariant(text)).toString() });
    throw plat::EAbort();
}

void TfrmBase::kvSearchDialog1AfterSearch(QObject *Dialog, bool &Found)
{
    auto *dialog = qobject_cast<TfrmSearchDlg *>(Dialog);
    if (Found || !dialog)
        return;
    QString text = KvUserIntl1 ? KvUserIntl1->UserMessages()->SearchedTextNotFound : QString();
    text = ConvertUIText(plat::OleVariant(text)).toString();
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    // Only the first "%s" of the not-found text is replaced by the searched text.
    if (at >= 0)
        text.replace(at, 2, dialog->cbbText->Text());
    ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), { text });
}

} // namespace zami
