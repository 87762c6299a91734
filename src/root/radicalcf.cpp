/*
 * A window base class for program modules that starts a module either inside a host, which passes
 * user, company, database, window handle and rights, or stand-alone, where it logs in through a
 * manager of its own. It then loads settings, rights, language and fonts and captions the window.
 * An event filter on the widget routes show, hide, close, paint, resize and move to the form
 * handlers and to the TModuleWindowContract callbacks. Function keys arrive either as key presses
 * or as posted messages, and both reach the HandleFnKey virtuals. F2 also carries the lookup
 * exchange of GetBaseClassParam and SetReturn through LookupState. While any THostedCreation
 * lives, IsHosted answers true.
 */
#include "root/radicalcf.h"

#include "kernel/knlradical.h"
#include "kernel/orvaneini.h"
#include "kernel/programid.h"
#include "kernel/proputils.h"
#include "kernel/release.h"
#include "platform/components/typinfo.h"
#include "platform/core/exception.h"
#include "platform/data/datasource.h"
#include "platform/remote/automation.h"
#include "platform/remote/sessionticket.h"
#include "platform/widgets/dbgrids.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/toolbar.h"
#include "root/ff2openparam.h"
#include "root/radicalcd.h"
#include "root/standalonelogin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QToolTip>

namespace zami {

using plat::OleVariant;

namespace {

// Count of live THostedCreation objects, shared by the whole process; IsHosted treats any positive
// count as a hosted start.
int g_hostedCreations = 0;

// A grid of the platform's kinds: the data grids and the string grids.
bool isGrid(const QObject *object)
{
    return qobject_cast<const plat::TDBGrid *>(object)
        || qobject_cast<const plat::TStringGrid *>(object);
}

// The control is a grid or sits directly on one (a grid's in-place editor).
bool isOnGrid(const plat::TWinControl *control)
{
    // Only the direct parent is checked, so an editor nested two levels inside a grid counts as
    // off the grid.
    return control && (isGrid(control) || isGrid(control->Parent()));
}

// The dataset a control's published DataSource shows, if any.
plat::TDataSet *dataSetOf(const QObject *control)
{
    // A control without a DataSource property, or with a value of another type, gives null here
    // through qobject_cast.
    auto *source = qobject_cast<plat::TDataSource *>(
        plat::objectProperty(control, QStringLiteral("DataSource")));
    return source ? source->DataSet() : nullptr;
}

// The field name behind the grid's selected column.
QString selectedFieldName(const plat::TWinControl *control)
{
    // The control must not be null, since its Parent() is read when it is not a data grid itself;
    // string grids and other controls give an empty name.
    const auto *grid = qobject_cast<const plat::TDBGrid *>(control);
    if (!grid)
        grid = qobject_cast<const plat::TDBGrid *>(control->Parent());
    const plat::TField *field = grid ? grid->SelectedField() : nullptr;
    return field ? field->FieldName() : QString();
}

// A function key gives the control the focus, unless it is a grid's own.
void focusOffGrid(plat::TWinControl *control)
{
    // A disabled or hidden widget leaves the focus where it is, and so does any grid or grid
    // editor.
    if (control && !isOnGrid(control) && control->widget() && control->widget()->isEnabled()
        && control->widget()->isVisible())
        control->SetFocus();
}

// Used for help topics: "MB001" has '0' at index 2 and passes, "MBX01" does not, and names shorter
// than three characters never do.
bool thirdIsDigit(const QString &name)
{
    return name.size() >= 3 && name.at(2).isDigit();
}

} // namespace

THostedCreation::THostedCreation()
{
    // Lives for the scope of the object; nested objects stack, and only the last destructor brings
    // Active back to false.
    ++g_hostedCreations;
}

THostedCreation::~THostedCreation()
{
    --g_hostedCreations;
}

bool THostedCreation::Active()
{
    return g_hostedCreations > 0;
}

// The standard window events the controller hooks and those the window
// handles itself beyond its resource's handlers: shown, hidden, closing,
// painted, resized and moved.
class TfrmRadical::EventHook : public QObject
{
public:
    explicit EventHook(TfrmRadical *window)
        : m_window(window)
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // Spontaneous show and hide events come from the window system, for example on
            // minimising, and are skipped, so the controller hears only of those the program
            // itself causes.
            if (!event->spontaneous())
                m_window->widgetShown();
            break;
        case QEvent::Hide:
            if (!event->spontaneous())
                m_window->widgetHidden();
            break;
        case QEvent::Close:
            m_window->widgetClosing();
            break;
        case QEvent::Paint:
            // Every paint reaches FormPaint, which is how a failed start set in CloseOnPaint turns
            // into a posted close.
            m_window->FormPaint(m_window);
            break;
        case QEvent::Resize:
            m_window->FormResize(m_window);
            break;
        case QEvent::Move:
            m_window->repaintHost();
            break;
        default:
            break;
        }
        // Returning false lets the widget still handle every event after the hook has seen it.
        return false;
    }

private:
    TfrmRadical *m_window;
};

// ShowFileProperties starts as the free function of the same name, which Ctrl+Alt+V calls; the
// hook stays installed for the object's whole life.
TfrmRadical::TfrmRadical(plat::TComponent *owner)
    : TKVForm(owner)
    , ShowFileProperties(&zami::ShowFileProperties)
    , m_hook(std::make_unique<EventHook>(this))
{
    widget()->installEventFilter(m_hook.get());
}

TfrmRadical::~TfrmRadical()
{
    // Set first, so a hide or close event that the teardown below causes is ignored by
    // widgetHidden and widgetClosing.
    m_destroying = true;
    if (TModuleWindowContract::OnDestroy)
        TModuleWindowContract::OnDestroy(this);
    // After this the widget no longer calls into the hook, which is destroyed with the members.
    widget()->removeEventFilter(m_hook.get());
}

void TfrmRadical::FormCreate(QObject *Sender)
{
    TKVForm::FormCreate(Sender);
    // Brokers must exist before standAloneStart and StartUp, both of which use it right away; this
    // window owns it.
    Brokers = new TBrokers(this);
    LanguageOnShow = false;
    DetailRights = InitialDetailRights();
    Rights = TRights(0x1FF);
    ParamText.clear();
    OpenMode = 0;
    // Only a stand-alone start logs in here; a host calls StartUp itself with its own parameters.
    if (!IsHosted())
        standAloneStart();
    // Every component that has an ImeName property gets it emptied.
    for (plat::TComponent *component : Components()) {
        if (HasProp(component, QStringLiteral("ImeName")))
            SetStrPropByName(component, QStringLiteral("ImeName"), QString());
    }
    // 0 means no lookup exchange; GetBaseClassParam sets 1 and SetReturn sets 2 for the length of
    // one F2 handler call.
    LookupState = 0;
}

// A window class started inside a program other than the host logs in
// through a manager of its own, with the codes of the stand-alone settings.
void TfrmRadical::standAloneStart()
{
    // Created outside the try, so a failure to create the manager propagates out of FormCreate
    // instead of being shown in the box below.
    Brokers->HostObject = plat::CreateOleObject(QStringLiteral("HaldenWorkCenter.Manager"));
    try {
        const TStandAloneLogin login = TStandAloneLogin::FromClientConfig();
        QString password = login.ReadPassword();
        QList<OleVariant> facts { login.User, login.Company, login.Database, password };
        // The local password text is overwritten once it is in the argument list, and the list's
        // fourth element is emptied after Connect.
        password.fill(u'\0');
        Brokers->HostObject.toObject()->invoke(QStringLiteral("Connect"), facts);
        facts[3] = QString();
        // The data module's own connection presents the manager's login.
        const QString ticket = Brokers->HostObject.toObject()
                                   ->getProperty(QStringLiteral("SessionTicket"))
                                   .toString();
        // An empty ticket leaves the current session ticket as it was.
        if (!ticket.isEmpty())
            plat::setSessionTicket(ticket.toLatin1());
        // Window handle 0 and empty rights text: a stand-alone start ignores element 4 anyway. A
        // false result makes the first paint post WM_CLOSE.
        CloseOnPaint = !StartUp(
            OleVariant::arrayOf({ login.User, login.Company, login.Database, 0, QString() }));
    } catch (const std::exception &error) {
        // Any failure of the login or StartUp is shown modally, parented like this window when it
        // has a parent, and the window then closes on its first paint.
        std::unique_ptr<plat::TForm> box(plat::CreateMessageDialog(plat::exceptionMessage(error),
                                                                   plat::mtError, { plat::mbOK }));
        box->SetCaption(QStringLiteral("Error!!"));
        if (widget()->parentWidget())
            box->widget()->setParent(widget()->parentWidget(), box->widget()->windowFlags());
        box->ShowModal();
        CloseOnPaint = true;
    }
}

bool TfrmRadical::IsHosted()
{
    const QString executable = QCoreApplication::applicationFilePath();
    // For example, "C:\bin\ZAMI04.dll" has suffix "dll" and a name other than the running
    // program's, so it is hosted; "ZAMI04.exe" is not.
    if (!ModuleFileName.isEmpty()) {
        // Executables carry no ".exe" here: the running program's own name,
        // which a stand-alone start keeps, counts as one too.
        const QFileInfo module(QString(ModuleFileName).replace(u'\\', u'/'));
        return module.suffix().compare(u"exe", Qt::CaseInsensitive) != 0
            && module.fileName() != QFileInfo(executable).fileName();
    }
    // The first branch needs ModuleFileName to be set. Without it, a marker in the executable's
    // path or a live THostedCreation answers hosted and leaves the name empty.
    if (executable.toUpper().contains(QStringLiteral("HALDEN")) || THostedCreation::Active())
        return true;
    // Storing the running program's name means later calls take the first branch and keep
    // answering false.
    ModuleFileName = QFileInfo(executable).fileName();
    return false;
}

bool TfrmRadical::StartUp(const OleVariant &Params)
{
    // The window stays hidden during startup. m_startFailed is reset so that only a failStart
    // during the steps below makes the result false.
    Hide();
    m_startFailed = false;
    // Elements 0..2 must be texts or numbers: anything else is no start.
    const bool shaped = Params.isArray() && Params.dimCount() == 1 && Params.elementCount() >= 3;
    bool scalar = shaped;
    for (int i = 0; scalar && i < 3; ++i) {
        const OleVariant item = Params.element(Params.lowBound(1) + i);
        scalar = !item.isArray() && !item.isObject();
    }
    if (!scalar)
        throw plat::Exception(
            QStringLiteral("启动参数须为[用户代号, 公司代号, 公司数据库, 窗口句柄, 权限资料]"));
    const int low = Params.lowBound(1);
    const int high = Params.highBound(1);
    const bool hosted = IsHosted();

    if (!hosted) {
        // A stand-alone start gets a fixed rights array and never reads element 4.
        HostRightsData = OleVariant::createArray({ { 0, 0 }, { 0, 0 } });
    } else if (high - low >= 4) {
        HostRightsData = Params.element(low + 4);
    } else {
        // Fewer than five elements in a hosted start shows message 000038 and posts a close, but
        // startup still runs on and returns true; the window closes when the posted message
        // arrives.
        Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000038"));
        plat::PostMessage(this, WM_CLOSE);
    }

    VersionType = Brokers->GetVersionType();
    try {
        ProductID = Brokers->GetProductID();
    } catch (const std::exception &) {
        // Any failure to get the product ID falls back to 3.
        ProductID = 3;
    }
    LoadClientSettings();

    Brokers->UserID = Params.element(low).toString();
    Brokers->CompanyID = Params.element(low + 1).toString();
    Brokers->DBName = Params.element(low + 2).toString();
    // The program ID comes from ModuleFileName, which IsHosted just filled for a stand-alone
    // start.
    Brokers->ProgramID = ProgramID().toUpper();

    Brokers->ConnectHostObjects();
    Brokers->LoadSystemValues();
    LoadRights();

    ConvertOnce();
    LoadWindowLanguage(true);
    plat::TFont font;
    // The font chosen for the interface's conversion kind is applied application-wide to tooltips
    // and to every menu and menu bar.
    TCodeConverter::ApplyUIFont(GetUIConvertKind(), &font);
    QToolTip::setFont(font.toQFont());
    QApplication::setFont(font.toQFont(), "QMenu");
    QApplication::setFont(font.toQFont(), "QMenuBar");

    if (DataModule) {
        // Field labels are converted before the module's language texts are loaded over them.
        DataModule->PrepareFieldTexts();
        LoadModuleLanguage(DataModule, true);
    }

    QString kvr002;
    Brokers->GetSystemValue(QStringLiteral("KVR002"), kvr002);
    // For example, program name "Sales" and KVR002 value "A1" give the caption "Sales[A1]".
    SetCaption(Brokers->ProgramName + u'[' + kvr002 + u']');
    KvConverter->ConvertForm(this);
    AfterStartUp();

    // Element 3 is read only when at least four elements are given; a value that does not convert
    // leaves 0, which repaintHost treats as no host.
    if (high - low >= 3) {
        try {
            HostHandle = quintptr(Params.element(low + 3).toInt64());
        } catch (const std::exception &) {
            HostHandle = 0;
        }
    }
    const QString note = Brokers->ProgramNote.trimmed();
    // A blank broker note keeps the window's current ProgramNote.
    if (!note.isEmpty())
        ProgramNote = note;
    DatabaseName = Brokers->DBName;
    // False only when failStart ran during the steps above, for example from AfterStartUp.
    return !m_startFailed;
}

void TfrmRadical::failStart(const QString &code, const QStringList &args)
{
    m_startFailed = true;
    // Connections are closed before the message is shown, and the close is posted so the window
    // goes only after the current handler returns.
    if (DataModule)
        DataModule->CloseConnections();
    Brokers->ShowMsg(QStringLiteral("E"), code, args);
    plat::PostMessage(this, WM_CLOSE);
}

void TfrmRadical::LoadClientSettings()
{
    const TOrvaneIniC ini;
    ProfilePath = ini.ProfilePath;
    // Reset on every load, whatever the ini holds.
    NoDBPrefix = false;
}

QString TfrmRadical::ProgramID() const
{
    QString id;
    GetProgramID(id);
    return id;
}

void TfrmRadical::GetProgramID(QString &ID) const
{
    // A configured path may carry Windows separators.
    ID = ModuleFileName.isEmpty() ? QString()
                                  : ProgramIDOfFile(QString(ModuleFileName).replace(u'\\', u'/'));
}

int TfrmRadical::RunProgram(const QString &ProgramID, const QString &Param)
{
    OleVariant result;
    // The result variant is discarded; the answer is ExecProgram's own return value.
    return Brokers->ExecProgram(ProgramID, Param, OleVariant::arrayOf({ 0, 0, OleVariant() }),
                                result, true);
}

void TfrmRadical::GetProgramName(const QString &ProgramID, QString &Name)
{
    Brokers->LookupProgramName(ProgramID, Name);
}

const QMetaObject *TfrmRadical::DataModuleClass() const
{
    return &plat::TDataModule::staticMetaObject;
}

void TfrmRadical::RelinkDataSources(plat::TDataSource *DataSource)
{
    if (!DataSource)
        return;
    // Each component bound to another source with the same Name is rebound to this one; components
    // already on it, or on differently named sources, are left alone.
    for (plat::TComponent *component : Components()) {
        auto *current = qobject_cast<plat::TDataSource *>(
            plat::objectProperty(component, QStringLiteral("DataSource")));
        if (current && current != DataSource && current->Name() == DataSource->Name())
            plat::writeProperty(component, QStringLiteral("DataSource"),
                                QVariant::fromValue(DataSource));
    }
}

void TfrmRadical::PackToolBar(plat::TToolBar *ToolBar)
{
    if (!ToolBar)
        return;
    int left = 0;
    // Visible buttons are placed edge to edge from 0 in index order. Widths 23, hidden and 30 give
    // lefts 0 and 23.
    for (int i = 0; i < ToolBar->ButtonCount(); ++i) {
        plat::TToolButton *button = ToolBar->Buttons(i);
        if (!button->Visible())
            continue;
        button->SetLeft(left);
        // Left() is read back after SetLeft, so any position the toolbar enforces carries on to
        // the next button.
        left = button->Left() + button->Width();
    }
}

OleVariant TfrmRadical::ConvertValue(int Kind, const OleVariant &Value) const
{
    return KvConverter->ConvertValue(Kind, Value);
}

OleVariant TfrmRadical::ConvertDataText(const OleVariant &Value) const
{
    return KvConverter->ConvertDataText(Value);
}

OleVariant TfrmRadical::ConvertUIText(const OleVariant &Value) const
{
    return KvConverter->ConvertUIText(Value);
}

OleVariant TfrmRadical::UIToSourceText(const OleVariant &Value) const
{
    return KvConverter->UIToSourceText(Value);
}

// Help topics are numbered by the program's kind (the fourth letter of its
// ID) and its two last characters: "ZAMI04" has kind "I" and prefix "1104".
void TfrmRadical::ShowHelp()
{
    const QString id = ProgramID();
    const QChar kind = id.size() >= 4 ? id.at(3).toUpper() : QChar();
    const bool release7 = isRelease7();
    QString digit;
    // Only these kinds have help: "I" always, "Q" outside release 7, and "A" and "M"; every other
    // kind does nothing.
    if (kind == u'I' || (kind == u'Q' && !release7))
        digit = QStringLiteral("1");
    else if (kind == u'A')
        digit = QStringLiteral("6");
    else if (kind == u'M')
        digit = QStringLiteral("8");
    else
        return;
    // For example, "ZAMQ12" outside release 7 gives "1" + "4" + "12" = "1412"; in release 7, "Q"
    // returns above.
    const QString prefix = digit
        + (kind == u'I' || release7 ? QStringLiteral("1") : QStringLiteral("4")) + id.right(2);
    QString topic;
    GetHelpTopic(prefix, topic);
    // The topic is computed even when there is no host object, but it is only sent when one
    // exists.
    if (!Brokers->HostObject.isObject())
        return;
    try {
        QList<OleVariant> args { OleVariant::arrayOf({ id.left(3), topic }) };
        Brokers->HostObject.toObject()->invoke(QStringLiteral("CallHelp"), args);
    } catch (const std::exception &) {
        // A host without help leaves the key without effect.
    }
}

void TfrmRadical::GetHelpTopic(const QString &Prefix, QString &Topic) const
{
    // The default topic is the prefix plus "0000", kept when the window is inactive or no rule
    // below matches.
    Topic = Prefix + QStringLiteral("0000");
    const plat::TWinControl *control = widget()->isActiveWindow() ? ActiveControl() : nullptr;
    if (!control)
        return;
    if (HasProp(control, QStringLiteral("HelpContext"))) {
        const qint64 context = GetOrdPropByName(control, QStringLiteral("HelpContext"));
        // A nonzero HelpContext replaces the whole topic with its number, without the prefix.
        if (context != 0) {
            Topic = QString::number(context);
            return;
        }
    }
    const bool release7 = isRelease7();
    const QString field = HasProp(control, QStringLiteral("DataField"))
        ? GetStrPropByName(control, QStringLiteral("DataField"))
        : QString();
    if (!field.isEmpty() && !isOnGrid(control)) {
        const plat::TDataSet *dataSet = dataSetOf(control);
        // Off a grid, only fields of the dataset named "cdsMain" get a topic of their own.
        if (!dataSet || dataSet->Name() != u"cdsMain")
            return;
        // Prefix "1104" and field "MB001" give "1104" + "1" + "001" = "11041001"; outside release
        // 7, the third character must be a digit.
        if (release7 || thirdIsDigit(field))
            Topic = Prefix + u'1' + field.mid(2, 3);
        return;
    }
    if (isOnGrid(control)) {
        const QString column = selectedFieldName(control);
        // Grid columns use marker "2"; in release 7, any non-empty column name qualifies.
        if (release7 ? !column.isEmpty() : thirdIsDigit(column))
            Topic = Prefix + u'2' + column.mid(2, 3);
    }
}

void TfrmRadical::HandleF2Key(int &Key, plat::TWinControl *Control)
{
    Q_UNUSED(Key);
    // The base reaction to every function key is focus only, leaving Key unchanged; descendants
    // override these handlers to act on the key.
    focusOffGrid(Control);
}

void TfrmRadical::HandleF3Key(int &Key, plat::TWinControl *Control)
{
    Q_UNUSED(Key);
    focusOffGrid(Control);
}

void TfrmRadical::HandleF4Key(int &Key, plat::TWinControl *Control)
{
    Q_UNUSED(Key);
    focusOffGrid(Control);
}

void TfrmRadical::HandleF11Key(int &Key, plat::TWinControl *Control)
{
    Q_UNUSED(Key);
    focusOffGrid(Control);
}

void TfrmRadical::MessageReceived(plat::TMessageEvent &message)
{
    // Posted function-key messages carry their control in LParam and go through the same virtuals
    // as FormKeyDown, with F2 also resetting LookupState here.
    plat::TWinControl *control = ControlOfMessage(message.LParam);
    int key = 0;
    switch (message.Msg) {
    case WM_F2KEY:
        LookupState = 0;
        key = Qt::Key_F2;
        HandleF2Key(key, control);
        break;
    case WM_F3KEY:
        key = Qt::Key_F3;
        HandleF3Key(key, control);
        break;
    case WM_F4KEY:
        key = Qt::Key_F4;
        HandleF4Key(key, control);
        break;
    case WM_F11KEY:
        key = Qt::Key_F11;
        HandleF11Key(key, control);
        break;
    case WM_CLOSE:
        // How the closes posted by StartUp, failStart and FormPaint take effect.
        Close();
        break;
    default:
        break;
    }
}

void TfrmRadical::FormKeyDown(QObject *Sender, int &Key, int Shift)
{
    Q_UNUSED(Sender);
    // Only Shift, Control and Alt are compared, so Ctrl+Alt+V still matches with a keypad modifier
    // but not with Shift added.
    const int mods = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (Key) {
    case Qt::Key_F1:
        ShowHelp();
        break;
    case Qt::Key_F2:
        LookupState = 0;
        HandleF2Key(Key, ActiveControl());
        break;
    case Qt::Key_F3:
        HandleF3Key(Key, ActiveControl());
        break;
    case Qt::Key_F4:
        HandleF4Key(Key, ActiveControl());
        break;
    case Qt::Key_F11:
        HandleF11Key(Key, ActiveControl());
        break;
    case Qt::Key_V:
        if (mods == (Qt::ControlModifier | Qt::AltModifier) && ShowFileProperties)
            ShowFileProperties(ModuleFileName);
        break;
    default:
        break;
    }
}

void TfrmRadical::FormKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    // Outside grids, Enter moves on to the next control and is swallowed; grids and their editors
    // keep Enter for themselves.
    if (Key != u'\r')
        return;
    plat::TWinControl *control = ActiveControl();
    if (!control || isOnGrid(control))
        return;
    Key = QChar();
    SelectNext(true);
}

void TfrmRadical::FormShow(QObject *Sender)
{
    TKVForm::FormShow(Sender);
    // The window is un-minimised before AfterShow and raised after it.
    widget()->setWindowState(widget()->windowState() & ~Qt::WindowMinimized);
    AfterShow();
    widget()->raise();
    widget()->activateWindow();
}

void TfrmRadical::FormResize(QObject *Sender)
{
    Q_UNUSED(Sender);
    repaintHost();
}

void TfrmRadical::repaintHost()
{
    if (HostHandle == 0)
        return;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // internalWinId answers 0 for widgets without a native window, without creating one; this
        // window itself is skipped.
        if (top != widget() && top->internalWinId() && quintptr(top->internalWinId()) == HostHandle)
            top->repaint();
    }
}

void TfrmRadical::FormPaint(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Posts again on every paint until the close has taken effect.
    if (CloseOnPaint)
        plat::PostMessage(this, WM_CLOSE);
}

void TfrmRadical::FormClose(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (DataModule)
        DataModule->CloseConnections();
}

void TfrmRadical::GetBaseClassParam(QObject *Sender, TFF2OpenParam *Param)
{
    if (isRelease7() || !Param)
        return;
    // State 1 with LookupParam cleared tells the descendant's F2 handler to fill LookupParam; the
    // guard brings the state back to 0 even when the handler throws.
    LookupState = 1;
    LookupParam = OleVariant();
    const auto resetState = qScopeGuard([this] { LookupState = 0; });
    int key = Qt::Key_F2;
    HandleF2Key(key, qobject_cast<plat::TWinControl *>(Sender));
    Param->SetFF2OpenParam(LookupParam);
    Param->DateSeparator = DateSeparator;
    Param->DateStyle = DateStyle;
    // Each flag is set when either of its two detail-rights bits is set: 32 or 34 for the first,
    // 33 or 35 for the second.
    Param->RightsFlag1 = DetailRights.test(32) || DetailRights.test(34);
    Param->RightsFlag2 = DetailRights.test(33) || DetailRights.test(35);
    Param->FastInput = FastInput;
    // The callbacks may outlive the window; once it is freed, they leave the value unchanged.
    const QPointer<TfrmRadical> self(this);
    Param->ConvertUIText = [self](OleVariant &value) {
        if (self)
            value = self->ConvertUIText(value);
    };
    Param->ConvertDataText = [self](OleVariant &value) {
        if (self)
            value = self->ConvertDataText(value);
    };
    Param->Caption = Caption();
    Param->CodePage = GetUICodePage();
}

void TfrmRadical::SetReturn(QObject *Sender, TFF2OpenParam *Param)
{
    if (isRelease7() || !Param)
        return;
    // State 2 hands the chosen result to the F2 handler; nothing here is done for release 7 or a
    // null parameter.
    LookupState = 2;
    LookupResult = Param->ResultValue;
    const auto resetState = qScopeGuard([this] { LookupState = 0; });
    int key = Qt::Key_F2;
    HandleF2Key(key, qobject_cast<plat::TWinControl *>(Sender));
}

QString TfrmRadical::BrokerUserID() const
{
    // Empty until FormCreate has created Brokers.
    return Brokers ? Brokers->UserID : QString();
}

QString TfrmRadical::BrokerCompanyID() const
{
    return Brokers ? Brokers->CompanyID : QString();
}

QString TfrmRadical::BrokerProgramID() const
{
    return Brokers ? Brokers->ProgramID : QString();
}

QString TfrmRadical::BrokerProgramName() const
{
    return Brokers ? Brokers->ProgramName : QString();
}

void TfrmRadical::SetBrokerHostObject(const OleVariant &HostObject)
{
    if (Brokers)
        Brokers->HostObject = HostObject;
}

bool TfrmRadical::IsWindowVisible() const
{
    return widget()->isVisible();
}

void TfrmRadical::SetWindowVisible(bool Visible)
{
    if (Visible)
        Show();
    else
        Hide();
}

void TfrmRadical::RestoreAndBringToFront()
{
    widget()->setWindowState(widget()->windowState() & ~Qt::WindowMinimized);
    widget()->raise();
    widget()->activateWindow();
}

quintptr TfrmRadical::WindowHandle()
{
    // winId creates a native window when the widget has none yet.
    return quintptr(widget()->winId());
}

void TfrmRadical::widgetShown()
{
    if (TModuleWindowContract::OnShow)
        TModuleWindowContract::OnShow(this);
}

void TfrmRadical::widgetHidden()
{
    // A hide caused by destruction is not reported; shows are always reported.
    if (!m_destroying && TModuleWindowContract::OnHide)
        TModuleWindowContract::OnHide(this);
}

// A window the user closes is freed, as a program's main window is; during
// a modal run the controller frees it once the run is over.
void TfrmRadical::widgetClosing()
{
    if (m_destroying)
        return;
    // The controller may change the action; anything other than caFree keeps the window.
    TCloseAction action = TCloseAction::caFree;
    if (TModuleWindowContract::OnClose)
        TModuleWindowContract::OnClose(this, action);
    // deleteLater lets the close event finish before the object goes; modal windows are left to
    // the controller.
    if (action == TCloseAction::caFree && !IsModal())
        deleteLater();
}

} // namespace zami
