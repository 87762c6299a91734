#pragma once

#include "platform/remote/wire.h"
#include "testenv.h"

#include <QString>

#include <memory>

namespace zt {

//! The password every user of the demo database starts with.
inline const QString DemoPassword = QStringLiteral("demo");

//! A client installation for the host: registry, OrvaneC.ini naming the
//! work-library folders, the server modules registered in-process, and the
//! company databases in a folder of the test process.
class HostEnv
{
public:
    //! Server address and port of the configuration ("127.0.0.1": in-process).
    explicit HostEnv(const QString &computerName = QStringLiteral("127.0.0.1"),
                     int port = plat::DefaultServerPort);

    QString clientPath() const { return m_dir.path(); }
    //! Adds a work-library folder below the client path holding a copy of a file.
    QString addProgram(const QString &folder, const QString &sourceFile,
                       const QString &fileName = QStringLiteral("Zami04C.so"));
    ScopedRegistry &registry() { return m_registry; }
    //! The interface and database code pages of OrvaneC.ini ("936" both by default).
    void setCodePages(const QString &ui, const QString &db);
    //! The built plug-in of a release (9 or 7).
    static QString pluginPath(int release);

private:
    void writeIni();

    TempDir m_dir;
    ScopedRegistry m_registry;
    QString m_computerName;
    int m_port;
    QString m_uiCodePage = QStringLiteral("936");
    QString m_dbCodePage = QStringLiteral("936");
    QStringList m_folders;
};

} // namespace zt
