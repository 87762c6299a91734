#pragma once

#include "platform/data/wirepacket.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "serverenv.h"
#include "testserver.h"

#include <QDir>

#include <memory>

namespace zt {

//! An installation of orvane-server serving Vemi11S.Class1 from the built
//! OrvaneModules.so, configured through OrvaneS.ini on a fresh company
//! database of one engine (SQLite files in a temporary folder, or a new
//! PostgreSQL database on the ZAMI_PG_DSN server).
class VemiInstallation
{
public:
    explicit VemiInstallation(ServerEnv::Engine engine)
        : env(engine)
    {
        reg.setOrvane(QStringLiteral("ServerPath"), dir.path());
        QByteArray ini
            = "[DBE Setting]\nMainDBName=" + env.database().toUtf8() + "\nMainCommandTimeOut=60\n";
        if (engine == ServerEnv::SQLite)
            ini += "MainDBType=SQLITE\nMainServerName=" + env.config().dataDir.toUtf8() + '\n';
        else
            ini += "MainDBType=POSTGRESQL\n";
        dir.writeFile(QStringLiteral("OrvaneS.ini"), ini);
    }
    //! Starts (or restarts) the server.
    void start(const QStringList &extra = {})
    {
        server.reset();
        server = std::make_unique<ServerProcess>(extra);
    }
    quint16 port() const { return server ? server->port() : 0; }

    ServerEnv env;
    TempDir dir;
    ScopedRegistry reg;
    // The installation's settings, not the developer's environment, count;
    // PostgreSQL is reached with the test server's connection string.
    ScopedEnv engine { "ORVANE_DB_ENGINE", "" };
    ScopedEnv dataDir { "ORVANE_DATA_DIR", "" };
    ScopedEnv dsn { "ORVANE_PG_DSN", qgetenv("ZAMI_PG_DSN") };
    ScopedEnv modulePath { "ORVANE_MODULE_PATH", "" };
    std::unique_ptr<ServerProcess> server;
};

//! One client session of Vemi11S.Class1 over TCP.
class RemoteVemi
{
public:
    explicit RemoteVemi(quint16 port)
    {
        connection.SetAddress(QStringLiteral("127.0.0.1"));
        connection.SetPort(port);
        connection.SetServerName(QStringLiteral("Vemi11S.Class1"));
        connection.SetConnectTimeout(10000);
        connection.SetCallTimeout(120000);
        app = connection.AppServer();
    }

    plat::OleVariant call(const char *name, QList<plat::OleVariant> args = {})
    {
        return app.toObject()->invoke(QString::fromLatin1(name), args);
    }
    int login(const QString &database, const QString &user = QStringLiteral("DS"))
    {
        return call("Connect",
                    { plat::OleVariant::arrayOf(
                        { "ZAMI04", user, "DEMO", database, "True", "False" }) })
            .toInt();
    }
    plat::OleVariant counter(const QString &database, const char *command,
                             const plat::OleVariant &params)
    {
        return call("GETCOUNTER",
                    { command, params, plat::OleVariant::arrayOf({ "DEMO", database }) });
    }
    void request(const QString &where, const QString &order = {}, const char *provider = "pvdMain")
    {
        call("AS_DataRequest", { provider, plat::OleVariant::arrayOf({ where, order }) });
    }
    plat::WirePacket fetch(int count, int *recsOut = nullptr, const char *provider = "pvdMain")
    {
        plat::OleVariant recs, params, owner;
        const plat::OleVariant packet
            = call("AS_GetRecords",
                   { provider, count, plat::OleVariant::byRef(recs), 0, "",
                     plat::OleVariant::byRef(params), plat::OleVariant::byRef(owner) });
        if (recsOut)
            *recsOut = recs.toInt();
        return plat::WirePacket::fromVariant(packet);
    }
    plat::ReconcileErrors apply(const plat::Delta &delta, int maxErrors, int *errors)
    {
        plat::OleVariant count, owner;
        const plat::OleVariant result
            = call("AS_ApplyUpdates",
                   { "pvdMain", delta.toVariant(), maxErrors, plat::OleVariant::byRef(count),
                     plat::OleVariant::byRef(owner) });
        *errors = count.toInt();
        return plat::ReconcileErrors::fromVariant(result);
    }
    //! The one CUSMA record of that code; empty when there is none.
    plat::PacketRow record(const QString &code, plat::WirePacket *packet = nullptr)
    {
        request(QStringLiteral("MA001 = '%1'").arg(code));
        const plat::WirePacket p = fetch(5);
        if (packet)
            *packet = p;
        return p.rows.value(0);
    }

    plat::TSocketConnection connection;
    plat::OleVariant app;
};

//! A delta that sets `field` of the fetched rows to the values given.
inline plat::Delta changeDelta(const plat::WirePacket &p, const QList<int> &rows,
                               const QString &field, const QList<plat::OleVariant> &values)
{
    plat::Delta d;
    d.fields = p.fields;
    for (int i = 0; i < rows.size(); ++i) {
        plat::DeltaChange c;
        c.kind = plat::ChangeKind::Modify;
        c.original = p.rows[rows[i]];
        c.current = plat::PacketRow(p.fields.size());
        c.current[p.fieldIndex(field)] = values[i];
        d.changes << c;
    }
    return d;
}

} // namespace zt
