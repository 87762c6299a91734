/*
 * Checks that message dialogs take their button captions, and in one case their text layout, from
 * the interface code page. The fixture sets the system ANSI code page to 936 and copies the built
 * Language file into a temporary ClientPath. A test may then write OrvaneC.ini there to choose the
 * interface code page. Because the dialog calls block, tests start ShownDialog on a zero-delay
 * timer just before the call; it reads the visible application-modal dialog and presses Return to
 * close it.
 */
#include "kernel/messages.h"
#include "language/codeconverter.h"
#include "language/languagetable.h"
#include "language/messagedialog.h"
#include "platform/widgets/stdcontrols.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zami;

namespace {

class MessageDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UnloadLanguageTables();
        reg.setAnsiCodePage(936);
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        ASSERT_TRUE(QFile::copy(zt::buildDir() + QStringLiteral("/Language"),
                                dir.filePath(QStringLiteral("Language"))));
    }
    void TearDown() override { UnloadLanguageTables(); }
    void interfaceCodePage(int codePage)
    {
        // ShowMessageDialog and the converter dialog read UICodePage from this file in ClientPath.
        dir.writeFile(QStringLiteral("OrvaneC.ini"),
                      "[CodePage]\nUICodePage=" + QByteArray::number(codePage) + "\n");
    }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
};

// Captions are taken in the order Components() lists the buttons, which the cases below expect to
// be Yes, No, OK, Cancel.
QStringList captions(plat::TForm *dialog)
{
    QStringList texts;
    for (plat::TComponent *c : dialog->Components())
        if (auto *b = qobject_cast<plat::TBitBtn *>(c))
            texts << b->Caption();
    return texts;
}

// What the modal dialog on the screen shows; presses its default button.
struct ShownDialog
{
    QString title;
    QStringList texts;
    void captureAndConfirm()
    {
        // Every visible modal top-level widget is read and sent the key, so all dialogs open at
        // that moment are captured.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowModality() != Qt::ApplicationModal)
                continue;
            title = w->windowTitle();
            for (QLabel *label : w->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    texts << label->text();
            for (QAbstractButton *button : w->findChildren<QAbstractButton *>())
                texts << button->text();
            // Return activates the default button, which ends the modal loop so the blocking call
            // under test returns.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        }
    }
};

} // namespace

TEST_F(MessageDialogTest, ButtonCaptionsFollowTheInterfaceLanguage)
{
    const plat::TMsgDlgButtons buttons = { plat::mbYes, plat::mbNo, plat::mbOK, plat::mbCancel };
    struct Case
    {
        QString codePage;
        QStringList captions;
    };
    // The code page is passed as a string. Only OK differs between 936 and 950 (确定 against 確定),
    // and 437 gives the English captions.
    const Case cases[] = {
        { QStringLiteral("936"), { "是(&Y)", "否(&N)", "确定", "取消" } },
        { QStringLiteral("950"), { "是(&Y)", "否(&N)", "確定", "取消" } },
        { QStringLiteral("437"), { "&Yes", "&No", "OK", "Cancel" } },
    };
    for (const Case &c : cases) {
        std::unique_ptr<plat::TForm> dialog(
            plat::CreateMessageDialog(QStringLiteral("?"), plat::mtConfirmation, buttons));
        LocalizeDialogButtons(dialog.get(), c.codePage);
        EXPECT_EQ(captions(dialog.get()), c.captions) << qPrintable(c.codePage);
    }
}

TEST_F(MessageDialogTest, ShowMessageDialogShowsTheTextWithALocalOkButton)
{
    interfaceCodePage(950);
    ShownDialog shown;
    // The timer fires only once the dialog's own event loop is running, since ShowMessageDialog
    // returns only after a button is pressed.
    QTimer::singleShot(0, [&] { shown.captureAndConfirm(); });
    ShowMessageDialog(QStringLiteral("記錄已保存"));
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("記錄已保存")));
    // 950 picks the Traditional caption for OK.
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("確定")));
    // Headless programs keep the log: offscreen is no screen.
    EXPECT_FALSE(InstallMessageDialog());
}

TEST_F(MessageDialogTest, ConverterDialogTakesItsWindowsCaption)
{
    interfaceCodePage(936);
    plat::TForm form;
    form.SetCaption(QStringLiteral("客户资料"));
    auto *converter = new TCodeConverter(&form);
    ShownDialog shown;
    QTimer::singleShot(0, [&] { shown.captureAndConfirm(); });
    // The result is mrYes because Return presses the default button, which here is Yes.
    const int result = converter->CodeConvMessageDlg(
        QStringLiteral("是否删除？"), plat::mtConfirmation, { plat::mbYes, plat::mbNo });
    EXPECT_EQ(result, plat::mrYes);
    // The dialog takes its title from the owning form's caption.
    EXPECT_EQ(shown.title, QStringLiteral("客户资料"));
    // A GB system: the text gets six blanks of room.
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("是否删除？      ")));
}
