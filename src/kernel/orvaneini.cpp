/*
 * Reads the client and server configuration. A registry key gives the base folder and the profile
 * type, and the INI file is taken from the per-user profile folder when it exists there, otherwise
 * from the base folder. Each reader runs openBase first, then reads its own sections, then calls
 * deriveKinds again once the file's code pages are known. Stored passwords are hexadecimal text
 * whose bytes are rotated by a position-dependent amount, and an empty password is stored as a
 * fixed marker text.
 */
#include "kernel/orvaneini.h"

#include "kernel/alertlog.h"
#include "kernel/release.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/inifile.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/sysinfo.h"
#include "platform/remote/wire.h"

#include <QFileInfo>

namespace zami {

namespace {

// Encoded in place of an empty password, so an empty password still gives non-empty hex;
// DecodePassword turns it back into empty text.
const QString kMarkerPassword = QStringLiteral("RN_Wnu_KzLwtvGpfo_XtsYxmzLdxpTnPubwo");
// Returned by DecodePassword when the stored text holds a pair that is not hexadecimal.
const QString kBadPassword = QStringLiteral("SK_Gvs_Acegjybg_Pmuwe");

// Rotates the 8 bits right by n mod 8, so 0x01 rotated by 1 gives 0x80; a rotation of 0 returns b
// unchanged, which also avoids shifting by 8.
unsigned char rotateRight(unsigned char b, int n)
{
    n %= 8;
    return n == 0 ? b : static_cast<unsigned char>((b >> n) | (b << (8 - n)));
}

// Undoes rotateRight for the same n: 0x80 rotated left by 1 gives 0x01.
unsigned char rotateLeft(unsigned char b, int n)
{
    n %= 8;
    return n == 0 ? b : static_cast<unsigned char>((b << n) | (b >> (8 - n)));
}

// Gives 0 to 15 for a hexadecimal digit in either case and -1 for any other character, which
// DecodePassword treats as a failure.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Only 936 and 950 are told apart; every other system code page is reported as "437", so the
// conversion kinds see just three cases.
QString sysCodePageText()
{
    const int acp = plat::systemAnsiCodePage();
    return (acp == 936 || acp == 950) ? QString::number(acp) : QStringLiteral("437");
}

// Recomputes both conversion kinds from the current code-page fields, so it must run again after
// UICodePage, SysCodePage or DBCodePage change.
void deriveKinds(TOrvaneIniBase &ini)
{
    ini.UIConvertKind = DeriveUIConvertKind(ini.UICodePage, ini.SysCodePage);
    ini.DataConvertKind = DeriveDataConvertKind(ini.UICodePage, ini.DBCodePage);
}

// Steps shared by both readers up to the point where the INI file is chosen.
// Returns the base folder, or nothing when loading stops here.
std::optional<QString> openBase(TOrvaneIniBase &ini, const QString &pathValue, bool failOnEmpty,
                                const QString &fileName)
{
    // Code pages and kinds are set before the registry is read, so a reader that stops early still
    // holds a consistent system-code-page state.
    ini.SysCodePage = sysCodePageText();
    ini.UICodePage = ini.SysCodePage;
    deriveKinds(ini);

    const auto key = plat::RegistryKey::openReadOnly(OrvaneRegistryKey());
    // A missing registry key is the only early stop here that sets ErrorCode.
    if (!key) {
        ini.ErrorCode = QStringLiteral("E;000015");
        return std::nullopt;
    }
    QString base = key->readString(pathValue);
    ini.ProfileType = key->readString(QStringLiteral("ProfileType"));
    // The client passes failOnEmpty, so an empty ClientPath stops it without an error code; the
    // server goes on with an empty base.
    if (base.isEmpty() && failOnEmpty)
        return std::nullopt;
    base = plat::withTrailingSeparator(plat::toLinuxPath(base));

    // Any ProfileType other than empty or "0" selects a per-user folder: for user "ann" and base
    // "/opt/o/" the folder is "/opt/o/Profile/ann/".
    if (!ini.ProfileType.isEmpty() && ini.ProfileType != QLatin1String("0")) {
        const QString user = plat::userName();
        ini.ProfilePath = base + QStringLiteral("Profile/") + user + QLatin1Char('/');
        ini.ProfileName = user;
    } else {
        ini.ProfilePath = base;
    }
    ini.IniFileName = ini.ProfilePath + fileName;
    // When the profile folder holds no INI file, the profile path and the file name both fall back
    // to the base folder.
    if (!QFileInfo::exists(ini.IniFileName)) {
        ini.ProfilePath = base;
        ini.IniFileName = base + fileName;
    }
    return base;
}

void readCodePages(TOrvaneIniBase &ini, const plat::IniFile &file)
{
    // UICodePage defaults to the system code page and DBCodePage to "936" when the "CodePage"
    // section lacks them.
    ini.UICodePage = file.readString(QStringLiteral("CodePage"), QStringLiteral("UICodePage"),
                                     ini.SysCodePage);
    ini.DBCodePage = file.readString(QStringLiteral("CodePage"), QStringLiteral("DBCodePage"),
                                     DefaultDBCodePage);
}

// A value beginning with "\" hangs below the base folder (the drive root of
// the original installation); a leading "/" is a Linux absolute path.
QString resolveWorkFolder(const QString &base, const QString &value)
{
    // Paths with a drive or share prefix, and Linux absolute paths, are kept as they are. A
    // leading backslash is dropped and the rest is appended to the base, so "\Pkg" and "Pkg" both
    // resolve below the base folder.
    const QString folder = plat::withTrailingSeparator(value);
    if (plat::hasDriveOrSharePrefix(folder) || folder.startsWith(QLatin1Char('/')))
        return plat::toLinuxPath(folder);
    if (folder.startsWith(QLatin1Char('\\')))
        return base + plat::toLinuxPath(folder.mid(1));
    return base + plat::toLinuxPath(folder);
}

void readWorkFolders(TOrvaneIniBase &ini, const plat::IniFile &file, const QString &base,
                     const QString &defaultFolder)
{
    // Only the values count, in file order; the key names in the section are ignored.
    const auto entries = file.readSectionValues(QStringLiteral("WorkDLLPath"));
    for (const auto &entry : entries)
        ini.WorkDLLPaths << resolveWorkFolder(base, entry.second);
    // An empty or missing section gives exactly one folder: the base plus the reader's default,
    // "C_PKG/" or "S_PKG/".
    if (entries.isEmpty())
        ini.WorkDLLPaths << base + defaultFolder;
}

} // namespace

// Only a UI code page of "950", or "936" on a "950" system, gives a conversion; UI "936" on system
// "437" gives uckNone.
UIConvertKinds DeriveUIConvertKind(const QString &uiCodePage, const QString &sysCodePage)
{
    if (uiCodePage == QLatin1String("950"))
        return uckGBToBig5;
    if (uiCodePage == QLatin1String("936") && sysCodePage == QLatin1String("950"))
        return uckGBOnBig5System;
    return uckNone;
}

// A conversion is chosen only when the UI and database pages are the two different Chinese pages.
// UI "950" with database "936" gives dckGBToBig5, the reverse gives dckBig5ToGB, and equal pages
// give dckNone.
DataConvertKinds DeriveDataConvertKind(const QString &uiCodePage, const QString &dbCodePage)
{
    if (uiCodePage == QLatin1String("950") && dbCodePage == QLatin1String("936"))
        return dckGBToBig5;
    if (uiCodePage == QLatin1String("936") && dbCodePage == QLatin1String("950"))
        return dckBig5ToGB;
    return dckNone;
}

QString OrvaneRegistryKey()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane");
}

bool IsSwitchOn(const QString &text)
{
    // The text is upper-cased but not trimmed, so "yes" is on and " 1" is off.
    const QString upper = text.toUpper();
    return upper == QLatin1String("1") || upper == QLatin1String("Y")
        || upper == QLatin1String("YES") || upper == QLatin1String("TRUE");
}

QString EncodePassword(const QString &plain)
{
    const QByteArray bytes
        = plat::encodeToCodePage(plain.isEmpty() ? kMarkerPassword : plain, plat::CodePage::Ansi);
    QString result;
    result.reserve(bytes.size() * 2);
    // Byte i, counted from 0, is rotated right by (i + 1) mod 8 and written as two lower-case hex
    // digits. A first byte of 0x01 becomes "80", and the bytes at i = 7, 15 and so on are written
    // unrotated.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = rotateRight(static_cast<unsigned char>(bytes[i]), int((i + 1) % 8));
        result += QString::asprintf("%.2x", b);
    }
    return result;
}

QString DecodePassword(const QString &hex)
{
    QByteArray bytes;
    // Pair i, counted from 1, is read from characters 2i-2 and 2i-1. An odd trailing character is
    // ignored, and empty text gives an empty password.
    for (qsizetype i = 1; hex.size() >= 2 * i; ++i) {
        const QString pair = hex.mid(2 * i - 2, 2);
        const int high = hexDigit(pair[0]);
        const int low = hexDigit(pair[1]);
        // One bad pair abandons the whole text: the error is reported under a scrambled label and
        // kBadPassword is returned, never a partial password.
        if (high < 0 || low < 0) {
            const plat::EConvertError error(
                QStringLiteral("'%1' is not a valid integer value").arg(pair));
            ReportGeneratorError(&error, EncodePassword(QStringLiteral("DecodeSQLSa")),
                                 QStringLiteral("解析 Sa 时发生错误!"));
            return kBadPassword;
        }
        // Rotating left by i mod 8 undoes the encoder's rotation by (index + 1) mod 8, because i
        // here is that index plus one.
        bytes.append(char(rotateLeft(static_cast<unsigned char>(high * 16 + low), int(i % 8))));
    }
    const QString plain = plat::decodeFromCodePage(bytes, plat::CodePage::Ansi);
    // The marker decodes back to empty, so an empty password survives an encode and decode round
    // trip.
    return plain == kMarkerPassword ? QString() : plain;
}

// Loads at construction and drops Load's result, so callers judge success from ErrorCode and the
// fields.
TOrvaneIniC::TOrvaneIniC()
{
    Load();
}

bool TOrvaneIniC::Load()
{
    const auto base
        = openBase(*this, QStringLiteral("ClientPath"), true, QStringLiteral("OrvaneC.ini"));
    if (!base)
        return false;
    ClientPath = *base;

    // Every read below goes to the file openBase chose, either the profile copy or the base copy.
    const plat::IniFile file(IniFileName);
    LangType = file.readString(QStringLiteral("Client Components"), QStringLiteral("LangType"),
                               QStringLiteral("ENG"));
    // A configured grid folder is resolved like a work folder, so a leading backslash hangs it
    // below the client folder.
    const QString gridViews
        = file.readString(QStringLiteral("Client Components"), QStringLiteral("GridViewDataPath"))
              .trimmed();
    // Without a client folder nothing is configured and nothing may be written.
    if (!gridViews.isEmpty())
        GridViewDataPath = resolveWorkFolder(ClientPath, gridViews);
    else if (!ClientPath.isEmpty())
        GridViewDataPath = ClientPath + QStringLiteral("c_Data/");
    ProductVersion = file.readString(QStringLiteral("ProductVersion"), QStringLiteral("Version"));
    CreateGifBeforeSendEF = file.readString(
        QStringLiteral("UserDefine"), QStringLiteral("CreateGifBeforeSendEF"), QStringLiteral("Y"));
    readCodePages(*this, file);
    const QString server = QStringLiteral("Server Information");
    SupportCallBack = IsSwitchOn(
        file.readString(server, QStringLiteral("SupportCallBack"), QStringLiteral("0")));
    QString names
        = file.readString(server, QStringLiteral("ComputerName"), QStringLiteral("127.0.0.1"))
              .trimmed();
    const int port
        = file.readInteger(server, QStringLiteral("ServerPort"), plat::DefaultServerPort);
    // The task-message-centre settings are read only outside release 7, so they stay empty there.
    if (!isRelease7()) {
        const QString task = QStringLiteral("TaskMessageCenter Setting");
        AutoCheckNewMsg
            = file.readString(task, QStringLiteral("AutoCheckNewMsg"), QStringLiteral("1"));
        CheckInterval = file.readString(task, QStringLiteral("CheckInterval"), QStringLiteral("1"));
        PopupMsg = file.readString(task, QStringLiteral("PopupMsg"), QStringLiteral("1"));
        LoginCheck = file.readString(task, QStringLiteral("LoginCheck"), QStringLiteral("0"));
    }
    // Kinds are derived again now that the file's code pages have replaced the defaults.
    deriveKinds(*this);

    // One trailing ';' is dropped, so "a;b;" gives two servers; empty names between separators are
    // kept.
    if (names.endsWith(QLatin1Char(';')))
        names.chop(1);
    // Every other client setting except the work folders is already read, so those fields stay
    // filled when Load fails here.
    if (names.isEmpty()) {
        ErrorCode = QStringLiteral("E;000016");
        return false;
    }
    const QStringList list = names.split(QLatin1Char(';'));
    // Builds a 2-by-n array with one column per server, every server sharing the one port: "a;b"
    // with port 211 gives [0,0]="a", [1,0]=211, [0,1]="b", [1,1]=211.
    ServerList = plat::OleVariant::createArray({ { 0, 1 }, { 0, int(list.size()) - 1 } });
    for (int k = 0; k < list.size(); ++k) {
        ServerList.setElement(0, k, list[k]);
        ServerList.setElement(1, k, port);
    }

    readWorkFolders(*this, file, ClientPath, QStringLiteral("C_PKG/"));
    return true;
}

// Loads at construction and drops Load's result, as the client reader does.
TOrvaneIniS::TOrvaneIniS()
{
    Load();
}

bool TOrvaneIniS::Load()
{
    // The server passes false for failOnEmpty, so an empty ServerPath still reads OrvaneS.ini from
    // the resolved path.
    const auto base
        = openBase(*this, QStringLiteral("ServerPath"), false, QStringLiteral("OrvaneS.ini"));
    if (!base)
        return false;
    ServerPath = *base;

    const plat::IniFile file(IniFileName);
    const QString dbe = QStringLiteral("DBE Setting");
    const QString ctrl = QStringLiteral("DBPasswordCtrl");
    // Shorthands that read the opened file with Latin-1 key names; str defaults to empty text.
    auto str = [&file](const QString &section, const char *key, const QString &def = {}) {
        return file.readString(section, QLatin1String(key), def);
    };
    auto num = [&file](const QString &section, const char *key, int def) {
        return file.readInteger(section, QLatin1String(key), def);
    };

    ProductVersion = str(QStringLiteral("ProductVersion"), "Version");
    readCodePages(*this, file);

    // Rows 0 and 1 hold alias, user, decoded password, type, database name, server or driver name,
    // and connection and command time-outs. Row 2 holds computer name, server port, client socket
    // port and collation, and row 3 holds alias, user and a password stored as it is, without
    // DecodePassword.
    DBSettings = plat::OleVariant::createArray({ { 0, 3 }, { 0, 7 } });
    auto set = [this](int row, int col, const plat::OleVariant &v) {
        DBSettings.setElement(row, col, v);
    };
    set(0, 1, str(dbe, "MainUserName", QStringLiteral("sa")));
    set(0, 2, DecodePassword(str(dbe, "XXXXXX")));
    set(0, 0, str(dbe, "MainAlias", QStringLiteral("Halden")));
    // Kept for DBKind below as well as for cell [0,3].
    const QString mainType = str(dbe, "MainDBType", QStringLiteral("MSSQL"));
    set(0, 3, mainType);
    set(0, 4, str(dbe, "MainDBName"));
    // Kept as the fallback for both control addresses.
    const QString mainServer = str(dbe, "MainServerName");
    set(0, 5, mainServer);
    // Blank or whitespace-only control addresses fall back to the main server name; in release 7
    // both stay empty.
    if (!isRelease7()) {
        SystemControlAddress = str(dbe, "SystemControlAddress");
        if (SystemControlAddress.trimmed().isEmpty())
            SystemControlAddress = mainServer;
        OtherSystemControlAddress = str(dbe, "OtherSystemControlAddress");
        if (OtherSystemControlAddress.trimmed().isEmpty())
            OtherSystemControlAddress = mainServer;
    }
    set(0, 6, num(dbe, "MainConnectionTimeOut", 300));
    set(0, 7, num(dbe, "MainCommandTimeOut", 3000));
    set(1, 0, str(dbe, "TempAlias", QStringLiteral("HaldenTemp")));
    set(1, 1, str(dbe, "TempUserName", QStringLiteral("sa")));
    set(1, 2, DecodePassword(str(dbe, "TempPassword")));
    set(1, 3, str(dbe, "TempDBType", QStringLiteral("PARADOX")));
    set(1, 4, str(dbe, "TempDBName"));
    set(1, 5, str(dbe, "TempDriverName", QStringLiteral("PostgreSQL")));
    set(1, 6, num(dbe, "TempConnectionTimeOut", 300));
    set(1, 7, num(dbe, "TempCommandTimeOut", 3000));
    set(2, 0, str(ctrl, "ComputerName").trimmed());
    set(2, 1, num(ctrl, "ServerPort", plat::DefaultServerPort));
    set(2, 2, num(ctrl, "ClientSocketPort", 1024));
    // Unlike the client's switch, this one comes from the DBPasswordCtrl section.
    SupportCallBack = IsSwitchOn(str(ctrl, "SupportCallBack", QStringLiteral("0")));
    set(2, 3, str(dbe, "DataBaseCodeOrder", QStringLiteral("Chinese_Taiwan_Stroke_BIN")));
    set(3, 0, str(dbe, "EctAlias", QStringLiteral("EDIDATA")));
    set(3, 1, str(dbe, "EctUserName", QStringLiteral("sa")));
    set(3, 2, str(dbe, "EctPassword"));

    // Compared case-insensitively: "oracle" gives 1, "db2" gives 2, and any other type leaves 0.
    if (mainType.compare(QLatin1String("ORACLE"), Qt::CaseInsensitive) == 0)
        DBKind = 1;
    else if (mainType.compare(QLatin1String("DB2"), Qt::CaseInsensitive) == 0)
        DBKind = 2;
    // Kinds are derived again from the code pages the file supplied.
    deriveKinds(*this);

    // Without a WorkDLLPath section the single work folder is the server folder's "S_PKG/".
    readWorkFolders(*this, file, ServerPath, QStringLiteral("S_PKG/"));
    return true;
}

} // namespace zami
