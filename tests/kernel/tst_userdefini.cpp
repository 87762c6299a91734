/*
 * Tests TUserDefIni, which keeps default voucher formats per program and item in UserDef.ini in
 * the client folder, under the VoucherFormatDef section. It loads the file's entries into Entries
 * when constructed and answers GetDefaultFormat from that loaded copy. SetDefaultFormat updates
 * the copy and writes to the file, and a value of <New> in any case removes the key. A failed
 * write raises EInOutError and leaves the file and loaded entries as they were. Without a client
 * folder, FileName stays empty and every write is refused.
 */
#include "kernel/userdefini.h"
#include "platform/core/exception.h"
#include "platform/core/inifile.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace zami;

namespace {

class UserDefIniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        reg.setOrvane(QStringLiteral("ProfileType"),
                      QStringLiteral("1")); // never used for this file
    }
    zt::TempDir dir;
    zt::ScopedRegistry reg;
};

} // namespace

TEST_F(UserDefIniTest, KeyEscapesEqualsSigns)
{
    // The key joins program ID and item with '_' and spells '=' as $EQUAL$, so an item holding '='
    // cannot split the key=value line.
    EXPECT_EQ(TUserDefIni::KeyOf(QStringLiteral("ZAMI04"), QStringLiteral("a=b")),
              QLatin1String("ZAMI04_a$EQUAL$b"));
}

TEST_F(UserDefIniTest, RemembersAndForgetsFormats)
{
    TUserDefIni ini;
    EXPECT_EQ(ini.FileName, dir.filePath(QStringLiteral("UserDef.ini")));
    // An unknown entry reads as <New>, and reading alone creates no file.
    EXPECT_EQ(ini.GetDefaultFormat(QStringLiteral("ZAMI04"), QStringLiteral("a=b")),
              QLatin1String("<New>"));
    EXPECT_FALSE(dir.exists(QStringLiteral("UserDef.ini")));

    ini.SetDefaultFormat(QStringLiteral("ZAMI04"), QStringLiteral("a=b"), QStringLiteral("格式一"));
    // The program ID matches regardless of case.
    EXPECT_EQ(ini.GetDefaultFormat(QStringLiteral("zami04"), QStringLiteral("a=b")),
              QStringLiteral("格式一"));
    EXPECT_EQ(ini.Entries, QStringList { QStringLiteral("ZAMI04_a$EQUAL$b=格式一") });
    EXPECT_EQ(TUserDefIni().GetDefaultFormat(QStringLiteral("ZAMI04"), QStringLiteral("a=b")),
              QStringLiteral("格式一"));

    // Setting <new> in any case deletes the key instead of storing it, and reading then falls back
    // to <New>.
    ini.SetDefaultFormat(QStringLiteral("ZAMI04"), QStringLiteral("a=b"), QStringLiteral("<new>"));
    EXPECT_EQ(ini.GetDefaultFormat(QStringLiteral("ZAMI04"), QStringLiteral("a=b")),
              QLatin1String("<New>"));
    EXPECT_FALSE(
        plat::IniFile(ini.FileName)
            .valueExists(QStringLiteral("VoucherFormatDef"), QStringLiteral("ZAMI04_a$EQUAL$b")));
}

TEST_F(UserDefIniTest, DeleteLeavesTheLoadedEntries)
{
    TUserDefIni ini;
    ini.SetDefaultFormat(QStringLiteral("P1"), QStringLiteral("item"), QStringLiteral("F"));
    // Delete changes only the file: this object still answers F from its loaded entries, while a
    // newly constructed one sees the key gone.
    ini.DeleteDefaultFormat(QStringLiteral("P1"), QStringLiteral("item"));
    EXPECT_EQ(ini.GetDefaultFormat(QStringLiteral("P1"), QStringLiteral("item")),
              QLatin1String("F"));
    EXPECT_EQ(TUserDefIni().GetDefaultFormat(QStringLiteral("P1"), QStringLiteral("item")),
              QLatin1String("<New>"));
}

TEST_F(UserDefIniTest, WriteFailureRaisesAndKeepsTheFile)
{
    dir.writeFile(QStringLiteral("UserDef.ini"), "[VoucherFormatDef]\nP1_item=F\n");
    TUserDefIni ini;
    // An item containing a newline makes the write fail, and both the file bytes and the loaded
    // entry stay as they were.
    EXPECT_THROW(ini.SetDefaultFormat(QStringLiteral("P1"), QStringLiteral("bad\nline"),
                                      QStringLiteral("G")),
                 plat::EInOutError);
    EXPECT_EQ(dir.readFile(QStringLiteral("UserDef.ini")),
              QByteArray("[VoucherFormatDef]\nP1_item=F\n"));
    EXPECT_EQ(ini.GetDefaultFormat(QStringLiteral("P1"), QStringLiteral("item")),
              QLatin1String("F"));
}

// A configuration without a client folder names no file: nothing is read
// from, or written to, the file-system root.
TEST(UserDefIniWithoutClientPath, ReadsNothingAndRefusesToWrite)
{
    const struct
    {
        const char *name;
        bool keyPresent;
    } cases[] = { { "EmptyClientPath", true }, { "NoRegistryKey", false } };
    // An empty ClientPath value and a missing registry file both leave FileName empty.
    for (const auto &c : cases) {
        zt::ScopedRegistry reg;
        if (c.keyPresent)
            reg.setOrvane(QStringLiteral("ClientPath"), QString());
        else
            reg.dropFile();
        TUserDefIni ini;
        // Stops here otherwise, before anything is written there.
        ASSERT_TRUE(ini.FileName.isEmpty()) << c.name << ": " << ini.FileName.toStdString();
        EXPECT_TRUE(ini.Entries.isEmpty()) << c.name;
        EXPECT_EQ(ini.GetDefaultFormat(QStringLiteral("P1"), QStringLiteral("item")),
                  QLatin1String("<New>"))
            << c.name;
        // Every write, including a <New> that would delete, and DeleteDefaultFormat as well, raise
        // EInOutError naming ClientPath, and Entries stays empty.
        for (const QString &value : { QStringLiteral("F"), QStringLiteral("<New>") }) {
            try {
                ini.SetDefaultFormat(QStringLiteral("P1"), QStringLiteral("item"), value);
                ADD_FAILURE() << c.name << ": no error writing " << value.toStdString();
            } catch (const plat::EInOutError &e) {
                EXPECT_TRUE(e.message().contains(QLatin1String("ClientPath")))
                    << e.message().toStdString();
            }
        }
        EXPECT_THROW(ini.DeleteDefaultFormat(QStringLiteral("P1"), QStringLiteral("item")),
                     plat::EInOutError)
            << c.name;
        EXPECT_TRUE(ini.Entries.isEmpty()) << c.name;
    }
}
