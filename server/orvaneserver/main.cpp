// orvane-server: hosts the server modules for clients on other machines.
//
// The port comes from the server configuration ([DBPasswordCtrl] ServerPort
// of OrvaneS.ini, 211 by default), which may also name ListenAddress,
// RequireSecret and SecretFile. The shared secret is $ORVANE_SECRET or the
// first line of the secret file. Command-line options override the file.

#include "kernel/orvaneini.h"
#include "orvaneserver.h"
#include "platform/inifile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <csignal>
#include <cstdio>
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
    const QCommandLineOption sessionsOption(QStringLiteral("max-sessions"),
                                            QStringLiteral("Sessions served at once (64)."),
                                            QStringLiteral("count"));
    const QCommandLineOption secretFileOption(QStringLiteral("secret-file"),
                                              QStringLiteral("File holding the shared secret."),
                                              QStringLiteral("path"));
    const QCommandLineOption requireOption(
        QStringLiteral("require-secret"),
        QStringLiteral("Demand the shared secret on a loopback address too."));
    parser.addOptions(
        { listenOption, portOption, sessionsOption, secretFileOption, requireOption });
    parser.process(app);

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

        orvane::OrvaneServer server(options);
        wakeFd = server.wakeFd();
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        server.start();
        std::printf("orvane-server listening on %s port %u\n",
                    options.listenAddress.toUtf8().constData(), unsigned(server.port()));
        std::fflush(stdout);
        server.run();
    } catch (const plat::Exception &e) {
        logLine(e.message());
        return 1;
    }
    return 0;
}
