/*
 * Checks the path helpers against one table. Each row gives an input, its form with each backslash
 * turned into a forward slash, whether it counts as absolute, whether it opens with a drive or
 * share prefix, and the result of adding a trailing separator; every row goes through all four
 * helpers.
 */
#include "platform/core/paths.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char *path;
    const char *linux;
    bool absolute;
    // The table shows that a digit before the colon ("1:\x") makes neither a drive nor an absolute
    // path, and that a lone pair of backslashes is absolute but no share.
    bool driveOrShare;
    // Going by the table, a '/' is appended even to backslash paths, a path already ending in
    // either separator is kept as is, and the empty path stays empty.
    const char *withSeparator;
};

// clang-format off
const PathCase pathCases[] = {
    {"Bin",           "Bin",           false, false, "Bin/"},
    {"\\Lib",         "/Lib",          true,  false, "\\Lib/"},
    {"D:\\X",         "D:/X",          true,  true,  "D:\\X/"},
    {"\\\\srv\\share", "//srv/share",  true,  true,  "\\\\srv\\share/"},
    {"//srv/share",   "//srv/share",   true,  true,  "//srv/share/"},
    {"/opt/x",        "/opt/x",        true,  false, "/opt/x/"},
    {"/opt/x/",       "/opt/x/",       true,  false, "/opt/x/"},
    {"a\\b/c",        "a/b/c",         false, false, "a\\b/c/"},
    {"C_PKG\\",       "C_PKG/",        false, false, "C_PKG\\"},
    {"d:",            "d:",            true,  true,  "d:/"},
    {"1:\\x",         "1:/x",          false, false, "1:\\x/"},
    {"\\\\",          "//",            true,  false, "\\\\"},
    {"",              "",              false, false, ""},
};
// clang-format on

class PathTable : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(PathTable, ConvertsAndClassifies)
{
    const PathCase &c = GetParam();
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(plat::toLinuxPath(path), QString::fromUtf8(c.linux));
    EXPECT_EQ(plat::isAbsolutePath(path), c.absolute);
    EXPECT_EQ(plat::hasDriveOrSharePrefix(path), c.driveOrShare);
    EXPECT_EQ(plat::withTrailingSeparator(path), QString::fromUtf8(c.withSeparator));
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTable, ::testing::ValuesIn(pathCases));

} // namespace
