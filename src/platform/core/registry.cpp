/*
 * Reads registry keys from an INI-style file, named by the ORVANE_REGISTRY environment variable or
 * a fixed default path. Each openReadOnly call reads and parses the whole file again and copies
 * the name/value pairs of one section into a RegistryKey. Lookups in that key match names
 * case-insensitively. readRegistryString opens a key and reads one value in a single call.
 */
#include "platform/core/registry.h"

#include <QFile>

namespace plat {

QString registryFilePath()
{
    const QString path = qEnvironmentVariable("ORVANE_REGISTRY");
    return path.isEmpty() ? QStringLiteral("/etc/orvane/registry.ini") : path;
}

static bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<RegistryKey> RegistryKey::openReadOnly(const QString &keyPath)
{
    QFile file(registryFilePath());
    // A missing or unreadable file gives no key, just as an absent section does.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // Drops a UTF-8 byte order mark so that a header on the first line is still recognized.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    RegistryKey key;
    key.m_path = keyPath;
    bool found = false;
    bool inKey = false;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A broken header must not lend its values to the key above it.
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            // Every header with this name reopens the key, so repeated sections merge; a header
            // without "]" closes it.
            inKey = close > 0 && sameName(line.mid(1, close - 1).trimmed(), keyPath);
            found = found || inKey;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inKey || eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        // When a name repeats, the first value wins, even across merged sections.
        if (!key.hasValue(name))
            key.m_values.append({ name, line.mid(eq + 1).trimmed() });
    }
    // A section that has a header but no values still opens as a key.
    if (!found)
        return std::nullopt;
    return key;
}

bool RegistryKey::hasValue(const QString &name) const
{
    for (const auto &value : m_values) {
        if (sameName(value.first, name))
            return true;
    }
    return false;
}

QString RegistryKey::readString(const QString &name) const
{
    for (const auto &value : m_values) {
        if (sameName(value.first, name))
            return value.second;
    }
    return {};
}

QStringList RegistryKey::valueNames() const
{
    QStringList names;
    for (const auto &value : m_values)
        names << value.first;
    return names;
}

std::optional<QString> readRegistryString(const QString &keyPath, const QString &name)
{
    const auto key = RegistryKey::openReadOnly(keyPath);
    // Tells an absent value apart from a value that is present but empty.
    if (!key || !key->hasValue(name))
        return std::nullopt;
    return key->readString(name);
}

} // namespace plat
