/*
 * Drives a hosted program through its real window for end-to-end tests. ProgramSession logs in
 * through a host window, opens and shows the program, and finds the window that appeared. Its key,
 * type and reader methods work through the focused widget, the table view and the status bar.
 * DialogAnswerer polls every 5 ms for a modal dialog, records its label texts and answers it with
 * the next queued key; when an answerer is marked active, only that one acts.
 */
#include "programsession.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

namespace zt {

DialogAnswerer::DialogAnswerer()
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start();
}

DialogAnswerer::~DialogAnswerer()
{
    // Clears the active pointer so that other answerers no longer defer to a destroyed one.
    if (s_active == this)
        s_active = nullptr;
}

void DialogAnswerer::answer()
{
    // When another answerer is active, this one stands aside, so the same dialog is not answered
    // twice.
    if (s_active && s_active != this)
        return;
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible())
        return;
    QStringList shown;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            shown << label->text();
    }
    // All non-empty labels are joined with spaces and the whitespace collapsed, giving one entry
    // per dialog answered.
    m_texts << shown.join(u' ').simplified();
    if (onShown)
        onShown(dialog);
    // Queued keys are used in order. Once none are left, Return is pressed.
    const int key = m_keys.isEmpty() ? int(Qt::Key_Return) : m_keys.takeFirst();
    if (key == FirstButton) {
        QAbstractButton *first = nullptr;
        // FirstButton clicks the leftmost button by x position, whatever has the focus.
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            if (!first || b->x() < first->x())
                first = b;
        }
        if (first)
            first->click();
    } else {
        // Keys go to the dialog's focused widget, or to the dialog itself when nothing inside has
        // focus.
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key));
    }
    // A dialog that takes no keys is closed as its window's close box would.
    if (dialog->isVisible() && QApplication::activeModalWidget() == dialog)
        dialog->close();
}

ProgramSession::ProgramSession(const QString &library, const halden::TLoginFacts &facts,
                               const QString &password, int rights, int mode)
    : m_context(std::make_shared<halden::THostContext>())
    , m_host(std::make_unique<halden::THostWindow>(m_context))
{
    m_host->ReportError = [this](const QString &text) { m_errors << text; };
    // A failed login or program open leaves m_window unset, and the readers then return empty
    // results.
    if (!m_host->Login(facts, password) || !m_host->OpenProgram(library))
        return;
    m_host->SetChosen(rights, mode);
    m_host->ApplyRightsAndMode();
    // The program's window is the one its showing made visible.
    QSet<QWidget *> before;
    // Windows that are already visible are recorded so the new one can be told apart.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            before.insert(w);
    }
    m_host->ShowProgram(true);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Only a titled, visible top-level window that is not the host and was not visible before
        // counts. If several qualify, the last one in the list wins.
        if (w != m_host.get() && w->isVisible() && !w->windowTitle().isEmpty()
            && !before.contains(w))
            m_window = w;
    }
    if (!m_window) {
        m_errors << QStringLiteral("the program window did not show");
        return;
    }
    activate();
}

void ProgramSession::activate()
{
    // The session's answerer is made active even when there is no window, so its dialogs are the
    // ones answered.
    dialogs.makeActive();
    if (!m_window)
        return;
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window);
    QCoreApplication::processEvents();
}

ProgramSession::~ProgramSession()
{
    // The program is freed only if one is still current. The deferred deletions then run, so its
    // widgets are gone before the host member is destroyed.
    if (m_host->Current())
        m_host->FreeProgram();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QLineEdit *ProgramSession::edit(const QString &name) const
{
    if (!m_window)
        return nullptr;
    for (QLineEdit *e : m_window->findChildren<QLineEdit *>()) {
        if (e->objectName() == name)
            return e;
    }
    return nullptr;
}

QWidget *ProgramSession::focus() const
{
    if (!m_window)
        return nullptr;
    // The widget that has the focus within the window, also while a dialog
    // that just closed has not handed the activation back yet.
    if (QApplication::activeWindow() != m_window)
        QApplication::setActiveWindow(m_window);
    // Falls back to the window itself when no child holds the focus.
    return m_window->focusWidget() ? m_window->focusWidget() : m_window.data();
}

QString ProgramSession::focusName() const
{
    const QWidget *w = focus();
    return w ? w->objectName() : QString();
}

void ProgramSession::key(int key, Qt::KeyboardModifiers modifiers)
{
    if (QWidget *target = focus())
        QTest::keyClick(target, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

void ProgramSession::type(const QString &text)
{
    // Each character is sent as its own key event with no key code, so the target receives it as
    // typed text.
    for (const QChar c : text) {
        if (QWidget *target = focus())
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QStringList ProgramSession::gridRows() const
{
    QStringList rows;
    const QTableView *grid = m_window ? m_window->findChild<QTableView *>() : nullptr;
    if (!grid)
        return rows;
    const QAbstractItemModel *model = grid->model();
    // Each row is read through the model's display data and becomes its cells joined by |.
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

QString ProgramSession::status() const
{
    QStringList texts;
    if (const QStatusBar *bar = m_window ? m_window->findChild<QStatusBar *>() : nullptr) {
        // The status bar's label texts, in child order, are joined by |.
        for (const QLabel *label : bar->findChildren<QLabel *>())
            texts << label->text();
    }
    return texts.join(u'|');
}

} // namespace zt
