/*
 * Checks the query-by-example window through its public controls, events and condition builders.
 * Each test gets the `QbeWindow` fixture: `SetUp` installs a client data set, adds seven fields
 * and creates a `TQBEFormProbe` whose settings fix the date masks, the date style and the SQL
 * dialect. Most tests then call `target()` to bind the window to that data set under the table
 * name CUSMA. After that they either drive the grid page (`sg1`) or the advanced page
 * (`TabSheet2`) and read the result back through `GetCondition`. `ExecuteQuery` runs modally, so
 * its tests queue the closing click with a zero-delay timer before calling it.
 */
#include "controls/extpage.h"
#include "kernel/release.h"
#include "modalanswerer.h"
#include "platform/data/clientdataset.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/extctrls.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/stringaligngrid.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/wwdbcombo.h"
#include "qbeclient.h"
#include "query/qbeform.h"
#include "testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

// The same mask string goes into the form settings and onto MA004's field, and the grid test later
// expects it back as the value cell's edit mask.
const QString DateMask = u"!9999/99/99;1;_"_s;
const QString YmMask = u"!9999/99;1;_"_s;

// The window with the date settings an owner window would give it.
class TQBEFormProbe : public TQBEForm
{
public:
    using TQBEForm::TQBEForm;
    // Public so a test can switch the dialect after the target is set; `QuerySettings` reads it
    // each time it is called, so the next assign sees the change.
    int SqlType = 0;

protected:
    // Builds a fresh settings value on every call; apart from `SqlType` all values are fixed,
    // which keeps date checks and message texts the same in every test.
    TQuerySettings QuerySettings() const override
    {
        TQuerySettings s;
        s.DateStyle = 1;
        s.DateSeparator = u"/"_s;
        s.DateEditMask = DateMask;
        s.YearMonthEditMask = YmMask;
        s.SqlType = SqlType;
        s.DatabaseName = u"DEMO"_s;
        return s;
    }
};

// Joins the gtest fixture with the `QbeClient` helper that provides `install`, `add`, `ds` and the
// grid `setRow`.
struct QbeWindow : ::testing::Test, zt::QbeClient
{
    std::unique_ptr<TQBEFormProbe> form;

    void SetUp() override
    {
        // ASSERT inside `SetUp` stops the set-up, and so the test, when the data set cannot be
        // installed; nothing below would work without it.
        ASSERT_TRUE(install());
        add(u"MA001"_s, plat::ftString, u"类别代号"_s);
        add(u"MA002"_s, plat::ftString, u"类别名称"_s);
        add(u"MA003"_s, plat::ftInteger, u"数量"_s);
        add(u"MA004"_s, plat::ftString, u"生效日"_s)->SetEditMask(DateMask);
        add(u"MA005"_s, plat::ftString, u"年月"_s)->SetEditMask(YmMask);
        add(u"MA006"_s, plat::ftString, u"有效"_s);
        // The false fourth argument makes this field the hidden audit column that the tests expect
        // to be left out of the grid's field list and placed last on the advanced page.
        add(u"CREATE_DATE"_s, plat::ftString, u"建档日期"_s, false);
        // With the "Y;N" values the tests expect a Y/N pick list in the grid and a check box with
        // Y and N on the advanced page.
        ds->SetControlType(u"MA006"_s, u"CheckBox"_s, u"Y;N"_s);
        // The window starts with no target; each test binds it through `target()` or
        // `SetQueryTarget` before reading rows.
        form.reset(plat::Create<TQBEFormProbe>());
    }

    void target(const QString &keys = u"MA001"_s, int hideRowLimit = 0)
    {
        // CUSMA becomes the prefix of every column in the built conditions, e.g. `CUSMA.MA001`.
        // The keys are comma-separated, and a nonzero `hideRowLimit` hides the row-limit panel.
        form->SetQueryTarget(ds, u"CUSMA"_s, keys, QString(), hideRowLimit);
    }
    // Grid columns are 0 field, 1 operator, 2 value and 3 logic, as the header row in the layout
    // test shows.
    plat::TStringAlignGrid *grid() const { return form->sg1; }
    void setRow(int row, const QString &field, const QString &op, const QString &value,
                const QString &logic = u"AND"_s)
    {
        QbeClient::setRow(grid(), row, field, op, value, logic);
    }
    void activate()
    {
        // Showing and activating the window is needed before key clicks, because the inplace
        // editor and `focusWidget()` only exist once it has focus.
        form->Show();
        QApplication::setActiveWindow(form->widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->widget()));
    }
    // Picks a pick-list item of the current cell with the mouse.
    void pick(int col, int row, const QString &item)
    {
        // Row is set before column so that the drop-down opens for the intended cell; `DropDown`
        // returning false means that cell has no pick list.
        grid()->SetRow(row);
        grid()->SetCol(col);
        ASSERT_TRUE(grid()->DropDown());
        QListWidget *list = grid()->PickListBox();
        const QList<QListWidgetItem *> found = list->findItems(item, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << item.toStdString();
        // A real mouse click on the item's centre lets the grid handle the choice as a user's
        // would, including resetting the value cell for the new field.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.first()).center());
    }
    // Switches the page as a click on its tab does.
    void choosePage(plat::TTabSheet *sheet)
    {
        // Changes the index on the underlying `QTabWidget`. A negative `PageIndex` would mean the
        // sheet is not in this control, so the helper stops there.
        auto *tabs = qobject_cast<QTabWidget *>(form->ExtPageControl1->widget());
        ASSERT_NE(tabs, nullptr);
        const int index = sheet->PageIndex();
        ASSERT_GE(index, 0);
        tabs->setCurrentIndex(index);
    }
    QString where()
    {
        QString w, o;
        // EXPECT rather than ASSERT because the helper returns a value; the order text is thrown
        // away.
        EXPECT_TRUE(form->GetCondition(w, o));
        return w;
    }
    // Writes the advanced page's value straight into the `QBE` field of `cdsTemp`, bypassing
    // whichever value editor is shown.
    void setValue(const QString &text) { form->cdsTemp->FieldByName(u"QBE"_s)->SetAsString(text); }
    // Indexes into `AdvancedFieldNames`, which the tests use as `cboField` item indexes; a missing
    // name gives -1.
    int fieldIndex(const QString &name) const { return form->AdvancedFieldNames().indexOf(name); }
};

} // namespace

TEST_F(QbeWindow, LayoutAndLanguageTexts)
{
    EXPECT_EQ(form->Caption(), u"设置查询条件"_s);
    EXPECT_EQ(form->ClientWidth(), 618);
    EXPECT_EQ(form->ClientHeight(), 443);
    EXPECT_EQ(grid()->ColCount(), 4);
    EXPECT_EQ(grid()->RowCount(), 2);
    const int widths[] = { 131, 88, 187, 32 };
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(grid()->ColWidths(col), widths[col]) << col;
    EXPECT_EQ(grid()->Rows(0), (QStringList { u"查询字段"_s, u"操作符"_s, u"条件"_s, QString() }));
    // The grid's operator pick list has ten entries, while the advanced page's operator box has
    // nine.
    EXPECT_EQ(grid()->ColPickList(1).size(), 10);
    EXPECT_EQ(grid()->ColPickList(3), (QStringList { u"AND"_s, u"OR"_s }));
    EXPECT_EQ(form->CbOperator->Items().size(), 9);
    EXPECT_EQ(form->cbTopRow->Text(), u"500"_s);
    EXPECT_EQ(form->ExtPageControl1->ActivePage(), form->TabSheet1);
    EXPECT_FALSE(form->TabSheet3->TabVisible());
    // `rgLogic` only becomes enabled once the condition text holds something, as the advanced-page
    // test shows after the first assign.
    EXPECT_FALSE(form->rgLogic->Enabled()) << "no condition text yet";
    // The message lines come from the language texts alone, the refusals appended after 11.
    EXPECT_EQ(form->MessageLine(6), u"输入的日期不正确!"_s);
    EXPECT_FALSE(form->MessageLine(13).isEmpty());
    EXPECT_TRUE(form->MessageLine(14).isEmpty());
}

// For each language folder, a separate registry scope and temporary client folder make the new
// window load only that case's texts.
TEST_F(QbeWindow, EveryInterfaceShipsTheTextsTheWindowAsksFor)
{
    struct Case
    {
        int codePage;
        int ansi;
        const char *folder;
        QString equal;
    };
    const Case cases[] = { { 936, 936, "CHS", u"等于"_s },
                           { 950, 950, "CHT", u"等於"_s },
                           { 437, 1252, "ENG", u"Equal to"_s } };
    for (const Case &c : cases) {
        // Both guards live for one loop pass, so each language case starts from its own registry
        // values and folder.
        zt::ScopedRegistry reg;
        zt::TempDir folder;
        reg.setOrvane(u"ClientPath"_s, folder.path());
        reg.setAnsiCodePage(c.ansi);
        folder.writeFile(u"OrvaneC.ini"_s,
                         "[CodePage]\nUICodePage=" + QByteArray::number(c.codePage) + "\n");
        ASSERT_TRUE(zt::shipLanguageFiles(folder, QLatin1String(c.folder)));
        std::unique_ptr<TQBEForm> window(plat::Create<TQBEForm>());
        // The ten operator captions come from the language texts. The first caption is that
        // language's word for equality, and `LookupCode` maps it back to "=".
        EXPECT_EQ(OperatorCaptions(window->OperatorLines()).size(), 10) << c.folder;
        EXPECT_EQ(OperatorCaptions(window->OperatorLines()).value(0), c.equal) << c.folder;
        EXPECT_EQ(LookupCode(c.equal, window->OperatorLines()), u"="_s) << c.folder;
        for (int line = 0; line <= 13; ++line)
            EXPECT_FALSE(window->MessageLine(line).isEmpty()) << c.folder << " line " << line;
        EXPECT_FALSE(window->sg1->Cells(0, 0).isEmpty()) << c.folder;
    }
}

TEST_F(QbeWindow, FirstQueryHasARowPerVisibleKeyFieldAndTheCursorOnTheFirstValue)
{
    target(u"MA001,CREATE_DATE,MA003"_s);
    // CREATE_DATE is hidden: release 7 still gives it a row.
    const int rows = isRelease9() ? 2 : 3;
    ASSERT_EQ(grid()->RowCount(), 1 + rows);
    EXPECT_EQ(grid()->Cells(0, 1), u"类别代号"_s);
    EXPECT_EQ(grid()->Cells(0, rows), u"数量"_s);
    EXPECT_TRUE(grid()->CellNumberOnly(2, rows)) << "a number key's value cell";
    // The cursor starts on the first key row's value cell (row 1, column 2), so the user can type
    // at once.
    EXPECT_EQ(grid()->Row(), 1);
    EXPECT_EQ(grid()->Col(), 2);
    EXPECT_EQ(grid()->Cells(1, 1), u"等于"_s) << "the selected row gets the first operator";
    EXPECT_EQ(grid()->Cells(3, 1), u"AND"_s);
    // Six of the seven fields are offered: CREATE_DATE is left out.
    EXPECT_EQ(grid()->ColPickList(0).size(), 6) << "the invisible audit column is not offered";

    // Preparing again rebuilds the rows instead of adding to them.
    setRow(3, u"类别名称"_s, u"包含"_s, u"x"_s);
    // Rebinding with a single key shrinks the grid back to one data row and clears its value.
    target(u"MA001"_s);
    EXPECT_EQ(grid()->RowCount(), 2);
    EXPECT_EQ(grid()->Cells(2, 1), QString());
    EXPECT_EQ(grid()->Cells(1, 1), u"等于"_s) << "the cursor stayed, the row is still prepared";
    EXPECT_EQ(grid()->Cells(3, 1), u"AND"_s);
}

TEST_F(QbeWindow, TheRowLimitBoxHidesAndTheLimitIsSelected)
{
    // A nonzero last argument hides `Panel2` and shrinks the client height by 33, from 443 to 410.
    target(u"MA001"_s, 1);
    EXPECT_FALSE(form->Panel2->Visible());
    EXPECT_EQ(form->ClientHeight(), 443 - 33);
    // Hiding twice must not shrink twice, so the window has to track whether the panel is already
    // hidden.
    target(u"MA001"_s, 1);
    EXPECT_EQ(form->ClientHeight(), 443 - 33) << "hidden once, not twice";
    target(u"MA001"_s, 0);
    EXPECT_TRUE(form->Panel2->Visible());
    EXPECT_EQ(form->ClientHeight(), 443);

    form->SetRowLimit(1000);
    EXPECT_EQ(form->GetRowLimit(), 1000);
    // Setting 1000 adds it to the box's list, giving six items.
    EXPECT_EQ(form->cbTopRow->Items().size(), 6);
    form->SetRowLimit(250);
    EXPECT_EQ(form->GetRowLimit(), 250);
    if (isRelease9()) {
        EXPECT_EQ(form->cbTopRow->Items().value(0), u"250"_s) << "a new limit goes first";
        EXPECT_EQ(form->cbTopRow->ItemIndex(), 0);
    } else {
        EXPECT_EQ(form->cbTopRow->Items().size(), 6) << "release 7 only sets the text";
    }
    form->cbTopRow->SetText(u"abc"_s);
    // Text that does not read as a number falls back to 500, the box's starting text.
    EXPECT_EQ(form->GetRowLimit(), 500);
}

TEST_F(QbeWindow, TheGridPageBuildsTheConditionAndIgnoresTheSortFields)
{
    target();
    // The quote is doubled in the result ('O''Neil'), so values are quoted safely as SQL string
    // literals.
    setRow(1, u"类别代号"_s, u"等于"_s, u"O'Neil"_s);
    setRow(2, u"类别名称"_s, u"包含"_s, u"x"_s, u"OR"_s);
    // MA003 is an integer field, so "007" goes out unquoted as 7, while string fields keep their
    // text and quotes.
    setRow(3, u"数量"_s, u"大于"_s, u"007"_s);
    form->ListBox2->AddItem(u"类别名称\tMA002"_s);
    QString w, o;
    ASSERT_TRUE(form->GetCondition(w, o));
    // Each row's logic column joins it to the next row. Row 1's AND comes before row 2, and row
    // 2's OR before row 3; the last row's logic is not written.
    EXPECT_EQ(
        w, u" (CUSMA.MA001 = 'O''Neil' ) AND (CUSMA.MA002 like '%x%')  OR (CUSMA.MA003 > 7 ) "_s);
    EXPECT_EQ(o, QString()) << "the grid page has no order of its own";
    QString last;
    // `LastWhere` gives back the condition just built.
    form->LastWhere(last);
    EXPECT_EQ(last, w);

    // Incomplete rows give nothing at all.
    for (int row = 1; row < grid()->RowCount(); ++row)
        grid()->SetCells(2, row, QString());
    // Rows with no value contribute nothing; only spacing may remain, hence the trim.
    EXPECT_EQ(where().trimmed(), QString());
}

TEST_F(QbeWindow, OkReturnsTheConditionAndTheKeyOrderCancelAndEscChangeNothing)
{
    target(u"MA001"_s);
    setRow(1, u"类别代号"_s, u"大于或等于"_s, u"05"_s);
    QString w = u"unchanged"_s, o = u"unchanged"_s;

    // `ExecuteQuery` blocks in a modal loop, so the click is queued to run inside that loop.
    QTimer::singleShot(0, form.get(), [&] { form->BBCancel->Click(); });
    // Cancel returns false and leaves both output strings as they were.
    EXPECT_FALSE(form->ExecuteQuery(w, o));
    EXPECT_EQ(w, u"unchanged"_s);

    QTimer::singleShot(0, form.get(), [&] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form->widget(),
                        Qt::Key_Escape);
    });
    // Escape behaves like Cancel: false, and nothing is written.
    EXPECT_FALSE(form->ExecuteQuery(w, o));
    EXPECT_EQ(o, u"unchanged"_s);

    QTimer::singleShot(0, form.get(), [&] { form->BBOK->Click(); });
    ASSERT_TRUE(form->ExecuteQuery(w, o));
    // MA001 is a string field, so "05" keeps its leading zero and quotes, unlike the integer case
    // above.
    EXPECT_EQ(w, u" (CUSMA.MA001 >= '05' ) "_s);
    // The grid page's order is the key list as given to `SetQueryTarget`, with no table prefix.
    EXPECT_EQ(o, u"MA001"_s) << "the key fields order the grid page's result";
    EXPECT_EQ(grid()->Cells(2, 1), u"05"_s) << "the conditions stay for the next query";
}

TEST_F(QbeWindow, NextInsertRowNeedsAFieldInEveryRowAndOnlyOneRowComplete)
{
    // With no target the window has no field list and returns -1.
    EXPECT_EQ(form->NextInsertRow(), -1) << "no field list yet";
    target(u""_s);
    struct Case
    {
        QList<QStringList> rows; // field, operator, logic
        int current;
        int expected;
    };
    // As traced, a lone row needs a field, an operator and a logic value to give 2. With two rows
    // and the cursor on row 2, a field in each row gives 3 even though row 2 has no operator or
    // logic. A missing field in any row, or a cursor that is not on the last row, gives -1.
    const Case cases[] = {
        { { { u"类别代号"_s, u"等于"_s, u"AND"_s } }, 1, 2 },
        { { { u"类别代号"_s, QString(), u"AND"_s } }, 1, -1 },
        { { { u"类别代号"_s, u"等于"_s, QString() } }, 1, -1 },
        { { { QString(), u"等于"_s, u"AND"_s } }, 1, -1 },
        { { { u"类别代号"_s, u"等于"_s, u"AND"_s }, { u"数量"_s, QString(), QString() } }, 2, 3 },
        { { { QString(), u"等于"_s, u"AND"_s }, { u"数量"_s, u"等于"_s, u"AND"_s } }, 2, -1 },
        { { { u"类别代号"_s, u"等于"_s, u"AND"_s }, { u"数量"_s, u"等于"_s, u"AND"_s } }, 1, -1 },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // Trims the grid back to one cleared data row so that each case starts alike.
        while (grid()->RowCount() > 2)
            grid()->RemoveRow(grid()->RowCount() - 1);
        grid()->ClearRow(1);
        for (int r = 0; r < c.rows.size(); ++r) {
            setRow(r + 1, c.rows[r][0], c.rows[r][1], QString(), c.rows[r][2]);
        }
        // Moved without the select handler, which fills operator and logic.
        const plat::Method handler = grid()->getOnSelectCell();
        grid()->OnSelectCell.clear();
        grid()->SetRow(c.current);
        EXPECT_EQ(form->NextInsertRow(), c.expected) << i;
        grid()->setOnSelectCell(handler);
    }
}

TEST_F(QbeWindow, GridKeysAddDeleteAndTidyRows)
{
    target(u"MA001"_s);
    activate();
    QWidget *editor = grid()->InplaceEditor();
    ASSERT_NE(editor, nullptr);

    // Down on the last, complete row appends a row with the first operator and AND.
    QTest::keyClick(editor, Qt::Key_Down);
    ASSERT_EQ(grid()->RowCount(), 3);
    EXPECT_EQ(grid()->Row(), 2);
    EXPECT_EQ(grid()->Cells(1, 2), u"等于"_s);
    EXPECT_EQ(grid()->Cells(3, 2), u"AND"_s);

    // Up removes the new row while it has no field, and goes nowhere else.
    QTest::keyClick(grid()->InplaceEditor(), Qt::Key_Up);
    EXPECT_EQ(grid()->RowCount(), 2);

    // Ctrl+Delete deletes the current row; the only row is cleared instead.
    setRow(2, u"类别名称"_s, u"包含"_s, u"x"_s);
    grid()->SetRow(2);
    QTest::keyClick(grid()->InplaceEditor(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(grid()->RowCount(), 2);
    EXPECT_EQ(grid()->Cells(0, 1), u"类别代号"_s);
    // On the only data row, Ctrl+Delete clears all four cells instead of removing the row.
    QTest::keyClick(grid()->InplaceEditor(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid()->RowCount(), 2);
    EXPECT_EQ(grid()->Rows(1), (QStringList { QString(), QString(), QString(), QString() }));

    // Without a field in the row, Down adds nothing.
    grid()->SetCol(2);
    QTest::keyClick(grid()->InplaceEditor(), Qt::Key_Down);
    EXPECT_EQ(grid()->RowCount(), 2);

    // Enter in the logic column adds a row as Down does.
    setRow(1, u"类别代号"_s, u"等于"_s, u"01"_s);
    grid()->SetCol(3);
    grid()->SetFocus();
    QTest::keyClick(grid()->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(grid()->RowCount(), 3);
}

TEST_F(QbeWindow, RemovingEmptyRowsKeepsOneRow)
{
    target(u""_s);
    setRow(1, QString(), u"等于"_s, u"a"_s);
    setRow(2, u"类别代号"_s, u"等于"_s, u"b"_s);
    setRow(3, QString(), u"等于"_s, u"c"_s);
    // Rows 1 and 3 have no field and are removed; the count returned is 2, and row "b" moves up to
    // row 1.
    EXPECT_EQ(form->RemoveEmptyRows(), 2);
    ASSERT_EQ(grid()->RowCount(), 2);
    EXPECT_EQ(grid()->Cells(2, 1), u"b"_s);
    EXPECT_EQ(form->RemoveEmptyRows(), 0);
    grid()->SetCells(0, 1, QString());
    // An empty last row is cleared rather than removed, yet it still counts, so the grid keeps one
    // data row.
    EXPECT_EQ(form->RemoveEmptyRows(), 1) << "the last row is cleared and counted";
    EXPECT_EQ(grid()->RowCount(), 2);
    EXPECT_EQ(grid()->Cells(2, 1), QString());
}

TEST_F(QbeWindow, ANumberFieldsValueCellRefusesLettersAndErasesWhatDoesNotRead)
{
    target(u"MA001"_s);
    activate();
    pick(0, 1, u"数量"_s);
    EXPECT_EQ(grid()->Cells(0, 1), u"数量"_s);
    EXPECT_TRUE(grid()->CellNumberOnly(2, 1));
    grid()->SetCol(2);
    // Key input in a number field's value cell drops letters: "1a2" becomes "12".
    QTest::keyClicks(grid()->InplaceEditor(), u"1a2"_s);
    EXPECT_EQ(grid()->Cells(2, 1), u"12"_s);

    // Pasted text that does not read as a number is erased when the edit ends.
    QApplication::clipboard()->setText(u"12a"_s);
    grid()->InplaceEditor()->selectAll();
    // Pasting bypasses the key filter, so "12a" stays in the cell while it is being edited.
    QTest::keyClick(grid()->InplaceEditor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid()->Cells(2, 1), u"12a"_s);
    grid()->SetCol(3);
    // Leaving the cell erases text that does not read as a number.
    EXPECT_EQ(grid()->Cells(2, 1), QString());

    // Another field resets the value cell for its kind.
    pick(0, 1, u"有效"_s);
    EXPECT_FALSE(grid()->CellNumberOnly(2, 1));
    EXPECT_EQ(grid()->CellPickList(2, 1), (QStringList { u"Y"_s, u"N"_s }));
    // Choosing the check-box field gives a Y/N pick list, and the value cell is set to "N".
    EXPECT_EQ(grid()->Cells(2, 1), u"N"_s);
    pick(0, 1, u"生效日"_s);
    // A date field puts its mask on the value cell and empties it.
    EXPECT_EQ(grid()->CellEditMask(2, 1), DateMask);
    EXPECT_EQ(grid()->Cells(2, 1), QString());
}

TEST_F(QbeWindow, DatesAndYearMonthsTypedInTheGridAreChecked)
{
    target(u"MA001"_s);
    activate();
    struct Case
    {
        const char *field;
        QString typed;
        bool accepted;
        int message;
    };
    // Impossible dates raise message 6 and impossible year-months raise message 7. A mask left
    // unfilled counts as empty and is accepted.
    const Case cases[] = {
        { "生效日", u"2003/05/01"_s, true, -1 }, { "生效日", u"2003/02/30"_s, false, 6 },
        { "生效日", u"____/__/__"_s, true, -1 }, { "年月", u"2003/12"_s, true, -1 },
        { "年月", u"2003/13"_s, false, 7 },      { "年月", u"____/__"_s, true, -1 },
    };
    for (const Case &c : cases) {
        pick(0, 1, QString::fromUtf8(c.field));
        grid()->SetCol(2);
        grid()->InplaceEditor()->setText(c.typed);
        // Collects the texts of the dialogs shown while it lives, so a refusal can be checked
        // without blocking.
        zt::ModalAnswerer answerer;
        grid()->SetCol(3);
        // A refused value keeps the cursor in the value column, so a failed move to column 3 is
        // how refusal shows.
        const bool moved = grid()->Col() == 3;
        EXPECT_EQ(moved, c.accepted) << c.typed.toStdString();
        if (c.message < 0) {
            EXPECT_TRUE(answerer.texts().isEmpty()) << answerer.joined();
        } else {
            ASSERT_EQ(answerer.texts().size(), 1) << c.typed.toStdString();
            EXPECT_TRUE(answerer.texts().first().contains(form->MessageLine(c.message)))
                << answerer.joined();
            // Clears the bad value and leaves the cell, so the next case starts from an empty
            // cell.
            grid()->InplaceEditor()->setText(QString());
            grid()->SetCol(3);
        }
        grid()->SetCol(0);
    }
}

TEST_F(QbeWindow, TheAdvancedPageAddsConditionsAndSortFields)
{
    target(u"MA001"_s);
    form->ExtPageControl1->SetActivePage(form->TabSheet2);
    ASSERT_EQ(form->cboField->ItemIndex(), 0);
    // The audit column comes last in the advanced field list.
    EXPECT_EQ(form->AdvancedFieldNames().last(), u"CREATE_DATE"_s) << "audit columns last";

    {
        zt::ModalAnswerer answerer;
        // Assigning with no value shows message 0 and adds nothing to the condition text.
        form->BbAssign->Click();
        ASSERT_EQ(answerer.texts().size(), 1);
        EXPECT_TRUE(answerer.texts().first().contains(form->MessageLine(0)));
    }
    EXPECT_TRUE(form->Memo1->Text().isEmpty());

    setValue(u"01"_s);
    form->BbAssign->Click();
    // The advanced page writes `(CUSMA.MA001 = '01')` with none of the grid's outer spacing.
    EXPECT_EQ(form->Memo1->Text(), u"(CUSMA.MA001 = '01')"_s);
    EXPECT_TRUE(form->rgLogic->Enabled());

    form->cboField->SetItemIndex(fieldIndex(u"MA002"_s));
    // The change handler is called directly after `SetItemIndex`; it empties the value, as the
    // next check shows.
    form->cboFieldChange(form->cboField);
    EXPECT_EQ(form->cdsTemp->FieldByName(u"QBE"_s)->AsString(), QString())
        << "a new field clears the value";
    // Operator index 8 gives `like '%x%'`, and logic index 1 puts "  OR" in front of the new line.
    form->CbOperator->SetItemIndex(8);
    form->rgLogic->SetItemIndex(1);
    setValue(u"x"_s);
    form->BbAssign->Click();
    EXPECT_EQ(form->Memo1->Lines(),
              (QStringList { u"(CUSMA.MA001 = '01')"_s, u"  OR (CUSMA.MA002 like '%x%')"_s }));

    // A number field with letters is refused with its own message line.
    form->cboField->SetItemIndex(fieldIndex(u"MA003"_s));
    form->cboFieldChange(form->cboField);
    setValue(u"abc"_s);
    {
        zt::ModalAnswerer answerer;
        form->BbAssign->Click();
        ASSERT_EQ(answerer.texts().size(), 1);
        // Letters for the integer field raise message 12, and the condition text keeps its two
        // lines.
        EXPECT_TRUE(answerer.texts().first().contains(form->MessageLine(12)));
    }
    EXPECT_EQ(form->Memo1->Lines().size(), 2);

    // Sort fields: added once each, removed again; a check mark sorts descending.
    for (int i = 0; i < form->ListBox1->Count(); ++i)
        form->ListBox1->SetSelected(i, i <= 1);
    form->ListBox1DblClick(form->ListBox1);
    // A second double-click on the same selection adds nothing, so each field appears once in the
    // sort list.
    form->ListBox1DblClick(form->ListBox1);
    ASSERT_EQ(form->ListBox2->Count(), 2);
    // A check mark turns an item's order to desc.
    form->ListBox2->SetChecked(1, true);
    QString w, o;
    ASSERT_TRUE(form->GetCondition(w, o));
    EXPECT_EQ(w, form->Memo1->Text());
    // Unlike the grid page's order, the advanced order carries the table prefix and an explicit
    // asc or desc.
    EXPECT_EQ(o, u"CUSMA.MA001 asc,CUSMA.MA002 desc"_s);
    form->ListBox2->SetItemIndex(0);
    // Double-clicking a chosen sort field removes it.
    form->ListBox2DblClick(form->ListBox2);
    EXPECT_EQ(form->ListBox2->Count(), 1);

    form->BBClear->Click();
    EXPECT_TRUE(form->Memo1->Text().isEmpty());
    // Clearing the text disables the logic choice again, since there is nothing to join to.
    EXPECT_FALSE(form->rgLogic->Enabled());
    ASSERT_TRUE(form->GetCondition(w, o));
    EXPECT_EQ(w, QString()) << "an empty text gives an empty condition";
}

TEST_F(QbeWindow, AuditDatesNeedADialectThatCanCompareThem)
{
    target(u"MA001"_s);
    form->ExtPageControl1->SetActivePage(form->TabSheet2);
    form->cboField->SetItemIndex(fieldIndex(u"CREATE_DATE"_s));
    form->cboFieldChange(form->cboField);
    setValue(u"20030501"_s);
    form->BbAssign->Click();
    // Under dialect 0 the audit column is compared on its first eight characters through
    // SUBSTRING.
    EXPECT_EQ(form->Memo1->Text(), u"(SUBSTRING(CUSMA.CREATE_DATE ,1,8 ) = '20030501')"_s);

    // Dialect 1 refuses the same condition with message 13 and leaves the text at one line.
    form->SqlType = 1;
    zt::ModalAnswerer answerer;
    form->BbAssign->Click();
    ASSERT_EQ(answerer.texts().size(), 1);
    EXPECT_TRUE(answerer.texts().first().contains(form->MessageLine(13)));
    EXPECT_EQ(form->Memo1->Lines().size(), 1);
}

TEST_F(QbeWindow, CheckBoxFieldsUseTheCheckBoxEditor)
{
    target(u"MA001"_s);
    form->cboField->SetItemIndex(fieldIndex(u"MA006"_s));
    form->cboFieldChange(form->cboField);
    // A field with the CheckBox control type swaps the value combo for a check box that uses that
    // field's Y and N values.
    EXPECT_TRUE(form->ckbValue->Visible());
    EXPECT_FALSE(form->cboValue->Visible());
    EXPECT_EQ(form->ckbValue->ValueChecked(), u"Y"_s);
    EXPECT_EQ(form->ckbValue->ValueUnchecked(), u"N"_s);
    form->cboField->SetItemIndex(fieldIndex(u"MA002"_s));
    form->cboFieldChange(form->cboField);
    EXPECT_FALSE(form->ckbValue->Visible());
    EXPECT_TRUE(form->cboValue->Visible());
}

TEST_F(QbeWindow, OkIsTheDefaultButtonExceptOnTheGridPage)
{
    target(u"MA001"_s);
    // OK is not the default on the grid page, so Enter there stays with the grid, where it adds
    // rows.
    EXPECT_FALSE(form->BBOK->Default());
    choosePage(form->TabSheet2);
    EXPECT_TRUE(form->BBOK->Default());
    choosePage(form->TabSheet1);
    EXPECT_FALSE(form->BBOK->Default());

    // Enter on the advanced page confirms; in the condition text it is a line break.
    QString w, o;
    // Runs inside the modal loop. The window is expected to open on the grid page even though the
    // advanced page was chosen before showing it.
    QTimer::singleShot(0, form.get(), [&] {
        EXPECT_EQ(form->ExtPageControl1->ActivePage(), form->TabSheet1)
            << "the first showing starts on the grid page";
        choosePage(form->TabSheet2);
        QApplication::setActiveWindow(form->widget());
        form->Memo1->SetFocus();
        // In the condition text, Enter inserts a line break and leaves `ModalResult` at none.
        QTest::keyClick(form->Memo1->widget(), Qt::Key_Return);
        EXPECT_EQ(form->ModalResult(), plat::mrNone);
        EXPECT_EQ(form->Memo1->Lines().size(), 2) << "a line break";
        form->cboField->SetFocus();
        // Enter in the field box triggers the default OK, so `ExecuteQuery` returns true.
        QTest::keyClick(form->cboField->widget(), Qt::Key_Return);
        // Should Enter not confirm, the window must still close.
        if (form->ModalResult() == plat::mrNone)
            form->BBCancel->Click();
    });
    ASSERT_TRUE(form->ExecuteQuery(w, o));
}

TEST_F(QbeWindow, TheViewButtonStepsThroughTheListStyles)
{
    // Starting from tag 3, four clicks give icon, small icon, list and report in turn, so the
    // stepping wraps after the fourth style.
    form->ToolButton1->SetTag(3);
    const plat::TViewStyle styles[]
        = { plat::vsIcon, plat::vsSmallIcon, plat::vsList, plat::vsReport };
    for (plat::TViewStyle style : styles) {
        form->ToolButton1Click(form->ToolButton1);
        EXPECT_EQ(form->lstCondition->ViewStyle(), style);
    }
}

TEST_F(QbeWindow, RendersOffscreen)
{
    target(u"MA001,MA003"_s);
    activate();
    const QImage image = form->widget()->grab().toImage();
    // The grab's size matches the client size from the layout test.
    EXPECT_EQ(image.size(), QSize(618, 443));
    // When ZAMI_QBE_SHOT is set, it is used as a path prefix and both page images are saved beside
    // it.
    const QByteArray path = qgetenv("ZAMI_QBE_SHOT");
    if (!path.isEmpty())
        image.save(QString::fromLocal8Bit(path) + u"-grid.png"_s);
    choosePage(form->TabSheet2);
    const QImage advanced = form->widget()->grab().toImage();
    // The two images differ only if changing the page really repaints the controls.
    EXPECT_NE(advanced, image) << "the advanced page shows other controls";
    if (!path.isEmpty())
        advanced.save(QString::fromLocal8Bit(path) + u"-advanced.png"_s);
}

TEST_F(QbeWindow, TheRowLimitBoxTakesDigitsOnly)
{
    activate();
    auto *box = qobject_cast<QComboBox *>(form->cbTopRow->widget());
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->lineEdit(), nullptr);
    box->lineEdit()->selectAll();
    // Only digits get through: "1a-2.5" becomes "125", and Backspace leaves 12 as the limit.
    QTest::keyClicks(box->lineEdit(), u"1a-2.5"_s);
    EXPECT_EQ(form->cbTopRow->Text(), u"125"_s);
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(form->GetRowLimit(), 12);
}

TEST_F(QbeWindow, ChosenSortFieldsAreReorderedByDragging)
{
    target();
    form->ExtPageControl1->SetActivePage(form->TabSheet2);
    activate();
    // Each item is a label and a name separated by a tab.
    for (const QString &item : { u"A\ta"_s, u"B\tb"_s, u"C\tc"_s })
        form->ListBox2->AddItem(item);
    form->ListBox2->SetChecked(0, true);
    auto *view = qobject_cast<QListWidget *>(form->ListBox2->widget());
    ASSERT_NE(view, nullptr);
    const auto centre = [view](int row) { return view->visualItemRect(view->item(row)).center(); };
    const auto drag = [view](QPoint from, QPoint to) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    };

    // Dropping the first item on the third moves it there, and the others move up.
    drag(centre(0), centre(2));
    EXPECT_EQ(form->ListBox2->Items(), (QStringList { u"B\tb"_s, u"C\tc"_s, u"A\ta"_s }));
    // The check mark follows its item, so a descending sort stays with its field.
    EXPECT_TRUE(form->ListBox2->Checked(2)) << "the check mark moves with its item";
    EXPECT_FALSE(form->ListBox2->Checked(0));

    // Below the last item: to the end.
    drag(centre(0), QPoint(centre(0).x(), view->viewport()->height() - 2));
    EXPECT_EQ(form->ListBox2->Items(), (QStringList { u"C\tc"_s, u"A\ta"_s, u"B\tb"_s }));

    // A click is no drag.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(form->ListBox2->Items(), (QStringList { u"C\tc"_s, u"A\ta"_s, u"B\tb"_s }));
}

TEST_F(QbeWindow, AListItemTooWideForItsListShowsItsFullText)
{
    target();
    form->ExtPageControl1->SetActivePage(form->TabSheet2);
    activate();
    const QString wide = u"一个非常非常长的字段标签名称\tCUSMA.MA099"_s;
    form->ListBox1->SetItems({ u"短\tMA001"_s, wide });
    auto *view = qobject_cast<QListWidget *>(form->ListBox1->widget());
    ASSERT_NE(view, nullptr);
    const auto centre = [view](int row) { return view->visualItemRect(view->item(row)).center(); };

    // The pointer moving without a button, as the platform reports it.
    const auto hover = [](QWidget *widget, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    };
    hover(view->viewport(), centre(1));
    ASSERT_NE(form->HintWindow(), nullptr);
    EXPECT_TRUE(form->HintWindow()->isVisible());
    // The hint shows the tab as a space, giving label and name on one line.
    EXPECT_EQ(form->HintWindow()->text(), u"一个非常非常长的字段标签名称 CUSMA.MA099"_s);

    hover(view->viewport(), centre(0));
    EXPECT_FALSE(form->HintWindow()->isVisible()) << "a short item needs no hint";
    hover(view->viewport(), centre(1));
    EXPECT_TRUE(form->HintWindow()->isVisible());
    // Moving over the page outside the list closes the hint.
    hover(form->TabSheet2->widget(), QPoint(2, 2));
    EXPECT_FALSE(form->HintWindow()->isVisible()) << "moving over the page closes it";
}

TEST_F(QbeWindow, DropDownListsFitTheirItemsInsideThePage)
{
    // A field with a very long label is added before binding, so the field list holds an item
    // wider than its box.
    add(u"MA007"_s, plat::ftString, u"一个非常非常非常长的字段标签名称"_s);
    target();
    activate();
    auto *fields = qobject_cast<QComboBox *>(form->cboField->widget());
    auto *operators = qobject_cast<QComboBox *>(form->CbOperator->widget());
    ASSERT_TRUE(fields && operators);
    // The limit is the page width minus the box's left edge and a five-pixel margin.
    const int fieldLimit = form->TabSheet2->Width() - form->cboField->Left() - 5;
    // The popup grows past the box for the long label but stays within the page.
    EXPECT_GT(fields->view()->minimumWidth(), form->cboField->Width()) << "wider than the box";
    EXPECT_LE(fields->view()->minimumWidth(), fieldLimit) << "but inside the page";
    EXPECT_GE(operators->view()->minimumWidth(), form->CbOperator->Width());
}

TEST_F(QbeWindow, ANumberRowsFieldCellTakesDigitsWhileItsFieldIsANumber)
{
    target(u"MA001"_s);
    activate();
    pick(0, 1, u"数量"_s);
    grid()->SetCol(2);
    // Going to the value cell and back re-enters the field cell for editing.
    grid()->SetCol(0);
    grid()->InplaceEditor()->selectAll();
    QTest::keyClicks(grid()->InplaceEditor(), u"x1"_s);
    // While the row's field is a number field, the field cell takes digits only: "x1" becomes "1".
    EXPECT_EQ(grid()->Cells(0, 1), u"1"_s) << "the row's field is a number";

    setRow(2, u"类别名称"_s, u"等于"_s, QString());
    grid()->SetRow(2);
    grid()->SetCol(0);
    grid()->InplaceEditor()->selectAll();
    QTest::keyClicks(grid()->InplaceEditor(), u"x1"_s);
    // A string field's row takes letters in the field cell.
    EXPECT_EQ(grid()->Cells(0, 2), u"x1"_s);
}

TEST_F(QbeWindow, ValuesFromTheOwnersBrowseGridBecomeTheValueCellsPickList)
{
    // The owner window's browse grid edits MA003 with a combo box of fixed values.
    plat::TComponent window;
    // The panel's name `gdHead` and the combo's data field MA003 are what the query window finds
    // in its owner window.
    auto *grid = new plat::TPanel(&window);
    grid->SetName(u"gdHead"_s);
    auto *combo = new plat::TwwDBComboBox(&window);
    combo->SetParent(grid);
    combo->SetDataField(u"MA003"_s);
    // Each item is a shown text and a stored value separated by a tab.
    combo->SetItems({ u"高\t1"_s, u"低\t2"_s });
    // Created with the component as owner instead of the fixture's `form`, so the window can reach
    // the owner's browse grid.
    auto *query = plat::Create<TQBEFormProbe>(&window);
    query->SetQueryTarget(ds, u"CUSMA"_s, u"MA003"_s, QString(), 0);
    plat::TStringAlignGrid *sg = query->sg1;
    ASSERT_EQ(sg->Cells(0, 1), u"数量"_s);
    EXPECT_EQ(sg->CellPickList(2, 1), (QStringList { u"高\t1"_s, u"低\t2"_s }));
    // Release 7 keeps a number field's cell to numbers even with fixed values.
    EXPECT_EQ(sg->CellNumberOnly(2, 1), !isRelease9());
    sg->SetCells(1, 1, u"等于"_s);
    sg->SetCells(2, 1, u"高"_s);
    QString w, o;
    ASSERT_TRUE(query->GetCondition(w, o));
    // Choosing the shown item writes its stored value, 1, unquoted, because MA003 is an integer
    // field.
    EXPECT_EQ(w, u" (CUSMA.MA003 = 1 ) "_s) << "the shown value stands for the stored one";
}
