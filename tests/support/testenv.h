#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace zt {

//! A temporary folder that lives as long as the object; paths end without "/".
class TempDir
{
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const;
    //! Writes raw bytes, creating parent folders; returns the full path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;
    bool exists(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

//! Points ORVANE_REGISTRY at a registry file of the test's own for the life
//! of the object, and restores the previous setting afterwards.
class ScopedRegistry
{
public:
    ScopedRegistry();
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry &) = delete;
    ScopedRegistry &operator=(const ScopedRegistry &) = delete;

    //! Sets a value under a key path such as "HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane".
    void set(const QString &keyPath, const QString &name, const QString &value);
    void remove(const QString &keyPath, const QString &name);
    //! Shorthand for the "Software\KVR\Orvane" key under HKEY_LOCAL_MACHINE.
    void setOrvane(const QString &name, const QString &value);
    //! Fixes the system ANSI code page the stand-in reports.
    void setAnsiCodePage(int codePage);
    //! Makes the registry file vanish (a machine without the key at all).
    void dropFile();
    QString filePath() const;

private:
    void flush() const;

    TempDir m_dir;
    QMap<QString, QMap<QString, QString>> m_keys;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

//! Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    QByteArray m_previous;
    bool m_hadPrevious;
};

//! The build tree's root (for built helper libraries and generated data).
QString buildDir();

//! Copies the built language files of one interface folder ("CHS", "CHT",
//! "ENG") into client's MultiLanguage folder; false when one cannot be read.
bool shipLanguageFiles(const TempDir &client, const QString &folder);

} // namespace zt
