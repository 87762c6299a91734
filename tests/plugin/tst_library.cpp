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
        // No program window class is registered in the library yet.
        try {
            a->CreateWindow(plat::OleVariant());
            ADD_FAILURE() << "CreateWindow without a window class succeeded";
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find("frmRadicalClass"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(events.isEmpty());
    }
    EXPECT_EQ(dlclose(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Releases, LibraryLoad, ::testing::Values("release9", "release7"));
