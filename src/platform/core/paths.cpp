#include "platform/core/paths.h"

namespace plat {

static bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString toLinuxPath(const QString &path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

bool hasDriveOrSharePrefix(const QString &path)
{
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
        && path.at(0).unicode() < 0x80)
        return true;
    // "\\" alone or "///x" names no host, so neither is a share.
    return path.size() >= 3 && isSeparator(path.at(0)) && isSeparator(path.at(1))
        && !isSeparator(path.at(2));
}

bool isAbsolutePath(const QString &path)
{
    return (!path.isEmpty() && isSeparator(path.at(0))) || hasDriveOrSharePrefix(path);
}

QString withTrailingSeparator(const QString &path)
{
    // An empty folder means "here"; turning it into "/" would mean the root.
    if (path.isEmpty() || isSeparator(path.back()))
        return path;
    return path + QLatin1Char('/');
}

} // namespace plat
