// The program window as the host starts it against orvane-server over TCP,
// on each database engine: the login with the host's ticket, what the window
// loads from the server, and which of its sessions the server still serves.
#include "hostenv.h"
#include "hostwindow.h"
#include "modalanswerer.h"
#include "platform/remote/sessionticket.h"
#include "plugin/dllmtctrller.h"
#include "plugin/frmrecordlist.h"
#include "root/rights.h"
#include "testserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>

#include <functional>
#include <gtest/gtest.h>

using namespace halden;
using plat::OleVariant;

namespace {

const QString ProgramName = QStringLiteral("合同品号类别建立作业");
const QString CompanyName = QStringLiteral("华东示范贸易有限公司");

// The sessions a server log leaves open ("session 7"): served after their
// greeting and not yet closed or ended.
QSet<QString> openSessions(const QStringList &log)
{
    static const QRegularExpression line(QStringLiteral(R"((session \d+) \([^)]*\): (\w+))"));
    QSet<QString> open;
    for (const QString &text : log) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const QString what = m.captured(2);
        if (what == u"serving")
            open.insert(m.captured(1));
        else if (what == u"closed" || what == u"ended" || what == u"bad")
            open.remove(m.captured(1));
    }
    return open;
}

QString joined(const QSet<QString> &sessions)
{
    QStringList list(sessions.cbegin(), sessions.cend());
    list.sort();
    return list.join(u',');
}

QWidget *programWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle().startsWith(ProgramName))
            return w;
    }
    return nullptr;
}

class RemoteProgramTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
        // The process reads the server's installation; the host then gets its own.
        ASSERT_NE(server->startProcess(), 0);
        env = std::make_unique<zt::HostEnv>(QStringLiteral("localhost"), server->processPort());
        window = std::make_unique<THostWindow>(context);
        window->ReportError = [this](const QString &text) { errors << text; };
    }
    void TearDown() override
    {
        window.reset();
        plat::setSessionTicket({});
        env.reset();
        server.reset();
    }

    bool login(const QString &user, const QString &password = zt::DemoPassword)
    {
        return window->Login({ user, QStringLiteral("DEMO"), server->database() }, password);
    }
    QString program(int release)
    {
        return env->addProgram(QStringLiteral("C_PKG%1").arg(release),
                               zt::HostEnv::pluginPath(release));
    }
    QSet<QString> sessions() { return openSessions(server->processLog()); }
    //! Waits (30 s at most) until the server serves exactly `expected`.
    bool waitForSessions(const QSet<QString> &expected)
    {
        QDeadlineTimer deadline(30000);
        while (sessions() != expected && !deadline.hasExpired()) {
            server->process().waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return sessions() == expected;
    }
    //! Gives the server time to log the greetings of connections just opened.
    QSet<QString> settledSessions()
    {
        QSet<QString> now = sessions();
        for (int quiet = 0; quiet < 4;) {
            server->process().waitForReadyRead(100);
            const QSet<QString> next = sessions();
            quiet = next == now ? quiet + 1 : 0;
            now = next;
        }
        return now;
    }

    std::unique_ptr<zt::TestServer> server;
    std::unique_ptr<zt::HostEnv> env;
    std::shared_ptr<THostContext> context = std::make_shared<THostContext>();
    std::unique_ptr<THostWindow> window;
    QStringList errors;
};

} // namespace

// Each release's library opens its window on the host's login, shows the
// program's name and the company's, lists the records the server's
// settings select, and leaves the server when the user closes it.
TEST_P(RemoteProgramTest, TheWindowLogsInWithTheHostsTicketAndLeavesTheServerOnClose)
{
    ASSERT_TRUE(login(QStringLiteral("DS"))) << errors.join(u'\n').toStdString();
    for (int release : { 9, 7 }) {
        SCOPED_TRACE(release);
        const QSet<QString> hostSessions = settledSessions();
        ASSERT_FALSE(hostSessions.isEmpty()) << "the host's login goes through the server";
        ASSERT_TRUE(window->OpenProgram(program(release))) << errors.join(u'\n').toStdString();
        zami::TDLLBaseController *c = window->Current();
        OleVariant info;
        ASSERT_EQ(c->GetConnectionInfo(info), 0);
        EXPECT_EQ(info.element(0).toString(), QStringLiteral("DS"));
        EXPECT_EQ(info.element(2).toString(), QStringLiteral("ZAMI04"));
        EXPECT_EQ(info.element(3).toString(), ProgramName);
        const QSet<QString> running = settledSessions();
        EXPECT_TRUE(running.contains(hostSessions)) << joined(running).toStdString();
        EXPECT_GT(running.size(), hostSessions.size()) << "the window has sessions of its own";
        // Each of them presented the host's ticket in its greeting.
        for (const QString &line : server->processLog()) {
            for (const QString &session : running - hostSessions) {
                EXPECT_FALSE(line.contains(session + u' ') && line.contains(u"(no ticket)"))
                    << line.toStdString();
            }
        }

        window->ShowProgram(true);
        QWidget *shown = programWindow();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), ProgramName + u'[' + CompanyName + u']');
        // The grid shows the main table's records, code and name first.
        auto *grid = shown->findChild<QTableView *>();
        ASSERT_NE(grid, nullptr);
        const QAbstractItemModel *model = grid->model();
        ASSERT_GE(model->columnCount(), 2);
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("MA001"));
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("MA002"));
        EXPECT_EQ(model->rowCount(), 12);
        EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("机械零部件"));

        shown->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(c->IsWindowFreed());
        EXPECT_TRUE(waitForSessions(hostSessions))
            << "still served: " << joined(sessions() - hostSessions).toStdString();
        window->FreeProgram();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
}

// A user without rights to the program gets message 000004 and the window
// grants nothing; the start itself goes on.
TEST_P(RemoteProgramTest, AUserWithoutRightsIsTold)
{
    ASSERT_TRUE(login(QStringLiteral("WANG"))) << errors.join(u'\n').toStdString();
    zt::ModalAnswerer dialogs;
    ASSERT_TRUE(window->OpenProgram(program(9))) << errors.join(u'\n').toStdString();
    ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.joined() << errors.join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("没有取得作业权限资料")))
        << dialogs.joined();
    window->FreeProgram();
}

// The program's login names another user than the host's ticket: the
// server refuses it, the user reads message 000040 with the server's
// reason, the window closes, and none of its sessions stays open.
TEST_P(RemoteProgramTest, ARefusedLoginShowsTheServersReasonAndLeavesNothingConnected)
{
    for (int release : { 9, 7 }) {
        SCOPED_TRACE(release);
        ASSERT_TRUE(login(QStringLiteral("DS"))) << errors.join(u'\n').toStdString();
        const QSet<QString> hostSessions = settledSessions();
        context->Login.UserID = QStringLiteral("LIN");
        errors.clear();
        zt::ModalAnswerer dialogs;
        EXPECT_FALSE(window->OpenProgram(program(release)));
        ASSERT_EQ(dialogs.texts().size(), 1)
            << dialogs.joined() << errors.join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("应用服务器拒绝了登录")))
            << dialogs.joined();
        EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("用户不存在"))) << dialogs.joined();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("作业程序起始化失败")));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window->Current()->IsWindowFreed());
        window->FreeProgram();
        EXPECT_TRUE(waitForSessions(hostSessions))
            << "still served: " << joined(sessions() - hostSessions).toStdString();
    }
}

// Another company than the ticket's is refused already by the host's
// gateway, while the window reads the system values: the start fails with
// the server's text and the window opens no session.
TEST_P(RemoteProgramTest, AnotherCompanyThanTheTicketsFailsTheStart)
{
    ASSERT_TRUE(login(QStringLiteral("DS"))) << errors.join(u'\n').toStdString();
    const QSet<QString> hostSessions = settledSessions();
    context->Login.CompanyID = QStringLiteral("ACME");
    zt::ModalAnswerer dialogs;
    EXPECT_FALSE(window->OpenProgram(program(9)));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("公司DEMO"))) << errors[0].toStdString();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.joined();
    window->FreeProgram();
    EXPECT_EQ(window->Current(), nullptr);
    EXPECT_EQ(settledSessions(), hostSessions);
}

// The host reaches its server, the program's configuration names one that
// does not listen: message 000039 with the reason, and the window closes.
TEST_P(RemoteProgramTest, AnUnreachableServerShowsWhyAndTheWindowCloses)
{
    ASSERT_TRUE(login(QStringLiteral("DS"))) << errors.join(u'\n').toStdString();
    for (int release : { 9, 7 }) {
        SCOPED_TRACE(release);
        const QString path = program(release);
        QFile ini(env->clientPath() + QStringLiteral("/OrvaneC.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Server Information]\nComputerName=localhost\nServerPort=1\n\n"
                  "[CodePage]\nUICodePage=936\nDBCodePage=936\n");
        ini.close();
        errors.clear();
        zt::ModalAnswerer dialogs;
        EXPECT_FALSE(window->OpenProgram(path));
        ASSERT_EQ(dialogs.texts().size(), 1)
            << dialogs.joined() << errors.join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("无法连接应用服务器")))
            << dialogs.joined();
        EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("localhost"))) << dialogs.joined();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(window->Current(), nullptr);
        EXPECT_TRUE(window->Current()->IsWindowFreed());
        window->FreeProgram();
    }
}

// A server that goes away under the host: the start fails with the lost
// connection's text and the host goes on.
TEST_P(RemoteProgramTest, AServerThatWentAwayFailsTheStart)
{
    ASSERT_TRUE(login(QStringLiteral("DS"))) << errors.join(u'\n').toStdString();
    const QString path = program(9);
    server->process().kill();
    ASSERT_TRUE(server->process().waitForFinished(10000));
    errors.clear();
    EXPECT_FALSE(window->OpenProgram(path));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("localhost:%1").arg(server->processPort())))
        << errors[0].toStdString();
    window->FreeProgram();
    EXPECT_EQ(window->Current(), nullptr);
}

// A wrong password leaves no session behind.
TEST_P(RemoteProgramTest, AWrongPasswordLeavesNothingConnected)
{
    EXPECT_FALSE(login(QStringLiteral("DS"), QStringLiteral("guess")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("密码不正确"))) << errors[0].toStdString();
    EXPECT_TRUE(plat::sessionTicket().isEmpty());
    EXPECT_TRUE(waitForSessions({})) << joined(sessions()).toStdString();
}

// The window resources of the library's classes, linked into this program
// (the library registers its own copy only once it is loaded).
static void initFormResources()
{
    Q_INIT_RESOURCE(forms);
}

namespace {

// The library's window class run by a controller of this test program:
// its file is the library's, as when the library runs it.
class TfrmLibraryWindow : public zami::TfrmRecordList
{
public:
    using TfrmRecordList::TfrmRecordList;
    bool StartUp(const OleVariant &params) override
    {
        SetModuleFileName(zt::HostEnv::pluginPath(9));
        return TfrmRecordList::StartUp(params);
    }
};

// What the demo database grants each user on the program.
const struct RightsCase
{
    const char *user, *power, *group, *groups, *exPower;
} rightsCases[] = {
    { "DS", ",Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", "ADMIN", "'ADMIN','PURCH','SALES'", "" },
    { "LIN", ",Y,Y,YYYYNYYNYNNN,NYYNNNN,NNNNNNN", "SALES", "'SALES'", "btnPrint=N" },
    { "CHEN", ",N,N,YNNNNYNNNNNN", "SALES", "'SALES'", "" },
};

// Starts the library's window class for the case's user through a
// controller, as the host does, and checks what the window kept of the
// server's answers: the rights of the user's POWER_DATA, groups and
// component rights, the program's settings and the company's system
// values. `whileOpen` runs before the window is closed again.
void expectTheServersData(const RightsCase &c, const OleVariant &hostObject,
                          const QString &database, const std::function<void()> &whileOpen = {})
{
    initFormResources();
    zami::MainWindowClass
        = []() -> zami::TModuleWindowContract * { return plat::Create<TfrmLibraryWindow>(); };
    const auto restore = qScopeGuard([] { zami::MainWindowClass = nullptr; });
    const QString user = QString::fromLatin1(c.user);
    zami::TDLLMTCtrller controller;
    controller.HostObject = hostObject;
    ASSERT_EQ(controller.CreateWindow(OleVariant::arrayOf(
                  { user, "DEMO", database, 0, OleVariant::arrayOf({ 0xFF }) })),
              0);
    auto *form = dynamic_cast<zami::TfrmRadical *>(controller.Window);
    ASSERT_NE(form, nullptr);
    const QString power = QString::fromLatin1(c.power);
    EXPECT_EQ(form->DetailRights, zami::DetailRightsOfPowerData(power));
    EXPECT_EQ(form->GroupList, QString::fromLatin1(c.groups));
    EXPECT_EQ(form->ComponentRights, QString::fromLatin1(c.exPower));
    EXPECT_EQ(form->Brokers->UserGroup, QString::fromLatin1(c.group));
    EXPECT_TRUE(form->Brokers->ServerData.contains(QStringLiteral("POWER_DATA=") + power))
        << form->Brokers->ServerData.join(u'|').toStdString();
    EXPECT_EQ(form->Brokers->ServerValue(QStringLiteral("M11_TABLE")), QStringLiteral("CUSMA"));
    QString value;
    form->Brokers->GetSystemValue(QStringLiteral("KVR002"), value);
    EXPECT_EQ(value, CompanyName);
    EXPECT_EQ(form->DateStyle, 1);
    EXPECT_EQ(form->DateSeparator, QStringLiteral("/"));
    EXPECT_EQ(form->Caption(), ProgramName + u'[' + CompanyName + u']');
    if (whileOpen)
        whileOpen();
    controller.CloseWindow(false);
    EXPECT_TRUE(controller.IsWindowFreed());
}

} // namespace

TEST_P(RemoteProgramTest, TheWindowBuildsItsRightsFromTheServersData)
{
    for (const RightsCase &c : rightsCases) {
        SCOPED_TRACE(c.user);
        ASSERT_TRUE(login(QString::fromLatin1(c.user))) << errors.join(u'\n').toStdString();
        const QSet<QString> hostSessions = settledSessions();
        expectTheServersData(c, window->HostObject(), server->database(),
                             [&] { EXPECT_GT(settledSessions().size(), hostSessions.size()); });
        EXPECT_TRUE(waitForSessions(hostSessions))
            << "still served: " << joined(sessions() - hostSessions).toStdString();
    }
}

// The same with the server's modules in the host's process.
TEST(InProcessProgram, TheWindowBuildsItsRightsFromTheServersData)
{
    zt::HostEnv env;
    auto context = std::make_shared<THostContext>();
    THostWindow window(context);
    QStringList errors;
    window.ReportError = [&errors](const QString &text) { errors << text; };
    for (const RightsCase &c : rightsCases) {
        SCOPED_TRACE(c.user);
        ASSERT_TRUE(window.Login({ QString::fromLatin1(c.user), "DEMO", "DEMO" }, zt::DemoPassword))
            << errors.join(u'\n').toStdString();
        expectTheServersData(c, window.HostObject(), QStringLiteral("DEMO"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteProgramTest, zt::bothEngines(), zt::EngineName());
