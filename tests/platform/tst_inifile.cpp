/*
 * Tests IniFile on files written into a temporary folder. Reads follow Windows-style rules:
 * sections and keys match without regard to case, the first section or key of a name wins, values
 * are trimmed and outer quotes removed, and unreadable lines are skipped. Writes change the file
 * on disk at once and touch only the lines involved, keeping comments, spacing and the file's line
 * endings. Text that would break the file's structure, or a path that cannot be written, raises
 * EInOutError naming the file, and nothing is written.
 */
#include "platform/core/exception.h"
#include "platform/core/inifile.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// A hand-edited file with everything the reader must get past.
const QByteArray sample = "\xEF\xBB\xBF"
                          "orphan=before any section\r\n"
                          "; comment\r\n"
                          "[Server Information]\r\n"
                          "ComputerName =  srv1;srv2;  \r\n"
                          "ServerPort=2500\r\n"
                          "# ServerPort=9999\r\n"
                          "no equals sign here\r\n"
                          "serverport=3000\r\n"
                          "Quoted=\"  padded  \"\r\n"
                          "HalfQuoted=\"open\r\n"
                          "Empty=\r\n"
                          "=no key\r\n"
                          "Equals=a=b\r\n"
                          "\r\n"
                          "[ CodePage ]   trailing text\r\n"
                          "UICodePage=950\r\n"
                          "[server information]\r\n"
                          "ComputerName=shadowed\r\n"
                          "Extra=shadowed\r\n"
                          "[Chinese]\r\n"
                          "\xE5\x90\x8D\xE7\xA8\xB1=\xE4\xB8\xAD\xE6\x96\x87";

TEST(IniFile, ReadsWindowsStyleFiles)
{
    zt::TempDir dir;
    const plat::IniFile ini(dir.writeFile(QStringLiteral("OrvaneC.ini"), sample));
    struct Case
    {
        const char *section, *key, *expected;
    };
    // clang-format off
    const Case cases[] = {
        {"Server Information", "ComputerName", "srv1;srv2;"},
        {"SERVER INFORMATION", "computername", "srv1;srv2;"},
        {"Server Information", "ServerPort",   "2500"},
        {"Server Information", "Quoted",       "  padded  "},
        {"Server Information", "HalfQuoted",   "\"open"},
        {"Server Information", "Empty",        ""},
        {"Server Information", "Equals",       "a=b"},
        {"Server Information", "Extra",        "<default>"},
        {"Server Information", "orphan",       "<default>"},
        {"Server Information", "# ServerPort", "<default>"},
        {"CodePage",           "UICodePage",   "950"},
        {"Chinese",            "名稱",         "中文"},
        {"Missing",            "ComputerName", "<default>"},
    };
    // clang-format on
    for (const Case &c : cases) {
        // ServerPort reads 2500 because the later serverport is a duplicate. The semicolons in
        // ComputerName stay part of the value. Extra reads the default because the whole repeated
        // [server information] section is ignored.
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                 QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.section << " / " << c.key;
    }
    // An empty value still counts as present. A key that only appears in the ignored duplicate
    // section does not.
    EXPECT_TRUE(ini.valueExists(QStringLiteral("server information"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Server Information"), QStringLiteral("Extra")));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("codepage")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("UserDefine")));

    // Each section is listed once, under its first spelling and with its name trimmed.
    EXPECT_EQ(ini.readSections(), QStringList({ "Server Information", "CodePage", "Chinese" }));
    // Keys come in file order. The duplicate serverport, the line without '=' and "=no key" are
    // left out.
    EXPECT_EQ(
        ini.readSection(QStringLiteral("Server Information")),
        QStringList({ "ComputerName", "ServerPort", "Quoted", "HalfQuoted", "Empty", "Equals" }));
    const QList<QPair<QString, QString>> values { { "UICodePage", "950" } };
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("CodePage")), values);
    EXPECT_TRUE(ini.readSection(QStringLiteral("Missing")).isEmpty());
}

TEST(IniFile, MissingFileReadsAsEmpty)
{
    zt::TempDir dir;
    const plat::IniFile ini(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
              QStringLiteral("d"));
    // A missing file is not an error: every read gives the default or an empty result.
    EXPECT_EQ(ini.readInteger(QStringLiteral("A"), QStringLiteral("B"), 211), 211);
    EXPECT_TRUE(ini.readSections().isEmpty());
    EXPECT_TRUE(ini.readSectionValues(QStringLiteral("A")).isEmpty());
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("A")));
}

// Accepted forms are decimal with an optional sign and surrounding spaces, and hexadecimal with a
// 0x, 0X or $ prefix (a sign may precede $). $FFFFFFFF fills 32 bits and reads as -1, yet decimal
// 2147483648 and $100000000 overflow and give the default, as does every other form. Outer quotes
// are removed first, so "42" reads 42.
TEST(IniFile, ReadsOnlyWholeNumbers)
{
    struct Case
    {
        const char *text;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"2500", 2500},           {" -7 ", -7},           {"+3", 3},
        {"0x1F", 31},             {"0XfF", 255},          {"$ff", 255},
        {"$FFFFFFFF", -1},        {"-$10", -16},          {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},      {"$100000000", -99},    {"12abc", -99},
        {"1 2", -99},             {"", -99},              {"0x", -99},
        {"-", -99},               {"1.5", -99},           {"\xD9\xA3", -99},
        {"\"42\"", 42},
    };
    // clang-format on
    zt::TempDir dir;
    // One key per case (k0, k1, ...) keeps every case in a single file.
    QByteArray text = "[N]\n";
    for (int i = 0; i < int(std::size(cases)); ++i)
        text += "k" + QByteArray::number(i) + '=' + cases[i].text + '\n';
    const plat::IniFile ini(dir.writeFile(QStringLiteral("n.ini"), text));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(ini.readInteger(QStringLiteral("N"), QStringLiteral("k%1").arg(i), -99),
                  cases[i].expected)
            << cases[i].text;
    }
    EXPECT_EQ(ini.readInteger(QStringLiteral("N"), QStringLiteral("absent"), 300), 300);
}

TEST(IniFile, WritingChangesOnlyWhatItMust)
{
    zt::TempDir dir;
    const QByteArray before = "\xEF\xBB\xBF; keep me\r\n"
                              "[VoucherFormatDef]\r\n"
                              "ZAMI04_a  =  old  \r\n"
                              "  odd line kept  \r\n"
                              "\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "x=1";
    plat::IniFile ini(dir.writeFile(QStringLiteral("UserDef.ini"), before));

    // The existing key, matched without regard to case, keeps its spelling and the spaces before
    // its value; only the value changes. The new key goes after the section's last non-blank line
    // and before its blank lines. x=1 had no line end, so one is added before y=-5. A new section
    // is appended after a blank line. Every added line uses the file's CRLF endings, and the
    // leading bytes and comment stay.
    ini.writeString(QStringLiteral("voucherformatdef"), QStringLiteral("zami04_A"),
                    QStringLiteral("新格式"));
    ini.writeString(QStringLiteral("VoucherFormatDef"), QStringLiteral("ZAMI04_b"),
                    QStringLiteral("B"));
    ini.writeInteger(QStringLiteral("Other"), QStringLiteral("y"), -5);
    ini.writeString(QStringLiteral("New Section"), QStringLiteral("k"), QStringLiteral("v"));

    EXPECT_EQ(dir.readFile(QStringLiteral("UserDef.ini")),
              QByteArray("\xEF\xBB\xBF; keep me\r\n"
                         "[VoucherFormatDef]\r\n"
                         "ZAMI04_a  =  \xE6\x96\xB0\xE6\xA0\xBC\xE5\xBC\x8F\r\n"
                         "  odd line kept  \r\n"
                         "ZAMI04_b=B\r\n"
                         "\r\n"
                         "\r\n"
                         "[Other]\r\n"
                         "x=1\r\n"
                         "y=-5\r\n"
                         "\r\n"
                         "[New Section]\r\n"
                         "k=v\r\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("VoucherFormatDef"), QStringLiteral("ZAMI04_A")),
              QStringLiteral("新格式"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Other"), QStringLiteral("Y"), 0), -5);
}

TEST(IniFile, ReplacingASectionWritesItWholeInItsPlace)
{
    zt::TempDir dir;
    plat::IniFile ini(dir.writeFile(QStringLiteral("views.ugs"),
                                    "[cdsMain]\r\nold=1\r\ngone=2\r\n\r\n[Other]\r\nx=1\r\n"
                                    "[CDSMAIN]\r\ncopy=3\r\n"));
    // The first section matching without regard to case is rewritten in place with the given pairs
    // in the given order, keeping its header and the blank line after it. The later [CDSMAIN] copy
    // is removed. A section that does not exist is appended after a blank line.
    ini.replaceSection(QStringLiteral("cdsMain"),
                       { { QStringLiteral("MA002"), QStringLiteral("0;20") },
                         { QStringLiteral("MA001"), QStringLiteral("1;6") } });
    ini.replaceSection(QStringLiteral("cdsBody_1"),
                       { { QStringLiteral("K"), QStringLiteral("v") } });
    EXPECT_EQ(dir.readFile(QStringLiteral("views.ugs")),
              QByteArray("[cdsMain]\r\nMA002=0;20\r\nMA001=1;6\r\n\r\n[Other]\r\nx=1\r\n"
                         "\r\n[cdsBody_1]\r\nK=v\r\n"));

    // A refused value writes nothing at all.
    const QByteArray kept = dir.readFile(QStringLiteral("views.ugs"));
    // The second value contains a line break and throws before anything is written, so the file
    // stays byte for byte the same even though the first pair was valid.
    EXPECT_THROW(ini.replaceSection(QStringLiteral("cdsMain"),
                                    { { QStringLiteral("A"), QStringLiteral("1") },
                                      { QStringLiteral("B"), QStringLiteral("two\nlines") } }),
                 plat::EInOutError);
    EXPECT_EQ(dir.readFile(QStringLiteral("views.ugs")), kept);
}

TEST(IniFile, WriteCreatesFolderAndFileWithUnixLineEnds)
{
    zt::TempDir dir;
    // The folders a/b do not exist yet. Writing creates them, and a new file uses "\n" line
    // endings.
    plat::IniFile ini(dir.filePath(QStringLiteral("a/b/UserDef.ini")));
    ini.writeString(QStringLiteral("VoucherFormatDef"), QStringLiteral("ZAMI04_a$EQUAL$b"),
                    QStringLiteral("F1"));
    ini.writeString(QStringLiteral("VoucherFormatDef"), QStringLiteral("ZAMI04_c"),
                    QStringLiteral("F2"));
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(dir.readFile(QStringLiteral("a/b/UserDef.ini")),
              QByteArray("[VoucherFormatDef]\nZAMI04_a$EQUAL$b=F1\nZAMI04_c=F2\n"));

    // A second object on the same file sees the first one's writes at once.
    const plat::IniFile other(ini.fileName());
    EXPECT_EQ(other.readSection(QStringLiteral("VoucherFormatDef")),
              QStringList({ "ZAMI04_a$EQUAL$b", "ZAMI04_c" }));
}

TEST(IniFile, ValuesRoundTripExactly)
{
    zt::TempDir dir;
    plat::IniFile ini(dir.filePath(QStringLiteral("r.ini")));
    // Padding, quotes, a lone quote, an empty value, '=' and ';', and a trailing tab must all come
    // back exactly as written.
    const QStringList values { QStringLiteral("  padded  "), QStringLiteral("\"quoted\""),
                               QStringLiteral("\""),         QString(),
                               QStringLiteral("a = b ; c"),  QStringLiteral("中文 \t") };
    for (int i = 0; i < values.size(); ++i)
        ini.writeString(QStringLiteral("S"), QStringLiteral("k%1").arg(i), values.at(i));
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k%1").arg(i),
                                 QStringLiteral("<absent>")),
                  values.at(i));
    }
}

TEST(IniFile, RefusesTextThatWouldBreakTheFile)
{
    zt::TempDir dir;
    const QByteArray before = "[S]\nk=v\n";
    plat::IniFile ini(dir.writeFile(QStringLiteral("bad.ini"), before));
    struct Case
    {
        const char *section, *key, *value;
    };
    // Refused cases: line breaks in a value or section, '=' in a key, an empty key, a key starting
    // with '[' or ';', and ']' in a section. Each must throw with the file name in the message,
    // and the file must stay as it was.
    const Case cases[] = {
        { "S", "k", "line\ninjected=1" },
        { "S", "k", "cr\r" },
        { "S", "a=b", "v" },
        { "S", "", "v" },
        { "S", "[x", "v" },
        { "S", ";c", "v" },
        { "S]", "k", "v" },
        { "A\nB", "k", "v" },
    };
    for (const Case &c : cases) {
        try {
            ini.writeString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                            QString::fromUtf8(c.value));
            ADD_FAILURE() << "accepted " << c.section << " / " << c.key;
        } catch (const plat::EInOutError &e) {
            EXPECT_TRUE(e.message().contains(ini.fileName())) << e.message().toStdString();
        }
    }
    EXPECT_EQ(dir.readFile(QStringLiteral("bad.ini")), before);
}

TEST(IniFile, FailedWriteThrowsAndNamesTheFile)
{
    zt::TempDir dir;
    dir.writeFile(QStringLiteral("plain-file"), "not a folder");
    // The parent path is a plain file, so no folder can be made there.
    plat::IniFile underFile(dir.filePath(QStringLiteral("plain-file/x.ini")));
    EXPECT_THROW(
        underFile.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")),
        plat::EInOutError);

    dir.writeFile(QStringLiteral("folder.ini/inside"), "x");
    // The target itself is a folder. The error carries the file name and a nonzero code, and the
    // folder's contents are left alone.
    plat::IniFile folder(dir.filePath(QStringLiteral("folder.ini")));
    try {
        folder.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        ADD_FAILURE() << "wrote over a folder";
    } catch (const plat::EInOutError &e) {
        EXPECT_TRUE(e.message().contains(folder.fileName())) << e.message().toStdString();
        EXPECT_NE(e.errorCode(), 0);
    }
    EXPECT_EQ(dir.readFile(QStringLiteral("folder.ini/inside")), QByteArray("x"));
}

TEST(IniFile, DeletingRemovesEveryCopyAndNeverCreatesTheFile)
{
    zt::TempDir dir;
    plat::IniFile missing(dir.filePath(QStringLiteral("sub/none.ini")));
    // Deleting from a missing file creates neither the file nor its folder.
    missing.deleteKey(QStringLiteral("S"), QStringLiteral("k"));
    missing.eraseSection(QStringLiteral("S"));
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(dir.exists(QStringLiteral("sub")));

    const QByteArray before = "[A]\n"
                              "k=1\n"
                              "other=2\n"
                              "K=3\n"
                              "[B]\n"
                              "k=4\n"
                              "[a]\n"
                              "k=5\n"
                              "z=6\n";
    plat::IniFile ini(dir.writeFile(QStringLiteral("d.ini"), before));
    ini.deleteKey(QStringLiteral("A"), QStringLiteral("absent"));
    ini.deleteKey(QStringLiteral("Absent"), QStringLiteral("k"));
    // Deleting an absent key or section leaves the file byte for byte unchanged.
    EXPECT_EQ(dir.readFile(QStringLiteral("d.ini")), before);

    // Both k and K go from the first [A], but k=5 in the later [a] copy stays. valueExists is
    // still false, because reads only see the first [A].
    ini.deleteKey(QStringLiteral("a"), QStringLiteral("k"));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("A"), QStringLiteral("k")));
    EXPECT_EQ(dir.readFile(QStringLiteral("d.ini")),
              QByteArray("[A]\nother=2\n[B]\nk=4\n[a]\nk=5\nz=6\n"));

    // eraseSection removes every section whose name matches without regard to case, so [A] and [a]
    // both go.
    ini.eraseSection(QStringLiteral("A"));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("A")));
    EXPECT_EQ(dir.readFile(QStringLiteral("d.ini")), QByteArray("[B]\nk=4\n"));
}

} // namespace
