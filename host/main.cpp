#include "hostwindow.h"
#include "kernel/orvaneini.h"
#include "plugin/frmrecordlist.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWidget>

// halden [--user U] [--company C] [--database D] [--open PROGRAM] [--show]
//        [--screenshot FILE]
// Asks for whatever is missing, and again after a failed login.
int main(int argc, char *argv[])
{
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
    parser.addOptions({ user, company, database, open, show, screenshot });
    parser.process(app);

    auto context = std::make_shared<halden::THostContext>();
    context->UICodePage = zami::TOrvaneIniC().UICodePage;
    halden::RegisterManagerClass([context] { return context; });
    halden::THostWindow window(context);

    halden::TLoginFacts facts { parser.value(user), parser.value(company), parser.value(database) };
    bool ask = facts.UserID.isEmpty() || facts.CompanyID.isEmpty() || facts.DBName.isEmpty();
    for (;;) {
        if (ask) {
            halden::TLoginDialog dialog(facts);
            if (dialog.exec() != QDialog::Accepted)
                return 1;
            facts = dialog.Facts();
        }
        if (window.Login(facts))
            break;
        ask = true;
    }
    window.show();

    if (parser.isSet(open)) {
        const QString wanted = parser.value(open);
        QString path = wanted;
        for (const QString &p : window.Programs()) {
            if (zami::ProgramIDOfFile(p).compare(wanted, Qt::CaseInsensitive) == 0)
                path = p;
        }
        if (window.OpenProgram(path)) {
            window.ApplyRightsAndMode();
            if (parser.isSet(show))
                window.ShowProgram(true);
        }
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(1500, &app, [&window, file] {
            window.grab().save(file);
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w != &window && w->isVisible() && !w->windowTitle().isEmpty())
                    w->grab().save(
                        QString(file).replace(QStringLiteral(".png"),
                                              n++ ? QStringLiteral("-program%1.png").arg(n)
                                                  : QStringLiteral("-program.png")));
            }
            QApplication::quit();
        });
    }
    return app.exec();
}
