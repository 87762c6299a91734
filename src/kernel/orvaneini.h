#pragma once

#include "platform/core/olevariant.h"

#include <QString>
#include <QStringList>

// Configuration snapshots of the client and the server installation: the
// registry key "Software\KVR\Orvane" and the INI file it names. A reader loads
// everything when created and is meant to be queried and dropped at once;
// nothing is cached, so a changed file counts at the next creation.

namespace zami {

//! Conversion of interface texts: 0 none, 2 GB to Big5, 4 GB texts on a Big5 system.
enum UIConvertKinds : quint8 { uckNone = 0, uckGBToBig5 = 2, uckGBOnBig5System = 4 };
//! Conversion of data texts: 0 none, 1 Big5 to GB, 2 GB to Big5.
enum DataConvertKinds : quint8 { dckNone = 0, dckBig5ToGB = 1, dckGBToBig5 = 2 };

//! The interface conversion kind of a code-page combination.
UIConvertKinds DeriveUIConvertKind(const QString &uiCodePage, const QString &sysCodePage);
//! The data conversion kind of a code-page combination.
DataConvertKinds DeriveDataConvertKind(const QString &uiCodePage, const QString &dbCodePage);

// What a reader holds before the registry and the file say otherwise.
inline constexpr QLatin1StringView DefaultProfileType("0");
inline constexpr QLatin1StringView DefaultProfileName("Default");
inline constexpr QLatin1StringView DefaultDBCodePage("936");

//! The registry key both readers and the logs read.
QString OrvaneRegistryKey();

//! "1", "Y", "YES" and "TRUE" (any case) are on; anything else is off.
bool IsSwitchOn(const QString &text);

//! Scrambles a stored password into lower-case hexadecimal text.
QString EncodePassword(const QString &plain);
//! Unscrambles a stored password; a non-hexadecimal pair gives the fallback
//! password and an error report.
QString DecodePassword(const QString &hex);

//! Fields both readers share, in their declaration order.
struct TOrvaneIniBase
{
    QString ProfilePath;
    QString ProfileType = DefaultProfileType;
    QString ProfileName = DefaultProfileName;
    //! The system code page unless the file names another.
    QString UICodePage;
    QString DBCodePage = DefaultDBCodePage;
    //! "936", "950", or "437" for any other system code page.
    QString SysCodePage;
    UIConvertKinds UIConvertKind = uckNone;
    DataConvertKinds DataConvertKind = dckNone;
    bool SupportCallBack = false;
    QString IniFileName;
    //! Host message code of a configuration failure ("E;000015", "E;000016").
    QString ErrorCode;
    QStringList WorkDLLPaths;
    QString ProductVersion;
};

//! Client side: registry "ClientPath", file "OrvaneC.ini".
class TOrvaneIniC : public TOrvaneIniBase
{
public:
    TOrvaneIniC();

    //! Base folder, ending in "/".
    QString ClientPath;
    //! Where grid view files are kept ("Client Components", GridViewDataPath),
    //! ending in "/"; the client folder's "c_Data/" when not configured, and
    //! empty without a client folder.
    QString GridViewDataPath;
    //! Servers: [0, k] computer name, [1, k] port; Empty until read.
    plat::OleVariant ServerList;
    QString LangType;
    QString CreateGifBeforeSendEF;
    // Task-message-centre switches (release 9 only; empty in release 7).
    QString AutoCheckNewMsg;
    QString CheckInterval;
    QString PopupMsg;
    QString LoginCheck;

private:
    bool Load();
};

//! Server side: registry "ServerPath", file "OrvaneS.ini".
class TOrvaneIniS : public TOrvaneIniBase
{
public:
    TOrvaneIniS();

    //! Base folder, ending in "/".
    QString ServerPath;
    //! [0..3, 0..7]: main, temporary, password control and exchange database settings.
    plat::OleVariant DBSettings;
    //! 0 other, 1 "ORACLE", 2 "DB2".
    quint8 DBKind = 0;
    // Release 9 only; empty in release 7.
    QString SystemControlAddress;
    QString OtherSystemControlAddress;

private:
    bool Load();
};

} // namespace zami
