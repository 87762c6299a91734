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

INSTANTIATE_TEST_SUITE_P(Releases, LibraryLoad, ::testing::Values("release9", "release7"));
