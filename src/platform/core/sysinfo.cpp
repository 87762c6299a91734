/*
 * Answers system facts the way the matching Windows calls would: the ANSI code page from the
 * registry file with a fallback to the locale, the effective user's login name, the temporary
 * folder, and the path and folder of the executable. Each function stands alone and reads its
 * source again on every call.
 */
#include "platform/core/sysinfo.h"

#include "platform/core/registry.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace plat {

static int codePageOfLocale()
{
    // The first of these that is set decides, as for setlocale().
    QByteArray locale;
    // The first variable that is non-empty wins, so a set LC_ALL hides LC_CTYPE and LANG.
    for (const char *name : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        locale = qgetenv(name);
        if (!locale.isEmpty())
            break;
    }
    // The territory ends at the codeset dot or, without one, at the '@' modifier: "zh_TW.UTF-8"
    // gives "zh_TW", and "C" stays "C", which gives 1252.
    const qsizetype end = locale.indexOf('.') >= 0 ? locale.indexOf('.') : locale.indexOf('@');
    const QByteArray territory = end >= 0 ? locale.left(end) : locale;
    if (territory == "zh_CN" || territory == "zh_SG")
        return 936;
    if (territory == "zh_TW" || territory == "zh_HK")
        return 950;
    return 1252;
}

int systemAnsiCodePage()
{
    const auto acp = readRegistryString(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"),
        QStringLiteral("ACP"));
    if (acp) {
        bool ok = false;
        const int codePage = acp->trimmed().toInt(&ok);
        // A value that is not a positive integer, such as "" or "abc", falls through to the
        // locale.
        if (ok && codePage > 0)
            return codePage;
    }
    return codePageOfLocale();
}

QString userName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed limit, and a 16384-byte buffer is used instead.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    // The lookup goes by the effective uid. A failed lookup or an empty name falls back to USER,
    // then LOGNAME.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char *name : { "USER", "LOGNAME" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString tempPath()
{
    QString path = qEnvironmentVariable("TMPDIR");
    if (path.isEmpty())
        path = QStringLiteral("/tmp");
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString executablePath()
{
    // The /proc/self/exe link names the executable. The result is empty when the link cannot be
    // read.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString executableDir()
{
    const QString path = executablePath();
    if (path.isEmpty())
        return {};
    QString dir = QFileInfo(path).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace plat
