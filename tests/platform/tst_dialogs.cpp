#include "platform/widgets/dialogs.h"
#include "platform/widgets/stdcontrols.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

using namespace plat;

namespace {

QStringList namesOf(TForm *dialog)
{
    QStringList names;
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
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->widget(), &press);
}

} // namespace

TEST(MessageDialog, NamedButtonsInTheirFixedOrder)
{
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
        QTimer::singleShot(0, d, [&] { c.act(d); });
        EXPECT_EQ(dialog->ShowModal(), c.result);
    }
}
