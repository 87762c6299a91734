/*
 * Tests ProgramIDOfFile, which drops the folder, keeps the file name up to its last digit before
 * the first dot, and upper-cases it. A name without such a digit, or without a dot, gives empty
 * text.
 */
#include "kernel/programid.h"

#include <gtest/gtest.h>

TEST(ProgramID, FileNameUpToTheLastDigitBeforeTheFirstDot)
{
    const struct
    {
        const char *path;
        const char *id;
    } cases[] = {
        { "Zami04C.so", "ZAMI04" },
        { "/opt/client/C_PKG/Zami04C.so", "ZAMI04" },
        { "zami04c.so", "ZAMI04" },
        { "Vemi11S.Class1.so", "VEMI11" },
        { "Ab1c2D.x.3.so", "AB1C2" },
        { "Kvlanguage.so", "" },
        { "libZami04C.so", "LIBZAMI04" },
        { "Zami04C", "" },
        { ".04.so", "" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(zami::ProgramIDOfFile(QString::fromUtf8(c.path)), QString::fromUtf8(c.id))
            << c.path;
}
