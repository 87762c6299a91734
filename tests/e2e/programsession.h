#pragma once

#include "hostwindow.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QLineEdit;

namespace zt {

//! Answers every modal dialog that opens while it lives, as a user at the
//! keyboard would: Enter (the default button) unless a queued answer says
//! otherwise. Keeps each dialog's text; `onShown` may look at a dialog (a
//! screenshot) before it is answered.
class DialogAnswerer
{
public:
    DialogAnswerer();
    ~DialogAnswerer();
    //! With several sessions, only the one made active last answers.
    void makeActive() { s_active = this; }
    //! Clicks the leftmost button (OK, Yes), whichever is the default.
    static constexpr int FirstButton = -1;
    //! Answers the next dialogs with these keys (Qt::Key_Return, Qt::Key_Escape)
    //! or FirstButton, in order.
    void queue(std::initializer_list<int> keys) { m_keys.append(keys); }
    //! The label texts of each dialog answered, one entry per dialog.
    const QStringList &texts() const { return m_texts; }
    void clear() { m_texts.clear(); }
    std::string joined() const { return m_texts.join(u'|').toStdString(); }
    std::function<void(QWidget *dialog)> onShown;

private:
    void answer();
    static inline DialogAnswerer *s_active = nullptr;
    QTimer m_timer;
    QList<int> m_keys;
    QStringList m_texts;
};

//! One user's session with the program: halden's window logged in, the
//! library of a release opened through the controller and shown, and keys
//! typed into whatever has the focus, as the keyboard delivers them.
class ProgramSession
{
public:
    //! Logs in and opens the program; ok() tells whether it worked, error() why not.
    ProgramSession(const QString &library, const halden::TLoginFacts &facts,
                   const QString &password, int rights = 0x1FF, int mode = 0);
    ~ProgramSession();

    bool ok() const { return m_window != nullptr; }
    QString error() const { return m_errors.join(u'\n'); }
    halden::THostWindow &host() { return *m_host; }
    zami::TDLLBaseController *controller() const { return m_host->Current(); }
    //! The program's window; null once it is gone.
    QWidget *window() const { return m_window; }

    //! Makes the program's window the active one, as a click on it would.
    void activate();
    //! The edit whose component has that name; null when there is none.
    QLineEdit *edit(const QString &name) const;
    //! The widget with the keyboard focus and the name of its component.
    QWidget *focus() const;
    QString focusName() const;
    //! A key pressed and released where the focus is.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    //! Each character as a key of its own, as an input method delivers it.
    void type(const QString &text);
    //! The texts of the browse grid's cells, row by row, columns joined by '|'.
    QStringList gridRows() const;
    //! The status bar's texts.
    QString status() const;

    DialogAnswerer dialogs;

private:
    std::shared_ptr<halden::THostContext> m_context;
    std::unique_ptr<halden::THostWindow> m_host;
    QPointer<QWidget> m_window;
    QStringList m_errors;
};

} // namespace zt
