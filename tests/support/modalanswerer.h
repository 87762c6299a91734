#pragma once

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace zt {

//! Closes every modal dialog that opens while it lives, as Escape would,
//! and keeps the texts and titles the dialogs showed.
class ModalAnswerer
{
public:
    ModalAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    //! The label texts of each dialog answered, one entry per dialog.
    const QStringList &texts() const { return m_texts; }
    const QStringList &titles() const { return m_titles; }
    //! All texts joined, for messages of failed expectations.
    std::string joined() const { return m_texts.join(u'|').toStdString(); }

private:
    void answer()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        QStringList shown;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            shown << label->text();
        m_texts << shown.join(u' ');
        m_titles << dialog->windowTitle();
        dialog->close();
    }

    QTimer m_timer;
    QStringList m_texts;
    QStringList m_titles;
};

} // namespace zt
