/*
 * Checks the message dialog factory and how exceptions from toolkit-called handlers are contained.
 * The helpers find a dialog's TBitBtn components by name and send raw key presses to its widget.
 * One test inspects button order, captions, modal results and default and cancel roles. Another
 * runs ShowModal for several button sets, with the action queued by a zero-delay single-shot
 * timer, because ShowModal does not return until the dialog closes. A third fires throwing
 * handlers from a menu item, a speed button and a key handler, and records any message box that a
 * polling timer closes.
 */
#include "platform/core/exception.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/stdcontrols.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace plat;

namespace {

QStringList namesOf(TForm *dialog)
{
    QStringList names;
    // Names come in the dialog's component order, which the first test reads as button order.
    for (TComponent *c : dialog->Components())
        if (qobject_cast<TBitBtn *>(c))
            names << c->Name();
    return names;
}

TBitBtn *button(TForm *dialog, const char *name)
{
    return qobject_cast<TBitBtn *>(dialog->FindComponent(QLatin1String(name)));
}

void pressKey(TForm *dialog, int key)
{
    // Only a key press is sent, with no release, straight to the dialog's widget.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->widget(), &press);
}

} // namespace

TEST(MessageDialog, NamedButtonsInTheirFixedOrder)
{
    // Buttons are requested out of order; the dialog lays them out as Yes, No, Cancel, YesToAll.
    std::unique_ptr<TForm> dialog(CreateMessageDialog(
        QStringLiteral("Save changes?"), mtConfirmation, { mbCancel, mbYesToAll, mbNo, mbYes }));
    EXPECT_EQ(dialog->Caption(), QStringLiteral("Confirm"));
    EXPECT_EQ(namesOf(dialog.get()), (QStringList { "Yes", "No", "Cancel", "YesToAll" }));
    EXPECT_EQ(button(dialog.get(), "YesToAll")->Caption(), QStringLiteral("Yes to &All"));
    EXPECT_EQ(button(dialog.get(), "No")->ModalResult(), mrNo);
    EXPECT_EQ(button(dialog.get(), "YesToAll")->ModalResult(), mrYesToAll);
    EXPECT_TRUE(button(dialog.get(), "Yes")->Default()) << "no OK button: Yes";
    EXPECT_TRUE(button(dialog.get(), "Cancel")->Cancel());
    auto *message = qobject_cast<TLabel *>(dialog->FindComponent(QStringLiteral("Message")));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Caption(), QStringLiteral("Save changes?"));
    // Buttons sit below the text, inside the window.
    for (TComponent *c : dialog->Components())
        if (auto *b = qobject_cast<TBitBtn *>(c)) {
            // Each button lies below the message label and its right edge stays within the
            // dialog's width.
            EXPECT_GE(b->Top(), message->Top() + message->Height());
            EXPECT_LE(b->Left() + b->Width(), dialog->Width());
        }
}

TEST(MessageDialog, ModalResultsFromButtonsAndKeys)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        std::function<void(TForm *)> act;
        int result;
    };
    // Return picks OK when present, and Abort when it is the first button; with no Cancel button
    // Escape gives No; with no default button Return does nothing and closing gives mrCancel.
    const Case cases[] = {
        { { mbOK, mbCancel }, [](TForm *d) { button(d, "Cancel")->Click(); }, mrCancel },
        { { mbYes, mbNo, mbOK }, [](TForm *d) { pressKey(d, Qt::Key_Return); }, mrOk },
        { { mbYes, mbNo }, [](TForm *d) { pressKey(d, Qt::Key_Escape); }, mrNo },
        { { mbAbort, mbRetry, mbIgnore }, [](TForm *d) { pressKey(d, Qt::Key_Return); }, mrAbort },
        { { mbYes },
          [](TForm *d) {
              button(d, "Yes")->SetDefault(false);
              pressKey(d, Qt::Key_Return);
              d->Close();
          },
          mrCancel },
    };
    for (const Case &c : cases) {
        std::unique_ptr<TForm> dialog(
            CreateMessageDialog(QStringLiteral("?"), mtWarning, c.buttons));
        TForm *d = dialog.get();
        // Queued with the dialog as context, so the action runs inside ShowModal's loop; the
        // references stay valid because ShowModal returns before this iteration ends.
        QTimer::singleShot(0, d, [&] { c.act(d); });
        EXPECT_EQ(dialog->ShowModal(), c.result);
    }
}

// An exception of a handler the toolkit called never reaches the toolkit:
// a silent abort shows nothing, any other exception its message.
TEST(HandlerExceptions, StopAtTheToolkit)
{
    QStringList shown;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&shown] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            QStringList texts;
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            shown << texts.join(u' ').trimmed();
            dialog->close();
        }
    });
    timer.start(0);

    TForm form;
    auto *item = new TMenuItem(&form);
    auto *button = new TSpeedButton(&form);
    button->SetParent(&form);
    int failure = 0;
    // Failure 1 throws a silent abort, failure 2 an exception with a message; the key handler
    // below follows the same rule.
    const auto fail = [&failure](QObject *) {
        if (failure == 1)
            throw EAbort();
        throw Exception(QStringLiteral("the handler failed"));
    };
    item->OnClick = fail;
    button->OnClick = fail;
    form.OnKeyDown = [&failure](QObject *, int &, int) {
        if (failure == 1)
            throw EAbort();
        throw Exception(QStringLiteral("the handler failed"));
    };
    form.widget()->show();
    // The first pass expects no dialog; the second expects three identical messages, one each from
    // the menu item, the button and the key.
    for (failure = 1; failure <= 2; ++failure) {
        shown.clear();
        EXPECT_NO_THROW(item->action()->trigger());
        EXPECT_NO_THROW(static_cast<QAbstractButton *>(button->widget())->click());
        EXPECT_NO_THROW(QTest::keyClick(form.widget(), Qt::Key_F5));
        if (failure == 1)
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        else
            EXPECT_EQ(shown, QStringList(3, QStringLiteral("the handler failed")));
    }
}
