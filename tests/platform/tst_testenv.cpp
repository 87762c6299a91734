/*
 * Checks that a scoped registry points the registry environment variable at its own file and
 * restores the earlier value afterwards.
 */
#include "testenv.h"

#include <gtest/gtest.h>

TEST(TestEnv, ScopedRegistryPointsAtItsOwnFileAndRestores)
{
    const QByteArray before = qgetenv("ORVANE_REGISTRY");
    {
        zt::ScopedRegistry reg;
        reg.setOrvane(QStringLiteral("ClientPath"), QStringLiteral("/opt/x/"));
        EXPECT_EQ(qEnvironmentVariable("ORVANE_REGISTRY"), reg.filePath());
    }
    EXPECT_EQ(qgetenv("ORVANE_REGISTRY"), before);
}
