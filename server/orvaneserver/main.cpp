// orvane-server: hosts the server modules for clients on other machines.
//
// The port comes from the server configuration ([DBPasswordCtrl] ServerPort
// of OrvaneS.ini, 211 by default), which may also name ListenAddress,
// RequireSecret, SecretFile and the session limits (readSessionLimits). The shared secret is
// $ORVANE_SECRET or the first line of the secret file. Command-line options override the file. The
// databases come from [DBE Setting] (ServerConfig::fromServerIni); the modules read the same
// settings wherever they are loaded, and the server checks them before it listens.
//
// Classes: a session's class is created from its registration under
// [HKEY_CLASSES_ROOT] of the registry file, or, without one, from
// OrvaneModules.so in $ORVANE_MODULE_PATH or beside this executable.
// "orvane-server --register" records this build's module library for the
// server classes, so that clients on this machine load the same one;
// "--unregister" removes those entries.
//
// "orvane-server --set-password USER [--database DB]" reads a new password
// for a user of the company database (the configured demo database unless
// named) from standard input, without echo on a terminal, and stores a fresh
// salted hash of it; the user's tickets end.

#include "kernel/orvaneini.h"
#include "orvaneserver.h"
#include "passwordhash.h"
#include "platform/core/inifile.h"
#include "platform/remote/automation.h"
#include "serverconfig.h"
#include "session.h"
#include "tickets.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace {

int wakeFd = -1;

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &byte, 1);
}

void logLine(const QString &line)
{
    const QByteArray text
        = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + line
           + QLatin1Char('\n'))
              .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

QByteArray readSecretFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw orvane::EServerConfigError(
            QStringLiteral("Cannot read the secret file \"%1\"").arg(path));
    return file.readLine().trimmed();
}

const QStringList ServerClasses { QStringLiteral("Vemi11S.Class1"),
                                  QStringLiteral("PellorS.Class1") };

// Records the module library for the server classes; a library that cannot
// serve them is not left registered.
int registerClasses(const QString &library)
{
    try {
        const QString registry = plat::registerModuleClasses(library, ServerClasses);
        const QString path = QFileInfo(library).absoluteFilePath();
        for (const QString &progId : ServerClasses)
            std::printf("%s -> %s\n", progId.toUtf8().constData(), path.toUtf8().constData());
        std::printf("registered in %s\n", registry.toUtf8().constData());
    } catch (const plat::Exception &e) {
        logLine(e.message());
        return 1;
    }
    return 0;
}

int unregisterClasses()
{
    try {
        const QString registry = plat::unregisterModuleClasses(ServerClasses);
        std::printf("unregistered from %s\n", registry.toUtf8().constData());
    } catch (const plat::Exception &e) {
        logLine(e.message());
        return 1;
    }
    return 0;
}

// One line of standard input; on a terminal after a prompt, not echoed.
QByteArray readSecretLine(const char *prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved {};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        line += char(c);
    if (line.endsWith('\r'))
        line.chop(1);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    return line;
}

int setPassword(const QString &user, const QString &databaseName)
{
    using namespace zami::server;
    QByteArray password;
    try {
        const ServerConfig config = ServerConfig::load();
        const QString database
            = databaseName.isEmpty() ? config.demo.database : databaseName.trimmed();
        password = readSecretLine("New password: ");
        if (::isatty(STDIN_FILENO) && readSecretLine("Once more: ") != password)
            throw plat::Exception(QStringLiteral("The two passwords differ; nothing was changed"));
        if (password.isEmpty())
            throw plat::Exception(QStringLiteral("An empty password is not taken"));
        const auto session = DatabaseSession::open(config, database);
        if (!session)
            throw plat::Exception(QStringLiteral("There is no company database %1").arg(database));
        Database &db = session->writer();
        if (db.queryReadOnly(QStringLiteral("SELECT 1 FROM KVRMA WHERE MA001 = ?"), { user })
                .isEmpty())
            throw plat::Exception(
                QStringLiteral("The database %1 has no user %2").arg(database, user));
        storePassword(db, user, PasswordHash::make(password, config.passwordIterations));
        const qint64 ended = revokeUserTickets(db, user);
        password.fill('\0');
        std::printf("The password of %s in %s is set; %lld session ticket(s) ended\n",
                    user.toUtf8().constData(), database.toUtf8().constData(),
                    static_cast<long long>(ended));
    } catch (const plat::Exception &e) {
        password.fill('\0');
        logLine(e.message());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Hosts the application server modules."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address to listen on (127.0.0.1)."),
                                          QStringLiteral("address"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port; 0 picks a free one."),
                                        QStringLiteral("port"));
    const QCommandLineOption sessionsOption(
        QStringLiteral("max-sessions"),
        QStringLiteral("Sessions served at once (%1).").arg(orvane::ServerOptions().maxSessions),
        QStringLiteral("count"));
    const QCommandLineOption secretFileOption(QStringLiteral("secret-file"),
                                              QStringLiteral("File holding the shared secret."),
                                              QStringLiteral("path"));
    const QCommandLineOption requireOption(
        QStringLiteral("require-secret"),
        QStringLiteral("Demand the shared secret on a loopback address too."));
    const QCommandLineOption registerOption(
        QStringLiteral("register"),
        QStringLiteral("Register the server classes to the module library (default: "
                       "OrvaneModules.so beside this program) and exit."));
    const QCommandLineOption unregisterOption(QStringLiteral("unregister"),
                                              QStringLiteral("Remove the server classes' "
                                                             "registrations and exit."));
    const QCommandLineOption moduleOption(QStringLiteral("module"),
                                          QStringLiteral("The module library to register."),
                                          QStringLiteral("path"));
    const QCommandLineOption setPasswordOption(
        QStringLiteral("set-password"),
        QStringLiteral("Read a new password for <user> from standard input, store its salted "
                       "hash and exit."),
        QStringLiteral("user"));
    const QCommandLineOption databaseOption(
        QStringLiteral("database"),
        QStringLiteral("The company database of --set-password (the configured one)."),
        QStringLiteral("name"));
    parser.addOptions({ listenOption, portOption, sessionsOption, secretFileOption, requireOption,
                        registerOption, unregisterOption, moduleOption, setPasswordOption,
                        databaseOption });
    parser.process(app);

    if (parser.isSet(registerOption))
        return registerClasses(parser.isSet(moduleOption) ? parser.value(moduleOption)
                                                          : QCoreApplication::applicationDirPath()
                                       + QStringLiteral("/OrvaneModules.so"));
    if (parser.isSet(unregisterOption))
        return unregisterClasses();
    if (parser.isSet(setPasswordOption))
        return setPassword(parser.value(setPasswordOption).trimmed(), parser.value(databaseOption));

    orvane::ServerOptions options;
    options.log = logLine;
    QString secretFile;
    const zami::TOrvaneIniS config;
    if (config.ErrorCode.isEmpty() && config.DBSettings.isArray()) {
        options.port = quint16(config.DBSettings.element(2, 1).toInt());
        const plat::IniFile file(config.IniFileName);
        const QString section = QStringLiteral("DBPasswordCtrl");
        options.listenAddress
            = file.readString(section, QStringLiteral("ListenAddress"), options.listenAddress);
        options.requireSecret
            = zami::IsSwitchOn(file.readString(section, QStringLiteral("RequireSecret")));
        secretFile = file.readString(section, QStringLiteral("SecretFile"));
        try {
            orvane::readSessionLimits(config.IniFileName, options);
        } catch (const plat::Exception &e) {
            logLine(e.message());
            return 2;
        }
    }
    if (parser.isSet(listenOption))
        options.listenAddress = parser.value(listenOption);
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        if (!ok || port > 65535) {
            logLine(QStringLiteral("Bad port \"%1\"").arg(parser.value(portOption)));
            return 2;
        }
        options.port = quint16(port);
    }
    if (parser.isSet(sessionsOption)) {
        options.maxSessions = parser.value(sessionsOption).toInt();
        if (options.maxSessions <= 0) {
            logLine(QStringLiteral("Bad session count \"%1\"").arg(parser.value(sessionsOption)));
            return 2;
        }
    }
    if (parser.isSet(secretFileOption))
        secretFile = parser.value(secretFileOption);
    options.requireSecret = options.requireSecret || parser.isSet(requireOption);

    try {
        options.secret = qgetenv("ORVANE_SECRET");
        if (options.secret.isEmpty() && !secretFile.isEmpty())
            options.secret = readSecretFile(secretFile);

        const zami::server::ServerConfig databases = zami::server::ServerConfig::load();
        logLine(QStringLiteral("databases: ") + databases.describe());

        orvane::OrvaneServer server(options);
        wakeFd = server.wakeFd();
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        server.start();
        std::printf("orvane-server listening on %s port %u\n",
                    options.listenAddress.toUtf8().constData(), unsigned(server.port()));
        std::fflush(stdout);
        if (!server.run()) {
            // A session stuck in a statement would hold the process; ending
            // it leaves the databases to roll back what was not committed.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(0);
        }
    } catch (const plat::Exception &e) {
        logLine(e.message());
        return 1;
    }
    return 0;
}
