/*
 * Tests the module controller against a fake window and a fake automation host, checking which
 * events it raises and what it leaves in the window. The fixture installs a factory that always
 * builds a FakeWindow and captures shown messages. It also gives the controller a host reporting
 * dependency version 8000 and records every event code. Tests then drive creation, parameters,
 * rights and open modes, visibility, modal runs and the close paths. The last group frees the
 * controller from inside its own event handler and checks that nothing touches it afterwards.
 * FakeWindow::alive is shared by all tests and only drops when a window is freed, so it shows
 * leaks or re-creation.
 */
#include "kernel/messages.h"
#include "kernel/release.h"
#include "platform/core/exception.h"
#include "platform/remote/automation.h"
#include "plugin/dllmtctrller.h"

#include <QObject>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace zami;
using plat::OleVariant;

namespace {

// Records what the controller does to it; freeing it raises OnDestroy as a
// real window does.
class FakeWindow : public TModuleWindowContract
{
public:
    // Each live window adds one, so tests can compare alive with 0 or 1 to prove the controller
    // freed its window or kept the same one.
    FakeWindow() { ++alive; }
    ~FakeWindow() override
    {
        // Set before OnDestroy fires, so a handler that asks IsDestroying during the event already
        // sees true.
        destroying = true;
        if (OnDestroy)
            OnDestroy(&sender);
        --alive;
    }

    bool StartUp(const OleVariant &params) override
    {
        // Kept so tests can tell whether the controller ever started the window: an empty value
        // means StartUp was never called.
        startParams = params;
        return startUpResult;
    }
    // Snapshots Rights at the moment of the call, which shows that the controller set Rights
    // before it asked the window to apply them.
    void ApplyRights() override { appliedRights = Rights; }
    QString BrokerUserID() const override { return QStringLiteral("DS"); }
    QString BrokerCompanyID() const override { return QStringLiteral("DEMO"); }
    QString BrokerProgramID() const override { return QStringLiteral("ZAMI04"); }
    QString BrokerProgramName() const override { return QStringLiteral("合约品号类别维护作业"); }
    void SetBrokerHostObject(const OleVariant &host) override { brokerHost = host; }
    QObject *AsObject() override { return &sender; }
    bool IsWindowVisible() const override { return visible; }
    void SetWindowVisible(bool v) override { visible = v; }
    void RestoreAndBringToFront() override { ++raised; }
    // A fixed value that the visibility test expects back from GetHandle.
    quintptr WindowHandle() override { return 0x1234; }
    int ShowModal() override
    {
        // The modal test expects this text to reach the caller's result.
        ReturnValue = QStringLiteral("chosen");
        return 1;
    }
    bool IsDestroying() const override { return destroying; }

    // Static and never reset by the fixture, so a test that leaves a window alive shifts the count
    // seen by later tests.
    static inline int alive = 0;
    // Reset to true in SetUp because one test switches it to false.
    static inline bool startUpResult = true;
    QObject sender;
    OleVariant startParams;
    OleVariant brokerHost;
    TRights appliedRights;
    bool visible = false;
    bool destroying = false;
    int raised = 0;
};

// Exposes only the DependencyVersion property. Every other name, method or property write throws
// the same error text that the version-check cases expect.
class FakeHost : public plat::AutomationObject
{
public:
    explicit FakeHost(OleVariant version)
        : m_version(std::move(version))
    { }
    QString className() const override { return QStringLiteral("HaldenWorkCenter.Manager"); }
    OleVariant invoke(const QString &name, QList<OleVariant> &) override { return unknown(name); }
    OleVariant getProperty(const QString &name) override
    {
        // The name match ignores case. An empty stored version makes the property act as missing,
        // so the lookup falls through to the throw.
        if (name.compare(QLatin1String("DependencyVersion"), Qt::CaseInsensitive) == 0
            && !m_version.isEmpty())
            return m_version;
        return unknown(name);
    }
    void setProperty(const QString &name, const OleVariant &) override { unknown(name); }
    void setVersion(OleVariant version) { m_version = std::move(version); }

private:
    // Always throws, so the declared return value is never produced.
    [[noreturn]] OleVariant unknown(const QString &name) const
    {
        throw plat::Exception(QStringLiteral("Unknown name \"%1\"").arg(name));
    }
    OleVariant m_version;
};

class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every window made while a fixture test runs is therefore a FakeWindow, which is what
        // makes the casts in window() and in the tests valid.
        MainWindowClass = []() -> TModuleWindowContract * { return new FakeWindow; };
        FakeWindow::startUpResult = true;
        // The previous handler is saved so that TearDown can put it back, which keeps captured
        // messages from leaking into other tests.
        previousHandler = SetShowMessageHandler([this](const QString &text) { messages << text; });
        // 8000 is the version that the version-check table accepts without any message.
        controller.HostObject = OleVariant(std::make_shared<FakeHost>(OleVariant(8000)));
        controller.OnEvent = [this](qint32 code, TDLLBaseController *sender) {
            events << code;
            // Every event seen here must come from the fixture's own controller. Tests that build
            // other controllers give them their own handlers.
            EXPECT_EQ(sender, &controller);
        };
    }
    void TearDown() override
    {
        SetShowMessageHandler(previousHandler);
        MainWindowClass = nullptr;
    }
    FakeWindow *window() const { return static_cast<FakeWindow *>(controller.Window); }
    void create()
    {
        // Element 1, "DEMO", is what the creation test expects to find in the window's start
        // parameters.
        ASSERT_EQ(controller.CreateWindow(OleVariant::arrayOf({ "DS", "DEMO", "DEMODB", 0, "" })),
                  0);
    }

    QList<qint32> events;
    QStringList messages;
    MessageHandler previousHandler;
    // Last, so that it closes its window while the lists above still exist.
    TDLLMTCtrller controller;
};

} // namespace

TEST(Controller, GetControllerMakesIndependentControllers)
{
    // Each call must return a separate TDLLMTCtrller. A value written into one must not show in
    // the other, and a fresh controller must report that no window is held.
    std::unique_ptr<TDLLBaseController> a(NewController());
    std::unique_ptr<TDLLBaseController> b(NewController());
    ASSERT_NE(dynamic_cast<TDLLMTCtrller *>(a.get()), nullptr);
    EXPECT_NE(a.get(), b.get());
    a->ReturnCode = 7;
    EXPECT_EQ(b->ReturnCode, 0);
    EXPECT_TRUE(a->IsWindowFreed());
}

TEST(Controller, WithoutAWindowEveryOperationFailsQuietly)
{
    // With no window, GetVersion leaves its argument unchanged, the queries return 0 and the
    // setters return -1. CloseWindow then does nothing.
    TDLLMTCtrller c;
    QString version = QStringLiteral("kept");
    c.GetVersion(version);
    EXPECT_EQ(version, QLatin1String("kept"));
    OleVariant info;
    EXPECT_EQ(c.IsVisible(), 0);
    EXPECT_EQ(c.GetHandle(), 0u);
    EXPECT_EQ(c.SetParams(OleVariant::arrayOf({ 0, "x" })), -1);
    EXPECT_EQ(c.SetRightsAndMode(1, 0xFF, {}), -1);
    EXPECT_EQ(c.GetConnectionInfo(info), -1);
    EXPECT_TRUE(info.isEmpty());
    c.CloseWindow(false);
    EXPECT_TRUE(c.IsWindowFreed());
}

TEST(Controller, MissingWindowClassIsAnInternalError)
{
    // A plain test, outside the fixture, so no window factory is installed and CreateWindow must
    // throw this exact internal-error text.
    TDLLMTCtrller c;
    try {
        c.CreateWindow({});
        FAIL() << "no exception";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("KVR DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible"));
    }
    EXPECT_TRUE(c.IsWindowFreed());
}

TEST_F(ControllerTest, CreateHooksStartsAndReportsOnce)
{
    // The window must get the start parameters and the host object and be announced once. Its
    // ModuleFileName must be an absolute path.
    create();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(events, QList<qint32> { evWindowCreated });
    EXPECT_EQ(window()->startParams.element(1).toString(), QLatin1String("DEMO"));
    EXPECT_TRUE(window()->brokerHost.isObject());
    EXPECT_TRUE(window()->ModuleFileName.startsWith(QLatin1Char('/')));

    // A second call neither re-creates, nor announces, nor hooks again: the
    // show hook still reports once.
    FakeWindow::startUpResult = false;
    EXPECT_EQ(controller.CreateWindow({}), -1);
    // alive stays 1, so the second call kept the existing window instead of building another.
    EXPECT_EQ(FakeWindow::alive, 1);
    // Firing the show hook by hand must add exactly one evWindowShown, which would not hold if the
    // hook had been chained twice.
    window()->OnShow(&window()->sender);
    EXPECT_EQ(events, (QList<qint32> { evWindowCreated, evWindowShown }));
}

TEST_F(ControllerTest, SavedHandlersRunBeforeTheEvent)
{
    // The window brings its own OnHide. The controller must keep it and run it before it reports
    // evWindowHidden.
    MainWindowClass = []() -> TModuleWindowContract * {
        auto *w = new FakeWindow;
        w->OnHide = [w](QObject *) { w->ReturnCode = 42; };
        return w;
    };
    create();
    window()->OnHide(&window()->sender);
    EXPECT_EQ(window()->ReturnCode, 42);
    EXPECT_EQ(events.last(), evWindowHidden);
}

TEST_F(ControllerTest, SetParamsForms)
{
    create();
    // Element 0 is ignored. A two-element array in element 1 supplies both the text and the value.
    EXPECT_EQ(controller.SetParams(
                  OleVariant::arrayOf({ "unused", OleVariant::arrayOf({ "MA001", 5 }) })),
              0);
    EXPECT_EQ(window()->ParamText, QLatin1String("MA001"));
    EXPECT_EQ(window()->ParamValue.toInt(), 5);

    // Cleared first, so the plain form can be shown to leave ParamValue unset.
    window()->ParamValue = OleVariant();
    EXPECT_EQ(controller.SetParams(OleVariant::arrayOf({ 0, "plain" })), 0);
    EXPECT_EQ(window()->ParamText, QLatin1String("plain"));
    EXPECT_TRUE(window()->ParamValue.isEmpty());

    // A bare string, null, a one-element array and a one-element inner array are all refused with
    // -1, and each leaves the previous parameters as they were.
    for (const OleVariant &bad :
         { OleVariant(QStringLiteral("text")), OleVariant::null(), OleVariant::arrayOf({ 1 }),
           OleVariant::arrayOf({ 0, OleVariant::arrayOf({ "only" }) }) }) {
        EXPECT_EQ(controller.SetParams(bad), -1);
        EXPECT_EQ(window()->ParamText, QLatin1String("plain"));
        EXPECT_TRUE(window()->ParamValue.isEmpty());
    }
}

TEST_F(ControllerTest, RightsBitsAndOpenModes)
{
    create();
    // Host mode 10 maps to window mode 9 and keeps its parameter. The mask 0xF7 clears host bit 3,
    // which guards element 1, so 0x1FF becomes 0x1FD.
    EXPECT_EQ(controller.SetRightsAndMode(10, 0xF7, QStringLiteral("param")), 0);
    TRights expected(0x1FF);
    expected.reset(1);
    EXPECT_EQ(window()->Rights, expected);
    EXPECT_EQ(window()->appliedRights, expected);
    EXPECT_EQ(window()->OpenMode, 9);
    EXPECT_EQ(window()->ModeParam.toString(), QLatin1String("param"));

    // Reset so the second call's effect shows alone. Mode 6 maps to 0 and drops its parameter, and
    // 0xFF clears no right.
    window()->Rights = TRights(0x1FF);
    window()->ModeParam = OleVariant();
    EXPECT_EQ(controller.SetRightsAndMode(6, 0xFF, QStringLiteral("ignored")), 0);
    EXPECT_EQ(window()->Rights, TRights(0x1FF));
    EXPECT_EQ(window()->OpenMode, 0);
    EXPECT_TRUE(window()->ModeParam.isEmpty());

    // Bit i guards element kRights[i]; bits above 7 and element 8 never change.
    EXPECT_EQ(RightsAfterHostBits(TRights(0x1FF), 0xFF00), TRights(0x100));
    EXPECT_EQ(RightsAfterHostBits(TRights(0x1FF), ~0x2), TRights(0x1FF & ~(1 << 3)));
    EXPECT_EQ(RightsAfterHostBits(TRights(0x1FF), ~0x4), TRights(0x1FF & ~(1 << 2)));
    EXPECT_EQ(RightsAfterHostBits(TRights(0x1FF), ~0x10), TRights(0x1FF & ~(1 << 4)));
}

TEST(OpenModes, HostModesMapToWindowModes)
{
    // Host mode 13 maps to 11, except in release 7, where it falls to 0 like the other unmapped
    // modes.
    const int eleven = isRelease7() ? 0 : 11;
    // Each row is host mode, expected window mode, and whether the mode parameter is kept. Only
    // modes 7, 8 and 10 keep it, and 6, 9, 14, 0 and -1 all give 0.
    const std::tuple<int, int, bool> cases[]
        = { { 1, 1, false }, { 5, 5, false },   { 7, 7, true },        { 8, 8, true },
            { 10, 9, true }, { 12, 10, false }, { 13, eleven, false }, { 0, 0, false },
            { 6, 0, false }, { 9, 0, false },   { 14, 0, false },      { -1, 0, false } };
    for (const auto &[host, mode, keeps] : cases)
        EXPECT_EQ(OpenModeOfHostMode(host), std::make_pair(quint8(mode), keeps)) << host;
}

TEST_F(ControllerTest, SilentCloseFreesWithoutTheCloseEvent)
{
    create();
    window()->ReturnCode = 3;
    window()->ReturnValue = QStringLiteral("done");
    // A silent close raises evWindowDestroyed but not evWindowClosing. The window's return code
    // and value must still be copied to the controller before the window is freed.
    controller.CloseWindow(true);
    EXPECT_EQ(events, (QList<qint32> { evWindowCreated, evWindowDestroyed }));
    EXPECT_EQ(FakeWindow::alive, 0);
    EXPECT_TRUE(controller.IsWindowFreed());
    EXPECT_EQ(controller.GetHandle(), 0u);
    EXPECT_EQ(controller.ReturnCode, 3);
    EXPECT_EQ(controller.ReturnValue.toString(), QLatin1String("done"));
}

TEST_F(ControllerTest, ModalRunReturnsTheResultAndCloses)
{
    create();
    OleVariant result;
    // The modal result is the window's ReturnValue from ShowModal. The controller must then close
    // and free the window, raising closing and destroyed in that order.
    controller.ShowModalWindow(result);
    EXPECT_EQ(result.toString(), QLatin1String("chosen"));
    EXPECT_EQ(events, (QList<qint32> { evWindowCreated, evWindowClosing, evWindowDestroyed }));
    EXPECT_TRUE(controller.IsWindowFreed());
}

TEST_F(ControllerTest, VisibilityHandleAndConnectionInfo)
{
    create();
    // Showing also brings the window to the front once. IsVisible reports a visible window as -1,
    // not 1.
    controller.SetVisible(1);
    EXPECT_EQ(controller.IsVisible(), -1);
    EXPECT_EQ(window()->raised, 1);
    controller.SetVisible(0);
    EXPECT_EQ(controller.IsVisible(), 0);
    EXPECT_EQ(controller.GetHandle(), 0x1234u);
    OleVariant info;
    // The connection info is an array indexed 0 to 3. Elements 2 and 3 are the window's program ID
    // and program name.
    ASSERT_EQ(controller.GetConnectionInfo(info), 0);
    EXPECT_EQ(info.lowBound(1), 0);
    EXPECT_EQ(info.highBound(1), 3);
    EXPECT_EQ(info.element(2).toString(), QLatin1String("ZAMI04"));
    EXPECT_EQ(info.element(3).toString(), QStringLiteral("合约品号类别维护作业"));
}

TEST_F(ControllerTest, DestroyingTheControllerClosesItsWindow)
{
    {
        TDLLMTCtrller c;
        QList<qint32> seen;
        // seen is declared after c, so it is destroyed first. The handler is therefore swapped to
        // the fixture's list before c's destructor raises its events.
        c.OnEvent = [&seen](qint32 code, TDLLBaseController *) { seen << code; };
        // Shares the fixture's host, whose version passes the check.
        c.HostObject = controller.HostObject;
        ASSERT_EQ(c.CreateWindow({}), 0);
        c.OnEvent = [this](qint32 code, TDLLBaseController *) { events << code; };
    }
    EXPECT_EQ(events, (QList<qint32> { evWindowClosing, evWindowDestroyed }));
    EXPECT_EQ(FakeWindow::alive, 0);
}

TEST_F(ControllerTest, HostVersionCheck)
{
    struct Case
    {
        OleVariant version; // Empty: the host lacks the member
        // How many messages the controller must show before it throws.
        int messages;
        const char *error;
    };
    const Case cases[] = {
        { 8000, 0, nullptr },
        { 8001, 2,
          "HaldenWorkCenter version too old,please update!This program's version is too old, "
          "please update." },
        { 7999, 2,
          "HaldenWorkCenter version too old,please update!HaldenWorkCenter version too old,please "
          "update." },
        { OleVariant(), 1,
          "HaldenWorkCenter version too old,please update!Unknown name \"DependencyVersion\"" },
    };
    for (const auto &c : cases) {
        // A fresh controller per case, so each case checks the host once on a new window.
        TDLLMTCtrller ctl;
        ctl.HostObject = OleVariant(std::make_shared<FakeHost>(c.version));
        messages.clear();
        // Release 7 does no version check, so every case must then succeed silently, just like the
        // accepted version.
        if (isRelease7() || !c.error) {
            EXPECT_EQ(ctl.CreateWindow({}), 0);
            EXPECT_TRUE(messages.isEmpty());
            continue;
        }
        // A refused host throws an error made of the shown messages joined together. The test
        // compares that whole text.
        try {
            ctl.CreateWindow({});
            ADD_FAILURE() << "no exception for " << c.error;
        } catch (const plat::Exception &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(messages.size(), c.messages) << c.error;
        // Created, but neither hooked nor started nor announced.
        ASSERT_NE(ctl.Window, nullptr);
        EXPECT_TRUE(static_cast<FakeWindow *>(ctl.Window)->startParams.isEmpty());
        EXPECT_FALSE(ctl.Window->OnShow);
    }
}

TEST_F(ControllerTest, CreatingAgainAfterAFailedCheckChecksAgain)
{
    if (isRelease7())
        GTEST_SKIP() << "release 7 checks no host version";
    // 7999 is below the required version, so every attempt fails until setVersion changes it.
    auto host = std::make_shared<FakeHost>(OleVariant(7999));
    QList<qint32> seen;
    TDLLMTCtrller ctl;
    ctl.OnEvent = [&seen](qint32 code, TDLLBaseController *) { seen << code; };
    ctl.HostObject = OleVariant(host);
    const OleVariant params = OleVariant::arrayOf({ "DS", "DEMO", "DEMODB", 0, "" });

    // Still the wrong host: refused again, and the window stays unstarted.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each refused attempt keeps the one created window. It is never started, never given the
        // host, never hooked and never announced.
        EXPECT_THROW(ctl.CreateWindow(params), plat::Exception);
        ASSERT_NE(ctl.Window, nullptr);
        auto *w = static_cast<FakeWindow *>(ctl.Window);
        EXPECT_TRUE(w->startParams.isEmpty());
        EXPECT_TRUE(w->brokerHost.isEmpty());
        EXPECT_FALSE(w->OnShow);
        EXPECT_TRUE(seen.isEmpty());
    }
    EXPECT_EQ(FakeWindow::alive, 1);

    // A host that fits now: the same window is checked, given the host and
    // announced before it starts.
    host->setVersion(8000);
    // Cleared so that only messages from the successful attempt are counted.
    messages.clear();
    EXPECT_EQ(ctl.CreateWindow(params), 0);
    auto *w = static_cast<FakeWindow *>(ctl.Window);
    EXPECT_EQ(FakeWindow::alive, 1);
    EXPECT_TRUE(messages.isEmpty());
    // The window is announced once, only on the successful attempt, and before StartUp runs.
    EXPECT_EQ(seen, QList<qint32> { evWindowCreated });
    EXPECT_TRUE(w->brokerHost.isObject());
    EXPECT_EQ(w->startParams.element(0).toString(), QLatin1String("DS"));
    EXPECT_TRUE(w->OnShow);
}

namespace {

// A host that frees its controller from its event handler. The controller
// lives in storage that the host poisons once it destroyed it, so any write
// the controller makes afterwards shows, with or without a sanitizer.
struct FreeingHost
{
    // Raw storage for placement new, so the bytes can be checked after the controller's destructor
    // has run.
    alignas(TDLLMTCtrller) unsigned char storage[sizeof(TDLLMTCtrller)];
    qint32 freeOn = 0;
    QList<qint32> events;
    bool freed = false;
    // What the controller told the host of the window when it was destroyed.
    qint32 returnCode = -1;
    bool windowFreed = false;

    static constexpr unsigned char Poison = 0xA5;
    // Static because the event handler must capture nothing. Its own state would die along with
    // the controller that holds it.
    static inline FreeingHost *current = nullptr;

    TDLLMTCtrller *make()
    {
        current = this;
        auto *c = new (storage) TDLLMTCtrller;
        // No captures: the handler's own object dies with the controller.
        c->OnEvent = [](qint32 code, TDLLBaseController *sender) {
            FreeingHost *host = current;
            host->events << code;
            // Reads ReturnCode and IsWindowFreed before any freeing below, so they show what the
            // controller had done by the time of the destroyed event.
            if (code == evWindowDestroyed) {
                host->returnCode = sender->ReturnCode;
                host->windowFreed = sender->IsWindowFreed();
            }
            // The freed flag makes sure the controller is destroyed only once, even if more events
            // of the chosen code arrive.
            if (code != host->freeOn || host->freed)
                return;
            host->freed = true;
            static_cast<TDLLMTCtrller *>(sender)->~TDLLMTCtrller();
            // Poisoned right after the destructor, so any later write by the controller changes
            // some byte and makes untouched() fail.
            std::memset(host->storage, Poison, sizeof host->storage);
        };
        return c;
    }
    bool untouched() const
    {
        // True only if every byte still holds the poison value.
        return std::all_of(std::begin(storage), std::end(storage),
                           [](unsigned char b) { return b == Poison; });
    }
};

// The three ways the window can go: a normal close, a silent close, or the window being deleted
// directly.
enum class Ending { Close, SilentClose, WindowFreesItself };

struct FreeingCase
{
    const char *name;
    qint32 freeOn;
    Ending ending;
    QList<qint32> events; // after the window was created
};

// Lets gtest print a parameter by its case name instead of its raw bytes.
void PrintTo(const FreeingCase &c, std::ostream *os)
{
    *os << c.name;
}

class HostFreesController : public ControllerTest, public ::testing::WithParamInterface<FreeingCase>
{
};

} // namespace

TEST_P(HostFreesController, NothingTouchesTheControllerAfterwards)
{
    const FreeingCase &c = GetParam();
    FreeingHost host;
    host.freeOn = c.freeOn;
    TDLLMTCtrller *ctl = host.make();
    ctl->HostObject = controller.HostObject;
    ASSERT_EQ(ctl->CreateWindow(OleVariant::arrayOf({ "DS", "DEMO", "DEMODB", 0, "" })), 0);
    // 9 must reach host.returnCode, which proves the return code was copied to the controller
    // before evWindowDestroyed was raised.
    static_cast<FakeWindow *>(ctl->Window)->ReturnCode = 9;
    // Drops evWindowCreated, so each case's list starts from the ending.
    host.events.clear();

    switch (c.ending) {
    case Ending::Close:
        ctl->CloseWindow(false);
        break;
    case Ending::SilentClose:
        ctl->CloseWindow(true);
        break;
    case Ending::WindowFreesItself:
        // Deleting the window directly runs its OnDestroy hook, so the controller learns of the
        // loss only through that event.
        delete ctl->Window;
        break;
    }
    ASSERT_TRUE(host.freed);
    EXPECT_TRUE(host.untouched());
    EXPECT_EQ(FakeWindow::alive, 0);
    EXPECT_EQ(host.events, c.events);
    EXPECT_EQ(host.returnCode, 9);
    EXPECT_TRUE(host.windowFreed);
}

// Each case is named after its name field, which gtest requires to be a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Events, HostFreesController,
    ::testing::Values(FreeingCase { "OnDestroyedAfterClose",
                                    evWindowDestroyed,
                                    Ending::Close,
                                    { evWindowClosing, evWindowDestroyed } },
                      FreeingCase { "OnDestroyedAfterSilentClose",
                                    evWindowDestroyed,
                                    Ending::SilentClose,
                                    { evWindowDestroyed } },
                      FreeingCase { "OnDestroyedWindowGoneByItself",
                                    evWindowDestroyed,
                                    Ending::WindowFreesItself,
                                    { evWindowDestroyed } },
                      // The destructor frees the window, without a second close event.
                      FreeingCase { "OnClosing",
                                    evWindowClosing,
                                    Ending::Close,
                                    { evWindowClosing, evWindowDestroyed } }),
    [](const auto &info) { return std::string(info.param.name); });

// The plain form of the same host, on the heap: the asan preset reports any
// use of the freed controller.
TEST_F(ControllerTest, HostDeletesTheControllerWhenItsWindowIsGone)
{
    // Owned by its own event handler, which deletes it on evWindowDestroyed, so the test never
    // deletes it.
    auto *ctl = new TDLLMTCtrller;
    QList<qint32> seen;
    ctl->OnEvent = [&seen](qint32 code, TDLLBaseController *sender) {
        seen << code;
        if (code == evWindowDestroyed)
            delete sender;
    };
    ctl->HostObject = controller.HostObject;
    ASSERT_EQ(ctl->CreateWindow({}), 0);
    // Gives the close path a return value to copy while the controller is still alive.
    static_cast<FakeWindow *>(ctl->Window)->ReturnValue = QStringLiteral("kept");
    ctl->CloseWindow(false);
    EXPECT_EQ(seen, (QList<qint32> { evWindowCreated, evWindowClosing, evWindowDestroyed }));
    EXPECT_EQ(FakeWindow::alive, 0);
}
