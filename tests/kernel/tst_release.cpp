#include "kernel/release.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Each test binary is linked against one release; its name says which.
TEST(Release, LinkedReleaseMatchesBinaryName)
{
    const QString exe = QCoreApplication::applicationFilePath();
    const int expected = exe.endsWith(QLatin1String("_r7")) ? 7 : 9;
    EXPECT_EQ(zami::releaseNumber(), expected);
    EXPECT_EQ(zami::isRelease7(), expected == 7);
}
