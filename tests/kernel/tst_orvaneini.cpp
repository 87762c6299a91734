/*
 * Tests the client and server ini readers, TOrvaneIniC and TOrvaneIniS, which fill their public
 * fields when constructed from an ini file located through registry values. The fixture points
 * ClientPath at a temporary folder and ServerPath at its srv subfolder. Each test writes the ini
 * text it needs, builds a reader and checks the fields. The cases cover code-page conversion
 * kinds, server lists and ports, defaults, folder resolution, per-user profiles and error codes.
 * The last tests cover the hex password encoding used for stored database passwords.
 */
#include "kernel/orvaneini.h"
#include "kernel/release.h"
#include "platform/core/sysinfo.h"
#include "platform/remote/socketconnection.h"
#include "testenv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zami;

namespace {

// A client installation in a temporary folder, named in the registry.
class OrvaneIniTest : public ::testing::Test
{
protected:
    // Each test starts with system code page 936 and both folders set; tests that need other
    // values override these registry entries before constructing a reader.
    void SetUp() override
    {
        reg.setAnsiCodePage(936);
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        reg.setOrvane(QStringLiteral("ServerPath"), dir.path() + QStringLiteral("/srv"));
    }
    // Client folder with a trailing slash, the form in which the readers report their paths.
    QString base() const { return dir.path() + QLatin1Char('/'); }
    void writeClientIni(const QByteArray &text)
    {
        dir.writeFile(QStringLiteral("OrvaneC.ini"), text);
    }
    void writeServerIni(const QByteArray &text)
    {
        dir.writeFile(QStringLiteral("srv/OrvaneS.ini"), text);
    }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
};

} // namespace

TEST_F(OrvaneIniTest, ConversionKindsFollowTheCodePages)
{
    // Each row gives the system ANSI code page, the ini text, the three expected code-page strings
    // and the two expected conversion kinds.
    struct Case
    {
        int acp;
        QByteArray ini;
        const char *sys, *ui, *db;
        int uiKind, dataKind;
    };
    // With system 950 and no file, UICodePage defaults to the system page 950 and DBCodePage to
    // 936, which gives kinds 2 and 2, the same as an explicit UI 950 / DB 936 on a 936 system. A
    // 1252 system is reported as 437. The lower-case row shows section and key names match
    // regardless of case, and UI page 65001 gives kind 0.
    const Case cases[] = {
        { 1252, "", "437", "437", "936", 0, 0 },
        { 950, "[CodePage]\nUICodePage=936\nDBCodePage=950\n", "950", "936", "950", 4, 1 },
        { 936, "[CodePage]\nUICodePage=950\nDBCodePage=936\n", "936", "950", "936", 2, 2 },
        { 950, "", "950", "950", "936", 2, 2 },
        { 936, "[codepage]\nuicodepage=65001\n", "936", "65001", "936", 0, 0 },
    };
    for (const auto &c : cases) {
        reg.setAnsiCodePage(c.acp);
        // Removing the file each round keeps an earlier row's ini from leaking into a row that
        // expects defaults.
        QFile::remove(dir.filePath(QStringLiteral("OrvaneC.ini")));
        if (!c.ini.isEmpty())
            writeClientIni(c.ini);
        // A fresh reader per row picks up the code page and file just changed.
        const TOrvaneIniC ini;
        SCOPED_TRACE(c.ini.toStdString());
        EXPECT_EQ(ini.SysCodePage, QLatin1String(c.sys));
        EXPECT_EQ(ini.UICodePage, QLatin1String(c.ui));
        EXPECT_EQ(ini.DBCodePage, QLatin1String(c.db));
        EXPECT_EQ(ini.UIConvertKind, c.uiKind);
        EXPECT_EQ(ini.DataConvertKind, c.dataKind);
        EXPECT_TRUE(ini.ErrorCode.isEmpty());
    }
}

// Both readers, and a socket connection nobody configured, agree on one port.
TEST_F(OrvaneIniTest, OneDefaultServerPort)
{
    // Neither ini names a port, so both readers fall back to the one shared default.
    writeServerIni("[DBE Setting]\nMainDBType=MSSQL\n");
    const TOrvaneIniC client;
    const TOrvaneIniS server;
    // The client keeps the port in row 1 of its server list; the server keeps it at [2,1] of its
    // DB settings.
    EXPECT_EQ(client.ServerList.element(1, 0).toInt(), plat::DefaultServerPort);
    EXPECT_EQ(server.DBSettings.element(2, 1).toInt(), plat::DefaultServerPort);
    EXPECT_EQ(plat::TSocketConnection().Port(), plat::DefaultServerPort);
    // The kind fields are the typed enums, not plain ints.
    static_assert(std::is_same_v<decltype(TOrvaneIniBase::UIConvertKind), UIConvertKinds>);
    static_assert(std::is_same_v<decltype(TOrvaneIniBase::DataConvertKind), DataConvertKinds>);
}

TEST_F(OrvaneIniTest, ServerListTakesEveryNameWithTheOnePort)
{
    // Names are split on ';' and trimmed, and the empty trailing piece is dropped. Every name gets
    // the single port: alpha and beta make a 2x2 array with names in row 0 and 2500 twice in row
    // 1.
    writeClientIni("[Server Information]\nComputerName= alpha;beta; \nServerPort=2500\n");
    const TOrvaneIniC ini;
    ASSERT_EQ(ini.ServerList.dimCount(), 2);
    EXPECT_EQ(ini.ServerList.highBound(1), 1);
    ASSERT_EQ(ini.ServerList.highBound(2), 1);
    EXPECT_EQ(ini.ServerList.element(0, 0).toString(), QLatin1String("alpha"));
    EXPECT_EQ(ini.ServerList.element(0, 1).toString(), QLatin1String("beta"));
    EXPECT_EQ(ini.ServerList.element(1, 0).toInt(), 2500);
    EXPECT_EQ(ini.ServerList.element(1, 1).toInt(), 2500);
}

TEST_F(OrvaneIniTest, DefaultsWithoutAnIniFile)
{
    const TOrvaneIniC ini;
    EXPECT_EQ(ini.ClientPath, base());
    EXPECT_EQ(ini.IniFileName, base() + QStringLiteral("OrvaneC.ini"));
    // A second-dimension high bound of 0 means exactly one server column.
    ASSERT_EQ(ini.ServerList.highBound(2), 0);
    EXPECT_EQ(ini.ServerList.element(0, 0).toString(), QLatin1String("127.0.0.1"));
    EXPECT_EQ(ini.ServerList.element(1, 0).toInt(), 211);
    EXPECT_EQ(ini.LangType, QLatin1String("ENG"));
    EXPECT_EQ(ini.CreateGifBeforeSendEF, QLatin1String("Y"));
    EXPECT_FALSE(ini.SupportCallBack);
    EXPECT_EQ(ini.WorkDLLPaths, QStringList { base() + QStringLiteral("C_PKG/") });
    EXPECT_EQ(ini.GridViewDataPath, base() + QStringLiteral("c_Data/"));
    // Release 7 leaves the message-check settings empty. Other releases default them to 1, 1, 1
    // and 0, checked here as one joined string.
    if (isRelease7()) {
        EXPECT_TRUE(ini.AutoCheckNewMsg.isEmpty());
        EXPECT_TRUE(ini.LoginCheck.isEmpty());
    } else {
        EXPECT_EQ(ini.AutoCheckNewMsg + ini.CheckInterval + ini.PopupMsg + ini.LoginCheck,
                  QLatin1String("1110"));
    }
}

TEST_F(OrvaneIniTest, GridViewFolderAsConfigured)
{
    // Backslashes become slashes, a relative folder is joined to the client folder, and a trailing
    // slash is added; an absolute folder is kept as given.
    writeClientIni("[Client Components]\nGridViewDataPath=views\\shared\n");
    EXPECT_EQ(TOrvaneIniC().GridViewDataPath, base() + QStringLiteral("views/shared/"));
    writeClientIni("[Client Components]\nGridViewDataPath=/srv/views\n");
    EXPECT_EQ(TOrvaneIniC().GridViewDataPath, QStringLiteral("/srv/views/"));
}

TEST_F(OrvaneIniTest, SupportCallBackSwitch)
{
    // Only yes, 1, True and y switch callbacks on; "on" counts as false here.
    const std::pair<const char *, bool> cases[]
        = { { "yes", true }, { "1", true },   { "True", true },
            { "y", true },   { "on", false }, { "0", false } };
    for (const auto &[text, on] : cases) {
        writeClientIni(QByteArray("[Server Information]\nSupportCallBack=") + text + '\n');
        EXPECT_EQ(TOrvaneIniC().SupportCallBack, on) << text;
    }
}

TEST_F(OrvaneIniTest, PerUserProfileFolder)
{
    // ProfileType 1 asks for a per-user folder under Profile/<user name>/, which is used only once
    // that folder holds its own ini file.
    reg.setOrvane(QStringLiteral("ProfileType"), QStringLiteral("1"));
    {
        const TOrvaneIniC ini; // no per-user file: back to the base folder
        EXPECT_EQ(ini.ProfilePath, base());
        EXPECT_EQ(ini.IniFileName, base() + QStringLiteral("OrvaneC.ini"));
        EXPECT_EQ(ini.ProfileType, QLatin1String("1"));
    }
    const QString user = plat::userName();
    dir.writeFile(QStringLiteral("Profile/") + user + QStringLiteral("/OrvaneC.ini"),
                  "[Client Components]\nLangType=CHT\n");
    const TOrvaneIniC ini;
    // Once the per-user file exists, the profile folder, the profile name and the settings read
    // all come from it.
    EXPECT_EQ(ini.ProfilePath, base() + QStringLiteral("Profile/") + user + QLatin1Char('/'));
    EXPECT_EQ(ini.ProfileName, user);
    EXPECT_EQ(ini.LangType, QLatin1String("CHT"));
}

TEST_F(OrvaneIniTest, WorkLibraryFoldersResolveAgainstTheBase)
{
    // Relative entries, with or without a leading backslash, are joined to the client folder,
    // while drive and absolute paths are kept. Each entry gets forward slashes and a trailing
    // slash.
    writeClientIni("[WorkDLLPath]\nA=Bin\nB=\\Lib\nC=D:\\X\nD=/opt/orvane/pkg\n");
    const TOrvaneIniC ini;
    EXPECT_EQ(ini.WorkDLLPaths,
              (QStringList { base() + QStringLiteral("Bin/"), base() + QStringLiteral("Lib/"),
                             QStringLiteral("D:/X/"), QStringLiteral("/opt/orvane/pkg/") }));
}

TEST_F(OrvaneIniTest, Failures)
{
    {
        // A server list with no names gives E;000016, and the work folders and server list are
        // then left empty although ClientPath is already set.
        writeClientIni("[Server Information]\nComputerName= ; \n");
        const TOrvaneIniC ini;
        EXPECT_EQ(ini.ErrorCode, QLatin1String("E;000016"));
        EXPECT_TRUE(ini.WorkDLLPaths.isEmpty());
        EXPECT_TRUE(ini.ServerList.isEmpty());
        EXPECT_EQ(ini.ClientPath, base());
    }
    {
        // An empty ClientPath is not an error: the paths stay empty and ProfileType is still read.
        reg.setOrvane(QStringLiteral("ClientPath"), QString());
        reg.setOrvane(QStringLiteral("ProfileType"), QStringLiteral("2"));
        const TOrvaneIniC ini;
        EXPECT_TRUE(ini.ErrorCode.isEmpty());
        EXPECT_TRUE(ini.ClientPath.isEmpty());
        EXPECT_TRUE(ini.IniFileName.isEmpty());
        EXPECT_EQ(ini.ProfileType, QLatin1String("2"));
    }
    {
        // Without the registry file the reader reports E;000015, falls back to ProfileType 0, and
        // lets UICodePage follow the system code page.
        reg.dropFile();
        const TOrvaneIniC ini;
        EXPECT_EQ(ini.ErrorCode, QLatin1String("E;000015"));
        EXPECT_EQ(ini.ProfileType, QLatin1String("0"));
        EXPECT_TRUE(ini.ClientPath.isEmpty());
        EXPECT_EQ(ini.UICodePage, ini.SysCodePage);
        EXPECT_TRUE(ini.ServerList.isEmpty());
    }
}

TEST_F(OrvaneIniTest, ServerReaderSettings)
{
    // The main password is written in encoded form, and the reader hands it back decoded in column
    // 2.
    writeServerIni(
        "[DBE Setting]\nMainUserName=erp\nXXXXXX="
        + EncodePassword(QStringLiteral("s3cret")).toUtf8()
        + "\nMainDBType=oracle\nMainServerName=db1\nMainCommandTimeOut=abc\n"
          "EctPassword=plainhex\n[DBPasswordCtrl]\nComputerName= pwd \nSupportCallBack=TRUE\n");
    const TOrvaneIniS ini;
    // Row 0 holds the main database settings, row 2 the [DBPasswordCtrl] values with their
    // defaults, and row 3 the EctPassword text as written; cells with no setting are empty.
    const auto &s = ini.DBSettings;
    EXPECT_EQ(ini.ServerPath, base() + QStringLiteral("srv/"));
    EXPECT_EQ(s.element(0, 0).toString(), QLatin1String("Halden"));
    EXPECT_EQ(s.element(0, 1).toString(), QLatin1String("erp"));
    EXPECT_EQ(s.element(0, 2).toString(), QLatin1String("s3cret"));
    EXPECT_EQ(s.element(0, 3).toString(), QLatin1String("oracle"));
    EXPECT_EQ(s.element(0, 6).toInt(), 300);
    // Only MainCommandTimeOut is non-numeric in the file, so its unreadable value is replaced by
    // 3000.
    EXPECT_EQ(s.element(0, 7).toInt(), 3000); // not a number: the default
    EXPECT_EQ(s.element(1, 2).toString(), QString()); // empty stored password
    EXPECT_EQ(s.element(1, 5).toString(), QLatin1String("PostgreSQL"));
    EXPECT_EQ(s.element(2, 0).toString(), QLatin1String("pwd"));
    EXPECT_EQ(s.element(2, 1).toInt(), 211);
    EXPECT_EQ(s.element(2, 2).toInt(), 1024);
    EXPECT_EQ(s.element(2, 3).toString(), QLatin1String("Chinese_Taiwan_Stroke_BIN"));
    EXPECT_EQ(s.element(3, 2).toString(), QLatin1String("plainhex"));
    EXPECT_TRUE(s.element(2, 4).isEmpty());
    EXPECT_TRUE(s.element(3, 7).isEmpty());
    EXPECT_EQ(ini.DBKind, 1);
    // SupportCallBack is given only in the [DBPasswordCtrl] section here, and TRUE in capitals
    // counts as on.
    EXPECT_TRUE(ini.SupportCallBack);
    EXPECT_EQ(ini.WorkDLLPaths, QStringList { base() + QStringLiteral("srv/S_PKG/") });
    // Release 7 leaves the control addresses empty; other releases take both from MainServerName.
    if (isRelease7()) {
        EXPECT_TRUE(ini.SystemControlAddress.isEmpty());
    } else {
        EXPECT_EQ(ini.SystemControlAddress, QLatin1String("db1"));
        EXPECT_EQ(ini.OtherSystemControlAddress, QLatin1String("db1"));
    }
}

TEST(Passwords, EncodeRotatesEachByteByItsPosition)
{
    // Each byte becomes two hex digits, so a two-character password encodes to four characters,
    // and every sample decodes back to its plain text.
    EXPECT_EQ(EncodePassword(QStringLiteral("sa")), QLatin1String("b958"));
    for (const QString &plain :
         { QStringLiteral("sa"), QStringLiteral("P@ssw0rd!long-enough"), QString() })
        EXPECT_EQ(DecodePassword(EncodePassword(plain)), plain);
    // The empty password is stored as the scrambled marker text.
    EXPECT_EQ(EncodePassword(QString()),
              EncodePassword(QStringLiteral("RN_Wnu_KzLwtvGpfo_XtsYxmzLdxpTnPubwo")));
    // Decoding empty text gives empty text, even though an empty password encodes to non-empty
    // text.
    EXPECT_EQ(DecodePassword(QString()), QString());
}

TEST(Passwords, OddLengthIgnoresTheLastCharacter)
{
    // Hex is read in pairs, so a lone trailing digit is dropped and the four digits still decode
    // to "sa".
    EXPECT_EQ(DecodePassword(EncodePassword(QStringLiteral("sa")) + QLatin1Char('7')),
              QLatin1String("sa"));
}

TEST(Passwords, NonHexTextGivesTheFallbackAndAReport)
{
    zt::TempDir dir;
    zt::ScopedRegistry reg;
    reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
    // Text that is not hex decodes to a fixed fallback string and writes an alert report into the
    // Log folder under the client folder.
    EXPECT_EQ(DecodePassword(QStringLiteral("b9zz")), QLatin1String("SK_Gvs_Acegjybg_Pmuwe"));
    const QStringList logs = QDir(dir.filePath(QStringLiteral("Log")))
                                 .entryList({ QStringLiteral("Alert_QxERPGenerator_*.log") });
    ASSERT_EQ(logs.size(), 1);
    const QString text = QString::fromUtf8(dir.readFile(QStringLiteral("Log/") + logs.first()));
    // The report names the failing routine only in encoded form and carries the programmer
    // message.
    EXPECT_TRUE(text.contains(QStringLiteral(" on ") + EncodePassword(QStringLiteral("DecodeSQLSa"))
                              + QLatin1Char(' ')));
    EXPECT_TRUE(text.contains(QStringLiteral("Programer Message: 解析 Sa 时发生错误!")));
    EXPECT_FALSE(text.contains(QLatin1String("b9zz"))) << "the stored secret stays out of the log";
}
