/*
 * Builds the host's main window, which lists work-program libraries, opens them as controller
 * sessions and drives the newest one, plus the login dialog. Login gets a THostServer, from the
 * client configuration when none is set, checks the user through CheckLogin and then lists the
 * programs. Each button acts on the last session through guarded, which turns exceptions into a
 * ReportError message, then refreshes the result line from that controller. runProgram, installed
 * as the context's RunProgram, lets a program start another after a rights check.
 */
#include "hostwindow.h"

#include "kernel/orvaneini.h"
#include "kernel/programid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace halden {

using plat::OleVariant;

namespace {

// Host modes offered for the open mode, with what the window makes of them.
const QList<std::pair<int, const char *>> HostModes {
    { 0, "0 一般" },   { 1, "1" },          { 2, "2" },          { 3, "3" },
    { 4, "4" },        { 5, "5" },          { 6, "6 (不认识)" }, { 7, "7 带参数" },
    { 8, "8 带参数" }, { 10, "10 带参数" }, { 12, "12" },        { 13, "13" },
};

// Labels for bits 0 to 7 of the rights value, in bit order: entry i labels the box worth 1 << i.
const char *const RightNames[8]
    = { "新增", "删除", "查询", "修改", "打印", "权限5", "权限6", "权限7" };

} // namespace

QString EventText(qint32 code)
{
    QString what;
    switch (code) {
    case zami::evWindowCreated:
        what = QStringLiteral("窗口已建立");
        break;
    case zami::evWindowShown:
        what = QStringLiteral("窗口显示");
        break;
    case zami::evWindowHidden:
        what = QStringLiteral("窗口隐藏");
        break;
    case zami::evWindowDestroyed:
        what = QStringLiteral("窗口已释放");
        break;
    case zami::evWindowClosing:
        what = QStringLiteral("窗口关闭");
        break;
    default:
        what = QStringLiteral("未知事件");
    }
    // The code comes first in hex, so an unknown code 26 shows as 0x1a followed by the
    // unknown-event text.
    return QStringLiteral("0x%1 %2").arg(code, 0, 16).arg(what);
}

THostWindow::THostWindow(std::shared_ptr<THostContext> context, QWidget *parent)
    : QMainWindow(parent)
    , m_context(std::move(context))
    , m_manager(std::make_shared<THaldenManager>(m_context))
    , m_hostObject(m_manager)
{
    // guarded reports every caught failure through this; it shows a warning box over this window.
    ReportError = [this](const QString &text) {
        QMessageBox::warning(this, QStringLiteral("Halden"), text);
    };
    // Set on the shared context so a running program can ask this window to start another; the
    // destructor clears it.
    m_context->RunProgram
        = [this](const OleVariant &q, const OleVariant &param, const OleVariant &options,
                 OleVariant &result) { return runProgram(q, param, options, result); };
    // A ShowHelp already on the context is kept; only a missing one gets this box, which deletes
    // itself when closed.
    if (!m_context->ShowHelp) {
        m_context->ShowHelp = [this](const QString &prefix, const QString &topic) {
            auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("说明"),
                                        QStringLiteral("作业 %1 的说明主题 %2").arg(prefix, topic),
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        };
    }
    buildUi();
}

THostWindow::~THostWindow()
{
    // Controllers first: their windows report to this window's log.
    while (!m_sessions.empty())
        m_sessions.pop_back();
    // The context is shared and may outlive this window, so it must not keep a callback that
    // captures this.
    m_context->RunProgram = nullptr;
}

void THostWindow::buildUi()
{
    setWindowTitle(QStringLiteral("Halden 作业中心"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    m_loginLabel = new QLabel(QStringLiteral("未登录"), central);
    layout->addWidget(m_loginLabel);

    auto *splitter = new QSplitter(central);
    m_programList = new QListWidget(splitter);
    m_programList->setObjectName(QStringLiteral("programs"));
    // Activation opens the library path kept in the item's UserRole data, not its shown text.
    connect(m_programList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { OpenProgram(item->data(Qt::UserRole).toString()); });

    auto *controls = new QWidget(splitter);
    auto *form = new QVBoxLayout(controls);
    auto *rights = new QGroupBox(QStringLiteral("权限位"), controls);
    auto *rightsGrid = new QGridLayout(rights);
    // Eight boxes, all checked at first, in two rows of four; box 5 stands for 1 << 5 = 32.
    for (int bit = 0; bit < 8; ++bit) {
        auto *box = new QCheckBox(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(RightNames[bit])).arg(1 << bit),
            rights);
        box->setChecked(true);
        m_rightBits << box;
        rightsGrid->addWidget(box, bit / 4, bit % 4);
    }
    form->addWidget(rights);
    auto *fields = new QFormLayout;
    m_mode = new QComboBox(controls);
    // Each mode number is stored as item data, so ChosenMode reads the number and not the label.
    for (const auto &[mode, name] : HostModes)
        m_mode->addItem(QString::fromUtf8(name), mode);
    m_modeParam = new QLineEdit(controls);
    m_params = new QLineEdit(controls);
    fields->addRow(QStringLiteral("开启模式"), m_mode);
    fields->addRow(QStringLiteral("模式参数"), m_modeParam);
    fields->addRow(QStringLiteral("作业参数"), m_params);
    form->addLayout(fields);

    auto *buttons = new QGridLayout;
    const QList<std::pair<QString, std::function<void()>>> actions {
        { QStringLiteral("打开作业"),
          [this] {
              if (auto *item = m_programList->currentItem())
                  OpenProgram(item->data(Qt::UserRole).toString());
          } },
        { QStringLiteral("设定权限和模式"), [this] { ApplyRightsAndMode(); } },
        { QStringLiteral("显示"), [this] { ShowProgram(true); } },
        { QStringLiteral("隐藏"), [this] { ShowProgram(false); } },
        { QStringLiteral("模态执行"), [this] { RunModal(); } },
        { QStringLiteral("传递参数"), [this] { SendParams(m_params->text()); } },
        { QStringLiteral("关闭"), [this] { CloseProgram(false); } },
        { QStringLiteral("静默关闭"), [this] { CloseProgram(true); } },
        { QStringLiteral("释放控制器"), [this] { FreeProgram(); } },
        { QStringLiteral("重新列出作业"), [this] { RefreshPrograms(); } },
    };
    // Buttons fill rows of three in list order: action i sits at row i / 3, column i % 3, so the
    // tenth is alone on row 3.
    for (int i = 0; i < actions.size(); ++i) {
        auto *button = new QPushButton(actions[i].first, controls);
        connect(button, &QPushButton::clicked, this, actions[i].second);
        buttons->addWidget(button, i / 3, i % 3);
    }
    form->addLayout(buttons);
    m_result = new QLabel(controls);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addWidget(m_result);
    m_events = new QListWidget(controls);
    m_events->setObjectName(QStringLiteral("events"));
    form->addWidget(new QLabel(QStringLiteral("事件"), controls));
    form->addWidget(m_events);
    layout->addWidget(splitter);
    setCentralWidget(central);
    resize(900, 560);
    // Run last so the result label starts with the no-open-program text.
    showResult();
}

bool THostWindow::guarded(const QString &what, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const plat::Exception &e) {
        // An empty what, as Login passes, shows the message alone; otherwise the text leads it.
        ReportError(what.isEmpty() ? e.message() : what + QStringLiteral(": ") + e.message());
    } catch (const std::exception &e) {
        ReportError(what + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
    // Reached only after a failure; a success returns true without refreshing here.
    showResult();
    return false;
}

bool THostWindow::Login(const TLoginFacts &facts, const QString &password)
{
    // Trimmed once, so the check, the stored login and the label use the same values.
    const TLoginFacts trimmed { facts.UserID.trimmed(), facts.CompanyID.trimmed(),
                                facts.DBName.trimmed() };
    return guarded(QString(), [&] {
        // Created on the first login and kept after a success.
        if (!m_context->Server)
            m_context->Server = THostServer::FromClientConfig();
        QString name;
        try {
            name = m_context->Server->CheckLogin(trimmed, password);
        } catch (...) {
            // A later attempt may name another company: start with a fresh session.
            m_context->Server.reset();
            throw;
        }
        m_context->Login = trimmed;
        // The code page is read from a fresh configuration on each login.
        m_context->UICodePage = zami::TOrvaneIniC().UICodePage;
        m_loginLabel->setText(QStringLiteral("用户 %1 %2 · 公司 %3 · 数据库 %4 · 服务器 %5:%6")
                                  .arg(trimmed.UserID, name, trimmed.CompanyID, trimmed.DBName,
                                       m_context->Server->Address())
                                  .arg(m_context->Server->Port()));
        RefreshPrograms();
    });
}

void THostWindow::RefreshPrograms()
{
    const zami::TOrvaneIniC ini;
    // The list is rebuilt from the configured work-library folders each time; the first entry is
    // selected when any exist.
    m_programs = FindPrograms(ini.WorkDLLPaths);
    m_programList->clear();
    for (const QString &path : m_programs) {
        auto *item = new QListWidgetItem(
            QStringLiteral("%1  (%2)").arg(zami::ProgramIDOfFile(path), path), m_programList);
        item->setData(Qt::UserRole, path);
    }
    if (!m_programs.isEmpty())
        m_programList->setCurrentRow(0);
}

bool THostWindow::OpenProgram(const QString &path)
{
    // Built apart from m_sessions, so a load that fails before a controller exists leaves the list
    // unchanged.
    auto session = std::make_unique<TProgramSession>();
    const bool opened = guarded(QStringLiteral("无法打开作业[%1]").arg(path), [&] {
        session->Library = TPluginLibrary::Load(path);
        session->Controller = session->Library->NewController();
        session->Controller->HostObject = m_hostObject;
        session->Controller->OnEvent
            = [this](qint32 code, zami::TDLLBaseController *) { logEvent(code); };
        // The controller gets [user, company, database, this window's native id, [rights]], with
        // rights as checked when opening.
        const OleVariant params = OleVariant::arrayOf(
            { m_context->Login.UserID, m_context->Login.CompanyID, m_context->Login.DBName,
              qint64(winId()), OleVariant::arrayOf({ ChosenRights() }) });
        // A nonzero answer from CreateWindow counts as a failed start.
        if (session->Controller->CreateWindow(params) != 0)
            throw EHostError(QStringLiteral("作业程序起始化失败"));
    });
    if (session->Controller) {
        // Kept also when the start failed: the controller frees its window.
        m_sessions.push_back(std::move(session));
    }
    showResult();
    return opened;
}

zami::TDLLBaseController *THostWindow::Current() const
{
    // The newest session is current; FreeProgram drops it, so the one before becomes current.
    return m_sessions.empty() ? nullptr : m_sessions.back()->Controller.get();
}

qint32 THostWindow::ChosenRights() const
{
    qint32 rights = 0;
    // Box i sets bit i: boxes 0 and 2 checked give 1 | 4 = 5.
    for (int bit = 0; bit < m_rightBits.size(); ++bit) {
        if (m_rightBits[bit]->isChecked())
            rights |= 1 << bit;
    }
    return rights;
}

qint32 THostWindow::ChosenMode() const
{
    return m_mode->currentData().toInt();
}

void THostWindow::SetChosen(qint32 rights, qint32 mode)
{
    // Only bits 0 to 7 are read, one per box; higher bits are ignored.
    for (int bit = 0; bit < m_rightBits.size(); ++bit)
        m_rightBits[bit]->setChecked(rights & (1 << bit));
    // A mode not in the list leaves the selection as it was.
    const int index = m_mode->findData(mode);
    if (index >= 0)
        m_mode->setCurrentIndex(index);
}

void THostWindow::ApplyRightsAndMode()
{
    if (auto *c = Current()) {
        guarded(QStringLiteral("设定权限和模式失败"), [&] {
            // A nonzero answer is reported as a missing program window.
            if (c->SetRightsAndMode(ChosenMode(), ChosenRights(), m_modeParam->text()) != 0)
                throw EHostError(QStringLiteral("作业窗口不存在"));
        });
    }
    showResult();
}

void THostWindow::ShowProgram(bool show)
{
    if (auto *c = Current())
        guarded(QStringLiteral("显示作业失败"), [&] { c->SetVisible(show ? 1 : 0); });
    showResult();
}

void THostWindow::RunModal()
{
    if (auto *c = Current()) {
        guarded(QStringLiteral("模态执行失败"), [&] {
            OleVariant value;
            // The modal call's value is discarded; the result line reads ReturnCode and
            // ReturnValue from the controller.
            c->ShowModalWindow(value);
        });
    }
    showResult();
}

void THostWindow::SendParams(const QString &text)
{
    if (auto *c = Current()) {
        guarded(QStringLiteral("传递参数失败"), [&] {
            // Parameters go as [0, text]; runProgram passes its param in the same shape.
            if (c->SetParams(OleVariant::arrayOf({ 0, text })) != 0)
                throw EHostError(QStringLiteral("作业窗口不接受参数"));
        });
    }
    showResult();
}

void THostWindow::CloseProgram(bool silent)
{
    if (auto *c = Current())
        guarded(QStringLiteral("关闭作业失败"), [&] { c->CloseWindow(silent); });
    showResult();
}

void THostWindow::FreeProgram()
{
    // Popping destroys the last session; done inside guarded so a failure while freeing is
    // reported.
    if (!m_sessions.empty())
        guarded(QStringLiteral("释放控制器失败"), [&] { m_sessions.pop_back(); });
    showResult();
}

void THostWindow::logEvent(qint32 code)
{
    // Events arrive through the OnEvent set in OpenProgram; each also refreshes the result line,
    // since the window state shown there may have changed.
    m_events->addItem(EventText(code));
    m_events->scrollToBottom();
    showResult();
}

QStringList THostWindow::EventLog() const
{
    QStringList lines;
    for (int i = 0; i < m_events->count(); ++i)
        lines << m_events->item(i)->text();
    return lines;
}

void THostWindow::showResult()
{
    // Reads ReturnCode, ReturnValue, window state, version and connection info anew each call; a
    // freed window shows as freed before visibility is asked.
    auto *c = Current();
    if (!c) {
        m_result->setText(QStringLiteral("没有打开的作业"));
        return;
    }
    QString version;
    OleVariant info;
    c->GetVersion(version);
    c->GetConnectionInfo(info);
    QStringList infoText;
    // Connection info that is not an array adds nothing.
    if (info.isArray()) {
        for (const OleVariant &v : info.toList())
            infoText << v.toString();
    }
    m_result->setText(QStringLiteral("ReturnCode = %1    ReturnValue = %2\n窗口: %3  版本: %4  %5")
                          .arg(c->ReturnCode)
                          .arg(c->ReturnValue.toString(),
                               c->IsWindowFreed() ? QStringLiteral("已释放")
                                                  : (c->IsVisible() ? QStringLiteral("显示中")
                                                                    : QStringLiteral("隐藏")),
                               version, infoText.join(QStringLiteral(" / "))));
}

int THostWindow::runProgram(const OleVariant &q, const OleVariant &param, const OleVariant &options,
                            OleVariant &result)
{
    // The program id is the element two past q's lower bound, trimmed and upper-cased before it is
    // compared with each file's id.
    const QString programID = q.element(q.lowBound(1) + 2).toString().trimmed().toUpper();
    // Every library file of the work-library folders counts, not only the
    // listed programs: a damaged one is a load failure, not a missing file.
    QString path;
    if (!programID.isEmpty()) {
        for (const QString &folder : zami::TOrvaneIniC().WorkDLLPaths) {
            const QDir dir(folder);
            for (const QFileInfo &file :
                 dir.entryInfoList({ QStringLiteral("*.so") }, QDir::Files, QDir::Name)) {
                // Folders are searched in configuration order and files by name; the first match
                // wins and later ones are skipped.
                if (path.isEmpty() && zami::ProgramIDOfFile(file.fileName()) == programID)
                    path = file.absoluteFilePath();
            }
        }
    }
    // Each failure returns its own ew code instead of throwing, so the calling program always gets
    // an answer.
    if (path.isEmpty())
        return ewNoProgramFile;
    std::shared_ptr<TPluginLibrary> library;
    try {
        library = TPluginLibrary::Load(path);
    } catch (const EPluginError &e) {
        // A library that cannot be loaded and one that loads but fails otherwise get different
        // codes.
        return e.kind() == EPluginError::NotLoadable ? ewLoadFailed : ewNoComponent;
    }
    // An administrator may run every program; anyone else needs a rights
    // row of the program for the user or the user's group.
    bool allowed = false;
    try {
        const TLoginFacts &login = m_context->Login;
        const OleVariant user = m_context->server().Query(
            QStringLiteral("SELECT MA003, MA004 FROM KVRMA WHERE MA001=%1")
                .arg(QuotedSql(login.UserID)),
            QString(), login.CompanyID, login.DBName);
        if (user.isArray() && user.elementCount() > 0) {
            const OleVariant row = user.element(user.lowBound(1));
            const QString group = row.element(row.lowBound(1)).toString();
            // Columns are taken from each array's lower bound: MA003 as the group, and MA004 equal
            // to Y allows everything.
            allowed = row.element(row.lowBound(1) + 1).toString() == u"Y";
            if (!allowed) {
                const OleVariant rights = m_context->server().Query(
                    QStringLiteral("SELECT MF001 FROM KVRMF WHERE MF002=%1 AND MF001 IN (%2, %3)")
                        .arg(QuotedSql(programID), QuotedSql(login.UserID), QuotedSql(group)),
                    QString(), login.CompanyID, login.DBName);
                // Any row naming the program for the user or for the group allows it.
                allowed = rights.isArray() && rights.elementCount() > 0;
            }
        }
    } catch (const std::exception &) {
        // A failing query gets its own code, apart from a plain refusal.
        return ewRightsError;
    }
    if (!allowed)
        return ewNoRights;
    // On success the count before opening is returned, which is the new session's index in
    // m_sessions.
    const int before = int(m_sessions.size());
    // OpenProgram loads the path again and reports its own failure through ReportError before
    // ewStartFailed is returned.
    if (!OpenProgram(library->Path()))
        return ewStartFailed;
    auto *c = Current();
    if (!param.isBlank())
        c->SetParams(OleVariant::arrayOf({ 0, param }));
    const QList<OleVariant> opts = options.isArray() ? options.toList() : QList<OleVariant>();
    // Mode from options element 1 and mode parameter from element 2, each default when missing;
    // rights are all eight bits, 0xFF.
    c->SetRightsAndMode(opts.value(1).toInt(), 0xFF, opts.value(2));
    c->SetVisible(1);
    // result is read right after the window is shown, not after the program closes.
    result = c->ReturnValue;
    return before;
}

TLoginDialog::TLoginDialog(const TLoginFacts &facts, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("登录 Halden"));
    m_user = new QLineEdit(facts.UserID, this);
    m_company = new QLineEdit(facts.CompanyID, this);
    m_database = new QLineEdit(facts.DBName, this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("用户代号"), m_user);
    form->addRow(QStringLiteral("公司代号"), m_company);
    form->addRow(QStringLiteral("公司数据库"), m_database);
    form->addRow(QStringLiteral("密码"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // The facts given already leave only the password to type.
    if (!facts.UserID.isEmpty() && !facts.CompanyID.isEmpty() && !facts.DBName.isEmpty())
        m_password->setFocus();
}

TLoginFacts TLoginDialog::Facts() const
{
    // Facts are trimmed on the way out; Password returns its text untrimmed.
    return { m_user->text().trimmed(), m_company->text().trimmed(), m_database->text().trimmed() };
}

QString TLoginDialog::Password() const
{
    return m_password->text();
}

void TLoginDialog::ClearPassword()
{
    m_password->clear();
}

} // namespace halden
