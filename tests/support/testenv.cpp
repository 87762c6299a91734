/*
 * Supports the tests with a temporary folder, a registry file and environment overrides. TempDir
 * wraps a QTemporaryDir with helpers that report failures as non-fatal expectations.
 * ScopedRegistry keeps its values in a map and rewrites registry.ini in its own TempDir after
 * every change, while ORVANE_REGISTRY points there; ScopedEnv saves and restores one variable.
 * main prepares the environment before building QApplication and running the tests.
 */
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zt {

TempDir::TempDir()
{
    // A failure is only recorded; the test goes on with an unusable folder.
    EXPECT_TRUE(m_dir.isValid());
}

QString TempDir::filePath(const QString &name) const
{
    return m_dir.filePath(name);
}

QString TempDir::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString full = filePath(name);
    // Creates parent folders for nested names such as "MultiLanguage/ENG/a.txt"; a failed open is
    // recorded and the path is still returned.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
    f.write(bytes);
    return full;
}

QByteArray TempDir::readFile(const QString &name) const
{
    QFile f(filePath(name));
    // A missing file yields empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TempDir::exists(const QString &name) const
{
    return QFileInfo::exists(filePath(name));
}

// m_dir is built before this body runs, so filePath is valid; m_hadPrevious tells an unset
// variable from one set to empty.
ScopedRegistry::ScopedRegistry()
    : m_hadPrevious(qEnvironmentVariableIsSet("ORVANE_REGISTRY"))
{
    m_previous = qgetenv("ORVANE_REGISTRY");
    qputenv("ORVANE_REGISTRY", filePath().toLocal8Bit());
    // Writes an empty file so the variable never points at a missing file.
    flush();
}

ScopedRegistry::~ScopedRegistry()
{
    if (m_hadPrevious)
        qputenv("ORVANE_REGISTRY", m_previous);
    else
        qunsetenv("ORVANE_REGISTRY");
}

void ScopedRegistry::set(const QString &keyPath, const QString &name, const QString &value)
{
    // A new key path is created as needed, and the whole file is rewritten.
    m_keys[keyPath][name] = value;
    flush();
}

void ScopedRegistry::remove(const QString &keyPath, const QString &name)
{
    // Removing under an unknown key path leaves an empty section, written as a bare header.
    m_keys[keyPath].remove(name);
    flush();
}

void ScopedRegistry::setOrvane(const QString &name, const QString &value)
{
    set(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane"), name, value);
}

void ScopedRegistry::setAnsiCodePage(int codePage)
{
    set(QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"),
        QStringLiteral("ACP"), QString::number(codePage));
}

void ScopedRegistry::dropFile()
{
    // The map is cleared too, so the next set writes only the new value.
    m_keys.clear();
    QFile::remove(filePath());
}

QString ScopedRegistry::filePath() const
{
    return m_dir.filePath(QStringLiteral("registry.ini"));
}

void ScopedRegistry::flush() const
{
    QByteArray text;
    // One "[key path]" section per key, in sorted key order, then "name=value" lines in UTF-8,
    // with no escaping.
    for (auto key = m_keys.cbegin(); key != m_keys.cend(); ++key) {
        text += '[' + key.key().toUtf8() + "]\n";
        for (auto v = key.value().cbegin(); v != key.value().cend(); ++v)
            text += v.key().toUtf8() + '=' + v.value().toUtf8() + '\n';
    }
    m_dir.writeFile(QStringLiteral("registry.ini"), text);
}

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : m_name(name)
    , m_previous(qgetenv(name))
    , m_hadPrevious(qEnvironmentVariableIsSet(name))
{
    // The old value and whether it was set are read in the initializers, before this write.
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadPrevious)
        qputenv(m_name.constData(), m_previous);
    else
        qunsetenv(m_name.constData());
}

QString buildDir()
{
    // Empty when ZAMI_BUILD_DIR is unset; shipLanguageFiles then looks under "/MultiLanguage" at
    // the file-system root.
    return qEnvironmentVariable("ZAMI_BUILD_DIR");
}

bool shipLanguageFiles(const TempDir &client, const QString &folder)
{
    const QString shipped = buildDir() + QStringLiteral("/MultiLanguage/") + folder;
    const QStringList names = QDir(shipped).entryList(QDir::Files);
    for (const QString &name : names) {
        QFile in(shipped + u'/' + name);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        client.writeFile(QStringLiteral("MultiLanguage/%1/%2").arg(folder, name), in.readAll());
    }
    // An empty or missing folder yields false; an unreadable file stops the copy, leaving the
    // files already written.
    return !names.isEmpty();
}

} // namespace zt

int main(int argc, char **argv)
{
    // No test may read the machine's own registry file by accident.
    qputenv("ORVANE_REGISTRY", "/nonexistent/orvane-registry.ini");
    // Windows stay offscreen, also while CTest lists the tests (its
    // environment reaches only the runs).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the environment is set, so the platform choice takes effect.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
