/*
 * Reads the stand-alone login settings from the client configuration file and fetches the password
 * from its file or from standard input. A password file that group or others may read or write is
 * refused.
 */
#include "root/standalonelogin.h"

#include "kernel/orvaneini.h"
#include "platform/core/exception.h"
#include "platform/core/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace zami {

namespace {

const QString Section = QStringLiteral("StandAlone");

QString firstLine(QFile &file)
{
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString text = QString::fromUtf8(line);
    // Overwriting the bytes means the local byte array no longer holds the password once the text
    // is built.
    line.fill('\0');
    return text;
}

} // namespace

TStandAloneLogin TStandAloneLogin::FromClientConfig()
{
    TStandAloneLogin login;
    const TOrvaneIniC config;
    // Without a configuration file every default stays in place.
    if (config.IniFileName.isEmpty())
        return login;
    const plat::IniFile ini(config.IniFileName);
    login.User = ini.readString(Section, QStringLiteral("User"), login.User).trimmed();
    login.Company = ini.readString(Section, QStringLiteral("Company"), login.Company).trimmed();
    // The default is the company just read, so Company=X1 without a Database line gives Database
    // X1.
    login.Database = ini.readString(Section, QStringLiteral("Database"), login.Company).trimmed();
    login.PasswordFile = ini.readString(Section, QStringLiteral("PasswordFile")).trimmed();
    // mid(1) keeps the slash, so "~/.pw" becomes the home path followed by "/.pw".
    if (login.PasswordFile.startsWith(QStringLiteral("~/")))
        login.PasswordFile = QDir::homePath() + login.PasswordFile.mid(1);
    return login;
}

QString TStandAloneLogin::ReadPassword() const
{
    if (PasswordFile.isEmpty())
        return {};
    QFile file;
    if (PasswordFile == u"-") {
        if (!file.open(stdin, QIODevice::ReadOnly))
            throw plat::Exception(QStringLiteral("无法从标准输入读取密码"));
        return firstLine(file);
    }
    const QFileInfo info(PasswordFile);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // A missing file passes this check and then fails at open below with the unreadable-file
    // error.
    if (info.exists() && (info.permissions() & others))
        throw plat::Exception(
            QStringLiteral("密码文件[%1]其他用户也能读写,请改为只有本人可读写(chmod 600)")
                .arg(PasswordFile));
    file.setFileName(PasswordFile);
    if (!file.open(QIODevice::ReadOnly))
        throw plat::Exception(QStringLiteral("无法读取密码文件[%1]").arg(PasswordFile));
    return firstLine(file);
}

} // namespace zami
