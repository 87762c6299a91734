/*
 * Drives THostWindow end to end: login, listing of work-library programs, opening a program
 * library, showing its window and reading its result. The server is the in-process modules, or a
 * TCP OrvaneServer in one test. Each fixture test gets a fresh HostEnv and a THostContext shared
 * with the window. Whatever the window reports through ReportError collects in errors, so failures
 * are checked by count and key phrase. Programs are placed with env.addProgram before Login or
 * OpenProgram looks for them, and tests of releases 9 and 7 repeat the same steps for both. The
 * last test runs the halden executable as a separate process.
 */
#include "hostenv.h"
#include "hostwindow.h"
#include "modalanswerer.h"
#include "orvaneserver.h"
#include "platform/remote/sessionticket.h"
#include "platform/remote/socketconnection.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <thread>

using namespace halden;
using plat::OleVariant;

namespace {

class HostWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<THostWindow>(context);
        // Every error the window would show lands in errors. Tests expect exactly one entry per
        // failure, so they clear the list before each case.
        window->ReportError = [this](const QString &text) { errors << text; };
    }

    zt::HostEnv env;
    std::shared_ptr<THostContext> context = std::make_shared<THostContext>();
    std::unique_ptr<THostWindow> window;
    QStringList errors;
};

} // namespace

TEST_F(HostWindowTest, LogsInAndListsThePrograms)
{
    // Added in this order, so OrvaneC.ini lists C_PKG as Path0 and C_PKG7 as Path1, the order the
    // Programs() assertions below expect.
    env.addProgram(QStringLiteral("C_PKG"), zt::HostEnv::pluginPath(9));
    env.addProgram(QStringLiteral("C_PKG7"), zt::HostEnv::pluginPath(7));
    // A library that is no program is not listed.
    env.addProgram(QStringLiteral("C_PKG"), zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"),
                   QStringLiteral("Kvlanguage.so"));
    // The streamed errors print only when the assertion fails, showing why the login was refused.
    ASSERT_TRUE(window->Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword))
        << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(context->Login.UserID, QStringLiteral("DS"));
    ASSERT_EQ(window->Programs().size(), 2);
    EXPECT_TRUE(window->Programs()[0].endsWith(QStringLiteral("C_PKG/Zami04C.so")));
    EXPECT_TRUE(window->Programs()[1].endsWith(QStringLiteral("C_PKG7/Zami04C.so")));
}

TEST_F(HostWindowTest, RefusesAWrongLoginWithAClearMessage)
{
    // Each case expects one reported error containing the key phrase in says. The cases are an
    // unknown user, a password differing only in case, an empty password, an unknown company, an
    // unknown database and an empty user.
    const struct
    {
        TLoginFacts facts;
        QString password;
        const char *says;
    } cases[] = {
        { { "NOBODY", "DEMO", "DEMO" }, zt::DemoPassword, "用户[NOBODY]不存在或密码不正确" },
        { { "DS", "DEMO", "DEMO" }, "Demo", "用户[DS]不存在或密码不正确" },
        { { "DS", "DEMO", "DEMO" }, QString(), "用户[DS]不存在或密码不正确" },
        { { "DS", "ACME", "DEMO" }, zt::DemoPassword, "公司[ACME]" },
        { { "DS", "DEMO", "NOSUCHDB" }, zt::DemoPassword, "NOSUCHDB" },
        { { "", "DEMO", "DEMO" }, zt::DemoPassword, "请输入" },
    };
    for (const auto &c : cases) {
        errors.clear();
        EXPECT_FALSE(window->Login(c.facts, c.password));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.says))) << errors[0].toStdString();
        // Checked after every case: a refused login leaves no session ticket.
        EXPECT_TRUE(plat::sessionTicket().isEmpty());
    }
    // A right login after wrong ones still works.
    EXPECT_TRUE(window->Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword))
        << errors.join(u'\n').toStdString();
}

// The host opens the library's window on the embedded database, drives it
// through the controller and reads its result, in both releases.
TEST_F(HostWindowTest, OpensTheProgramWindowAndDrivesIt)
{
    // The same steps run for each release. addProgram gives each release its own folder, C_PKG9 or
    // C_PKG7.
    for (int release : { 9, 7 }) {
        SCOPED_TRACE(release);
        const QString path = env.addProgram(QStringLiteral("C_PKG%1").arg(release),
                                            zt::HostEnv::pluginPath(release));
        // Login is repeated on each pass, on the same window.
        ASSERT_TRUE(window->Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword))
            << errors.join(u'\n').toStdString();
        ASSERT_TRUE(window->OpenProgram(path)) << errors.join(u'\n').toStdString();
        zami::TDLLBaseController *c = window->Current();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->IsWindowFreed());
        // IsVisible is expected to read 0 while the window is hidden and -1 once ShowProgram has
        // shown it.
        EXPECT_EQ(c->IsVisible(), 0);
        OleVariant info;
        // GetConnectionInfo answers 0 on success. Elements 0, 2 and 3 are compared with the user,
        // the program code and the title the window shows below.
        ASSERT_EQ(c->GetConnectionInfo(info), 0);
        EXPECT_EQ(info.element(0).toString(), QStringLiteral("DS"));
        EXPECT_EQ(info.element(2).toString(), QStringLiteral("ZAMI04"));
        EXPECT_EQ(info.element(3).toString(), QStringLiteral("合同品号类别建立作业"));

        window->SetChosen(0xF7, 10);
        window->ApplyRightsAndMode();
        window->ShowProgram(true);
        EXPECT_EQ(c->IsVisible(), -1);
        QWidget *programWindow = nullptr;
        // The program window is found by its title among the top-level widgets; if several match,
        // the last one wins.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->windowTitle().startsWith(QStringLiteral("合同品号类别建立作业")))
                programWindow = w;
        }
        ASSERT_NE(programWindow, nullptr);
        // The program's name and the company's name (system setting KVR002).
        EXPECT_EQ(programWindow->windowTitle(),
                  QStringLiteral("合同品号类别建立作业[华东示范贸易有限公司]"));
        auto *grid = programWindow->findChild<QTableView *>();
        ASSERT_NE(grid, nullptr);
        // Twelve rows are expected from the demo database, with row 1, column 1 holding a category
        // name.
        EXPECT_EQ(grid->model()->rowCount(), 12);
        EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("机械零部件"));

        // Choosing a record with Enter closes the window with its key.
        grid->setFocus();
        // Row 2 is selected, and "03" is expected back as that record's key.
        grid->setCurrentIndex(grid->model()->index(2, 0));
        QTest::keyClick(grid, Qt::Key_Return);
        // Freeing waits on a deferred delete, so those events are sent now, before IsWindowFreed
        // is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(c->IsWindowFreed());
        // Choosing with Enter is expected to set ReturnCode to 1, while a silent close leaves it
        // 0.
        EXPECT_EQ(c->ReturnCode, 1);
        EXPECT_EQ(c->ReturnValue.toString(), QStringLiteral("03"));
        const QStringList log = window->EventLog();
        // Closing hides the window before it is freed.
        const QStringList expected { "0x100 窗口已建立", "0x110 窗口显示", "0x140 窗口关闭",
                                     "0x120 窗口隐藏", "0x130 窗口已释放" };
        // Only the last five events are compared, since the same window's log may hold entries
        // from earlier calls and passes.
        ASSERT_GE(log.size(), 5);
        EXPECT_EQ(log.mid(log.size() - 5), expected) << log.join(u'|').toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // Freed before the next release opens its own program.
        window->FreeProgram();
    }
}

TEST_F(HostWindowTest, BadProgramsGetAClearMessage)
{
    ASSERT_TRUE(window->Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword));
    const zt::TempDir dir;
    // A text file that is no library, a library without GetController, and a missing path; each
    // must leave Current() null.
    const struct
    {
        QString path;
        const char *says;
    } cases[] = {
        { dir.writeFile(QStringLiteral("Text.so"), "no library"), "装入失败" },
        { zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"), "没有输出 GetController" },
        { dir.filePath(QStringLiteral("Missing.so")), "不存在" },
    };
    for (const auto &c : cases) {
        errors.clear();
        EXPECT_FALSE(window->OpenProgram(c.path));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.says))) << errors[0].toStdString();
        EXPECT_EQ(window->Current(), nullptr);
    }
}

// A window whose login the server refuses (the company is unknown) tells
// the user why in a coded message, lets go of the server and closes itself;
// the host hears that the start failed and frees the controller.
TEST_F(HostWindowTest, AFailingStartIsReported)
{
    for (int release : { 9, 7 }) {
        SCOPED_TRACE(release);
        const QString path = env.addProgram(QStringLiteral("C_PKG%1").arg(release),
                                            zt::HostEnv::pluginPath(release));
        ASSERT_TRUE(window->Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword));
        // Changing CompanyID after a good login makes the program's own server login fail while
        // the host stays logged in.
        context->Login.CompanyID = QStringLiteral("ACME");
        errors.clear();
        // dialogs gathers the texts of the modal dialogs shown during OpenProgram; exactly one
        // coded message is expected.
        zt::ModalAnswerer dialogs;
        EXPECT_FALSE(window->OpenProgram(path));
        ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.joined();
        EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("应用服务器拒绝了登录")))
            << dialogs.joined();
        EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("公司不存在或不使用此数据库")))
            << dialogs.joined();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("作业程序起始化失败")))
            << errors[0].toStdString();
        // After a failed start the controller stays current until FreeProgram.
        zami::TDLLBaseController *c = window->Current();
        ASSERT_NE(c, nullptr);
        // The window closes as soon as its messages are processed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(c->IsWindowFreed());
        window->FreeProgram();
        EXPECT_EQ(window->Current(), nullptr);
    }
}

TEST(HostServer, AServerThatCannotBeReachedIsReported)
{
    zt::HostEnv env(QStringLiteral("127.0.0.2"), 1);
    auto context = std::make_shared<THostContext>();
    THostWindow window(context);
    QStringList errors;
    window.ReportError = [&errors](const QString &text) { errors << text; };
    EXPECT_FALSE(window.Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("无法连接应用服务器 127.0.0.2:1")))
        << errors[0].toStdString();
}

TEST(LoginDialog, AsksForThePasswordWithoutShowingIt)
{
    TLoginDialog dialog({ "DS", "DEMO", "DEMO" });
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("edPassword"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, QStringLiteral("de mo"));
    EXPECT_EQ(dialog.Password(), QStringLiteral("de mo"));
    EXPECT_EQ(dialog.Facts().UserID, QStringLiteral("DS"));
    dialog.ClearPassword();
    EXPECT_TRUE(dialog.Password().isEmpty());
}

// Over TCP the server gives out nothing before the login; the login's
// ticket is what the host's own connections and the program's present.
TEST(HostServer, OverTcpTheLoginsTicketOpensTheServerToHostAndProgram)
{
    // Port 0 leaves the choice of port to the system; server.port() is read wherever the port is
    // needed.
    orvane::ServerOptions options;
    options.port = 0;
    orvane::OrvaneServer server(options);
    server.start();
    // run blocks, so it gets its own thread. The scope guard stops and joins it on any exit,
    // including a failed ASSERT.
    std::thread serving([&server] { server.run(); });
    const auto stop = qScopeGuard([&] {
        server.stop();
        serving.join();
    });
    zt::HostEnv env(QStringLiteral("localhost"), server.port());
    const QString program = env.addProgram(QStringLiteral("C_PKG"), zt::HostEnv::pluginPath(9));
    const QString cusma = QStringLiteral("SELECT MA001 FROM CUSMA WHERE MA001='02'");
    {
        // Without a ticket, a query is refused with EOleException.
        THostServer bare(QStringLiteral("localhost"), server.port());
        EXPECT_THROW(bare.Query(cusma, QString(), QStringLiteral("DEMO"), QStringLiteral("DEMO")),
                     plat::EOleException);
    }

    auto context = std::make_shared<THostContext>();
    THostWindow window(context);
    QStringList errors;
    window.ReportError = [&errors](const QString &text) { errors << text; };
    // A wrong password must leave no ticket behind.
    EXPECT_FALSE(window.Login({ "DS", "DEMO", "DEMO" }, QStringLiteral("guess")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("密码不正确"))) << errors[0].toStdString();
    EXPECT_TRUE(plat::sessionTicket().isEmpty());

    errors.clear();
    ASSERT_TRUE(window.Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword))
        << errors.join(u'\n').toStdString();
    // The server's ticket, the process-wide sessionTicket and the manager's SessionTicket property
    // must all agree.
    const QByteArray ticket = context->Server->Ticket();
    ASSERT_TRUE(ticket.startsWith("DEMO/"));
    EXPECT_EQ(plat::sessionTicket(), ticket);
    EXPECT_EQ(window.Manager().getProperty(QStringLiteral("SessionTicket")).toString(),
              QString::fromLatin1(ticket));
    EXPECT_TRUE(
        context->Server->Query(cusma, QString(), QStringLiteral("DEMO"), QStringLiteral("DEMO"))
            .isArray());
    // F2GetData takes a seven-element request by reference; an array result shows the logged-in
    // connection may read data.
    OleVariant request
        = OleVariant::arrayOf({ "CUSMA", "01", OleVariant(), false, "", "DEMO", "DEMO" });
    QList<OleVariant> args { OleVariant::byRef(request) };
    EXPECT_TRUE(context->Server->LookupModule()
                    .toObject()
                    ->invoke(QStringLiteral("F2GetData"), args)
                    .isArray());

    // The program's own connection logs in with the host's ticket.
    ASSERT_TRUE(window.OpenProgram(program)) << errors.join(u'\n').toStdString();
    OleVariant info;
    ASSERT_EQ(window.Current()->GetConnectionInfo(info), 0);
    EXPECT_EQ(info.element(3).toString(), QStringLiteral("合同品号类别建立作业"));
    window.FreeProgram();

    // After Logoff the ticket opens nothing.
    context->Server->Logoff();
    EXPECT_TRUE(plat::sessionTicket().isEmpty());
    // A fresh connection presents the old ticket by hand, and Connect is expected to answer 3 for
    // a ticket that Logoff has ended.
    plat::TSocketConnection late;
    late.SetAddress(QStringLiteral("localhost"));
    late.SetPort(server.port());
    late.SetServerName(QStringLiteral("Vemi11S.Class1"));
    late.SetTicket(ticket);
    QList<OleVariant> login { OleVariant::arrayOf(
        { "ZAMI04", "DS", "DEMO", "DEMO", "True", "False" }) };
    EXPECT_EQ(late.AppServer().toObject()->invoke(QStringLiteral("Connect"), login).toInt(), 3);
}

// halden logs in with the password it reads from standard input and opens
// the program; headless, a refused login is reported on standard error and
// ends the run instead of waiting for someone to answer a second login.
TEST(HaldenProgram, LogsInWithThePasswordFromStandardInput)
{
    // Each case gives the password fed on standard input, the exit code expected, and whether both
    // screenshots, host and program, are written.
    const struct
    {
        QString password;
        int exitCode;
        bool program;
    } cases[] = {
        { zt::DemoPassword, 0, true },
        { QStringLiteral("wrong"), 1, false },
    };
    zt::HostEnv env;
    env.addProgram(QStringLiteral("C_PKG"), zt::HostEnv::pluginPath(9));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        zt::TempDir dir;
        const QString shot = dir.filePath(QStringLiteral("halden.png"));
        QProcess halden;
        halden.start(zt::buildDir() + QStringLiteral("/bin/halden"),
                     { QStringLiteral("--user"), QStringLiteral("DS"), QStringLiteral("--company"),
                       QStringLiteral("DEMO"), QStringLiteral("--database"), QStringLiteral("DEMO"),
                       QStringLiteral("--password-file"), QStringLiteral("-"),
                       QStringLiteral("--open"), QStringLiteral("ZAMI04"), QStringLiteral("--show"),
                       QStringLiteral("--screenshot"), shot });
        // The password is sent with a newline and the channel is closed, so halden, told to read
        // "-", meets end of input after it.
        halden.write(c.password.toUtf8() + '\n');
        halden.closeWriteChannel();
        // Waits up to 60 seconds; a run left waiting on a dialog fails here.
        ASSERT_TRUE(halden.waitForFinished(60000));
        const QByteArray errors = halden.readAllStandardError();
        EXPECT_EQ(halden.exitCode(), c.exitCode) << errors.constData();
        EXPECT_EQ(QFile::exists(shot), c.program);
        EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("halden-program.png"))), c.program);
        // A refused run reports on standard error with lines prefixed "halden: ".
        if (!c.program) {
            EXPECT_TRUE(errors.contains("halden: ")) << errors.constData();
        }
    }
}
