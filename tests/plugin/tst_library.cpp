#include "plugin/dllbasectrller.h"
#include "testenv.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

class LibraryLoad : public ::testing::TestWithParam<const char *>
{
protected:
    QString path() const
    {
        return zt::buildDir() + QStringLiteral("/%1/Zami04C.so").arg(QLatin1String(GetParam()));
    }
};

} // namespace

// Each release is a library of its own that resolves every symbol at load
// time and runs its load and unload code, also on a Traditional Chinese
// system where release 9 installs its code-page hook.
TEST_P(LibraryLoad, LoadsAndUnloadsOnAnySystem)
{
    ASSERT_TRUE(QFileInfo::exists(path())) << path().toStdString();
    for (int acp : { 936, 950 }) {
        zt::ScopedRegistry reg;
        reg.setAnsiCodePage(acp);
        void *handle = dlopen(path().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_EQ(dlclose(handle), 0);
    }
}

// The host's side of the boundary: the one export, slots called through the
// shared declaration, exceptions reaching the host.
TEST_P(LibraryLoad, GetControllerHandsOutControllers)
{
    void *handle = dlopen(path().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getController = reinterpret_cast<GetControllerFunc>(dlsym(handle, "GetController"));
    ASSERT_NE(getController, nullptr);
    {
        std::unique_ptr<zami::TDLLBaseController> a(getController());
        std::unique_ptr<zami::TDLLBaseController> b(getController());
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.get(), b.get());
        EXPECT_TRUE(a->IsWindowFreed());
        EXPECT_EQ(a->SetParams(plat::OleVariant::arrayOf({ 0, "x" })), -1);
        QList<qint32> events;
        a->OnEvent = [&events](qint32 code, zami::TDLLBaseController *) { events << code; };
        // The library's window class is registered: the window is made. A
        // host without DependencyVersion fails release 9's check; release 7
        // checks nothing and its window refuses the empty parameters.
        const bool release9 = QLatin1String(GetParam()) == QLatin1String("release9");
        try {
            a->CreateWindow(plat::OleVariant());
            ADD_FAILURE() << "CreateWindow without a host and parameters succeeded";
        } catch (const std::exception &e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(release9 ? "HaldenWorkCenter version too old,please update!"
                                         : "启动参数"),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find("frmRadicalClass"), std::string::npos) << text;
        }
        EXPECT_FALSE(a->IsWindowFreed());
        EXPECT_EQ(events, release9 ? QList<qint32>() : QList<qint32>({ 0x100 }));
        events.clear();
        a.reset();
        // Freeing the controller closes the created window; its destruction
        // reaches the host only when the window was hooked.
        EXPECT_EQ(events, release9 ? QList<qint32>({ 0x140 }) : QList<qint32>({ 0x140, 0x130 }));
    }
    EXPECT_EQ(dlclose(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Releases, LibraryLoad, ::testing::Values("release9", "release7"));
