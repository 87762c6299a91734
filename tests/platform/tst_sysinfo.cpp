/*
 * Checks the platform queries for the ANSI code page, login name, temporary directory and
 * executable location. Each test first sets environment variables or a registry file through the
 * zt scoped helpers, which restore the old state when they go out of scope, and then compares the
 * query's result with a fixed value.
 */
#include "platform/core/sysinfo.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A usable registry value wins over a Chinese locale in LC_ALL. The second check passes only if
// the value is read again after it changes.
TEST(SysInfo, AnsiCodePageComesFromTheRegistry)
{
    zt::ScopedRegistry reg;
    zt::ScopedEnv lang("LC_ALL", "zh_CN.UTF-8");
    reg.setAnsiCodePage(950);
    EXPECT_EQ(plat::systemAnsiCodePage(), 950);
    reg.setAnsiCodePage(1252);
    EXPECT_EQ(plat::systemAnsiCodePage(), 1252);
}

TEST(SysInfo, AnsiCodePageFollowsTheLocaleWithoutAUsableRegistryValue)
{
    zt::ScopedRegistry reg;
    const QString nls
        = QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage");
    // The table shows the order of precedence: LC_ALL beats LC_CTYPE, which beats LANG. An empty
    // variable is passed over, but LC_ALL=C is taken and gives 1252. A codeset or @modifier suffix
    // is ignored, and zh_CNX, which matches no territory exactly, falls back to 1252.
    struct Case
    {
        const char *lcAll, *lcCtype, *lang;
        int codePage;
    };
    // clang-format off
    const Case cases[] = {
        {"",            "",                "zh_CN.UTF-8",  936},
        {"",            "",                "zh_SG",        936},
        {"",            "",                "zh_TW.UTF-8",  950},
        {"",            "",                "zh_HK.Big5",   950},
        {"",            "",                "zh_TW@euro",   950},
        {"",            "",                "en_US.UTF-8",  1252},
        {"",            "",                "",             1252},
        {"",            "zh_TW.UTF-8",     "zh_CN.UTF-8",  950},
        {"zh_CN.GBK",   "zh_TW.UTF-8",     "en_US.UTF-8",  936},
        {"C",           "zh_TW.UTF-8",     "zh_TW.UTF-8",  1252},
        {"",            "",                "zh_CNX",       1252},
    };
    // clang-format on
    for (const auto &value : { QStringLiteral("not a number"), QStringLiteral("0") }) {
        // A non-numeric ACP and a zero ACP both count as unusable, so the whole table runs once
        // under each.
        reg.set(nls, QStringLiteral("ACP"), value);
        for (const Case &c : cases) {
            // All three variables are set for every case, so no value from the previous case
            // carries over.
            zt::ScopedEnv all("LC_ALL", c.lcAll);
            zt::ScopedEnv ctype("LC_CTYPE", c.lcCtype);
            zt::ScopedEnv lang("LANG", c.lang);
            EXPECT_EQ(plat::systemAnsiCodePage(), c.codePage)
                << c.lcAll << " / " << c.lcCtype << " / " << c.lang;
        }
    }
    // With no registry file at all, the locale decides as well.
    reg.dropFile();
    zt::ScopedEnv all("LC_ALL", "zh_HK.UTF-8");
    EXPECT_EQ(plat::systemAnsiCodePage(), 950);
}

TEST(SysInfo, UserNameIsTheLoginName)
{
    const passwd *entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    // USER names someone else, so the result has to come from the password entry of the effective
    // user.
    zt::ScopedEnv user("USER", "somebody-else");
    EXPECT_EQ(plat::userName(), QString::fromLocal8Bit(entry->pw_name));
}

// A missing trailing slash is added and an existing one is not doubled. An empty TMPDIR falls back
// to /tmp/, and each block restores TMPDIR before the next one.
TEST(SysInfo, TempPathEndsWithASeparator)
{
    {
        zt::ScopedEnv tmp("TMPDIR", "/var/tmp/zami");
        EXPECT_EQ(plat::tempPath(), QStringLiteral("/var/tmp/zami/"));
    }
    {
        zt::ScopedEnv tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(plat::tempPath(), QStringLiteral("/var/tmp/"));
    }
    zt::ScopedEnv tmp("TMPDIR", "");
    EXPECT_EQ(plat::tempPath(), QStringLiteral("/tmp/"));
}

// The path must be canonical, and the directory must end with '/' so that appending the file name
// rebuilds the path exactly.
TEST(SysInfo, ExecutableIsTheRunningTestProgram)
{
    const QString path = plat::executablePath();
    EXPECT_EQ(path, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    const QString dir = plat::executableDir();
    EXPECT_TRUE(dir.endsWith(QLatin1Char('/')));
    EXPECT_EQ(dir + QFileInfo(path).fileName(), path);
}

} // namespace
