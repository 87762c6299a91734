/*
 * Builds a client installation for tests in a temporary folder. The constructor points the
 * registry's ClientPath at that folder, sets its ANSI code page, registers two server classes
 * against the built server module and writes OrvaneC.ini. addProgram and setCodePages change the
 * state the ini is built from, and each rewrites the file at once. dataDir gives every HostEnv in
 * the process one shared data folder, passed to the server modules through ORVANE_DATA_DIR.
 */
#include "hostenv.h"

#include <QDir>
#include <QFile>

namespace zt {

namespace {

// The server modules keep their databases for the whole test process: they
// read the folder once.
const QString &dataDir()
{
    static TempDir dir;
    // Runs only on the first call, so the variable is set once and every later HostEnv shares this
    // folder.
    static const QString path = [] {
        qputenv("ORVANE_DATA_DIR", dir.path().toUtf8());
        return dir.path();
    }();
    return path;
}

} // namespace

HostEnv::HostEnv(const QString &computerName, int port)
    : m_computerName(computerName)
    , m_port(port)
{
    // Called only for its side effect: the data folder variable is set before this installation is
    // used.
    dataDir();
    m_registry.setOrvane(QStringLiteral("ClientPath"), m_dir.path());
    m_registry.setAnsiCodePage(936);
    const QString modules = buildDir() + QStringLiteral("/server/OrvaneModules.so");
    m_registry.set(QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("Vemi11S.Class1"), modules);
    m_registry.set(QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("PellorS.Class1"), modules);
    writeIni();
}

QString HostEnv::pluginPath(int release)
{
    return buildDir() + QStringLiteral("/release%1/Zami04C.so").arg(release);
}

QString HostEnv::addProgram(const QString &folder, const QString &sourceFile,
                            const QString &fileName)
{
    QDir(m_dir.path()).mkpath(folder);
    const QString target = m_dir.filePath(folder + u'/' + fileName);
    // QFile::copy does not overwrite an existing file, so any older copy is removed first.
    QFile::remove(target);
    QFile::copy(sourceFile, target);
    if (!m_folders.contains(folder))
        m_folders << folder;
    writeIni();
    return target;
}

void HostEnv::setCodePages(const QString &ui, const QString &db)
{
    m_uiCodePage = ui;
    m_dbCodePage = db;
    writeIni();
}

void HostEnv::writeIni()
{
    QString ini = QStringLiteral("[Server Information]\nComputerName=%1\nServerPort=%2\n\n"
                                 "[CodePage]\nUICodePage=%3\nDBCodePage=%4\n\n[WorkDLLPath]\n")
                      .arg(m_computerName)
                      .arg(m_port)
                      .arg(m_uiCodePage, m_dbCodePage);
    // Folders are numbered from 0 in the order they were first added. For example, C_PKG then
    // C_PKG7 gives Path0=C_PKG and Path1=C_PKG7.
    for (int i = 0; i < m_folders.size(); ++i)
        ini += QStringLiteral("Path%1=%2\n").arg(i).arg(m_folders[i]);
    m_dir.writeFile(QStringLiteral("OrvaneC.ini"), ini.toUtf8());
}

} // namespace zt
