/*
 * Tests TwwDBComboBox bound through a TDataSource to a string field, with items made of a display
 * part and a stored part joined by a tab. With MapList on, the box lists the display parts, shows
 * the display part of the field's stored value, and writes the stored part back when the user
 * picks or types; without it, whole items are the values. Before each test the fixture opens three
 * records whose SEX values are 2, X and 1: a mapped value, an unmapped one and another mapped one.
 * Further tests cover refused edits, a throwing OnGetText, key filtering and exit order, failed
 * conversions, the control-type lookup of TwwClientDataSet, and creation from a form resource.
 */
#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/core/exception.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/widgets/form.h"
#include "platform/widgets/wwdbcombo.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <utility>

using namespace plat;
using namespace Qt::StringLiterals;

// An empty form class for the form-resource test; its name matches the resource file and the form
// header written there.
class TfrmWwSample : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

namespace {

// Designed items, each a display part and a stored part joined by a tab; the stored parts 1, 2 and
// 9 are what the SEX field holds.
const QStringList sexes = { u"男\t1"_s, u"女\t2"_s, u"未知\t9"_s };

struct WwFixture : ::testing::Test
{
    TDataSet ds;
    TDataSource src;
    TwwDBComboBox box;
    void SetUp() override
    {
        // SEX is ten characters wide, room enough for a whole item with its tab, which is written
        // when MapList is off.
        ds.FieldDefs() = { { u"CODE"_s, ftString, 6 }, { u"SEX"_s, ftString, 10 } };
        ds.Open();
        // The records hold 2, X and 1 in that order: a value the second item stores, one that no
        // item stores, and one the first item stores; tests step through them with Next.
        for (const char *sex : { "2", "X", "1" }) {
            ds.Append();
            ds.FieldByName(u"SEX"_s)->SetAsString(QString::fromLatin1(sex));
            ds.Post();
        }
        // Back to the first record before binding, so every test starts on SEX = 2.
        ds.First();
        src.SetDataSet(&ds);
        box.SetItems(sexes);
        box.SetMapList(true);
        box.SetDataSource(&src);
        box.SetDataField(u"SEX"_s);
    }
    QString sex() const { return ds.FieldByName(u"SEX"_s)->AsString(); }
    // The wrapped Qt widget is a QComboBox; tests drive it directly with key and focus events.
    QComboBox *combo() const { return static_cast<QComboBox *>(box.widget()); }
    // Lists the texts the Qt combo shows; these differ from Items when MapList hides the stored
    // parts.
    QStringList listed() const
    {
        QStringList texts;
        for (int i = 0; i < combo()->count(); ++i)
            texts << combo()->itemText(i);
        return texts;
    }
};

// Types text as the keyboard does, characters outside ASCII included.
void type(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        // Key_unknown with the character as its text goes through the text path, so characters
        // with no key code still arrive.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Sends a tab-reason focus-out, which the box treats as leaving the control, the point where typed
// text is written.
void leave(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

// The display part is everything before the first tab and the stored part everything after it;
// with no tab both are the whole item. Example: a\tb\tc gives a and b\tc, and \t0 gives an empty
// display part and 0.
TEST(WwDBComboBox, ItemPartsSplitAtTheFirstTab)
{
    const struct
    {
        QString item, display, stored;
    } cases[] = {
        { u"男\t1"_s, u"男"_s, u"1"_s },     { u"plain"_s, u"plain"_s, u"plain"_s },
        { u"a\tb\tc"_s, u"a"_s, u"b\tc"_s }, { u"\t0"_s, QString(), u"0"_s },
        { u"空\t"_s, u"空"_s, QString() },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TwwDBCustomComboBox::DisplayPart(c.item), c.display) << c.item.toStdString();
        EXPECT_EQ(TwwDBCustomComboBox::StoredPart(c.item), c.stored) << c.item.toStdString();
    }
}

TEST_F(WwFixture, MapListShowsTheDisplayPartOfTheStoredValue)
{
    // The component keeps whole items; only the Qt list shows the display parts.
    EXPECT_EQ(box.Items(), sexes) << "the designed pairs stay whole";
    EXPECT_EQ(listed(), (QStringList { u"男"_s, u"女"_s, u"未知"_s }));
    // Both styles must show the same value; csDropDownList has no edit text, so an unmapped value
    // appears as placeholder text instead.
    for (const TComboBoxStyle style : { csDropDown, csDropDownList }) {
        SCOPED_TRACE(int(style));
        box.SetStyle(style);
        ds.First();
        // SEX = 2 is stored by the second item, so the index is 1 and its display part is shown.
        EXPECT_EQ(box.ItemIndex(), 1);
        EXPECT_EQ(box.Text(), u"女"_s);
        ds.Next(); // "X" is stored by no item
        // With no item for X the index is -1, and the raw stored value is shown rather than an
        // empty box.
        EXPECT_EQ(box.ItemIndex(), -1);
        if (style == csDropDown)
            EXPECT_EQ(box.Text(), u"X"_s);
        else
            EXPECT_EQ(combo()->placeholderText(), u"X"_s) << "shown, not blanked";
        ds.Next();
        EXPECT_EQ(box.Text(), u"男"_s);
        // Moving to a mapped record clears the placeholder left by the unmapped one.
        EXPECT_TRUE(combo()->placeholderText().isEmpty());
    }
    EXPECT_EQ(ds.State(), dsBrowse) << "showing writes nothing";
    EXPECT_EQ(sex(), u"1"_s);
    ds.Prior();
    EXPECT_EQ(sex(), u"X"_s) << "an unknown value is kept";

    // Without the map the whole item is the value.
    box.SetMapList(false);
    // With MapList off the whole items are listed again; the current record is now the X one,
    // which matches no whole item, so the index stays -1.
    EXPECT_EQ(listed(), sexes);
    EXPECT_EQ(box.ItemIndex(), -1);
    box.SetStyle(csDropDownList);
    // Key_Down from index -1 picks the first item, and with no map the whole item, tab included,
    // is written.
    QTest::keyClick(combo(), Qt::Key_Down);
    EXPECT_EQ(sex(), u"男\t1"_s);
    ds.Cancel();
}

// A pick from the list is written as soon as the index changes, which puts the dataset into edit,
// unlike typing.
TEST_F(WwFixture, PickingFromTheListStoresTheStoredPart)
{
    for (const TComboBoxStyle style : { csDropDownList, csDropDown }) {
        SCOPED_TRACE(int(style));
        box.SetStyle(style);
        ds.First(); // "2": 女
        // From index 1 (stored 2), Down moves to index 2, whose stored part is 9.
        QTest::keyClick(combo(), Qt::Key_Down);
        EXPECT_EQ(ds.State(), dsEdit);
        EXPECT_EQ(sex(), u"9"_s) << "a pick is written at once";
        EXPECT_EQ(box.Text(), u"未知"_s);
        // Cancel restores 2, and the box must follow the field back to its display part.
        ds.Cancel();
        EXPECT_EQ(sex(), u"2"_s);
        EXPECT_EQ(box.Text(), u"女"_s);

        ds.Next(); // unknown "X": the first pick starts at the top
        // From index -1 the pick lands on index 0, which stores 1.
        QTest::keyClick(combo(), Qt::Key_Down);
        EXPECT_EQ(sex(), u"1"_s);
        ds.Post();
        EXPECT_EQ(box.Text(), u"男"_s);
        // The second record is set back to X, so the loop for the next style starts from the same
        // data.
        ds.Edit();
        ds.FieldByName(u"SEX"_s)->SetAsString(u"X"_s);
        ds.Post();
    }
}

TEST_F(WwFixture, TypedTextIsMatchedAgainstTheDisplayParts)
{
    // Only csDropDown has a line edit, which typing needs.
    box.SetStyle(csDropDown);
    QLineEdit *line = combo()->lineEdit();
    ASSERT_TRUE(line);
    const struct
    {
        QString typed, stored;
    } cases[] = {
        { u"未知"_s, u"9"_s }, // a display part stores its value
        { u"女人"_s, u"女人"_s }, // other text is stored as typed
        { u"1"_s, u"1"_s }, // a stored value typed directly
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Clearing first makes the typed text the whole edit text.
        line->clear();
        type(combo(), c.typed);
        // The first keystroke starts edit, but the field keeps 2 until focus leaves.
        EXPECT_EQ(ds.State(), dsEdit);
        EXPECT_EQ(sex(), u"2"_s) << "written only on leaving";
        EXPECT_EQ(combo()->currentText(), c.typed) << "going into edit keeps the typing";
        leave(combo());
        // On leaving, text equal to a display part stores that item's stored part, and any other
        // text is stored as typed; so typing 1 stores 1, and 女人 stores 女人.
        EXPECT_EQ(sex(), c.stored);
        ds.Cancel();
    }

    // Escape drops the typing; Enter writes it.
    line->clear();
    type(combo(), u"男"_s);
    // Escape puts back the field's display text and drops the pending typing, so the following
    // leave writes nothing.
    QTest::keyClick(combo(), Qt::Key_Escape);
    EXPECT_EQ(box.Text(), u"女"_s);
    leave(combo());
    EXPECT_EQ(sex(), u"2"_s);
    line->clear();
    type(combo(), u"男"_s);
    // Return writes at once without leaving, mapping the display text 男 to 1.
    QTest::keyClick(combo(), Qt::Key_Return);
    EXPECT_EQ(sex(), u"1"_s);
    ds.Cancel();
}

// Changes made by code (SetItemIndex, new items, toggling MapList, a new style) change what is
// shown and show the field again, but never write to it or start edit.
TEST_F(WwFixture, CodeShowsButOnlyTheUserWrites)
{
    box.SetStyle(csDropDownList);
    box.SetItemIndex(0);
    EXPECT_EQ(box.Text(), u"男"_s);
    // Replacing Items reads the field again: 2 now maps to Female, and the index set by code is
    // dropped.
    box.SetItems({ u"Male\t1"_s, u"Female\t2"_s });
    EXPECT_EQ(box.Text(), u"Female"_s) << "new items show the field again";
    box.SetMapList(false);
    box.SetMapList(true);
    box.SetStyle(csDropDown);
    EXPECT_EQ(box.Text(), u"Female"_s);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(sex(), u"2"_s);
}

// Each case blocks the write in its own way; for both styles, a pick or typing followed by leaving
// must leave the dataset in browse, SEX at 2, and the box showing the field rather than the
// rejected input.
TEST_F(WwFixture, RefusedEditsLeaveTheFieldAndShowItAgain)
{
    const struct
    {
        const char *why;
        std::function<void()> refuse, allow;
    } cases[] = {
        { "read-only box", [&] { box.SetReadOnly(true); }, [&] { box.SetReadOnly(false); } },
        { "read-only field", [&] { ds.FieldByName(u"SEX"_s)->SetReadOnly(true); },
          [&] { ds.FieldByName(u"SEX"_s)->SetReadOnly(false); } },
        { "dataset aborts the edit", [&] { ds.BeforeEdit = [](TDataSet *) { throw EAbort(); }; },
          [&] { ds.BeforeEdit = {}; } },
        { "unbound", [&] { box.SetDataSource(nullptr); }, [&] { box.SetDataSource(&src); } },
    };
    for (const TComboBoxStyle style : { csDropDownList, csDropDown }) {
        box.SetStyle(style);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.why) + (style == csDropDown ? " typed" : " picked"));
            ds.First();
            c.refuse();
            if (style == csDropDown)
                type(combo(), u"男"_s);
            else
                QTest::keyClick(combo(), Qt::Key_Down);
            leave(combo());
            EXPECT_EQ(ds.State(), dsBrowse);
            EXPECT_EQ(sex(), u"2"_s);
            // A kept pick would show 未知, and kept typing after 女 would show 女男; neither may
            // remain.
            EXPECT_NE(box.Text(), u"未知"_s);
            EXPECT_NE(box.Text(), u"女男"_s);
            // Each blocking is undone before the next case, so the cases do not affect each other.
            c.allow();
        }
    }
}

// A handler that throws while the box shows its record must not leave the
// box deaf to the user's next pick.
TEST_F(WwFixture, HandlerThrowingWhileTheRecordIsShownLeavesTheBoxWorking)
{
    // armed makes OnGetText throw exactly once; std::exchange clears it before the throw, so later
    // calls return text.
    bool armed = false;
    ds.FieldByName(u"SEX"_s)->OnGetText = [&armed](TField *f, QString &text, bool) {
        if (std::exchange(armed, false))
            throw Exception(u"refused"_s);
        text = f->AsString();
    };
    for (const TComboBoxStyle style : { csDropDownList, csDropDown }) {
        SCOPED_TRACE(int(style));
        box.SetStyle(style);
        ds.First(); // "2": 女
        armed = true;
        // Moving to the last record shows it again, which calls OnGetText and lets the exception
        // escape from Last.
        EXPECT_THROW(ds.Last(), Exception);
        EXPECT_FALSE(armed);
        // After that failed display the box must still write a pick at once.
        QTest::keyClick(combo(), Qt::Key_Down);
        EXPECT_EQ(ds.State(), dsEdit);
        EXPECT_EQ(sex(), u"9"_s) << "a pick is written at once";
        ds.Cancel();
    }
}

TEST_F(WwFixture, KeyPressFiltersAndExitFollowsTheWrite)
{
    box.SetStyle(csDropDown);
    QString atExit;
    // OnKeyPress changes the character by reference: a null QChar drops it and a comma becomes a
    // dot, so typing 1a,5b leaves 1.5.
    box.OnKeyPress = [](QObject *, QChar &ch) {
        if (ch.isLetter())
            ch = QChar();
        else if (ch == u',')
            ch = u'.';
    };
    // OnExit reads the field, so it shows whether the write on leaving happened before the exit
    // event.
    box.OnExit = [&](QObject *) { atExit = sex(); };
    combo()->lineEdit()->clear();
    type(combo(), u"1a,5b"_s);
    EXPECT_EQ(combo()->currentText(), u"1.5"_s);
    leave(combo());
    EXPECT_EQ(sex(), u"1.5"_s);
    EXPECT_EQ(atExit, u"1.5"_s) << "the handler sees the written field";
    ds.Cancel();

    // Opening the list is no leaving.
    atExit.clear();
    // A focus-out whose reason is the opening popup must not count as leaving, so OnExit is not
    // called.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(combo(), &popup);
    EXPECT_TRUE(atExit.isEmpty());
}

TEST_F(WwFixture, FailedWriteKeepsTheFieldAndTheTyping)
{
    // An integer field, so typed text that matches no item must convert or fail.
    TDataSet numbers;
    numbers.FieldDefs() = { { u"QTY"_s, ftInteger, 0 } };
    numbers.Open();
    numbers.Append();
    numbers.FieldByName(u"QTY"_s)->SetAsInteger(7);
    numbers.Post();
    TDataSource numberSource;
    numberSource.SetDataSet(&numbers);
    TwwDBComboBox qty;
    qty.SetItems({ u"seven\t7"_s, u"eight\t8"_s });
    qty.SetMapList(true);
    qty.SetDataSource(&numberSource);
    qty.SetDataField(u"QTY"_s);
    auto *qcombo = static_cast<QComboBox *>(qty.widget());
    EXPECT_EQ(qty.Text(), u"seven"_s);

    qcombo->lineEdit()->clear();
    type(qcombo, u"many"_s);
    // Leaving tries to write many into the integer field; the conversion fails, the field keeps 7,
    // and the box keeps the text and stays modified on its data link.
    leave(qcombo);
    EXPECT_EQ(numbers.FieldByName(u"QTY"_s)->AsInteger(), 7);
    EXPECT_EQ(qty.Text(), u"many"_s) << "left to be corrected";
    EXPECT_TRUE(qty.DataLink().IsModified());
    EXPECT_THROW(numbers.Post(), Exception) << "posting still meets the bad value";
    qcombo->lineEdit()->clear();
    type(qcombo, u"eight"_s);
    // Post first writes the box's pending text: eight maps to 8 through the items, with no leave
    // needed.
    numbers.Post();
    EXPECT_EQ(numbers.FieldByName(u"QTY"_s)->AsInteger(), 8);
}

// GetControlType looks up entries of the form field;type;parameters. Field names match without
// regard to case, and spaces around parts are trimmed. Everything after the second semicolon is
// the parameters, and an entry with an empty type counts as not found. On a miss both out values
// are cleared.
TEST(WwClientDataSet, ControlTypeNamesTheEditorOfAField)
{
    TwwClientDataSet cds;
    cds.SetControlType({ u"FLAG;CheckBox;Y;N"_s, u"sex ; CustomEdit;cboSex;F"_s, u"NOTE;"_s });
    const struct
    {
        QString field, type, parameters;
        bool found;
    } cases[] = {
        { u"FLAG"_s, u"CheckBox"_s, u"Y;N"_s, true },
        { u"Sex"_s, u"CustomEdit"_s, u"cboSex;F"_s, true },
        { u"NOTE"_s, QString(), QString(), false },
        { u"QTY"_s, QString(), QString(), false },
        { QString(), QString(), QString(), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        // The out values start as stale text, to show that a miss clears them.
        QString type = u"stale"_s, parameters = u"stale"_s;
        EXPECT_EQ(cds.GetControlType(c.field, type, parameters), c.found);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(parameters, c.parameters);
    }
}

TEST(WwDBComboBox, FormResourceCreatesThePackClassesByName)
{
    // Registers the standard control classes, then adds a temporary folder as a source of form
    // resources.
    registerStandardControls();
    zt::TempDir dir;
    addFormResourceFolder(dir.path());
    dir.writeFile(u"TfrmWwSample.form"_s, R"(form TfrmWwSample {
  cdsMain: TwwClientDataSet {
    PacketRecords = 20
    FetchOnDemand = False
    ValidateWithMask = True
    ControlType = [ "SEX;CustomEdit;cboSex;F" ]
  }
  dsMain: TwwDataSource { DataSet = cdsMain }
  cboSex: TwwDBComboBox {
    Style = csDropDownList
    MapList = True
    Items = [ "男\t1", "女\t2" ]
    DataSource = dsMain
    DataField = "SEX"
  }
}
)");
    TfrmWwSample form;
    // Loading creates each component of the resource by its class name, sets the listed
    // properties, and resolves references such as DataSet = cdsMain to the other components.
    EXPECT_NO_THROW(loadFormResources(&form));
    // The folder is removed once the form is loaded; the checks below need only the loaded form.
    removeFormResourceFolder(dir.path());

    auto *cds = qobject_cast<TwwClientDataSet *>(form.FindComponent(u"cdsMain"_s));
    auto *source = qobject_cast<TwwDataSource *>(form.FindComponent(u"dsMain"_s));
    auto *cbo = qobject_cast<TwwDBComboBox *>(form.FindComponent(u"cboSex"_s));
    ASSERT_TRUE(cds && source && cbo);
    EXPECT_EQ(cds->PacketRecords(), 20);
    EXPECT_FALSE(cds->FetchOnDemand());
    EXPECT_TRUE(cds->ValidateWithMask());
    EXPECT_EQ(source->DataSet(), cds);
    EXPECT_EQ(cbo->DataSource(), source);
    EXPECT_EQ(cbo->Items(), (QStringList { u"男\t1"_s, u"女\t2"_s }));

    // The fields are defined and the dataset opened after loading; the combo bound by the resource
    // then shows 2 as its display part.
    cds->FieldDefs() = { { u"SEX"_s, ftString, 1 } };
    cds->Open();
    cds->Append();
    cds->FieldByName(u"SEX"_s)->SetAsString(u"2"_s);
    cds->Post();
    EXPECT_EQ(cbo->Text(), u"女"_s);
}

#include "tst_wwdbcombo.moc"
