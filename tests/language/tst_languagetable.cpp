/*
 * Exercises the Language table conversions between GB and Big5 byte strings. Each test writes a
 * Language file into a temporary ClientPath folder, or beside the executable, then calls
 * TableGBToBig5 or TableBig5ToGB and compares the bytes with what the system code pages encode.
 * The fixture unloads the tables before and after each test, so the first conversion call loads
 * afresh from the folder just set up. It also swaps in a message handler, so any text meant for
 * the user is collected in `shown`.
 */
#include "kernel/messages.h"
#include "language/languagetable.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/sysinfo.h"
#include "testenv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zami;

namespace {

// Encodes through the system GBK code page, so the expected bytes never come from the table under
// test.
QByteArray gb(const QString &text)
{
    return plat::encodeToCodePage(text, plat::CodePage::Gbk);
}
QByteArray big5(const QString &text)
{
    return plat::encodeToCodePage(text, plat::CodePage::Big5);
}

// A Language file with the given codes at the given indexes and 0000 elsewhere.
QByteArray languageFile(int big5Lines, QMap<int, QByteArray> big5Codes, int gbLines,
                        QMap<int, QByteArray> gbCodes)
{
    QByteArray text = "[Language]\n";
    // Line i of each block names index i, and any index missing from the map gets 0000, which
    // sends that character to the system fallback.
    for (int i = 0; i < big5Lines; ++i)
        text += "BIG5" + QByteArray::number(i) + "=$" + big5Codes.value(i, "0000") + '\n';
    text += "\n";
    for (int i = 0; i < gbLines; ++i)
        text += "GB" + QByteArray::number(i) + "=$" + gbCodes.value(i, "0000") + '\n';
    return text;
}

class LanguageTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables are global state, so without this a table loaded by an earlier test would be
        // reused and the new Language file never read.
        UnloadLanguageTables();
        // ClientPath is searched before the executable's folder, as FileBesideTheExecutableIsUsed
        // shows by pointing it at a path with no file.
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        // The old handler is kept so TearDown can put it back.
        previous = SetShowMessageHandler([this](const QString &text) { shown << text; });
    }
    void TearDown() override
    {
        SetShowMessageHandler(previous);
        UnloadLanguageTables();
    }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
    QStringList shown;
    MessageHandler previous;
};

} // namespace

TEST_F(LanguageTableTest, TablesMapAndZeroEntriesFallBackToTheSystem)
{
    // 简 maps to 中 on purpose, to tell the table from the system; 啊 is 0000.
    dir.writeFile(QStringLiteral("Language"),
                  languageFile(538, { { 537, "B0A1" } }, 2620, { { 2619, "A4A4" } }));
    // 啊 holds 0000 in the table, so it comes out as the system's Big5 bytes, and the ASCII A
    // passes through unchanged.
    EXPECT_EQ(TableGBToBig5(gb(QStringLiteral("简啊A"))), big5(QStringLiteral("中啊A")));
    // The system fallback changes the code page only: 體 stays traditional.
    EXPECT_EQ(TableBig5ToGB(big5(QStringLiteral("中體"))), gb(QStringLiteral("啊體")));
    // After a successful load the folder is reported with a trailing slash.
    EXPECT_EQ(LanguageTableFolder(), dir.path() + QLatin1Char('/'));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(LanguageTableTest, SingleBytesAndTheEuroSign)
{
    // One 0000 line per block is enough for the load to succeed, and none of the cases below
    // depend on a table entry.
    dir.writeFile(QStringLiteral("Language"), languageFile(1, {}, 1, {}));
    EXPECT_EQ(TableGBToBig5("plain ASCII 123"), QByteArray("plain ASCII 123"));
    // The euro sign is the single byte 0x80 in GB and the pair A3 E1 in Big5, so one byte becomes
    // two and back again.
    EXPECT_EQ(TableGBToBig5("a\x80"), QByteArray("a\xA3\xE1"));
    EXPECT_EQ(TableBig5ToGB("a\xA3\xE1"), QByteArray("a\x80"));
    EXPECT_EQ(TableGBToBig5("ab\xB0"), QByteArray("ab\xB0")); // a lone lead byte stays
    EXPECT_EQ(TableBig5ToGB("ab\xA4"), QByteArray("ab\xA4"));
}

TEST_F(LanguageTableTest, MissingFileTellsTheUserEachTimeAndUsesTheSystem)
{
    // With no Language file anywhere, both ways fall back to the system code pages, and 简, which
    // has no Big5 code, becomes '?'.
    EXPECT_EQ(TableGBToBig5(gb(QStringLiteral("中文简"))), big5(QStringLiteral("中文")) + '?');
    EXPECT_EQ(TableBig5ToGB(big5(QStringLiteral("體"))), gb(QStringLiteral("體")));
    // Two calls give two messages because a failed search is not remembered: each conversion
    // retries the load and warns again.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.value(0), QLatin1String("Can't find file Language !!"));
}

TEST_F(LanguageTableTest, MalformedEntryFailsTheLoadAndKeepsTablesUnloaded)
{
    dir.writeFile(QStringLiteral("Language"), "BIG5A140=$A1A1\nBIG5A141=$a3ac\n");
    // The load throws rather than skipping the bad line. Afterwards no folder is recorded, and a
    // conversion retries the load and throws too, instead of falling back to the system.
    EXPECT_THROW(LoadLanguageTables(), plat::EConvertError);
    EXPECT_TRUE(LanguageTableFolder().isEmpty());
    EXPECT_THROW(TableBig5ToGB("x"), plat::EConvertError);
}

TEST_F(LanguageTableTest, FileBesideTheExecutableIsUsed)
{
    reg.setOrvane(QStringLiteral("ClientPath"), dir.filePath(QStringLiteral("empty")));
    const QString beside = plat::executableDir() + QStringLiteral("Language");
    // The file is deleted afterwards, so the test refuses to run over one that already exists.
    ASSERT_FALSE(QFile::exists(beside));
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(languageFile(1, {}, 2620, { { 2619, "A4A4" } }));
    file.close();
    const QByteArray converted = TableGBToBig5(gb(QStringLiteral("简")));
    // The result is taken first so the file is gone before any check runs.
    QFile::remove(beside);
    EXPECT_EQ(converted, big5(QStringLiteral("中")));
    EXPECT_EQ(LanguageTableFolder(), plat::executableDir());
}

TEST_F(LanguageTableTest, ShippedFileConvertsBothWays)
{
    // Uses the Language file generated in the build tree, so this checks the real table rather
    // than a hand-written one.
    const QString shipped = zt::buildDir() + QStringLiteral("/Language");
    ASSERT_TRUE(QFile::copy(shipped, dir.filePath(QStringLiteral("Language"))))
        << shipped.toStdString();
    EXPECT_EQ(TableGBToBig5(gb(QStringLiteral("简体中文，数据"))),
              big5(QStringLiteral("簡體中文，數據")));
    EXPECT_EQ(TableBig5ToGB(big5(QStringLiteral("簡體中文，數據"))),
              gb(QStringLiteral("简体中文，数据")));
}
