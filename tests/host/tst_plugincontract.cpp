/*
 * Checks each built plug-in library, releases 9 and 7, against the controller contract the host
 * relies on. Each library is loaded with dlopen and driven only through GetController and
 * TDLLBaseController. The fixture logs the window in first. Each test then makes controllers whose
 * HostObject is a VersionedHost wrapping the window's manager, so the DependencyVersion the
 * plug-in reads can be set per case while every other call passes through. OnEvent appends each
 * event code to events, which the tests compare in order.
 */
#include "hostenv.h"
#include "hostwindow.h"
#include "platform/remote/automation.h"
#include "plugin/dllbasectrller.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace halden;
using plat::OleVariant;

namespace {

// The real manager, but with the DependencyVersion a test wants (Empty: a
// host that lacks the member).
class VersionedHost : public plat::AutomationObject
{
public:
    VersionedHost(std::shared_ptr<plat::AutomationObject> manager, OleVariant version)
        : m_manager(std::move(manager))
        , m_version(std::move(version))
    { }
    QString className() const override { return m_manager->className(); }
    OleVariant invoke(const QString &name, QList<OleVariant> &args) override
    {
        return m_manager->invoke(name, args);
    }
    OleVariant getProperty(const QString &name) override
    {
        // Names compare case-insensitively; any other property goes to the real manager.
        if (name.compare(QLatin1String("DependencyVersion"), Qt::CaseInsensitive) != 0)
            return m_manager->getProperty(name);
        // An empty version stands for a host without the member, so the lookup throws the same way
        // an unknown name does.
        if (m_version.isEmpty())
            throw plat::Exception(QStringLiteral("Unknown name \"DependencyVersion\""));
        return m_version;
    }
    void setProperty(const QString &name, const OleVariant &value) override
    {
        m_manager->setProperty(name, value);
    }

private:
    std::shared_ptr<plat::AutomationObject> m_manager;
    OleVariant m_version;
};

// A host's view of one built plug-in: loaded with dlopen, driven only
// through the shared controller declaration.
class PluginContract : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        window.ReportError = [this](const QString &text) { errors << text; };
        ASSERT_TRUE(window.Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword))
            << errors.join(u'\n').toStdString();
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here;
        // RTLD_LOCAL keeps the library's symbols out of later loads.
        handle = dlopen(zt::HostEnv::pluginPath(GetParam()).toLocal8Bit().constData(),
                        RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        getController = reinterpret_cast<GetControllerFunc>(dlsym(handle, "GetController"));
        ASSERT_NE(getController, nullptr);
    }
    // Program libraries stay loaded: their windows leave registrations behind.

    std::unique_ptr<zami::TDLLBaseController> controller(const OleVariant &version)
    {
        // The caller owns the controller GetController returns, and the unique_ptr deletes it at
        // the end of the test.
        std::unique_ptr<zami::TDLLBaseController> c(getController());
        c->HostObject
            = OleVariant(std::make_shared<VersionedHost>(window.HostObject().toObject(), version));
        c->OnEvent = [this](qint32 code, zami::TDLLBaseController *) { events << code; };
        return c;
    }
    static OleVariant params() { return OleVariant::arrayOf({ "DS", "DEMO", "DEMO", 0, "" }); }

    zt::HostEnv env;
    std::shared_ptr<THostContext> context = std::make_shared<THostContext>();
    THostWindow window { context };
    QStringList errors;
    QList<qint32> events;
    void *handle = nullptr;
    GetControllerFunc getController = nullptr;
};

} // namespace

TEST_P(PluginContract, ParametersRightsSilentCloseAndStateAfterwards)
{
    auto c = controller(8000);
    ASSERT_EQ(c->CreateWindow(params()), 0) << errors.join(u'\n').toStdString();
    EXPECT_EQ(events, QList<qint32> { 0x100 });
    EXPECT_NE(c->GetHandle(), 0u);

    // SetParams answers 0 for an array whose second element is a nested array or a plain value,
    // and -1 for a non-array or null.
    EXPECT_EQ(c->SetParams(OleVariant::arrayOf({ "unused", OleVariant::arrayOf({ "MA001", 5 }) })),
              0);
    EXPECT_EQ(c->SetParams(OleVariant::arrayOf({ "unused", "plain" })), 0);
    EXPECT_EQ(c->SetParams(OleVariant(QStringLiteral("not an array"))), -1);
    EXPECT_EQ(c->SetParams(OleVariant::null()), -1);
    EXPECT_EQ(c->SetRightsAndMode(10, 0xF7, QStringLiteral("param")), 0);
    EXPECT_EQ(c->SetRightsAndMode(6, 0xFF, OleVariant()), 0);

    // The silent close: only 0x130 follows 0x100. Afterwards the handle, visibility, ReturnCode
    // and connection info all read as empty or failed.
    c->CloseWindow(true);
    EXPECT_EQ(events, (QList<qint32> { 0x100, 0x130 })) << "a silent close raises no 0x140";
    EXPECT_TRUE(c->IsWindowFreed());
    EXPECT_EQ(c->GetHandle(), 0u);
    EXPECT_EQ(c->IsVisible(), 0);
    EXPECT_EQ(c->ReturnCode, 0);
    OleVariant info;
    EXPECT_EQ(c->GetConnectionInfo(info), -1);
    // A second close on a freed window adds no event.
    c->CloseWindow(false);
    EXPECT_EQ(events.size(), 2);
}

TEST_P(PluginContract, HostVersionIsCheckedByReleaseNine)
{
    struct Case
    {
        OleVariant version;
        const char *error; // release 9
    };
    const Case cases[] = {
        { 8000, nullptr },
        { 8001,
          "HaldenWorkCenter version too old,please update!This program's version is too old, "
          "please update." },
        { 7999,
          "HaldenWorkCenter version too old,please update!HaldenWorkCenter version too old,please "
          "update." },
        { OleVariant(),
          "HaldenWorkCenter version too old,please update!Unknown name \"DependencyVersion\"" },
    };
    for (const auto &k : cases) {
        auto c = controller(k.version);
        // Release 7 accepts every version. Release 9 accepts only 8000 and throws the texts in
        // cases for a higher, lower or missing version.
        if (GetParam() == 7 || !k.error) {
            EXPECT_EQ(c->CreateWindow(params()), 0) << k.version.toString().toStdString();
            continue;
        }
        try {
            c->CreateWindow(params());
            ADD_FAILURE() << "accepted DependencyVersion " << k.version.toString().toStdString();
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(k.error));
        }
    }
}

// Parameter values become r9 and r7 in the test names.
INSTANTIATE_TEST_SUITE_P(Releases, PluginContract, ::testing::Values(9, 7),
                         [](const auto &info) { return "r" + std::to_string(info.param); });
