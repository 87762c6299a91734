// The manager as a process other than halden creates it: through its
// registration, from HaldenManager.so.
#include "hostenv.h"
#include "platform/core/olevariant.h"
#include "platform/remote/automation.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using plat::OleVariant;

namespace {

// The class name every test registers, creates and looks up; the registration test also searches
// the registry file for it followed by '='.
const QString ManagerClass = QStringLiteral("HaldenWorkCenter.Manager");

// The manager library below the build folder; SetUp records this path and the registration test
// expects classLibraryPath to return it unchanged.
QString managerLibrary()
{
    return zt::buildDir() + QStringLiteral("/bin/HaldenManager.so");
}

// Converts the member name from Latin-1 and forwards the arguments to invoke; the empty default
// list serves members called without arguments, such as GetSysInfo.
OleVariant call(const std::shared_ptr<plat::AutomationObject> &object, const char *member,
                QList<OleVariant> args = {})
{
    return object->invoke(QString::fromLatin1(member), args);
}

class StandAloneManager : public ::testing::Test
{
protected:
    // Writes the class-to-library entry under the class-root key of the test environment's
    // registry before each test, so CreateOleObject can find the library by class name as an
    // outside process would.
    void SetUp() override
    {
        env.registry().set(QStringLiteral("HKEY_CLASSES_ROOT"), ManagerClass, managerLibrary());
    }
    zt::HostEnv env;
};

} // namespace

TEST_F(StandAloneManager, ConnectsAndAnswersTheMembersProgramsUse)
{
    const std::shared_ptr<plat::AutomationObject> manager
        = plat::CreateOleObject(ManagerClass).toObject();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->className(), ManagerClass);
    // Before Connect the ticket is empty; only a successful login fills it, with the company
    // followed by '/' as its prefix.
    EXPECT_TRUE(manager->getProperty(QStringLiteral("SessionTicket")).toString().isEmpty());
    EXPECT_EQ(call(manager, "Connect", { "DS", "DEMO", "DEMO", zt::DemoPassword }).toInt(), 0);
    // The ticket of the login, for the connections a program opens itself.
    EXPECT_TRUE(manager->getProperty(QStringLiteral("SessionTicket"))
                    .toString()
                    .startsWith(QStringLiteral("DEMO/")));
    // The ticket can be read but not set from outside: any assignment raises EOleSysError, so a
    // caller cannot replace the login's ticket with one of its own.
    EXPECT_THROW(manager->setProperty(QStringLiteral("SessionTicket"), "DEMO/forged"),
                 plat::EOleSysError);

    EXPECT_EQ(manager->getProperty(QStringLiteral("DependencyVersion")).toInt(), 8000);
    EXPECT_EQ(call(manager, "GetMessage", { "E", "000002" }).toString(), u"%s已经存在!");
    // CheckValue receives the database name and the data slot by reference; on success data comes
    // back as an array, and its element 1 is compared below.
    auto validator = manager->getProperty(QStringLiteral("Com_Validator")).toObject();
    OleVariant db = "DEMO", data;
    EXPECT_TRUE(call(validator, "CheckValue",
                     { "CUSMA", "01", OleVariant::byRef(db),
                       OleVariant::arrayOf({ "02", OleVariant() }), OleVariant::byRef(data) })
                    .toBool());
    EXPECT_EQ(data.element(1).toString(), u"机械零部件");
    auto counter = manager->getProperty(QStringLiteral("Com_Counter")).toObject();
    const OleVariant info = call(counter, "GetSysInfo");
    // GetSysInfo answers a two-dimensional array, so element (0, 0) is read with two indices.
    ASSERT_EQ(info.dimCount(), 2);
    EXPECT_EQ(info.element(0, 0).toString(), u"KVR002");
    // GETCOUNTER with SimpleSQL takes a four-element array whose first element is the query; the
    // answer is an array of rows, each row itself an array of column values.
    const OleVariant rows = call(
        counter, "GETCOUNTER",
        { "SimpleSQL",
          OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA WHERE MA001='02'", "", "DEMO", "N" }) });
    ASSERT_TRUE(rows.isArray());
    EXPECT_EQ(rows.element(0).element(0).toString(), u"02");

    // A manager of its own has no host window to start programs in.
    OleVariant result;
    // A manager created outside the host answers -7 here rather than starting the program.
    EXPECT_EQ(call(manager, "ExecWork",
                   { OleVariant::arrayOf({ "DS", "DEMO", "ZAMI04", 0 }), "", OleVariant(), 2,
                     OleVariant::byRef(result) })
                  .toInt(),
              -7);
}

// Each created manager is its own: one refused login leaves the other connected.
TEST_F(StandAloneManager, ARefusedLoginRaisesAndConnectsNothing)
{
    const auto good = plat::CreateOleObject(ManagerClass).toObject();
    const auto bad = plat::CreateOleObject(ManagerClass).toObject();
    // Two creations must give two distinct objects, otherwise the bad logins below would also
    // reach the connected manager.
    ASSERT_NE(good, bad);
    EXPECT_EQ(call(good, "Connect", { "DS", "DEMO", "DEMO", zt::DemoPassword }).toInt(), 0);
    // Each case pairs a refused login with a fragment that the raised message must contain.
    const struct
    {
        const char *user, *company, *password, *says;
    } cases[] = { { "XX", "DEMO", "demo", "用户[XX]不存在" },
                  { "DS", "DEMO", "", "用户[DS]不存在或密码不正确" },
                  { "DS", "ACME", "demo", "公司[ACME]" } };
    for (const auto &c : cases) {
        try {
            // Every case must throw; reaching ADD_FAILURE means the login was accepted.
            call(bad, "Connect", { c.user, c.company, "DEMO", c.password });
            ADD_FAILURE() << c.user << " " << c.company << " was accepted";
        } catch (const plat::Exception &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says)))
                << e.message().toStdString();
        }
    }
    // None of the bad manager's logins succeeded, so its counter throws, while the good manager's
    // counter still answers.
    auto counter = bad->getProperty(QStringLiteral("Com_Counter")).toObject();
    EXPECT_THROW(call(counter, "GetSysInfo"), plat::Exception);
    counter = good->getProperty(QStringLiteral("Com_Counter")).toObject();
    EXPECT_EQ(call(counter, "GetSysInfo").element(0, 0).toString(), u"KVR002");
    // Connect without login facts connects the server only.
    EXPECT_EQ(call(bad, "Connect").toInt(), 0);
}

// halden --register records the manager library; a library that cannot
// create the manager is refused and not recorded; --unregister removes it.
TEST(ManagerRegistration, HaldenRegistersTheManagerLibrary)
{
    zt::ScopedRegistry registry;
    // Runs the host binary with the given arguments, waits at most 30 s for it to finish and
    // returns its exit code.
    const auto halden = [](const QStringList &args) {
        QProcess process;
        process.start(zt::buildDir() + QStringLiteral("/bin/halden"), args);
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitCode();
    };
    // Reports false when the registry file cannot be opened, and otherwise whether it holds the
    // manager key followed by '='.
    const auto registered = [&registry] {
        QFile file(registry.filePath());
        return file.open(QIODevice::ReadOnly)
            && file.readAll().contains("HaldenWorkCenter.Manager=");
    };
    // A module library that cannot create the manager makes registration exit with 1, records
    // nothing, and leaves the class impossible to create.
    EXPECT_EQ(halden({ QStringLiteral("--register"), QStringLiteral("--module"),
                       zt::buildDir() + QStringLiteral("/server/OrvaneModules.so") }),
              1);
    EXPECT_FALSE(registered());
    EXPECT_THROW(plat::CreateOleObject(ManagerClass), plat::EOleSysError);

    // A plain --register records the manager library, so its path resolves and a created manager
    // answers its properties.
    ASSERT_EQ(halden({ QStringLiteral("--register") }), 0);
    EXPECT_TRUE(registered());
    EXPECT_EQ(plat::classLibraryPath(ManagerClass), managerLibrary());
    EXPECT_EQ(plat::CreateOleObject(ManagerClass)
                  .toObject()
                  ->getProperty(QStringLiteral("DependencyVersion"))
                  .toInt(),
              8000);

    // Unregistering removes the entry again, so the file no longer holds the key.
    ASSERT_EQ(halden({ QStringLiteral("--unregister") }), 0);
    EXPECT_FALSE(registered());
}

// The staged client folder registers the manager beside halden.
TEST(ManagerRegistration, TheClientFolderRegistersTheManager)
{
    const QString client = zt::buildDir() + QStringLiteral("/client");
    // For this scope the registry is the staged client folder's registry.ini, so the class path
    // resolves to the library beside it.
    const zt::ScopedEnv registry("ORVANE_REGISTRY",
                                 (client + QStringLiteral("/registry.ini")).toUtf8());
    EXPECT_EQ(plat::classLibraryPath(ManagerClass), client + QStringLiteral("/HaldenManager.so"));
    EXPECT_EQ(plat::CreateOleObject(ManagerClass).toObject()->className(), ManagerClass);
}
