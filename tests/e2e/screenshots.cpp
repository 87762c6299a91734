// zami_screenshots: renders the program's windows into PNG files the way a
// user sees them: the browse page, the detail page while adding, and the
// message of a duplicate code. It logs in to the configured client (the
// registry file named by ORVANE_REGISTRY) as the demo administrator with the
// password on the first line of standard input, opens the program library
// and plays the keys. scripts/screenshots runs it once per interface language.
//
//   zami_screenshots LIBRARY PREFIX    (writes PREFIX-browse.png, ...)
#include "programsession.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

bool save(QWidget *w, const QString &file)
{
    QCoreApplication::processEvents();
    const bool saved = w && w->grab().save(file);
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
                 qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("halden"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zami_screenshots LIBRARY PREFIX\n");
        return 2;
    }
    const QString library = args[1], prefix = args[2];
    QString password = QTextStream(stdin).readLine();

    zt::ProgramSession session(
        library, { QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("DEMO") },
        password);
    password.fill(u'\0');
    if (!session.ok()) {
        std::fprintf(stderr, "zami_screenshots: %s\n", qPrintable(session.error()));
        return 1;
    }
    // The browse page is the last tab, clicked as a user clicks it.
    if (QTabBar *tabs = session.window()->findChild<QTabBar *>()) {
        const int last = tabs->count() - 1;
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(last).center());
    }
    bool ok = save(session.window(), prefix + QStringLiteral("-browse.png"));

    session.key(Qt::Key_F5);
    ok = save(session.window(), prefix + QStringLiteral("-insert.png")) && ok;

    bool dialogSaved = false;
    session.dialogs.onShown = [&](QWidget *dialog) {
        dialogSaved = save(dialog, prefix + QStringLiteral("-duplicate.png"));
    };
    session.type(QStringLiteral("01"));
    session.key(Qt::Key_Tab);
    session.dialogs.onShown = nullptr;
    if (!dialogSaved)
        std::fprintf(stderr, "zami_screenshots: no message for a duplicate code\n");
    session.key(Qt::Key_Escape);

    bool querySaved = false;
    session.dialogs.onShown = [&](QWidget *dialog) {
        querySaved = save(dialog, prefix + QStringLiteral("-query.png"));
    };
    session.key(Qt::Key_F6);
    session.dialogs.onShown = nullptr;
    if (!querySaved)
        std::fprintf(stderr, "zami_screenshots: no query window\n");
    return ok && dialogSaved && querySaved ? 0 : 1;
}
