#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace plat {

//! The file that stands in for the Windows registry: $ORVANE_REGISTRY, or
//! /etc/orvane/registry.ini when that is unset. INI form, one section per key
//! path ("HKEY_LOCAL_MACHINE\Software\KVR\Orvane"); key paths and value names
//! compare ignoring case, as the registry does. A key path given twice is one
//! key; of values named alike the first counts. Lines that are neither a
//! header nor "name=value" are skipped, and so are the values under a broken
//! header.
QString registryFilePath();

//! One registry key opened read-only. The file is read when the key is opened,
//! so a change to the file takes effect at the next open.
class RegistryKey
{
public:
    //! The key, or nothing when the file or the key is missing.
    static std::optional<RegistryKey> openReadOnly(const QString &keyPath);

    const QString &path() const { return m_path; }
    bool hasValue(const QString &name) const;
    //! The value as text; empty when absent.
    QString readString(const QString &name) const;
    QStringList valueNames() const;

private:
    RegistryKey() = default;
    QString m_path;
    QList<QPair<QString, QString>> m_values;
};

//! Shorthand: one value of one key, nothing when key or value is missing.
std::optional<QString> readRegistryString(const QString &keyPath, const QString &name);

} // namespace plat
