/*
 * Under the release-7 build the hook stays out even with code page 950 and UseKBIG5 set to 1, so
 * an extended pair decodes to the system's single replacement mark.
 */
#include "kernel/fixwidecharcodepage.h"
#include "platform/core/codepage.h"
#include "testenv.h"

#include <gtest/gtest.h>

TEST(FixWideChar, Release7NeverInstallsTheHook)
{
    zt::ScopedRegistry reg;
    reg.setAnsiCodePage(950);
    reg.setOrvane(QStringLiteral("UseKBIG5"), QStringLiteral("1"));
    EXPECT_FALSE(zami::InstallFixWideCharHook());
    EXPECT_FALSE(zami::IsFixWideCharHookInstalled());
    QByteArray extended;
    extended.append(char(0x81)).append(char(0x80));
    EXPECT_EQ(plat::decodeFromCodePage(extended, 950), QString(QChar(0xFFFD)));
}
