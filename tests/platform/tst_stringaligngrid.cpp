/*
 * Drives a string grid on a form built from a form resource, whose handlers are the form's
 * invocable methods named in that resource. The fixture writes the resource to a temporary folder
 * and registers it before creating the form, then sets column widths, the header text and pick
 * lists. Tests show the window and focus the grid, then type and click through the in-place
 * editor, checking cursor moves, write-through, pick lists, number and mask filters, validation,
 * colours, row insertion, and mouse and wheel events. The handlers record what they see in calls,
 * and three flags switch their behaviour per test.
 */
#include "platform/components/formloader.h"
#include "platform/widgets/form.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/stringaligngrid.h"
#include "testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace plat;
using namespace Qt::StringLiterals;

class TfrmQbeGrid : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
    // Handlers append "name:args" entries here, and tests compare them with expected lists.
    QStringList calls;
    bool numberFlag = false;
    bool refuseLogic = false;
    bool swallowWheel = false;
    TStringAlignGrid *grid() const
    {
        return qobject_cast<TStringAlignGrid *>(FindComponent(u"sg1"_s));
    }

    // Refuses column 3 while refuseLogic is set. Otherwise, when the entered row's column-1 cell
    // is empty, it fills that cell with the first item of the column's pick list before the editor
    // shows it.
    Q_INVOKABLE void sg1SelectCell(QObject *, int col, int row, bool &allowed)
    {
        calls << u"select:%1,%2"_s.arg(col).arg(row);
        if (refuseLogic && col == 3) {
            allowed = false;
            return;
        }
        if (grid()->Cells(1, row).isEmpty())
            grid()->SetCells(1, row, u"等于"_s);
    }
    Q_INVOKABLE void sg1KeyPress(QObject *, QChar &ch)
    {
        // Setting ch to a null character swallows the key; digits, '.' and backspace pass.
        if (numberFlag && !ch.isDigit() && ch != u'.' && ch != u'\b')
            ch = QChar();
    }
    Q_INVOKABLE void sg1KeyDown(QObject *, int &key, int shift)
    {
        // Ctrl+Delete removes the current row, or clears it when RemoveRow refuses, as it does for
        // the only data row.
        if (key == Qt::Key_Delete && (shift & Qt::ControlModifier)) {
            if (!grid()->RemoveRow(grid()->Row()))
                grid()->ClearRow(grid()->Row());
            key = 0;
        }
    }
    Q_INVOKABLE void sg1MouseDown(QObject *, int button, int, int x, int y)
    {
        const TGridCoord cell = grid()->MouseCoord(x, y);
        // Button 0 is the left button and 1 the right, going by the tests below.
        calls << u"mouse:%1:%2,%3"_s.arg(button).arg(cell.X).arg(cell.Y);
    }
    Q_INVOKABLE void sg1MouseWheelDown(QObject *, int, int, int, bool &handled)
    {
        calls << u"wheel"_s;
        // True keeps the grid from scrolling.
        handled = swallowWheel;
    }
    Q_INVOKABLE void sg1PickListClick(QObject *, int col, int row, int index)
    {
        calls << u"pick:%1,%2:%3:%4"_s.arg(col).arg(row).arg(grid()->Cells(col, row)).arg(index);
    }
    Q_INVOKABLE void sg1ValidateEdit(QObject *, int col, int row, bool &allowed)
    {
        // Only column 2 is checked.
        if (col != 2)
            return;
        const QString text = grid()->Cells(col, row);
        bool ok = false;
        // The comma operator parses first and then tests !ok, so a number-only cell holding text
        // such as "12a" is emptied. Since text was read beforehand, the "bad" check still sees
        // what was typed.
        if (grid()->CellNumberOnly(col, row) && (text.toDouble(&ok), !ok))
            grid()->SetCells(col, row, QString());
        if (text == u"bad"_s)
            allowed = false;
        calls << u"validate:%1,%2:%3"_s.arg(col).arg(row).arg(allowed);
    }
    Q_INVOKABLE void sg1CalcCellColors(QObject *, int col, int row, int state, plat::TFont *font,
                                       plat::TColor &brush)
    {
        // Fixed cells keep the grid's own colours; the rest alternate by row, with odd rows taking
        // the first colour.
        if (state & gdFixed)
            return;
        brush = row % 2 ? TColor(0x00ECFFFB) : TColor(0x00E7F9CE);
        font->SetColor(clBlack);
    }
};

namespace {

// Properties set up the grid, and each "Event -> method" line binds a handler by name;
// OnMouseWheelUp is left unbound.
const char *const gridForm = R"(form TfrmQbeGrid {
  Width = 500
  Height = 300
  sg1: TStringAlignGrid {
    Left = 8; Top = 8; Width = 460; Height = 200
    ColCount = 4; RowCount = 2; FixedRows = 1; FixedCols = 0
    DefaultRowHeight = 20
    Editing = True; AlwaysShowEditor = True; TabMovesCell = True; AutoMoveAfterEdit = True
    Color = 0x00ECFFFB
    OnSelectCell -> sg1SelectCell
    OnKeyPress -> sg1KeyPress
    OnKeyDown -> sg1KeyDown
    OnMouseDown -> sg1MouseDown
    OnMouseWheelDown -> sg1MouseWheelDown
    OnPickListClick -> sg1PickListClick
    OnValidateEdit -> sg1ValidateEdit
    OnCalcCellColors -> sg1CalcCellColors
  }
  edOther: TEdit { Left = 8; Top = 220 }
}
)";

struct AlignGridFixture : ::testing::Test
{
    // Holds the resource file for the fixture's lifetime.
    zt::TempDir dir;
    std::unique_ptr<TfrmQbeGrid> form;
    TStringAlignGrid *sg = nullptr;

    void SetUp() override
    {
        dir.writeFile(u"TfrmQbeGrid.form"_s, gridForm);
        // The folder must be registered before Create looks up TfrmQbeGrid's resource; TearDown
        // unregisters it.
        addFormResourceFolder(dir.path());
        form.reset(Create<TfrmQbeGrid>());
        sg = form->grid();
        ASSERT_TRUE(sg);
        const int widths[] = { 131, 88, 187, 32 };
        for (int c = 0; c < 4; ++c)
            sg->SetColWidths(c, widths[c]);
        sg->SetCells(0, 0, u"查询字段"_s);
        // Items are written as "shown\tvalue", and choosing one writes the part before the tab, as
        // the pick-list test shows.
        sg->SetColPickList(0, { u"代码\tMA001"_s, u"名称\tMA002"_s });
        sg->SetColPickList(1, { u"等于"_s, u"大于"_s });
        sg->SetColPickList(3, { u"AND"_s, u"OR"_s });
    }
    void TearDown() override { removeFormResourceFolder(dir.path()); }
    void activate()
    {
        // Key and focus checks need an active window with the grid focused.
        form->Show();
        QApplication::setActiveWindow(form->widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->widget()));
        sg->SetFocus();
    }
    QTableWidget *table() const { return static_cast<QTableWidget *>(sg->widget()); }
    QLineEdit *editor() const { return sg->InplaceEditor(); }
    void go(int col, int row)
    {
        sg->SetRow(row);
        sg->SetCol(col);
    }
    QPoint cellCentre(int col, int row) const
    {
        // Gives the view coordinates of the cell's middle, for simulated clicks.
        return table()->visualRect(table()->model()->index(row, col)).center();
    }
};

} // namespace

TEST_F(AlignGridFixture, FormResourceSetsTheGridAndBindsItsHandlers)
{
    EXPECT_EQ(sg->ColCount(), 4);
    EXPECT_EQ(sg->RowCount(), 2);
    EXPECT_EQ(sg->FixedRows(), 1);
    EXPECT_EQ(sg->FixedCols(), 0);
    EXPECT_EQ(sg->RowHeights(1), 20);
    EXPECT_EQ(sg->ColWidths(2), 187);
    EXPECT_TRUE(sg->Editing());
    EXPECT_TRUE(sg->AlwaysShowEditor());
    EXPECT_TRUE(sg->TabMovesCell());
    EXPECT_TRUE(sg->AutoMoveAfterEdit());
    EXPECT_EQ(sg->Color(), TColor(0x00ECFFFB));
    for (const char *event :
         { "OnSelectCell", "OnKeyPress", "OnKeyDown", "OnMouseDown", "OnMouseWheelDown",
           "OnPickListClick", "OnValidateEdit", "OnCalcCellColors" })
        EXPECT_FALSE(sg->property(event).value<Method>().isEmpty()) << event;
    // Only events named in the resource are bound.
    EXPECT_TRUE(sg->property("OnMouseWheelUp").value<Method>().isEmpty());
}

TEST_F(AlignGridFixture, EditorFollowsTheCurrentCellAndWritesThrough)
{
    activate();
    go(2, 1);
    ASSERT_TRUE(sg->EditorMode());
    EXPECT_TRUE(editor()->hasFocus());
    // The editor lies over the current cell.
    EXPECT_EQ(editor()->geometry().topLeft(),
              table()->visualRect(table()->model()->index(1, 2)).topLeft());
    QTest::keyClicks(editor(), "A1");
    EXPECT_EQ(sg->Cells(2, 1), u"A1"_s) << "the cell takes the text as it is typed";
    // The select handler's write to the entered row shows in the editor.
    go(1, 1);
    // Entering the empty cell (1,1) runs the select handler, which fills the cell before the
    // editor loads it.
    EXPECT_EQ(editor()->text(), u"等于"_s);

    sg->SetEditing(false);
    EXPECT_FALSE(sg->EditorMode());
    sg->SetEditing(true);
    EXPECT_TRUE(sg->EditorMode());
}

TEST_F(AlignGridFixture, PickListChoiceWritesTheShownPartAndRaisesTheClick)
{
    activate();
    go(0, 1);
    form->calls.clear();
    // Column 0 has a pick list, so the editor shows its drop button.
    auto *button = editor()->findChild<QToolButton *>();
    ASSERT_TRUE(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QListWidget *list = sg->PickListBox();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), u"代码"_s);
    // The second item is "名称\tMA002", so the cell gets "名称" and the event reports index 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(sg->Cells(0, 1), u"名称"_s);
    EXPECT_EQ(editor()->text(), u"名称"_s);
    EXPECT_EQ(form->calls, QStringList { u"pick:0,1:名称:1"_s });
    EXPECT_EQ(sg->Col(), 0) << "a choice does not move the cursor";

    // By keyboard: F4 drops the list at the current text, Enter chooses.
    go(3, 1);
    form->calls.clear();
    QTest::keyClick(editor(), Qt::Key_F4);
    ASSERT_TRUE(list->isVisible());
    // Down and Return give item 1, "OR", which is written and reported with its index.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(sg->Cells(3, 1), u"OR"_s);
    EXPECT_EQ(form->calls, QStringList { u"pick:3,1:OR:1"_s });

    // A cell's own list wins over its column's, until the cell is reset.
    sg->SetCellPickList(2, 1, { u"Y"_s, u"N"_s });
    EXPECT_EQ(sg->PickList(2, 1), (QStringList { u"Y"_s, u"N"_s }));
    go(2, 1);
    EXPECT_TRUE(button->isVisible());
    // Column 2 has no list of its own, so after ResetCell the button hides and DropDown returns
    // false.
    sg->ResetCell(2, 1);
    EXPECT_TRUE(sg->PickList(2, 1).isEmpty());
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(sg->DropDown());
}

TEST_F(AlignGridFixture, NumberCellsRefuseLettersAndPastedTextIsLeftToValidation)
{
    activate();
    sg->SetCellNumberOnly(2, 1, true);
    go(2, 1);
    QTest::keyClicks(editor(), "1a2.b-");
    // Letters are dropped as they are typed, while '-' and '.' pass the number filter.
    EXPECT_EQ(sg->Cells(2, 1), u"12.-"_s);
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(sg->Cells(2, 1), u"12."_s);

    // The filter is per cell: its neighbour takes letters.
    go(0, 1);
    QTest::keyClicks(editor(), "ab");
    EXPECT_EQ(sg->Cells(0, 1), u"ab"_s);

    // Pasting passes the key filter; the validate handler erases it when the edit ends.
    go(2, 1);
    editor()->selectAll();
    QApplication::clipboard()->setText(u"12a"_s);
    // Pasting goes around the key filter, so the cell holds "12a" until Return ends the edit and
    // the validate handler empties it.
    editor()->paste();
    EXPECT_EQ(sg->Cells(2, 1), u"12a"_s);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(sg->Cells(2, 1), QString());

    // The window's own key filter swallows through OnKeyPress.
    form->numberFlag = true;
    go(0, 1);
    editor()->clear();
    QTest::keyClicks(editor(), "x9");
    // The form's own filter drops 'x' even in a cell that is not number-only.
    EXPECT_EQ(editor()->text(), u"9"_s);
}

TEST_F(AlignGridFixture, RefusedEditKeepsCursorEditorAndFocus)
{
    activate();
    go(2, 1);
    QTest::keyClicks(editor(), "bad");
    // The validate handler refuses "bad", so Tab leaves the cursor, editor and text where they
    // were.
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(sg->Col(), 2);
    EXPECT_TRUE(sg->EditorMode());
    EXPECT_EQ(editor()->text(), u"bad"_s);

    // Nor can the focus leave the grid, nor a click move the cursor.
    auto *other = qobject_cast<TEdit *>(form->FindComponent(u"edOther"_s));
    ASSERT_TRUE(other);
    other->SetFocus();
    // Focus is held in the editor while its text is refused.
    EXPECT_TRUE(editor()->hasFocus());
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
    EXPECT_EQ(sg->Col(), 2);

    editor()->selectAll();
    QTest::keyClicks(editor(), "ok");
    // Once the text is accepted, Tab writes the cell and moves on.
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(sg->Col(), 3);
    EXPECT_EQ(sg->Cells(2, 1), u"ok"_s);
    other->SetFocus();
    EXPECT_TRUE(other->widget()->hasFocus()) << "an accepted cell lets the focus go";
}

TEST_F(AlignGridFixture, MaskedCellIsFittedWhenTheEditEnds)
{
    activate();
    sg->SetCellEditMask(2, 1, u"9999/99/99;1; "_s);
    go(2, 1);
    // Each '9' slot shows as the mask's blank character, with the slashes in place.
    EXPECT_EQ(editor()->displayText(), u"    /  /  "_s);
    QTest::keyClicks(editor(), "2003a0501");
    QTest::keyClick(editor(), Qt::Key_Return);
    // The 'a' is refused at a digit slot, so the remaining digits fill the date and the literals
    // are kept.
    EXPECT_EQ(sg->Cells(2, 1), u"2003/05/01"_s);
    EXPECT_EQ(sg->Col(), 3) << "Enter moves on after an accepted edit";

    // Left at its empty mask, the cell is empty.
    go(2, 1);
    editor()->selectAll();
    QTest::keyClick(editor(), Qt::Key_Delete);
    QTest::keyClick(editor(), Qt::Key_Return);
    // A mask left with only its literals stores an empty cell.
    EXPECT_EQ(sg->Cells(2, 1), QString());
}

TEST_F(AlignGridFixture, TabAndEnterMoveBetweenCells)
{
    activate();
    // Three rows give data rows 1 and 2 under the fixed header.
    sg->SetRowCount(3);
    go(0, 1);
    const auto at = [&] { return QPoint(sg->Col(), sg->Row()); };
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(at(), QPoint(1, 1));
    QTest::keyClick(editor(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(at(), QPoint(0, 1));
    go(3, 1);
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(at(), QPoint(0, 2)) << "Tab wraps to the next row";
    QTest::keyClicks(editor(), "x");
    QTest::keyClick(editor(), Qt::Key_Return);
    // Enter after typing moves one cell right.
    EXPECT_EQ(at(), QPoint(1, 2));
    QTest::keyClick(editor(), Qt::Key_Up);
    EXPECT_EQ(at(), QPoint(1, 1));
    QTest::keyClick(editor(), Qt::Key_Up);
    EXPECT_EQ(at(), QPoint(1, 1)) << "the header row never takes the cursor";

    // Enter in the last cell stays; Tab there leaves the grid.
    go(3, 2);
    // Enter in the last cell has nowhere to go, while Tab there moves focus out of the grid.
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(at(), QPoint(3, 2));
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(at(), QPoint(3, 2));
    EXPECT_FALSE(editor()->hasFocus());

    // Without the settings: Tab leaves at once and Enter stays.
    sg->SetTabMovesCell(false);
    sg->SetAutoMoveAfterEdit(false);
    // Focus left the grid above, so it is brought back before the editor is used.
    sg->SetFocus();
    go(0, 1);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(at(), QPoint(0, 1));
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(at(), QPoint(0, 1));
    EXPECT_FALSE(editor()->hasFocus());
}

TEST_F(AlignGridFixture, SelectCellCanRefuse)
{
    activate();
    go(2, 1);
    form->refuseLogic = true;
    form->calls.clear();
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(sg->Col(), 2);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCentre(3, 1));
    EXPECT_EQ(sg->Col(), 2);
    EXPECT_TRUE(sg->EditorMode());
    // The select handler runs for each attempt, Tab and click alike, and refuses both.
    EXPECT_EQ(form->calls.filter(u"select:"_s), (QStringList { u"select:3,1"_s, u"select:3,1"_s }));
    form->refuseLogic = false;
    sg->SetCol(3);
    // A cursor set from code moves once the handler stops refusing.
    EXPECT_EQ(sg->Col(), 3);
}

TEST_F(AlignGridFixture, CellColoursComeFromTheHandler)
{
    // Four rows, so both odd and even data rows can be sampled.
    sg->SetRowCount(4);
    activate();
    go(0, 1);
    const QImage image = table()->viewport()->grab().toImage();
    const auto pixel = [&](int col, int row) {
        const QRect rect = table()->visualRect(table()->model()->index(row, col));
        // Each cell is sampled 3 pixels in from its top-right corner.
        return image.pixelColor(rect.right() - 3, rect.top() + 3);
    };
    EXPECT_EQ(pixel(2, 2), toQColor(TColor(0x00E7F9CE)));
    EXPECT_EQ(pixel(2, 3), toQColor(TColor(0x00ECFFFB)));
    EXPECT_EQ(pixel(3, 2), toQColor(TColor(0x00E7F9CE)));
    // The header row is fixed, and the handler leaves fixed cells alone.
    EXPECT_EQ(pixel(2, 0), toQColor(clBtnFace)) << "the header keeps its own colour";
    // Makes sure the two row colours differ, so the checks above can tell rows apart.
    EXPECT_NE(toQColor(TColor(0x00ECFFFB)), toQColor(TColor(0x00E7F9CE)));
}

TEST_F(AlignGridFixture, RowsInsertAndRemoveWithTheirCellSettings)
{
    activate();
    sg->SetRowCount(4);
    for (int row = 1; row < 4; ++row)
        sg->SetCells(0, row, u"r%1"_s.arg(row));
    sg->SetCellNumberOnly(2, 3, true);
    sg->SetCellEditMask(2, 2, u"99;1; "_s);
    go(2, 3);

    // Removing row 1 moves each row's cell settings up with it: row 3's number-only flag is now on
    // row 2, row 2's mask is now on row 1, and the cursor follows its row from 3 to 2.
    EXPECT_TRUE(sg->RemoveRow(1));
    EXPECT_EQ(sg->Cols(0), (QStringList { u"查询字段"_s, u"r2"_s, u"r3"_s }));
    EXPECT_TRUE(sg->CellNumberOnly(2, 2));
    EXPECT_EQ(sg->CellEditMask(2, 1), u"99;1; "_s);
    EXPECT_EQ(sg->Row(), 2) << "the cursor stays on its row";
    EXPECT_TRUE(sg->EditorMode());

    // Inserting an empty row at 1 moves the settings back down, cursor included.
    sg->InsertRow(1);
    EXPECT_EQ(sg->Cols(0), (QStringList { u"查询字段"_s, QString(), u"r2"_s, u"r3"_s }));
    EXPECT_TRUE(sg->CellNumberOnly(2, 3));
    EXPECT_EQ(sg->Row(), 3);
    // A row index past the end appends, taking 4 rows to 5.
    sg->InsertRow(99);
    EXPECT_EQ(sg->RowCount(), 5);

    EXPECT_FALSE(sg->RemoveRow(0)) << "the header row stays";
    // Rows run from 0 to 4, so 5 is out of range.
    EXPECT_FALSE(sg->RemoveRow(5));

    // Ctrl+Delete in the handler: the current row goes, the only one is cleared.
    sg->SetRowCount(2);
    // Rows 1 and 2 are set up afresh for the key handler.
    sg->SetRowCount(3);
    sg->SetCells(0, 1, u"a"_s);
    sg->SetCells(0, 2, u"b"_s);
    sg->SetCellNumberOnly(2, 2, true);
    go(0, 2);
    // Row 2 goes, and the cursor moves up to row 1, whose "a" the editor shows.
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(sg->RowCount(), 2);
    EXPECT_EQ(sg->Row(), 1);
    EXPECT_EQ(editor()->text(), u"a"_s);
    sg->SetCellNumberOnly(2, 1, true);
    // Row 1 is now the only data row, so RemoveRow refuses and ClearRow empties its four cells and
    // drops their settings.
    QTest::keyClick(editor(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(sg->RowCount(), 2);
    EXPECT_EQ(sg->Rows(1), (QStringList { QString(), QString(), QString(), QString() }));
    EXPECT_FALSE(sg->CellNumberOnly(2, 1));
    EXPECT_EQ(editor()->text(), QString());
}

TEST_F(AlignGridFixture, MouseAndWheelEventsSeeTheCellAndCanSwallow)
{
    // Thirty rows, so the view can scroll.
    sg->SetRowCount(30);
    activate();
    form->calls.clear();
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCentre(1, 2));
    EXPECT_EQ(QPoint(sg->Col(), sg->Row()), QPoint(1, 2)) << "the cursor moves before the event";
    EXPECT_EQ(form->calls.filter(u"mouse"_s), QStringList { u"mouse:0:1,2"_s });
    form->calls.clear();
    QTest::mouseClick(table()->viewport(), Qt::RightButton, {}, cellCentre(0, 0));
    // A header cell is reported too, and this entry is the only one in the list, so no select call
    // was recorded.
    EXPECT_EQ(form->calls, QStringList { u"mouse:1:0,0"_s });

    const auto wheelDown = [&] {
        // One notch down, as a vertical delta of -120.
        QWheelEvent wheel(QPointF(20, 40), table()->viewport()->mapToGlobal(QPointF(20, 40)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(table()->viewport(), &wheel);
    };
    QScrollBar *bar = table()->verticalScrollBar();
    form->calls.clear();
    form->swallowWheel = true;
    wheelDown();
    // When swallowed, the wheel leaves the scroll bar at 0; otherwise it scrolls, and the handler
    // runs both times.
    EXPECT_EQ(bar->value(), 0);
    form->swallowWheel = false;
    wheelDown();
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(form->calls, (QStringList { u"wheel"_s, u"wheel"_s }));
}

#include "tst_stringaligngrid.moc"
