/*
 * Tests the key-value dialog base class. The dialog copies its owner's caption, and when the owner
 * is a program window it also takes the broker and date settings. Enter moves on from an edit but
 * not from a memo. F2 and F4 reach overridable handlers both as keystrokes and as a posted
 * message. Showing the dialog under converted data updates its grid combo boxes. SampleDialog
 * records each handler call before passing it on, and each dialog is owned by a form that the test
 * deletes.
 */
#include "platform/data/datasource.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/wwdbcombo.h"
#include "root/radicalcf.h"
#include "single/kvdialogcf.h"
#include "testenv.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zami;

namespace {

// A dialog with two edits around a memo, recording the lookup keys it is asked to handle.
class SampleDialog : public TfrmKVDialog
{
public:
    explicit SampleDialog(plat::TComponent *owner)
        : TfrmKVDialog(owner)
    {
        // Created from top to bottom as edFirst, mmNote, edLast; the Enter test expects focus to
        // go from edFirst to mmNote.
        edFirst = make<plat::TEdit>("edFirst", 8);
        mmNote = make<plat::TMemo>("mmNote", 40);
        edLast = make<plat::TEdit>("edLast", 120);
    }
    void HandleF2Key(int &Key, plat::TWinControl *Control) override
    {
        // Records the key code and the focused control's name, then still calls the base handler
        // so the dialog's own handling also runs.
        handled << QStringLiteral("F2:%1:%2").arg(Key).arg(Control ? Control->Name() : QString());
        TfrmKVDialog::HandleF2Key(Key, Control);
    }
    void HandleF4Key(int &Key, plat::TWinControl *Control) override
    {
        handled << QStringLiteral("F4:%1:%2").arg(Key).arg(Control ? Control->Name() : QString());
        TfrmKVDialog::HandleF4Key(Key, Control);
    }

    plat::TEdit *edFirst;
    plat::TMemo *mmNote;
    plat::TEdit *edLast;
    QStringList handled;

private:
    // Owned and parented by the dialog, so deleting the dialog removes the control; every control
    // sits at left 8 and differs only in its top.
    template<typename T> T *make(const char *name, int top)
    {
        auto *control = new T(this);
        control->SetName(QLatin1String(name));
        control->SetParent(this);
        control->SetTop(top);
        control->SetLeft(8);
        return control;
    }
};

class KVDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before any form is created, so the forms see the temporary client path from their
        // construction on.
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        owner.reset(plat::Create<plat::TForm>(nullptr));
        owner->SetCaption(QStringLiteral("合同品号类别建立作业"));
        // The owner form owns the dialog, so resetting owner deletes both and the fixture never
        // deletes dialog itself.
        dialog = plat::Create<SampleDialog>(owner.get());
    }
    void activate()
    {
        dialog->Show();
        // Key clicks go to the focus widget, so the dialog has to be the active window before any
        // keys are sent.
        QApplication::setActiveWindow(dialog->widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog->widget()));
    }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
    std::unique_ptr<plat::TForm> owner;
    SampleDialog *dialog = nullptr; // owned by the owner
};

} // namespace

TEST_F(KVDialogTest, TheDialogTakesItsOwnersCaptionAndDesign)
{
    EXPECT_EQ(dialog->Caption(), QStringLiteral("合同品号类别建立作业"));
    EXPECT_EQ(dialog->ClientWidth(), 394);
    EXPECT_EQ(dialog->ClientHeight(), 322);
    EXPECT_TRUE(dialog->KeyPreview());
    EXPECT_EQ(dialog->Brokers, nullptr) << "a plain owner has no broker to lend";
}

TEST_F(KVDialogTest, EnterMovesOnFromAnEditButBreaksTheLineInAMemo)
{
    activate();
    // Enter in an edit moves focus to the next control; in the memo it becomes a line break,
    // giving ab, newline, cd, and focus stays.
    dialog->edFirst->SetFocus();
    ASSERT_EQ(dialog->ActiveControl(), dialog->edFirst);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog->ActiveControl(), dialog->mmNote);

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cd"));
    EXPECT_EQ(dialog->ActiveControl(), dialog->mmNote);
    EXPECT_EQ(dialog->mmNote->Text(), QStringLiteral("ab\ncd"));
}

TEST_F(KVDialogTest, LookupKeysAndTheirMessagesReachTheHandlers)
{
    activate();
    dialog->edLast->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(dialog->handled, QStringList { QStringLiteral("F2:%1:edLast").arg(Qt::Key_F2) });

    // The message form: the control travels in LParam and gets the focus.
    dialog->handled.clear();
    // The control pointer travels as an integer in LParam; once the posted event is delivered, the
    // handler records F4 with the Qt::Key_F4 code and the named control gets the focus.
    plat::PostMessage(dialog, WM_F4KEY, 0, qint64(quintptr(dialog->edFirst)));
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(dialog->handled, QStringList { QStringLiteral("F4:%1:edFirst").arg(Qt::Key_F4) });
    EXPECT_EQ(dialog->ActiveControl(), dialog->edFirst);
}

TEST(KVDialogOwner, AProgramWindowLendsItsBrokerAndDateSettings)
{
    zt::TempDir dir;
    zt::ScopedRegistry reg;
    reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
    std::unique_ptr<TfrmRadical> window;
    {
        // The window is created while a THostedCreation is alive; that object ends at the closing
        // brace, before the dialog exists.
        const THostedCreation hosted;
        window.reset(plat::Create<TfrmRadical>());
    }
    window->SetCaption(QStringLiteral("合同品号类别建立作业"));
    window->DateStyle = 2;
    window->DateSeparator = QStringLiteral("-");
    // Brokers, date style and separator are set on the window before this line, and the dialog
    // must report the same values as its owner.
    auto *dialog = plat::Create<TfrmKVDialog>(window.get());
    ASSERT_NE(window->Brokers, nullptr);
    EXPECT_EQ(dialog->Brokers, window->Brokers);
    EXPECT_EQ(dialog->DateStyle, 2);
    EXPECT_EQ(dialog->DateSeparator, QStringLiteral("-"));
    EXPECT_EQ(dialog->Caption(), QStringLiteral("合同品号类别建立作业"));
}

TEST(KVDialogShow, ConvertedDataShowTheChosenItemOfEveryGridComboButTheFirst)
{
    zt::TempDir dir;
    zt::ScopedRegistry reg;
    reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
    // ANSI code page 936 together with DBCodePage 950 in OrvaneC.ini gives the dialog's
    // KvConverter a conversion kind other than dckNone, which the ASSERT below requires.
    reg.setAnsiCodePage(936);
    // Data kept in Big5 shown on a simplified Chinese interface.
    dir.writeFile(QStringLiteral("OrvaneC.ini"), "[CodePage]\nUICodePage=936\nDBCodePage=950\n");
    plat::TDataSet data;
    data.FieldDefs() << plat::TFieldDef(QStringLiteral("KIND"), plat::ftString, 1);
    data.Open();
    data.Append();
    data.FieldByName(QStringLiteral("KIND"))->SetAsString(QStringLiteral("B"));
    data.Post();
    std::unique_ptr<plat::TForm> owner(plat::Create<plat::TForm>(nullptr));
    auto *dialog = plat::Create<TfrmKVDialog>(owner.get());
    ASSERT_NE(dialog->KvConverter->DataConvertKind(), dckNone);
    auto *source = new plat::TDataSource(dialog);
    source->SetDataSet(&data);
    QList<plat::TwwDBComboBox *> combos;
    // All three combos have items A and B; only the first two are bound to KIND, whose only record
    // holds B.
    for (const char *name : { "cbFirst", "cbSecond", "cbUnbound" }) {
        auto *combo = new plat::TwwDBComboBox(dialog);
        combo->SetName(QLatin1String(name));
        combo->SetParent(dialog);
        combo->SetItems({ QStringLiteral("甲类\tA"), QStringLiteral("乙类\tB") });
        if (combos.size() < 2) {
            combo->SetDataSource(source);
            combo->SetDataField(QStringLiteral("KIND"));
        }
        combos << combo;
    }
    // Each combo starts on item 1 with a placeholder text; after Show only cbSecond shows its
    // chosen item's caption, because cbFirst keeps its text as the first combo and cbUnbound has
    // no field.
    for (plat::TwwDBComboBox *combo : combos) {
        combo->SetItemIndex(1);
        combo->SetText(QStringLiteral("shown before"));
    }
    dialog->Show();
    EXPECT_EQ(combos[0]->Text(), QStringLiteral("shown before")) << "the first keeps its text";
    EXPECT_EQ(combos[1]->Text(), QStringLiteral("乙类"));
    EXPECT_EQ(combos[2]->Text(), QStringLiteral("shown before")) << "bound to no field";
    dialog->Hide();
}
