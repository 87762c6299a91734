/*
 * Drives the data-aware edit, check box, combo box and grid through simulated keys, clicks and
 * focus loss, and checks what reaches an in-memory dataset's fields and state. Each test gets a
 * fresh fixture: a dataset holding three posted records and positioned on the first, wired to one
 * data source that every control in the test binds to. The `leave` helper sends a bare focus-out
 * event, which triggers the controls' write-on-leave handling without moving real focus. Tests
 * that expect error messages run a zero-interval timer that records and closes whatever modal
 * dialog appears, so nothing blocks.
 */
#include "platform/core/exception.h"
#include "platform/data/datasource.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/dbgrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <utility>

using namespace plat;
using namespace Qt::StringLiterals;

namespace {

struct DbFixture : ::testing::Test
{
    // Declared before the data source, so the source is destroyed first and never outlives the
    // dataset it points to.
    TDataSet ds;
    TDataSource src;
    void SetUp() override
    {
        // The rows below are filled by position, so this order fixes which text lands in which
        // field; QTY receives its numbers as strings and converts them.
        ds.FieldDefs() = { { u"MA001"_s, ftString, 6, true },
                           { u"MA002"_s, ftString, 20 },
                           { u"FLAG"_s, ftString, 1 },
                           { u"QTY"_s, ftInteger, 0 } };
        // Opened before any record is appended.
        ds.Open();
        const QList<QStringList> rows = { { u"A"_s, u"甲"_s, u"y"_s, u"1"_s },
                                          { u"B"_s, u"乙"_s, u"X"_s, u"2"_s },
                                          { u"C"_s, u"丙"_s, u"N"_s, u"3"_s } };
        for (const QStringList &row : rows) {
            ds.Append();
            // Each value goes to the field at the same index, so a row's order must match
            // FieldDefs.
            for (int i = 0; i < row.size(); ++i)
                ds.Fields().at(i)->SetAsString(row.at(i));
            ds.Post();
        }
        // Every test starts on record "A", which the grid test sees as RecNo 1.
        ds.First();
        src.SetDataSet(&ds);
    }
    // Convenience lookup by name that every test uses for reading and changing fields directly.
    TField *field(const QString &name) const { return ds.FieldByName(name); }
};

// Only a focus-out event with a tab reason is delivered; the widget keeps its real focus.
void leave(QWidget *w)
{
    // Stack-allocated and sent synchronously, so the event outlives the call that uses it.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

TEST_F(DbFixture, EditTypesIntoTheFieldOnLeaving)
{
    TDBEdit edit;
    edit.SetDataSource(&src);
    // The lower-case name still binds to MA002, so this lookup ignores case.
    edit.SetDataField(u"ma002"_s);
    EXPECT_EQ(edit.Text(), u"甲"_s);
    // The edit follows the dataset's scrolling: moving to the second record refreshes its text.
    ds.Next();
    EXPECT_EQ(edit.Text(), u"乙"_s);

    auto *line = static_cast<QLineEdit *>(edit.widget());
    // One keystroke puts the dataset into edit state, but the field keeps its stored value until
    // the control is left.
    QTest::keyClicks(line, u"z"_s);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"乙"_s) << "written only on leaving";
    leave(line);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"乙z"_s);
    // Posting returns the dataset to browse, so the next keystroke starts a new edit.
    ds.Post();

    // Enter writes too; Escape drops the change.
    QTest::keyClicks(line, u"1"_s);
    // Return writes the typed text at once, without leaving the control.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"乙z1"_s);
    QTest::keyClicks(line, u"2"_s);
    // Escape puts the field's current value back into the line, so the following focus-out has
    // nothing new to write.
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(edit.Text(), u"乙z1"_s);
    leave(line);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"乙z1"_s);
    ds.Cancel();
}

// A value the field refuses stays in the edit, selected, and nothing leaves
// the event handler: a silent abort shows nothing, any other refusal its
// message.
TEST_F(DbFixture, ARefusedValueKeepsTheUserInTheEdit)
{
    // Both edits share the source; the second is bound to another field and shown alongside.
    TDBEdit edit, other;
    for (TDBEdit *e : { &edit, &other }) {
        e->SetDataSource(&src);
        e->widget()->show();
    }
    edit.SetDataField(u"MA002"_s);
    other.SetDataField(u"FLAG"_s);
    // Refuses any value with '!' by a silent abort, so no message is expected for it.
    field(u"MA002"_s)->OnValidate = [](TField *f) {
        if (f->AsString().contains(u'!'))
            throw EAbort();
    };
    auto *line = static_cast<QLineEdit *>(edit.widget());
    QStringList shown;
    // A zero-interval timer fires on every pass of the event loop; any message box the control
    // opens is recorded with its label texts and closed.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&shown] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            QStringList texts;
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            shown << texts.join(u' ');
            dialog->close();
        }
    });
    timer.start(0);

    line->setFocus();
    QTest::keyClicks(line, u"!"_s);
    // Neither Return nor the focus-out may let the refusal escape into the test.
    EXPECT_NO_THROW(QTest::keyClick(line, Qt::Key_Return));
    EXPECT_NO_THROW(leave(line));
    // Gives the timer a chance to catch a message box the refusal might have queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"甲"_s);
    EXPECT_EQ(line->text(), u"甲!"_s);
    // The whole refused text is selected so the user can retype it at once.
    EXPECT_EQ(line->selectedText(), u"甲!"_s);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();

    // Rebinding the same edit to the integer field: the letter "x" cannot convert, which is a
    // refusal with a message, and it must name the field.
    edit.SetDataField(u"QTY"_s);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, u"x"_s);
    EXPECT_NO_THROW(leave(line));
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(u"QTY"_s)) << shown[0].toStdString();
    // The first record's quantity, 1, survives the refused text.
    EXPECT_EQ(field(u"QTY"_s)->AsInteger(), 1);
    ds.Cancel();
}

TEST_F(DbFixture, ReadOnlyFieldOrControlRefusesTyping)
{
    TDBEdit edit;
    edit.SetDataSource(&src);
    edit.SetDataField(u"MA001"_s);
    // Marked read-only after binding; typing then neither changes the text nor starts an edit.
    field(u"MA001"_s)->SetReadOnly(true);
    auto *line = static_cast<QLineEdit *>(edit.widget());
    QTest::keyClicks(line, u"q"_s);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(edit.Text(), u"A"_s);

    TDBEdit missing; // an unknown field shows nothing and takes nothing
    missing.SetDataSource(&src);
    missing.SetDataField(u"NOPE"_s);
    QTest::keyClicks(static_cast<QLineEdit *>(missing.widget()), u"q"_s);
    EXPECT_EQ(missing.Text(), QString());
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DbFixture, CheckBoxMatchesItsValues)
{
    TDBCheckBox box;
    box.SetValueChecked(u"Y"_s);
    box.SetValueUnchecked(u"N"_s);
    box.SetDataSource(&src);
    box.SetDataField(u"FLAG"_s);
    auto *qbox = static_cast<QCheckBox *>(box.widget());
    EXPECT_EQ(box.GetState(), TDBCheckBox::cbChecked); // "y" matches "Y"
    ds.Next();
    EXPECT_EQ(box.GetState(), TDBCheckBox::cbGrayed); // "X" matches neither
    EXPECT_EQ(qbox->checkState(), Qt::PartiallyChecked);
    ds.Next();
    EXPECT_EQ(box.GetState(), TDBCheckBox::cbUnchecked);

    // Several checked values separated by ';': the first, "1", is written when the box is checked,
    // and "Y" still reads as checked.
    box.SetValueChecked(u"1;Y"_s);
    // The third record holds "N", so this click checks the box.
    qbox->click();
    EXPECT_EQ(field(u"FLAG"_s)->AsString(), u"1"_s);
    EXPECT_EQ(box.GetState(), TDBCheckBox::cbChecked);
    // Unchecking writes the ValueUnchecked text.
    qbox->click();
    EXPECT_EQ(field(u"FLAG"_s)->AsString(), u"N"_s);
    // Cancel restores "N" and browse state before the read-only check.
    ds.Cancel();

    // A read-only control ignores the click: the dataset stays in browse and the box stays
    // unchecked.
    box.SetReadOnly(true);
    qbox->click();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(qbox->checkState(), Qt::Unchecked);
}

TEST_F(DbFixture, ComboBoxWritesThePickedText)
{
    TDBComboBox combo;
    combo.SetItems({ u"甲"_s, u"乙"_s, u"丁"_s });
    combo.SetStyle(csDropDownList);
    combo.SetDataSource(&src);
    combo.SetDataField(u"MA002"_s);
    // The first record's name is the first item.
    EXPECT_EQ(combo.ItemIndex(), 0);
    // Settings made by code leave the browsed record alone.
    combo.SetItemIndex(2);
    // In the new list that value sits at index 1; none of these calls may write to the record.
    combo.SetItems({ u"乙"_s, u"甲"_s });
    combo.SetStyle(csDropDown);
    combo.SetStyle(csDropDownList);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"甲"_s);
    EXPECT_EQ(combo.Text(), u"甲"_s);

    // The user's pick is written at once.
    auto *box = static_cast<QComboBox *>(combo.widget());
    box->setFocus();
    // Up from index 1 picks index 0, which is written immediately and starts an edit.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"乙"_s);
    ds.Cancel();

    // Typing is written on leaving.
    combo.SetStyle(csDropDown);
    ASSERT_TRUE(box->lineEdit());
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), u"XY"_s);
    // The focus-out goes to the combo itself, not to its line edit.
    leave(box);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"XY"_s);
}

TEST_F(DbFixture, GridReadsRowsWithoutMovingAndFollowsTheDataSet)
{
    // The display label becomes the header; the hidden QTY leaves three columns.
    field(u"MA002"_s)->SetDisplayLabel(u"名称"_s);
    field(u"QTY"_s)->SetVisible(false);
    int scrolls = 0;
    // Counts record moves, to prove that reading rows does not scroll the dataset.
    ds.AfterScroll = [&](TDataSet *) { ++scrolls; };
    TDBGrid grid;
    // The title font is reported through the header's FontRole.
    grid.TitleFont()->SetName(u"Tahoma"_s);
    grid.SetDataSource(&src);
    QAbstractItemModel *model = grid.view()->model();
    ASSERT_EQ(grid.ColumnCount(), 3);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), u"名称"_s);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().family(),
              u"Tahoma"_s);

    // Reading row 2 (record "C") leaves the dataset on RecNo 1 and fires no AfterScroll.
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), u"C"_s);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(scrolls, 0) << "painting a row is no move";

    // Rows count from 0 and RecNo from 1: record 2 is row 1, and selecting row 2 moves to RecNo 3.
    ds.Next();
    EXPECT_EQ(grid.view()->currentIndex().row(), 1);
    grid.view()->setCurrentIndex(model->index(2, 1));
    EXPECT_EQ(ds.RecNo(), 3);

    // Writing into row 0 first moves the dataset back to record 1, then edits it there.
    ASSERT_TRUE(model->setData(model->index(0, 1), u"新"_s, Qt::EditRole));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"新"_s);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), u"新"_s);
    EXPECT_EQ(model->data(model->index(1, 1)).toString(), u"乙"_s) << "other rows as stored";
    ds.Post();

    // A record being inserted is a row of its own.
    ds.Insert();
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QString());
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), u"A"_s);
    ds.Cancel();
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(DbFixture, FieldsMovedShownOrHiddenWhileOpenReshapeTheGrid)
{
    TDBGrid grid;
    grid.SetDataSource(&src);
    QAbstractItemModel *model = grid.view()->model();
    // Collects the header texts in column order to compare the grid's layout.
    const auto headers = [&] {
        QStringList names;
        for (int c = 0; c < model->columnCount(); ++c)
            names << model->headerData(c, Qt::Horizontal).toString();
        return names;
    };
    // With no display labels set, headers are the field names in FieldDefs order.
    ASSERT_EQ(headers(), (QStringList { "MA001", "MA002", "FLAG", "QTY" }));

    // Reordered on the open dataset: the data stays with its field.
    field(u"QTY"_s)->SetIndex(0);
    field(u"MA001"_s)->SetIndex(99);
    EXPECT_EQ(headers(), (QStringList { "QTY", "MA002", "FLAG", "MA001" }));
    EXPECT_EQ(field(u"QTY"_s)->Index(), 0);
    EXPECT_EQ(field(u"MA001"_s)->Index(), 3);
    // On the last record, values still belong to their fields, and the model's column 0 now shows
    // QTY, "2" in row 1.
    ds.Last();
    EXPECT_EQ(field(u"MA001"_s)->AsString(), u"C"_s);
    EXPECT_EQ(field(u"QTY"_s)->AsInteger(), 3);
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), u"2"_s);
    // An edit made after the reorder writes the intended field and leaves MA001 alone.
    ds.Edit();
    field(u"MA002"_s)->SetAsString(u"丁"_s);
    ds.Post();
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"丁"_s);
    EXPECT_EQ(field(u"MA001"_s)->AsString(), u"C"_s);

    // A hidden field leaves at once; with controls disabled, when they are
    // enabled again.
    field(u"FLAG"_s)->SetVisible(false);
    EXPECT_EQ(headers(), (QStringList { "QTY", "MA002", "MA001" }));
    // While controls are disabled the grid keeps its three columns; EnableControls brings FLAG
    // back in its place.
    ds.DisableControls();
    field(u"FLAG"_s)->SetVisible(true);
    EXPECT_EQ(model->columnCount(), 3);
    ds.EnableControls();
    EXPECT_EQ(headers(), (QStringList { "QTY", "MA002", "FLAG", "MA001" }));
}

TEST_F(DbFixture, AColumnTheUserWidensKeepsItsWidthInTheField)
{
    TDBGrid grid;
    grid.SetDataSource(&src);
    QHeaderView *header = grid.view()->horizontalHeader();
    // The pixel width of one '0' in the grid's font, used to turn pixels into character counts.
    const int digit = QFontMetrics(grid.Font()->toQFont()).horizontalAdvance(u'0');
    const int before = field(u"MA002"_s)->DisplayWidth();

    // As a drag of the column's edge ends: 12 digits wide.
    header->resizeSection(1, 12 * digit + 4);
    EXPECT_EQ(field(u"MA002"_s)->DisplayWidth(), 12);
    EXPECT_EQ(header->sectionSize(1), 12 * digit + 4) << "the grid keeps what was dragged";
    // Guards against the default width already being 12, which would make the check meaningless.
    EXPECT_NE(before, 12);

    // Widths the grid sets itself, on data changes and new layouts, are no user's.
    const int code = field(u"MA001"_s)->DisplayWidth();
    ds.Last();
    ds.Edit();
    field(u"MA001"_s)->SetAsString(u"Z"_s);
    ds.Post();
    field(u"FLAG"_s)->SetVisible(false);
    field(u"FLAG"_s)->SetVisible(true);
    EXPECT_EQ(field(u"MA001"_s)->DisplayWidth(), code);
    EXPECT_EQ(field(u"MA002"_s)->DisplayWidth(), 12);
    EXPECT_EQ(header->sectionSize(1), 12 * digit + 4);
}

TEST_F(DbFixture, GridCheckBoxFieldsAndReadOnlyColumns)
{
    // FLAG is shown as a check box with "Y" for checked and "N" for unchecked.
    ds.SetControlType(u"FLAG"_s, u"CheckBox"_s, u"Y;N"_s);
    TDBGrid grid;
    grid.SetDataSource(&src);
    QAbstractItemModel *model = grid.view()->model();
    // Row 0 holds "y" and reads as checked; row 1 holds "X" and reads as unchecked, with no
    // display text.
    EXPECT_EQ(model->data(model->index(0, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(1, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model->data(model->index(0, 2), Qt::DisplayRole).isValid());
    // Checking row 1 writes the checked value, "Y".
    ASSERT_TRUE(model->setData(model->index(1, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(field(u"FLAG"_s)->AsString(), u"Y"_s);
    ds.Post();

    // A read-only grid refuses setData, returns false and starts no edit.
    grid.SetReadOnly(true);
    EXPECT_FALSE(model->setData(model->index(0, 1), u"x"_s, Qt::EditRole));
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DbFixture, DesignedColumnsOverrideTheFields)
{
    TDBGrid grid;
    // One designed column replaces the automatic columns, with its own caption and width.
    auto *col = static_cast<TColumn *>(grid.Columns()->Add());
    col->SetFieldName(u"MA002"_s);
    col->SetCaption(u"品名"_s);
    col->SetWidth(90);
    grid.SetDataSource(&src);
    EXPECT_EQ(grid.ColumnCount(), 1);
    EXPECT_EQ(grid.view()->model()->headerData(0, Qt::Horizontal).toString(), u"品名"_s);
    EXPECT_EQ(grid.ColumnWidth(0), 90);
    // Detaching the dataset leaves the grid's model with no rows.
    src.SetDataSet(nullptr);
    EXPECT_EQ(grid.view()->model()->rowCount(), 0);
}

// A handler that throws while a control shows its record must not leave the
// control deaf to the user: the next typing or pick still reaches the dataset.
TEST_F(DbFixture, HandlerThrowingWhileTheRecordIsShownLeavesTheControlsWorking)
{
    bool armed = false;
    // A one-shot trigger: std::exchange clears `armed`, so only the next text request throws.
    field(u"MA002"_s)->OnGetText = [&armed](TField *f, QString &text, bool) {
        if (std::exchange(armed, false))
            throw Exception(u"refused"_s);
        text = f->AsString();
    };

    // The control keeps the text it showed before; typing over it is an
    // edit as any other.
    TDBEdit edit;
    edit.SetDataSource(&src);
    edit.SetDataField(u"MA002"_s);
    armed = true;
    // Scrolling asks the edit for the new record's text, which throws out of Next; `armed` being
    // false shows the handler ran.
    EXPECT_THROW(ds.Next(), Exception);
    EXPECT_FALSE(armed);
    auto *line = static_cast<QLineEdit *>(edit.widget());
    QTest::keyClicks(line, u"z"_s);
    EXPECT_EQ(ds.State(), dsEdit);
    leave(line);
    // After typing and leaving, the field holds exactly what the edit shows, ending with the typed
    // "z".
    EXPECT_EQ(field(u"MA002"_s)->AsString(), edit.Text());
    EXPECT_TRUE(edit.Text().endsWith(u'z'));
    ds.Cancel();
    // Unbound, so the edit no longer reacts to the scrolling that follows.
    edit.SetDataSource(nullptr);

    // Starts on the first record so the combo shows item 0.
    ds.First();
    TDBComboBox combo;
    combo.SetItems({ u"甲"_s, u"乙"_s, u"丙"_s });
    combo.SetStyle(csDropDownList);
    combo.SetDataSource(&src);
    combo.SetDataField(u"MA002"_s);
    armed = true;
    EXPECT_THROW(ds.Last(), Exception);
    EXPECT_FALSE(armed);
    auto *box = static_cast<QComboBox *>(combo.widget());
    box->setFocus();
    // Down from item 0 picks item 1, so the written value shows the combo still took keys after
    // the throw.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(field(u"MA002"_s)->AsString(), u"乙"_s);
    ds.Cancel();
}
