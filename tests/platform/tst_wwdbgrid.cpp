/*
 * Tests TwwDBGrid through its Qt table view, over a five-record TDataSet and, in one test, a
 * TClientDataSet that fetches packets. The selection is a list of bookmarks in the order records
 * were selected. It must survive scrolling, index changes and deletion, it is emptied by
 * reopening, and SelectAll takes only fetched records without moving the cursor. Other tests cover
 * check-box and custom-edit cells set up by SetControlType, title buttons, colours and images, and
 * the colour step of a derived grid. Further tests cover mapping points to grid coordinates,
 * ctrl-click multi-select, the selected column, and a grid built from a form resource with its
 * events bound to form methods.
 */
#include "memoryprovider.h"
#include "platform/components/formloader.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "platform/widgets/form.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/wwdbgrid.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace plat;
using namespace Qt::StringLiterals;

namespace {

// Turns bookmarks into MA001 codes by visiting each one, then returns to the bookmark taken first,
// so the caller's cursor is unchanged; the list order is kept, which the order checks compare.
QStringList codesOf(TDataSet &ds, const QList<TBookmark> &bookmarks)
{
    QStringList codes;
    const TBookmark here = ds.GetBookmark();
    for (TBookmark bookmark : bookmarks) {
        ds.GotoBookmark(bookmark);
        codes << ds.FieldByName(u"MA001"_s)->AsString();
    }
    ds.GotoBookmark(here);
    return codes;
}

struct GridFixture : ::testing::Test
{
    // Owner of everything the tests create with new; none of it is deleted by hand.
    TComponent window;
    TDataSet *ds = new TDataSet(&window);
    TDataSource *src = new TDataSource(&window);
    TwwDBGrid *grid = nullptr;

    void SetUp() override
    {
        ds->FieldDefs() = { { u"MA001"_s, ftString, 6, true },
                            { u"MA002"_s, ftString, 20 },
                            { u"FLAG"_s, ftString, 1 },
                            { u"KIND"_s, ftString, 2 } };
        ds->Open();
        // Records A to E. FLAG puts B, C and E under N and A and D under Y, the order an index on
        // FLAG;MA001 gives. KIND 9 on C matches no item of the custom-edit combo.
        const QList<QStringList> rows = { { u"A"_s, u"甲"_s, u"Y"_s, u"1"_s },
                                          { u"B"_s, u"乙"_s, u"N"_s, u"2"_s },
                                          { u"C"_s, u"丙"_s, u"N"_s, u"9"_s },
                                          { u"D"_s, u"丁"_s, u"Y"_s, u"1"_s },
                                          { u"E"_s, u"戊"_s, u"N"_s, u"2"_s } };
        for (const QStringList &row : rows) {
            ds->Append();
            for (int i = 0; i < row.size(); ++i)
                ds->Fields().at(i)->SetAsString(row.at(i));
            ds->Post();
        }
        ds->First();
        src->SetDataSet(ds);
    }

    // Gives each column 60 pixels in a 420 by 220 grid so all four columns and five rows are on
    // screen, and processes events so the view has its geometry before cells are measured or
    // grabbed.
    TwwDBGrid *makeGrid()
    {
        grid = new TwwDBGrid(&window);
        grid->SetDataSource(src);
        for (int i = 0; i < grid->ColumnCount(); ++i)
            grid->SetColumnWidth(i, 60);
        grid->SetBounds(0, 0, 420, 220);
        grid->widget()->show();
        QApplication::processEvents();
        return grid;
    }
    QAbstractItemModel *model() const { return grid->view()->model(); }
    QWidget *rows() const { return grid->view()->viewport(); }
    QRect cell(int row, int column) const
    {
        return grid->view()->visualRect(model()->index(row, column));
    }
    //! A point of a cell in the grid's own coordinates.
    QPoint inGrid(const QPoint &rowsPoint) const { return rows()->mapTo(grid->view(), rowsPoint); }
    TField *field(const QString &name) const { return ds->FieldByName(name); }
};

} // namespace

TEST_F(GridFixture, SelectionKeepsItsRecordsAndOrderThroughScrollingSortingAndDeletion)
{
    makeGrid();
    // Third, first and fifth record, in that order.
    grid->SelectBookmark(grid->BookmarkAt(3));
    ds->First();
    // SelectRecord adds the current record, A, after C.
    grid->SelectRecord();
    grid->SelectBookmark(grid->BookmarkAt(5));
    grid->SelectBookmark(grid->BookmarkAt(3)); // already selected: stays where it was
    EXPECT_EQ(ds->RecNo(), 1) << "selecting by position does not move";
    // The order is the order of selection, not of the records: C, A, E.
    EXPECT_EQ(codesOf(*ds, grid->SelectedList()), (QStringList { u"C"_s, u"A"_s, u"E"_s }));

    ds->Last();
    ds->Prior();
    // IsSelected asks about the current record: D (record 4) is not in the list, E is.
    EXPECT_FALSE(grid->IsSelected()); // D
    ds->Next();
    EXPECT_TRUE(grid->IsSelected()); // E
    ds->SetIndexFieldNames(u"FLAG;MA001"_s); // N: B C E, Y: A D
    // The new index renumbers the records, but bookmarks follow records, so the list still reads
    // C, A, E.
    EXPECT_EQ(codesOf(*ds, grid->SelectedList()), (QStringList { u"C"_s, u"A"_s, u"E"_s }));
    ds->First(); // B
    // ToggleRecord appends a record not yet selected and removes one already selected: B is added
    // at the end, and C is taken out.
    grid->ToggleRecord();
    ds->Next(); // C
    grid->ToggleRecord();
    EXPECT_EQ(codesOf(*ds, grid->SelectedList()), (QStringList { u"A"_s, u"E"_s, u"B"_s }));

    // A deleted record leaves the list; bookmarks outside the data are refused.
    ASSERT_TRUE(ds->Locate(u"MA001"_s, OleVariant(u"E"_s)));
    // Deleting E removes its bookmark from the list, and B stays last.
    ds->Delete();
    EXPECT_EQ(codesOf(*ds, grid->SelectedList()), (QStringList { u"A"_s, u"B"_s }));
    // NoBookmark and a bookmark outside the data are ignored, so the count stays 2.
    grid->SelectBookmark(NoBookmark);
    grid->SelectBookmark(9999);
    EXPECT_EQ(grid->SelectedList().size(), 2);
    // BookmarkAt gives NoBookmark for record number 0 and for 5, past the four records left.
    EXPECT_EQ(grid->BookmarkAt(0), NoBookmark);
    EXPECT_EQ(grid->BookmarkAt(5), NoBookmark);

    // A record read in place names itself, also around a read of the current one.
    const TBookmark current = ds->GetBookmark();
    TBookmark outer = NoBookmark, inner = NoBookmark;
    // other is any record other than the current one.
    const int other = ds->RecNo() == 1 ? 2 : 1;
    // ReadRecord runs the callback with the given record loaded and GetBookmark naming it. The
    // nested read of the current record must name the current record, and afterwards the outer
    // read must name other again.
    ds->ReadRecord(other, [&] {
        ds->ReadRecord(ds->RecNo(), [&] { inner = ds->GetBookmark(); });
        outer = ds->GetBookmark();
    });
    EXPECT_EQ(inner, current);
    EXPECT_EQ(outer, grid->BookmarkAt(other));
    EXPECT_NE(outer, current);

    // Another opening numbers its records anew: nothing stays selected.
    ds->Close();
    // Reopening numbers the records anew, so the old bookmarks are dropped rather than left naming
    // other records.
    ds->Open();
    EXPECT_TRUE(grid->SelectedList().isEmpty());
    ds->First();
    EXPECT_FALSE(grid->IsSelected());
}

TEST_F(GridFixture, SelectionShowsInTheCheckBoxFieldOfEveryRow)
{
    // The data module's selection column: its text asks the grid about the
    // record it shows, also when the grid reads another row than the current.
    ds->SetControlType(u"FLAG"_s, u"CheckBox"_s, u"Y;N"_s);
    // FLAG is read-only, so the grid's own toggle changes nothing and only the selection changes
    // what the check box shows.
    field(u"FLAG"_s)->SetReadOnly(true);
    makeGrid();
    // OnGetText answers from IsSelected, so each row's check state shows what the grid reports for
    // that row's record while painting.
    field(u"FLAG"_s)->OnGetText
        = [&](TField *, QString &text, bool) { text = grid->IsSelected() ? u"Y"_s : u"N"_s; };
    // Column 2 is FLAG, so SelectedField matches the test in the key handler.
    grid->SetSelectedIndex(2);
    // The window's Space handling on the selection column.
    grid->OnKeyDown = [&](QObject *, int &key, int) {
        if (key == Qt::Key_Space && grid->SelectedField() == field(u"FLAG"_s))
            grid->ToggleRecord();
    };
    // Space on records 2 and 4 selects B and D, which puts checks in rows 1 and 3.
    ds->SetRecNo(2);
    QTest::keyClick(grid->view(), Qt::Key_Space);
    ds->SetRecNo(4);
    QTest::keyClick(grid->view(), Qt::Key_Space);
    EXPECT_EQ(ds->State(), dsBrowse) << "a read-only check box is not toggled by the grid";
    QList<int> checked;
    for (int row = 0; row < 5; ++row)
        checked << model()->data(model()->index(row, 2), Qt::CheckStateRole).toInt();
    EXPECT_EQ(
        checked,
        (QList<int> { Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked }));

    // UnselectAll clears the list, and D's row reads unchecked again.
    grid->UnselectAll();
    EXPECT_EQ(model()->data(model()->index(3, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST(WwDBGrid, SelectAllTakesOnlyTheFetchedRecordsWithoutMoving)
{
    struct Server : IRemoteServer
    {
        zt::MemoryProvider main { { { u"MA001"_s, ftString, 6 }, { u"MA002"_s, ftString, 20 } },
                                  { u"MA001"_s } };
        IAppServerProvider *GetProvider(const QString &) override { return &main; }
    } server;
    // 45 rows on the server, coded C001 to C045 in key order.
    for (int i = 1; i <= 45; ++i)
        server.main.Rows.append(
            { OleVariant(u"C%1"_s.arg(i, 3, 10, QChar(u'0'))), OleVariant(u"n"_s) });
    TClientDataSet cds;
    cds.SetRemoteServer(&server);
    cds.SetProviderName(u"pvdMain"_s);
    // Open fetches only the first 20 rows.
    cds.SetPacketRecords(20);
    cds.Open();
    TDataSource src;
    src.SetDataSet(&cds);
    TwwDBGrid grid;
    grid.SetDataSource(&src);
    cds.SetRecNo(7);
    int scrolls = 0;
    // AfterScroll counts cursor moves; SelectAll must make none.
    cds.AfterScroll = [&](TDataSet *) { ++scrolls; };

    // C012 is selected first, so SelectAll appends the other 19 fetched records after it.
    grid.SelectBookmark(grid.BookmarkAt(12));
    grid.SelectAll();
    EXPECT_EQ(cds.RecordCount(), 20) << "no packet was fetched";
    EXPECT_EQ(cds.RecNo(), 7);
    EXPECT_EQ(scrolls, 0);
    const QStringList first = codesOf(cds, grid.SelectedList());
    ASSERT_EQ(first.size(), 20);
    EXPECT_EQ(first.at(0), u"C012"_s) << "earlier selections keep their place";
    EXPECT_EQ(first.at(1), u"C001"_s);
    EXPECT_EQ(first.at(19), u"C020"_s);

    // Last fetches the remaining 25 rows; the selection keeps its 20 until SelectAll runs again,
    // which then covers all 45.
    cds.Last(); // fetches the rest
    ASSERT_EQ(cds.RecordCount(), 45);
    EXPECT_EQ(grid.SelectedList().size(), 20);
    grid.SelectAll();
    EXPECT_EQ(codesOf(cds, grid.SelectedList()).at(44), u"C045"_s);
    grid.UnselectAll();
    EXPECT_TRUE(grid.SelectedList().isEmpty());
}

TEST_F(GridFixture, TitleButtonsGiveTheFieldAndTitlesTakeTheirColoursAndImages)
{
    makeGrid();
    QStringList clicked;
    grid->OnTitleButtonClick = [&](QObject *, const QString &name) { clicked << name; };
    QHeaderView *titles = grid->view()->horizontalHeader();
    // Centre of a title section in header viewport coordinates, so a click lands on that column's
    // title.
    const auto titleCentre = [&](int column) {
        return QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                      titles->height() / 2);
    };
    // Column 1 is MA002; without TitleButtons the click reports nothing.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, titleCentre(1));
    EXPECT_TRUE(clicked.isEmpty()) << "titles are no buttons unless asked";
    grid->SetTitleButtons(true);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, titleCentre(1));
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, titleCentre(3));
    // Clicks report the field name and leave the cursor on record 1.
    EXPECT_EQ(clicked, (QStringList { u"MA002"_s, u"KIND"_s }));
    EXPECT_EQ(ds->RecNo(), 1);

    // Key titles in their own colour; the sort field's title with an image.
    grid->SetTitleColor(RGB(200, 200, 200));
    // brush is passed by reference; only MA001's title gets its own colour, and the others keep
    // TitleColor.
    grid->OnCalcTitleAttributes = [](QObject *, const QString &name, TFont *, TColor &brush) {
        if (name == u"MA001"_s)
            brush = RGB(0, 200, 200);
    };
    TImageList images;
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    images.Add(red);
    grid->SetTitleImageList(&images);
    QList<TField *> asked;
    // image is an index into TitleImageList: 0 is the red square, and 7 lies outside the one-image
    // list, so nothing is drawn.
    grid->OnCalcTitleImage = [&](QObject *, TField *f, int &image) {
        asked << f;
        if (f->FieldName() == u"MA002"_s)
            image = 0;
        if (f->FieldName() == u"KIND"_s)
            image = 7; // not in the list: no image
    };
    const QImage shot = titles->viewport()->grab().toImage();
    // A negative fromRight samples just inside the section's left edge; any other value samples
    // that many pixels left of its right edge, where the image is expected.
    const auto pixel = [&](int column, int fromRight) {
        const int x = fromRight < 0
            ? titles->sectionViewportPosition(column) + 1
            : titles->sectionViewportPosition(column) + titles->sectionSize(column) - fromRight;
        return shot.pixelColor(x, titles->height() / 2);
    };
    EXPECT_EQ(pixel(0, -1), QColor(0, 200, 200));
    EXPECT_EQ(pixel(1, -1), QColor(200, 200, 200));
    EXPECT_EQ(pixel(1, 10), QColor(Qt::red));
    EXPECT_EQ(pixel(3, 10), QColor(200, 200, 200));
    // Four calls, matching the four columns, for the one grab.
    EXPECT_EQ(asked.size(), 4);
}

namespace {
// A derived grid as the program's own grid builds on it: its colour step
// runs before the event, and it sees which record each cell belongs to.
class ProbeGrid : public TwwDBGrid
{
public:
    using TwwDBGrid::TwwDBGrid;
    // Record numbers seen while colouring cells; the test requires that -1 never appears.
    QList<int> recNos;
    int rowsPainted = 0;
    int drawn = 0;

protected:
    // Sets blue for record 5 before calling the base step, so the event runs after it and may
    // still change the brush.
    void CalcCellColors(TField *field, int state, bool highlight, TFont *font,
                        TColor &brush) override
    {
        recNos << DrawingRecNo();
        if (DrawingRecNo() == 5)
            brush = clBlue;
        TwwDBGrid::CalcCellColors(field, state, highlight, font, brush);
    }
    // Counted to check that the grid calls this hook for each data cell it draws.
    void DataCellDrawn(QPainter &, const QRect &, TField *, int, TColor) override { ++drawn; }
    // Counted to check that the grid calls this hook after the rows are painted.
    void RowsPainted(QPainter &) override { ++rowsPainted; }
};
} // namespace

TEST_F(GridFixture, CellColourEventPaintsWithTheFieldsOfThePaintedRecord)
{
    grid = new ProbeGrid(&window);
    auto *probe = static_cast<ProbeGrid *>(grid);
    grid->SetDataSource(src);
    grid->SetBounds(0, 0, 420, 220);
    grid->widget()->show();
    QApplication::processEvents();

    QList<bool> highlights;
    // Only MA002 cells are checked. The event's fields hold the record being painted, so B's row
    // turns red while the cursor is on record 3.
    grid->OnCalcCellColors
        = [&](QObject *, TField *f, int state, bool highlight, TFont *font, TColor &brush) {
              if (f->FieldName() != u"MA002"_s)
                  return;
              highlights << highlight;
              EXPECT_EQ(highlight, (state & gdSelected) != 0);
              // The fields hold the record being painted, not the current one.
              if (f->DataSet()->FieldByName(u"MA001"_s)->AsString() == u"B"_s)
                  brush = clRed;
              font->SetColor(clRed);
          };
    ds->SetRecNo(3);
    // Cursor on record 3 and column 1: only row 2, column 1 is the highlighted current cell.
    grid->SetSelectedIndex(1);
    const QImage shot = rows()->grab().toImage();
    // Samples three pixels in from the right edge of a cell, at its vertical centre, where
    // background rather than text is expected.
    const auto pixel = [&](int row, int column) {
        const QRect r = cell(row, column);
        return shot.pixelColor(r.right() - 3, r.center().y());
    };
    // Row 1 (B) is red from the event, row 0 keeps clWindow, row 4 (E, record 5) keeps the derived
    // blue, and row 2 is current and takes the palette highlight.
    EXPECT_EQ(pixel(1, 1), QColor(Qt::red));
    EXPECT_EQ(pixel(0, 1), toQColor(clWindow));
    EXPECT_EQ(pixel(4, 1), QColor(Qt::blue)) << "the derived step, the event left it";
    EXPECT_EQ(pixel(2, 1), QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(highlights.count(true), 1) << "only the current cell";
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_TRUE(probe->recNos.contains(1) && probe->recNos.contains(5));
    EXPECT_FALSE(probe->recNos.contains(-1));
    // Five rows by four columns give at least 20 drawn cells.
    EXPECT_GE(probe->drawn, 20);
    EXPECT_GE(probe->rowsPainted, 1);

    // Red text on a white cell: the font of the event is the one drawn.
    bool anyRed = false;
    const QRect first = cell(0, 1);
    // Searches the cell of row 0 for a clearly red pixel, which can only come from text drawn in
    // the event's font colour.
    for (int x = first.left(); x < first.right(); ++x) {
        for (int y = first.top(); y < first.bottom(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            anyRed = anyRed || (c.red() > 200 && c.green() < 60);
        }
    }
    EXPECT_TRUE(anyRed);
}

TEST_F(GridFixture, CheckBoxCellsToggleTheirValuesByClickAndSpace)
{
    // FLAG gets check values Y;N, so its cells toggle instead of opening a text editor.
    ds->SetControlType(u"FLAG"_s, u"CheckBox"_s, u"Y;N"_s);
    makeGrid();
    // Clicking row 1 moves to record 2 (B, N), toggles it to Y and starts edit.
    QTest::mouseClick(rows(), Qt::LeftButton, {}, cell(1, 2).center());
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(field(u"FLAG"_s)->AsString(), u"Y"_s);
    QTest::keyClick(grid->view(), Qt::Key_Space);
    EXPECT_EQ(field(u"FLAG"_s)->AsString(), u"N"_s);
    QTest::keyClick(grid->view(), Qt::Key_Space);
    EXPECT_EQ(field(u"FLAG"_s)->AsString(), u"Y"_s);
    EXPECT_EQ(grid->view()->findChild<QLineEdit *>(), nullptr) << "no text editor opened";
    ds->Post();

    // A key handler can take Space away; a read-only grid does not toggle.
    grid->OnKeyDown = [](QObject *, int &key, int) {
        if (key == Qt::Key_Space)
            key = 0;
    };
    QTest::keyClick(grid->view(), Qt::Key_Space);
    EXPECT_EQ(ds->State(), dsBrowse);
    grid->OnKeyDown = {};
    // In a read-only grid the click still moves to record 3, but neither the click nor Space
    // changes C's N.
    grid->SetReadOnly(true);
    QTest::mouseClick(rows(), Qt::LeftButton, {}, cell(2, 2).center());
    QTest::keyClick(grid->view(), Qt::Key_Space);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(field(u"FLAG"_s)->AsString(), u"N"_s);
}

TEST_F(GridFixture, CustomEditCellsShowAndStoreThePartsOfTheOwnerCombo)
{
    // cbKind, owned by the same window, supplies the items: CustomEdit with the parameter cbKind
    // makes KIND cells show display parts and edit through a combo with those items.
    auto *kinds = new TComboBox(&window);
    kinds->SetName(u"cbKind"_s);
    kinds->SetItems({ u"甲类\t1"_s, u"乙类\t2"_s });
    kinds->SetStyle(csDropDownList);
    ds->SetControlType(u"KIND"_s, u"CustomEdit"_s, u"cbKind"_s);
    makeGrid();
    EXPECT_EQ(model()->data(model()->index(1, 3)).toString(), u"乙类"_s);
    EXPECT_EQ(model()->data(model()->index(2, 3)).toString(), u"9"_s) << "no item: as stored";
    ds->SetRecNo(1);
    // CellText gives the shown text of the current record's cell.
    EXPECT_EQ(grid->CellText(field(u"KIND"_s)), u"甲类"_s);

    // Delivers pending deletions first, so findChild cannot return an editor that is closing, then
    // opens the editor on the cell.
    const auto editCell = [&](int row) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // closed editors
        const QModelIndex index = model()->index(row, 3);
        grid->view()->setCurrentIndex(index);
        grid->view()->edit(index);
        return grid->view()->viewport()->findChild<QComboBox *>();
    };
    QComboBox *box = editCell(0);
    ASSERT_TRUE(box);
    // csDropDownList on the owner combo gives a combo editor that is not editable.
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->currentText(), u"甲类"_s);
    EXPECT_EQ(box->count(), 2);
    box->setCurrentIndex(1);
    // Return commits the chosen index as its stored part, 2.
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits when the key is handled
    EXPECT_EQ(field(u"KIND"_s)->AsString(), u"2"_s);
    ds->Post();

    // An editable combo: a shown part stores its value, other text as typed.
    kinds->SetStyle(csDropDown);

    box = editCell(2);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isEditable());
    // C's 9 matches no item, so the editable editor starts with the raw value.
    EXPECT_EQ(box->currentText(), u"9"_s);
    // Typing a display part stores that item's value, 2.
    box->setEditText(u"乙类"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits when the key is handled
    EXPECT_EQ(field(u"KIND"_s)->AsString(), u"2"_s);
    box = editCell(2);
    ASSERT_TRUE(box);
    // Text that matches no display part is stored as typed.
    box->setEditText(u"7"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits when the key is handled
    EXPECT_EQ(field(u"KIND"_s)->AsString(), u"7"_s);
    ds->Post();

    // A name that is no combo box of the window gives the plain editor.
    auto *edit = new TEdit(&window);
    edit->SetName(u"edKind"_s);
    // edKind names a TEdit, not a combo box, and cbMissing names nothing: both give the plain line
    // editor and the raw cell text.
    for (const QString &name : { u"edKind"_s, u"cbMissing"_s }) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ds->SetControlType(u"KIND"_s, u"CustomEdit"_s, name);
        EXPECT_EQ(model()->data(model()->index(1, 3)).toString(), u"2"_s);
        const QModelIndex index = model()->index(1, 3);
        grid->view()->setCurrentIndex(index);
        grid->view()->edit(index);
        EXPECT_EQ(grid->view()->viewport()->findChild<QComboBox *>(), nullptr)
            << name.toStdString();
        EXPECT_NE(grid->view()->viewport()->findChild<QLineEdit *>(), nullptr)
            << name.toStdString();
        // Escape closes the line editor without writing, before the next name is tried.
        QTest::keyClick(grid->view()->viewport()->findChild<QLineEdit *>(), Qt::Key_Escape);
    }
}

// MouseCoord maps points in grid coordinates. 0 on either axis is the indicator or the title, data
// cells count from 1, and a point past the last row or column gives -1 on that axis. Example: the
// centre of model cell (1,1) gives X 2 and Y 2.
TEST_F(GridFixture, PointsMapToTitleIndicatorAndDataCells)
{
    makeGrid();
    QTableView *view = grid->view();
    const QRect titles = view->horizontalHeader()->geometry();
    const QRect indicator = view->verticalHeader()->geometry();
    // inGrid converts from viewport to grid coordinates, which MouseCoord expects.
    const QPoint data = inGrid(cell(1, 1).center());
    const struct
    {
        QPoint at;
        int x, y;
    } cases[] = {
        { data, 2, 2 },
        { QPoint(indicator.center().x(), data.y()), 0, 2 },
        { QPoint(data.x(), titles.center().y()), 2, 0 },
        { QPoint(indicator.center().x(), titles.center().y()), 0, 0 },
        { inGrid(QPoint(cell(4, 0).center().x(), cell(4, 0).bottom() + 20)), 1, -1 },
        { inGrid(QPoint(cell(0, 3).right() + 20, cell(0, 3).center().y())), -1, 1 },
        { QPoint(-5, -5), -1, -1 },
    };
    for (const auto &c : cases) {
        const TGridCoord coord = grid->MouseCoord(c.at.x(), c.at.y());
        EXPECT_EQ(coord.X, c.x) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(coord.Y, c.y) << c.at.x() << "," << c.at.y();
    }

    // Mouse events give grid coordinates; a double click is reported.
    QList<QPoint> downs, moves;
    int doubleClicks = 0;
    // Mouse events report grid coordinates: the double click on model cell (3,1) maps back to X 2
    // and Y 4.
    grid->OnMouseDown = [&](QObject *, int button, int, int x, int y) {
        EXPECT_EQ(button, mbLeft);
        downs << QPoint(x, y);
    };
    grid->OnMouseMove = [&](QObject *, int, int x, int y) { moves << QPoint(x, y); };
    grid->OnDblClick = [&](QObject *) { ++doubleClicks; };
    QTest::mouseDClick(rows(), Qt::LeftButton, {}, cell(3, 1).center());
    EXPECT_EQ(doubleClicks, 1);
    ASSERT_FALSE(downs.isEmpty());
    const TGridCoord down = grid->MouseCoord(downs.last().x(), downs.last().y());
    EXPECT_EQ(down.X, 2);
    EXPECT_EQ(down.Y, 4);
    // A move with Ctrl held and no button must reach OnMouseMove once; row 2 maps to Y 3.
    QMouseEvent move(QEvent::MouseMove, QPointF(cell(2, 0).center()), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(rows(), &move);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(grid->MouseCoord(moves.at(0).x(), moves.at(0).y()).Y, 3);
}

TEST_F(GridFixture, MultiSelectTogglesRecordsByCtrlClick)
{
    makeGrid();
    // Ctrl-click toggles a record only with MultiSelect on: C and then A are added, and a second
    // ctrl-click on C removes it.
    QTest::mouseClick(rows(), Qt::LeftButton, Qt::ControlModifier, cell(2, 0).center());
    EXPECT_TRUE(grid->SelectedList().isEmpty()) << "without the option";
    grid->SetMultiSelect(true);
    QTest::mouseClick(rows(), Qt::LeftButton, Qt::ControlModifier, cell(2, 0).center());
    QTest::mouseClick(rows(), Qt::LeftButton, Qt::ControlModifier, cell(0, 0).center());
    EXPECT_EQ(codesOf(*ds, grid->SelectedList()), (QStringList { u"C"_s, u"A"_s }));
    QTest::mouseClick(rows(), Qt::LeftButton, Qt::ControlModifier, cell(2, 0).center());
    EXPECT_EQ(codesOf(*ds, grid->SelectedList()), (QStringList { u"A"_s }));
}

TEST_F(GridFixture, SelectedFieldAndColumnEntry)
{
    makeGrid();
    int entered = 0;
    grid->OnColEnter = [&](QObject *) { ++entered; };
    // SetSelectedField moves the cell cursor to the field's column and fires OnColEnter once;
    // nullptr is ignored and column 3 stays.
    grid->SetSelectedField(field(u"KIND"_s));
    EXPECT_EQ(grid->SelectedIndex(), 3);
    EXPECT_EQ(grid->SelectedField(), field(u"KIND"_s));
    EXPECT_EQ(entered, 1);
    grid->SetSelectedField(nullptr);
    EXPECT_EQ(grid->SelectedIndex(), 3);
    // State changes and new rows keep the cell cursor's column.
    ds->Edit();
    // Edit, post, insert, cancel and scrolling must neither change the column nor fire OnColEnter
    // again; after Next the current row is 1.
    ds->Post();
    ds->Insert();
    ds->Cancel();
    ds->Next();
    EXPECT_EQ(grid->SelectedIndex(), 3);
    EXPECT_EQ(grid->view()->currentIndex().row(), 1);
    EXPECT_EQ(entered, 1);

    // A field hidden later leaves the columns once they are rebuilt.
    field(u"MA002"_s)->SetVisible(false);
    // Hiding a field changes nothing until LayoutChanged rebuilds the columns: four become three,
    // and FLAG moves to column 1.
    grid->LayoutChanged();
    EXPECT_EQ(grid->ColumnCount(), 3);
    EXPECT_EQ(grid->Column(1)->FieldName(), u"FLAG"_s);
}

// A form whose Q_INVOKABLE methods the form resource names as handlers; each signature matches the
// grid event it is bound to.
class TfrmGridHost : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
    QStringList calls;
    Q_INVOKABLE void gdHeadCalcCellColors(QObject *, plat::TField *field, int, bool, plat::TFont *,
                                          plat::TColor &brush)
    {
        // A null field gives yellow, so a direct call with nullptr shows the handler writing
        // through the reference.
        brush = field ? clAqua : clYellow;
    }
    Q_INVOKABLE void gdHeadCalcTitleAttributes(QObject *, const QString &name, plat::TFont *,
                                               plat::TColor &)
    {
        calls << u"title "_s + name;
    }
    Q_INVOKABLE void gdHeadTitleButtonClick(QObject *, const QString &name)
    {
        calls << u"click "_s + name;
    }
    Q_INVOKABLE void gdHeadCalcTitleImage(QObject *, plat::TField *, int &image) { image = 0; }
    Q_INVOKABLE void gdHeadMouseDown(QObject *, int, int, int, int) { }
    Q_INVOKABLE void gdHeadMouseMove(QObject *, int, int, int) { }
    // Zeroing key swallows F9; the resource binds this method to both OnKeyDown and OnKeyUp.
    Q_INVOKABLE void gdHeadKeyDown(QObject *, int &key, int)
    {
        if (key == Qt::Key_F9)
            key = 0;
    }
    Q_INVOKABLE void gdHeadDblClick(QObject *) { }
};

TEST(WwDBGrid, DesignedInAFormWithItsHandlers)
{
    zt::TempDir dir;
    addFormResourceFolder(dir.path());
    // Each -> line binds an event to the form method of that name.
    dir.writeFile(u"TfrmGridHost.form"_s, QByteArray(R"(form TfrmGridHost {
  gdHead: TwwDBGrid {
    Align = alClient
    ReadOnly = True
    TitleButtons = True
    TitleAlignment = taCenter
    TitleColor = clBtnFace
    MultiSelect = True
    OnCalcCellColors -> gdHeadCalcCellColors
    OnCalcTitleAttributes -> gdHeadCalcTitleAttributes
    OnTitleButtonClick -> gdHeadTitleButtonClick
    OnCalcTitleImage -> gdHeadCalcTitleImage
    OnMouseDown -> gdHeadMouseDown
    OnMouseMove -> gdHeadMouseMove
    OnKeyDown -> gdHeadKeyDown
    OnKeyUp -> gdHeadKeyDown
    OnDblClick -> gdHeadDblClick
  }
}
)"));
    // Create builds the form with its resource loaded, so the folder can be removed right after.
    std::unique_ptr<TfrmGridHost> form(Create<TfrmGridHost>());
    removeFormResourceFolder(dir.path());
    auto *grid = qobject_cast<TwwDBGrid *>(form->FindComponent(u"gdHead"_s));
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->ReadOnly());
    EXPECT_TRUE(grid->TitleButtons());
    EXPECT_TRUE(grid->MultiSelect());
    EXPECT_EQ(grid->TitleAlignment(), TwwDBGrid::taCenter);
    ASSERT_TRUE(grid->OnCalcCellColors.isAssigned());
    ASSERT_TRUE(grid->OnCalcTitleImage.isAssigned());
    TColor brush = clWhite;
    // Events are called directly here; each must reach its form method with the same arguments.
    grid->OnCalcCellColors(grid, nullptr, 0, false, grid->Font(), brush);
    EXPECT_EQ(brush, clYellow) << "handlers change what they get by reference";
    int key = Qt::Key_F9;
    grid->OnKeyDown(grid, key, 0);
    EXPECT_EQ(key, 0);
    grid->OnTitleButtonClick(grid, u"MA002"_s);
    grid->OnCalcTitleAttributes(grid, u"MA001"_s, grid->TitleFont(), brush);
    EXPECT_EQ(form->calls, (QStringList { u"click MA002"_s, u"title MA001"_s }));
    int image = -1;
    grid->OnCalcTitleImage(grid, nullptr, image);
    EXPECT_EQ(image, 0);
}

#include "tst_wwdbgrid.moc"
