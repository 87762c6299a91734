/*
 * Starts the host. It either records or removes the manager library's registration and exits, or
 * it builds the application, logs on, optionally opens a program, takes screenshots and runs the
 * event loop. The login loop takes user, company and database from the command line and the
 * password from a file or standard input. It asks through TLoginDialog for anything missing and
 * asks again after a failed login, except in a headless screenshot run, which ends with code 1
 * instead. One shared THostContext goes both to the manager-class registration and to the window,
 * and its server is logged off after the event loop returns.
 */
#include "hostwindow.h"
#include "kernel/orvaneini.h"
#include "kernel/programid.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// The class name that registerManager writes into or removes from the registry file.
const QStringList ManagerClasses { QStringLiteral("HaldenWorkCenter.Manager") };

// halden --register [--module PATH] records the manager library (by default
// HaldenManager.so beside halden) in the registry file, so that a program
// window started on its own creates the manager; --unregister removes it.
int registerManager(int argc, char *argv[])
{
    // Only a QCoreApplication is made here, since registration builds no widgets.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption registerOption(QStringLiteral("register"),
                                            QStringLiteral("Register the manager library."));
    const QCommandLineOption unregisterOption(QStringLiteral("unregister"),
                                              QStringLiteral("Remove its registration."));
    const QCommandLineOption moduleOption(QStringLiteral("module"),
                                          QStringLiteral("The manager library to register."),
                                          QStringLiteral("path"));
    parser.addOptions({ registerOption, unregisterOption, moduleOption });
    parser.process(app);
    try {
        // --unregister takes precedence when both flags are given.
        if (parser.isSet(unregisterOption)) {
            const QString registry = plat::unregisterModuleClasses(ManagerClasses);
            std::printf("unregistered from %s\n", registry.toUtf8().constData());
            return 0;
        }
        // Without --module the library is HaldenManager.so in halden's own folder. Either way the
        // path is made absolute, so the registration does not depend on the current directory.
        const QString library
            = QFileInfo(parser.isSet(moduleOption) ? parser.value(moduleOption)
                                                   : QCoreApplication::applicationDirPath()
                                + QStringLiteral("/HaldenManager.so"))
                  .absoluteFilePath();
        const QString registry = plat::registerModuleClasses(library, ManagerClasses);
        std::printf("%s -> %s\nregistered in %s\n", ManagerClasses[0].toUtf8().constData(),
                    library.toUtf8().constData(), registry.toUtf8().constData());
        return 0;
    } catch (const plat::Exception &e) {
        // A registration failure prints its message on standard error and ends with exit code 1.
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}

// The first line of a file, or of standard input for "-"; empty when unreadable.
QString readPasswordFile(const QString &path)
{
    QFile file;
    // For "-" the QFile wraps stdin instead of opening a named file.
    const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        std::fprintf(stderr, "Cannot read the password file %s\n", path.toUtf8().constData());
        return {};
    }
    // Only the first line is read, and trailing CR and LF are stripped, so CRLF files work too.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    // Once converted, the raw byte copy is overwritten with zeros.
    line.fill('\0');
    return password;
}

} // namespace

// halden [--user U] [--company C] [--database D] [--password-file FILE|-]
//        [--open PROGRAM] [--show] [--screenshot FILE]
// Asks for whatever is missing (the password too, unless read from the file
// or, for "-", standard input), and again after a failed login.
// halden --register [--module PATH] | --unregister: see registerManager.
int main(int argc, char *argv[])
{
    // The register flags are checked before QApplication is made, so registration runs without a
    // GUI.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--register") == 0 || qstrcmp(argv[i], "--unregister") == 0)
            return registerManager(argc, argv);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("halden"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Halden: the ERP client host"));
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User code."),
                                  QStringLiteral("user"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Company code."),
                                     QStringLiteral("company"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Company database name."),
                                      QStringLiteral("database"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Read the password from the first line of <file> (\"-\": standard input)."),
        QStringLiteral("file"));
    const QCommandLineOption open(QStringLiteral("open"),
                                  QStringLiteral("Program ID (or library file) to open at once."),
                                  QStringLiteral("program"));
    const QCommandLineOption show(QStringLiteral("show"),
                                  QStringLiteral("Show the opened program's window."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral(
            "Save the screen's windows to <file> (host) and <file>-program.png, then quit."),
        QStringLiteral("file"));
    parser.addOptions({ user, company, database, passwordFile, open, show, screenshot });
    parser.process(app);

    auto context = std::make_shared<halden::THostContext>();
    context->UICodePage = zami::TOrvaneIniC().UICodePage;
    // The factory handed to RegisterManagerClass answers this same context, which the window also
    // holds.
    halden::RegisterManagerClass([context] { return context; });
    halden::THostWindow window(context);

    // A headless run (--screenshot) has nobody to close a message box or to
    // answer a second login: it reports on standard error and ends instead.
    const bool headless = parser.isSet(screenshot);
    if (headless)
        window.ReportError
            = [](const QString &text) { std::fprintf(stderr, "halden: %s\n", qPrintable(text)); };

    halden::TLoginFacts facts { parser.value(user), parser.value(company), parser.value(database) };
    QString password;
    // The dialog is needed when any of the three facts is missing or no password file was given.
    bool ask = facts.UserID.isEmpty() || facts.CompanyID.isEmpty() || facts.DBName.isEmpty();
    if (parser.isSet(passwordFile))
        password = readPasswordFile(parser.value(passwordFile));
    else
        ask = true;
    for (;;) {
        if (ask) {
            // The dialog starts with the known facts; cancelling it ends the host with code 1.
            halden::TLoginDialog dialog(facts);
            if (dialog.exec() != QDialog::Accepted)
                return 1;
            facts = dialog.Facts();
            password = dialog.Password();
            dialog.ClearPassword();
        }
        const bool in = window.Login(facts, password);
        // The password is overwritten and cleared after every attempt, so any retry must take it
        // from the dialog.
        password.fill(u'\0');
        password.clear();
        if (in)
            break;
        if (headless)
            return 1;
        ask = true;
    }
    window.show();

    if (parser.isSet(open)) {
        const QString wanted = parser.value(open);
        QString path = wanted;
        // The first folder listing the program wins, as the host's list shows it first.
        for (const QString &p : window.Programs()) {
            // Compares the program ID derived from each listed file, ignoring case. When none
            // matches, the given value is used as the library path.
            if (zami::ProgramIDOfFile(p).compare(wanted, Qt::CaseInsensitive) == 0) {
                path = p;
                break;
            }
        }
        // Rights and mode are applied only after a successful open, and --show then shows the
        // program's window.
        if (window.OpenProgram(path)) {
            window.ApplyRightsAndMode();
            if (parser.isSet(show))
                window.ShowProgram(true);
        }
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // Waits 1500 ms after the event loop starts before grabbing, then quits.
        QTimer::singleShot(1500, &app, [&window, file] {
            window.grab().save(file);
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // Every other visible titled top-level window is saved beside the host image: with
                // a.png the first goes to a-program.png and the second to a-program2.png.
                if (w != &window && w->isVisible() && !w->windowTitle().isEmpty())
                    w->grab().save(
                        QString(file).replace(QStringLiteral(".png"),
                                              n++ ? QStringLiteral("-program%1.png").arg(n)
                                                  : QStringLiteral("-program.png")));
            }
            QApplication::quit();
        });
    }
    const int code = app.exec();
    // The session ends with the host; its ticket must not outlive it.
    if (context->Server)
        context->Server->Logoff();
    return code;
}
