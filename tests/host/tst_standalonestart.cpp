// A program window created by a process that is not the host and drives no
// controller: it creates the work-center manager itself and logs in with
// the stand-alone settings of the client configuration.
#include "hostenv.h"
#include "manager.h"
#include "modalanswerer.h"
#include "module/zami04cf.h"
#include "platform/remote/automation.h"
#include "platform/remote/sessionticket.h"
#include "root/rights.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using plat::OleVariant;

static void initFormResources()
{
    Q_INIT_RESOURCE(forms);
}

namespace {

// The program's window class, named as the library would name it: this
// test program's own file gives no program ID.
class TfrmStandAloneWindow : public zami::TfrmZami04
{
public:
    using TfrmZami04::TfrmZami04;
    void GetProgramID(QString &ID) const override { ID = QStringLiteral("ZAMI04"); }
};

class StandAloneStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initFormResources();
        halden::RegisterManagerClass([] { return std::make_shared<halden::THostContext>(); });
        plat::setSessionTicket({});
    }
    void TearDown() override
    {
        delete window.data();
        plat::unregisterClassFactory(QStringLiteral("HaldenWorkCenter.Manager"));
        plat::setSessionTicket({});
    }

    //! The [StandAlone] section of OrvaneC.ini.
    void setLogin(const QString &user, const QString &passwordFile)
    {
        QFile ini(env.clientPath() + QStringLiteral("/OrvaneC.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QStringLiteral("\n[StandAlone]\nUser=%1\nCompany=DEMO\nDatabase=DEMO\n"
                                 "PasswordFile=%2\n")
                      .arg(user, passwordFile)
                      .toUtf8());
    }
    //! A password file with those permissions.
    QString passwordFile(const QByteArray &password, QFileDevice::Permissions permissions)
    {
        const QString path = files.writeFile(QStringLiteral("password"), password + '\n');
        QFile::setPermissions(path, permissions);
        return path;
    }
    void create()
    {
        window = plat::Create<TfrmStandAloneWindow>();
        ASSERT_FALSE(window->IsHosted());
    }
    //! Shows the window and waits (5 s at most) until it is freed.
    bool closesWhenShown()
    {
        window->Show();
        QDeadlineTimer deadline(5000);
        while (window && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return window.isNull();
    }

    zt::HostEnv env;
    zt::TempDir files;
    QPointer<TfrmStandAloneWindow> window;
};

const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

TEST_F(StandAloneStart, LogsInWithTheStandAloneSettingsThroughItsOwnManager)
{
    setLogin(QStringLiteral("LIN"), passwordFile(zt::DemoPassword.toUtf8(), OwnerOnly));
    zt::ModalAnswerer dialogs;
    create();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.joined();
    EXPECT_FALSE(window->CloseOnPaint);
    const std::shared_ptr<plat::AutomationObject> manager = window->Brokers->HostObject.toObject();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->className(), QStringLiteral("HaldenWorkCenter.Manager"));
    // The manager logged on; the window's own connections present its ticket.
    const QString ticket = manager->getProperty(QStringLiteral("SessionTicket")).toString();
    EXPECT_TRUE(ticket.startsWith(QStringLiteral("DEMO/"))) << ticket.toStdString();
    EXPECT_EQ(plat::sessionTicket(), ticket.toLatin1());
    EXPECT_EQ(window->Brokers->UserID, QStringLiteral("LIN"));
    EXPECT_EQ(window->Brokers->CompanyID, QStringLiteral("DEMO"));
    EXPECT_EQ(window->DatabaseName, QStringLiteral("DEMO"));
    // No host handed rights data over.
    EXPECT_EQ(window->HostRightsData.dimCount(), 2);
    EXPECT_EQ(window->DetailRights,
              zami::DetailRightsOfPowerData(QStringLiteral(",Y,Y,YYYYNYYNYNNN,NYYNNNN,NNNNNNN")));
    EXPECT_EQ(window->Caption(), QStringLiteral("合同品号类别建立作业[华东示范贸易有限公司]"));

    // It stays open when shown.
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    window->widget()->repaint();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->IsWindowVisible());
}

// A start that cannot log in says why in a box titled "Error!!" and the
// window closes as soon as it is first painted.
TEST_F(StandAloneStart, AFailedStartShowsTheErrorAndClosesAtFirstPaint)
{
    const struct
    {
        const char *user;
        QByteArray password;
        QFileDevice::Permissions permissions;
        const char *says;
    } cases[] = {
        { "LIN", "demo", OwnerOnly | QFileDevice::ReadGroup, "chmod 600" },
        { "LIN", "demo", OwnerOnly | QFileDevice::ReadOther, "其他用户也能读写" },
        { "LIN", "wrong", OwnerOnly, "用户[LIN]不存在或密码不正确" },
        { "NOBODY", "demo", OwnerOnly, "用户[NOBODY]不存在或密码不正确" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        // A fresh configuration per case: HostEnv writes OrvaneC.ini anew.
        env.setCodePages(QStringLiteral("936"), QStringLiteral("936"));
        const QString file = passwordFile(c.password, c.permissions);
        setLogin(QString::fromLatin1(c.user), file);
        zt::ModalAnswerer dialogs;
        create();
        ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.joined();
        EXPECT_EQ(dialogs.titles()[0], QStringLiteral("Error!!"));
        EXPECT_TRUE(dialogs.texts()[0].contains(QString::fromUtf8(c.says))) << dialogs.joined();
        EXPECT_TRUE(window->CloseOnPaint);
        EXPECT_TRUE(plat::sessionTicket().isEmpty());
        EXPECT_TRUE(closesWhenShown());
        QFile::setPermissions(file, OwnerOnly);
    }
}

TEST_F(StandAloneStart, AMissingPasswordFileIsNamed)
{
    const QString missing = files.filePath(QStringLiteral("nothing-here"));
    setLogin(QStringLiteral("LIN"), missing);
    zt::ModalAnswerer dialogs;
    create();
    ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.joined();
    EXPECT_EQ(dialogs.titles()[0], QStringLiteral("Error!!"));
    EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("无法读取密码文件[%1]").arg(missing)))
        << dialogs.joined();
    EXPECT_TRUE(closesWhenShown());
}
