/*
 * Loads a window from a form resource and checks each wrapper control against the Qt widget under
 * it. TfrmControls records, in order, which handlers the resource's event bindings ran. The
 * fixture writes the resource into a temporary folder and registers that folder before creating
 * the form. Tests then reach controls by name and drive them either through their own setters or
 * through the Qt widget, the way a user would. Code-driven changes must not fire user events,
 * while widget-driven changes must. Tests that need no resource build controls directly.
 */
#include "modalanswerer.h"
#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/widgets/extctrls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/imagelist.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/stringaligngrid.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/treeview.h"
#include "testenv.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <gtest/gtest.h>

using namespace plat;
using namespace Qt::StringLiterals;

// Form class named in the resource header. Its handlers are Q_INVOKABLE, which puts them in the
// meta-object, where the names written after "->" can be found.
class TfrmControls : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
    // Names of the handlers in the order they ran, compared whole by the tests.
    QStringList calls;
    Q_INVOKABLE void miQueryClick(QObject *sender) { calls << u"query"_s; }
    Q_INVOKABLE void miSaveClick(QObject *sender) { calls << u"save"_s; }
    Q_INVOKABLE void miFileClick(QObject *sender) { calls << u"file"_s; }
    Q_INVOKABLE void pcMainChange(QObject *sender) { calls << u"page"_s; }
    Q_INVOKABLE void rgKindClick(QObject *sender) { calls << u"kind"_s; }
    Q_INVOKABLE void pmGridPopup(QObject *sender) { calls << u"popup"_s; }
    // Fills the item's rectangle with red, so a grab of the owner-drawn menu shows that the
    // handler painted it.
    Q_INVOKABLE void miDrawItem(QObject *sender, QPainter *painter, QRect rect, bool selected)
    {
        calls << u"draw:"_s + sender->objectName();
        painter->fillRect(rect, Qt::red);
    }
};

namespace {

// The resource has several deliberate features. tsUDF is a page with a hidden tab. pmGrid is
// shared by the string grid and the drop-down tool button. btnQuery is tied to miQuery. miOff has
// a shortcut but is disabled.
const char *const controlsForm = R"(form TfrmControls {
  Caption = "控件"
  Width = 500
  Height = 400
  mmMain: TMainMenu {
    miFile: TMenuItem {
      Caption = "&File"
      OnClick -> miFileClick
      miQuery: TMenuItem { Caption = "&Query"; ShortCut = "F6"; OnClick -> miQueryClick }
      miLine: TMenuItem { Caption = "-" }
      miSave: TMenuItem { Caption = "&Save"; ShortCut = "Ctrl+S"; OnClick -> miSaveClick }
      miBig: TMenuItem { Caption = "Big"; RadioItem = True; GroupIndex = 1; Checked = True }
      miSmall: TMenuItem { Caption = "Small"; RadioItem = True; GroupIndex = 1 }
      miOff: TMenuItem { Caption = "Off"; ShortCut = "F7"; Enabled = False; OnClick -> miQueryClick }
    }
  }
  pmGrid: TPopupMenu {
    OwnerDraw = True
    OnPopup -> pmGridPopup
    miCopy: TMenuItem { Caption = "Copy"; OnDrawItem -> miDrawItem }
  }
  ilTools: TImageList { Width = 16; Height = 16 }
  tbMain: TToolBar {
    Images = ilTools
    btnNew: TToolButton { ImageIndex = 0; Caption = "New" }
    btnSep: TToolButton { Style = tbsSeparator }
    btnPrint: TToolButton { Style = tbsDropDown; DropdownMenu = pmGrid }
    btnQuery: TToolButton { MenuItem = miQuery }
  }
  pcMain: TPageControl {
    Align = alClient
    OnChange -> pcMainChange
    tsEdit: TTabSheet {
      Caption = "编辑"
      rgKind: TRadioGroup {
        Caption = "类别"; Columns = 2; Items = [ "甲", "乙", "丙", "丁" ]; ItemIndex = 1
        OnClick -> rgKindClick
      }
      clbFields: TCheckListBox { Top = 110; Items = [ "MA001", "MA002", "MA003" ] }
    }
    tsUDF: TTabSheet { Caption = "自定义"; TabVisible = False }
    tsBrowse: TTabSheet {
      Caption = "浏览"
      tvTree: TTreeView {
        Items = [ { Text = "根"; Items = [ { Text = "子一" }, { Text = "子二"; Items = [ { Text = "孙" } ] } ] },
                  { Text = "二" } ]
      }
      sgCells: TStringGrid { Left = 130; ColCount = 3; RowCount = 4; FixedRows = 1; PopupMenu = pmGrid }
    }
  }
  sbBox: TScrollBox {
    Align = alBottom
    Cursor = crHandPoint
    Height = 40
    bvLine: TBevel { Shape = bsTopLine; Width = 300; Height = 2 }
    ggDone: TGauge { Top = 100; MaxValue = 200; Progress = 50 }
  }
}
)";

struct ControlsFixture : ::testing::Test
{
    zt::TempDir dir;
    std::unique_ptr<TfrmControls> form;

    // The resource must be written and its folder registered before Create looks up the form by
    // class name.
    void SetUp() override
    {
        dir.writeFile(u"TfrmControls.form"_s, controlsForm);
        addFormResourceFolder(dir.path());
        form.reset(Create<TfrmControls>());
    }
    // Unregisters the folder so later tests do not load forms from a folder that no longer serves
    // them.
    void TearDown() override { removeFormResourceFolder(dir.path()); }
    // Returns null when no component has that name or when it is of another type, which is why
    // tests assert on the result first.
    template<typename T> T *find(const char *name) const
    {
        return qobject_cast<T *>(form->FindComponent(QLatin1String(name)));
    }
    // Shortcuts, popups and focus checks need the form to be the active window, so this waits
    // until it is.
    void activate()
    {
        form->Show();
        QApplication::setActiveWindow(form->widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->widget()));
    }
};

} // namespace

TEST_F(ControlsFixture, PagesFollowTheirTabsAndSkipHiddenOnes)
{
    auto *pc = find<TPageControl>("pcMain");
    auto *edit = find<TTabSheet>("tsEdit");
    auto *udf = find<TTabSheet>("tsUDF");
    auto *browse = find<TTabSheet>("tsBrowse");
    ASSERT_TRUE(pc && edit && udf && browse);
    EXPECT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(browse->PageIndex(), 2);
    EXPECT_EQ(pc->ActivePage(), edit);
    // Page and tab indexes differ: the hidden tsUDF is page 1 but has no tab, so tsBrowse is tab
    // 1.
    EXPECT_EQ(pc->TabIndexOf(browse), 1);
    EXPECT_EQ(pc->TabIndexOf(udf), -1);

    pc->SetActivePage(udf); // a hidden tab cannot be shown
    EXPECT_EQ(pc->ActivePage(), edit);
    // FindNextPage wraps around and skips the hidden page, so two visible pages lead to each
    // other.
    EXPECT_EQ(pc->FindNextPage(edit), browse);
    EXPECT_EQ(pc->FindNextPage(browse), edit);
    pc->SetActivePage(browse);
    EXPECT_TRUE(form->calls.isEmpty()) << "code changing the page is no user change";

    auto *tabs = static_cast<QTabWidget *>(pc->widget());
    // Moving the tab bar acts like a user and fires OnChange exactly once.
    tabs->tabBar()->setCurrentIndex(0);
    EXPECT_EQ(pc->ActivePage(), edit);
    EXPECT_EQ(form->calls, QStringList { u"page"_s });

    udf->SetTabVisible(true);
    // Showing the tab inserts it in page order, so browse moves to tab 2 and udf's new caption
    // appears on tab 1.
    EXPECT_EQ(pc->TabIndexOf(browse), 2);
    udf->SetCaption(u"UDF"_s);
    EXPECT_EQ(tabs->tabText(1), u"UDF"_s);

    // Deleting a sheet removes its page and its tab and renumbers the pages after it.
    delete udf;
    EXPECT_EQ(pc->PageCount(), 2);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(browse->PageIndex(), 1);
}

TEST_F(ControlsFixture, RadioGroupKeepsItsIndexAndLaysOutColumns)
{
    auto *rg = find<TRadioGroup>("rgKind");
    ASSERT_TRUE(rg);
    EXPECT_EQ(rg->ItemIndex(), 1);
    const QList<QRadioButton *> buttons = rg->widget()->findChildren<QRadioButton *>();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_TRUE(buttons.at(1)->isChecked());
    // Two columns of two: the third item heads the second column.
    auto *grid = qobject_cast<QGridLayout *>(rg->widget()->layout());
    ASSERT_TRUE(grid);
    QList<QPoint> cells;
    for (QRadioButton *b : buttons) {
        int row = 0, col = 0, rowSpan = 0, colSpan = 0;
        grid->getItemPosition(grid->indexOf(b), &row, &col, &rowSpan, &colSpan);
        cells << QPoint(col, row);
    }
    EXPECT_EQ(cells, (QList<QPoint> { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } }));

    // A click on the widget is a user choice, so it updates ItemIndex and fires OnClick.
    buttons.at(3)->click();
    EXPECT_EQ(rg->ItemIndex(), 3);
    EXPECT_EQ(form->calls, QStringList { u"kind"_s });

    rg->SetItemIndex(-1);
    EXPECT_EQ(rg->ItemIndex(), -1);
    for (QRadioButton *b : rg->widget()->findChildren<QRadioButton *>())
        EXPECT_FALSE(b->isChecked());
    rg->SetItemIndex(2);
    // The index survives new items while it stays in range (2 < 3) and drops to -1 once it does
    // not (2 >= 1).
    rg->SetItems({ u"A"_s, u"B"_s, u"C"_s });
    EXPECT_EQ(rg->ItemIndex(), 2);
    rg->SetItems({ u"A"_s });
    EXPECT_EQ(rg->ItemIndex(), -1);
}

TEST(Controls, RadioButtonsOfOneParentExcludeEachOther)
{
    TPanel panel;
    TRadioButton a, b, c;
    for (TRadioButton *r : { &a, &b, &c })
        r->SetParent(&panel);
    // Radio buttons with the same parent are exclusive, and unchecking the only checked one leaves
    // none checked.
    a.SetChecked(true);
    b.SetChecked(true);
    EXPECT_FALSE(a.Checked());
    EXPECT_TRUE(b.Checked());
    b.SetChecked(false);
    EXPECT_FALSE(b.Checked());
    EXPECT_FALSE(c.Checked());
}

// A grid that holds the focus while its window (or the grid alone) is freed
// moves the focus on its way out; the grid, half destroyed by then, must not
// hear of it.
TEST(Controls, AFocusedGridCanBeFreedWithOrWithoutItsWindow)
{
    // Both grid classes are run through both ways of being freed.
    const std::function<TStringGrid *(TComponent *)> kinds[] = {
        [](TComponent *owner) { return new TStringGrid(owner); },
        [](TComponent *owner) { return new TStringAlignGrid(owner); },
    };
    for (const auto &make : kinds) {
        for (const bool wholeWindow : { true, false }) {
            auto form = std::make_unique<TForm>();
            auto *edit = new TEdit(form.get());
            edit->SetParent(form.get());
            TStringGrid *grid = make(form.get());
            grid->SetParent(form.get());
            grid->SetTop(40);
            grid->SetFixedRows(1);
            int entered = 0;
            // Counts OnSelectCell, which shows that the grid really took a cell before it is
            // freed.
            grid->OnSelectCell = [&entered](QObject *, int, int, bool &) { ++entered; };
            form->Show();
            QApplication::setActiveWindow(form->widget());
            ASSERT_TRUE(QTest::qWaitForWindowActive(form->widget()));
            grid->SetFocus();
            grid->SetRow(2);
            QCoreApplication::processEvents();
            // Focus and a selected cell are required first; otherwise freeing the grid would not
            // exercise the focus move.
            ASSERT_TRUE(grid->widget()->hasFocus());
            ASSERT_GT(entered, 0);
            SCOPED_TRACE(grid->metaObject()->className());
            if (wholeWindow) {
                form.reset();
            } else {
                delete grid;
                QCoreApplication::processEvents();
                // Only the edit remains among the form's components once the grid is freed.
                EXPECT_EQ(form->Components().size(), 1);
                edit->SetFocus();
                form.reset();
            }
        }
    }
}

TEST_F(ControlsFixture, ListsAndCheckLists)
{
    auto *clb = find<TCheckListBox>("clbFields");
    ASSERT_TRUE(clb);
    int checks = 0;
    clb->OnClickCheck = [&](QObject *) { ++checks; };
    EXPECT_EQ(clb->Count(), 3);
    clb->SetChecked(2, true);
    // Code-set marks go only to the rows that exist, and they fire no OnClickCheck.
    clb->SetChecked(7, true); // outside: ignored
    EXPECT_EQ(clb->CheckedItems(), QStringList { u"MA003"_s });
    EXPECT_EQ(checks, 0) << "code setting a mark is no user check";

    TListBox list;
    // A sorted list box orders items as they are set. Multi-select counts each selected row. An
    // index past the end reads back as -1.
    list.SetSorted(true);
    list.SetItems({ u"c"_s, u"a"_s, u"b"_s });
    EXPECT_EQ(list.Items(), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
    list.SetMultiSelect(true);
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    EXPECT_EQ(list.SelCount(), 2);
    EXPECT_TRUE(list.Selected(2));
    EXPECT_FALSE(list.Selected(1));
    list.SetItemIndex(5);
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(ControlsFixture, TreeViewNodesFromTheResource)
{
    auto *tv = find<TTreeView>("tvTree");
    ASSERT_TRUE(tv);
    QStringList texts;
    QList<int> levels;
    // AllNodes lists the nodes depth-first, each parent before its children, so the nested
    // resource items come out with levels 0, 1, 1, 2, 0.
    for (TTreeNode *node : tv->AllNodes()) {
        texts << node->Text();
        levels << node->Level();
    }
    EXPECT_EQ(texts, (QStringList { u"根"_s, u"子一"_s, u"子二"_s, u"孙"_s, u"二"_s }));
    EXPECT_EQ(levels, (QList<int> { 0, 1, 1, 2, 0 }));
    TTreeNode *grandChild = tv->AllNodes().at(3);
    EXPECT_EQ(grandChild->Parent()->Text(), u"子二"_s);

    int changes = 0;
    tv->OnChange = [&](QObject *) { ++changes; };
    tv->SetSelected(grandChild);
    EXPECT_EQ(tv->Selected(), grandChild);
    EXPECT_EQ(changes, 1);
    grandChild->SetText(u"孙女"_s); // a rebuild keeps the selection
    EXPECT_EQ(tv->Selected(), grandChild);
    // The new node becomes a child of the grand-child at level 3, listed right after it and before
    // the second root.
    tv->Add(grandChild, u"曾孙"_s);
    EXPECT_EQ(tv->AllNodes().size(), 6);
    EXPECT_EQ(tv->AllNodes().at(4)->Level(), 3);
}

TEST_F(ControlsFixture, StringGridCellsAndFixedRows)
{
    auto *sg = find<TStringGrid>("sgCells");
    ASSERT_TRUE(sg);
    EXPECT_EQ(sg->ColCount(), 3);
    EXPECT_EQ(sg->RowCount(), 4);
    // Cells takes the column first: the text set at (1, 0) shows up in Rows(0) at position 1, and
    // (3, 3) lies outside the three columns and is dropped.
    sg->SetCells(1, 0, u"代码"_s);
    sg->SetCells(2, 3, u"x"_s);
    sg->SetCells(3, 3, u"outside"_s);
    EXPECT_EQ(sg->Cells(1, 0), u"代码"_s);
    EXPECT_EQ(sg->Cells(2, 3), u"x"_s);
    EXPECT_EQ(sg->Cells(3, 3), QString());
    EXPECT_EQ(sg->Rows(0), (QStringList { QString(), u"代码"_s, QString() }));
    sg->SetColWidths(1, 120);
    EXPECT_EQ(sg->ColWidths(1), 120);
    // Fixed rows must leave at least one ordinary row, so 4 of 4 is refused and the count stays 1.
    EXPECT_THROW(sg->SetFixedRows(4), EPropertyError);
    EXPECT_EQ(sg->FixedRows(), 1);

    // The first cell the view picks (focus coming in) is never a title.
    auto *table = static_cast<QTableWidget *>(sg->widget());
    ASSERT_EQ(table->currentRow(), -1);
    // Qt's row 0 is the fixed title row; the grid moves the current cell down to row 1.
    table->setCurrentCell(0, 1);
    EXPECT_EQ(sg->Row(), 1);
    EXPECT_EQ(sg->Col(), 1);

    // The handler refuses column 2, so SetCol(2) leaves the current column at 1.
    sg->OnSelectCell = [](QObject *, int col, int row, bool &allowed) { allowed = col != 2; };
    sg->SetRow(2);
    sg->SetCol(1);
    EXPECT_EQ(sg->Col(), 1);
    sg->SetCol(2);
    EXPECT_EQ(sg->Col(), 1) << "a refused cell does not become current";
    // With two rows one may stay fixed; with a single row the fixed count drops to 0.
    sg->SetRowCount(2);
    EXPECT_EQ(sg->FixedRows(), 1);
    sg->SetRowCount(1);
    EXPECT_EQ(sg->FixedRows(), 0);
}

TEST_F(ControlsFixture, AnItemWithSubItemsIsClickedWhenItOpens)
{
    auto *file = find<TMenuItem>("miFile");
    ASSERT_TRUE(file && file->subMenu());
    activate();
    // Opening the sub-menu counts as choosing the File item, so its OnClick runs.
    file->subMenu()->popup(form->widget()->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(form->calls, QStringList { u"file"_s });
    file->subMenu()->hide();
    file->SetEnabled(false);
    file->subMenu()->popup(form->widget()->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(form->calls, QStringList { u"file"_s }) << "a disabled item is not clicked";
    file->subMenu()->hide();
}

TEST_F(ControlsFixture, MenuShortcutsWorkOffscreen)
{
    auto *mm = find<TMainMenu>("mmMain");
    ASSERT_TRUE(mm);
    EXPECT_EQ(form->Menu(), mm);
    EXPECT_EQ(mm->Items()->Count(), 1);
    TMenuItem *file = mm->Items()->Items(0);
    // The count includes the separator line. Find matches "save" to "&Save", ignoring the
    // accelerator sign and case.
    EXPECT_EQ(file->Count(), 6);
    EXPECT_TRUE(file->Items(1)->IsLine());
    EXPECT_EQ(file->Find(u"save"_s), find<TMenuItem>("miSave"));
    EXPECT_EQ(find<TMenuItem>("miQuery")->ShortCut(), u"F6"_s);
    EXPECT_EQ(mm->FindShortCut(TextToShortCut(u"Ctrl+S"_s)), find<TMenuItem>("miSave"));

    activate();
    QTest::keyClick(form->widget(), Qt::Key_F6);
    QTest::keyClick(form->widget(), Qt::Key_S, Qt::ControlModifier);
    // F7 belongs to the disabled miOff, so it must run no handler.
    QTest::keyClick(form->widget(), Qt::Key_F7); // disabled: nothing
    EXPECT_EQ(form->calls, (QStringList { u"query"_s, u"save"_s }));

    // The tool button tied to the menu item runs it.
    find<TToolButton>("btnQuery")->Click();
    EXPECT_EQ(form->calls.last(), u"query"_s);
    // The tied button also takes its caption from the menu item.
    EXPECT_EQ(find<TToolButton>("btnQuery")->Caption(), u"&Query"_s);
}

TEST_F(ControlsFixture, RadioMenuItemsAndCheckMarks)
{
    auto *big = find<TMenuItem>("miBig");
    auto *small = find<TMenuItem>("miSmall");
    EXPECT_TRUE(big->Checked());
    // Checking one radio item of group 1 unchecks the other, and each Qt action mirrors its item.
    small->SetChecked(true);
    EXPECT_FALSE(big->Checked());
    EXPECT_TRUE(small->action()->isChecked());
    EXPECT_FALSE(big->action()->isChecked());

    // Without AutoCheck choosing an item leaves its mark to the code.
    auto *save = find<TMenuItem>("miSave");
    save->action()->trigger();
    EXPECT_FALSE(save->Checked());
    save->SetAutoCheck(true);
    save->action()->trigger();
    EXPECT_TRUE(save->Checked());
    EXPECT_TRUE(save->action()->isChecked());

    EXPECT_TRUE(TextToShortCut(u"NoSuchKey"_s).isEmpty());
    // An unknown key name gives no shortcut, so setting it clears the item's shortcut.
    save->SetShortCut(u"NoSuchKey"_s);
    EXPECT_EQ(save->ShortCut(), QString());
    // A form cannot be an item's parent, and an item cannot be put under its own child.
    EXPECT_THROW(save->SetParentComponent(form.get()), EPropertyError);
    TMenuItem *file = big->Parent();
    EXPECT_THROW(file->SetParentComponent(big), EPropertyError);
}

TEST_F(ControlsFixture, OwnerDrawnPopupItemsPaintThemselves)
{
    auto *pm = find<TPopupMenu>("pmGrid");
    ASSERT_TRUE(pm && pm->menu());
    // Grabbing the menu paints it, which calls the OnDrawItem handler of miCopy.
    pm->menu()->adjustSize();
    const QImage image = pm->menu()->grab().toImage();
    EXPECT_TRUE(form->calls.contains(u"draw:miCopy"_s));
    QAction *copy = find<TMenuItem>("miCopy")->action();
    const QRect rect = pm->menu()->actionGeometry(copy);
    // The grab is in device pixels, so the logical centre of the action is scaled by the device
    // pixel ratio.
    EXPECT_EQ(image.pixelColor(rect.center() * image.devicePixelRatio()), QColor(Qt::red));

    form->calls.clear();
    // With OwnerDraw off, painting the menu no longer calls the handler.
    pm->SetOwnerDraw(false);
    pm->menu()->grab();
    EXPECT_TRUE(form->calls.isEmpty());
}

TEST_F(ControlsFixture, RightClickOpensTheControlsPopupMenu)
{
    auto *grid = find<TStringGrid>("sgCells");
    auto *pm = find<TPopupMenu>("pmGrid");
    ASSERT_TRUE(grid && pm);
    EXPECT_EQ(grid->PopupMenu(), pm);
    // Page 2 holds the grid, which must be shown to receive the event.
    find<TPageControl>("pcMain")->SetActivePageIndex(2);
    activate();
    auto *area = static_cast<QAbstractScrollArea *>(grid->widget());
    // Sends a mouse context-menu event at (5, 5) of the viewport, as a right click would.
    const auto rightClick = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                area->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(area->viewport(), &event);
    };
    rightClick();
    EXPECT_EQ(form->calls, QStringList { u"popup"_s });
    EXPECT_EQ(pm->PopupComponent(), grid);
    ASSERT_TRUE(pm->menu()->isVisible());
    // The menu opens at the global point of the click.
    EXPECT_EQ(pm->menu()->pos(), area->viewport()->mapToGlobal(QPoint(5, 5)));
    pm->menu()->hide();

    // Not while AutoPopup is off, nor once the menu is taken away.
    form->calls.clear();
    pm->SetAutoPopup(false);
    rightClick();
    pm->SetAutoPopup(true);
    grid->SetPopupMenu(nullptr);
    rightClick();
    EXPECT_TRUE(form->calls.isEmpty());
    // Taking the menu away gives the widget back the default context-menu policy.
    EXPECT_EQ(area->contextMenuPolicy(), Qt::DefaultContextMenu);

    // Set again, it opens once per click; a freed menu leaves nothing behind.
    grid->SetPopupMenu(pm);
    // Setting the same menu twice must not connect it twice: one click still gives one OnPopup.
    grid->SetPopupMenu(pm);
    rightClick();
    EXPECT_EQ(form->calls.size(), 1);
    pm->menu()->hide();
    // Freeing the menu clears the grid's reference, so the last click finds no menu to open.
    delete pm;
    EXPECT_EQ(grid->PopupMenu(), nullptr);
    rightClick();
}

TEST_F(ControlsFixture, ToolBarPlacesItsButtons)
{
    auto *bar = find<TToolBar>("tbMain");
    auto *btnNew = find<TToolButton>("btnNew");
    auto *sep = find<TToolButton>("btnSep");
    auto *print = find<TToolButton>("btnPrint");
    auto *query = find<TToolButton>("btnQuery");
    ASSERT_TRUE(bar && btnNew && sep && print && query);
    EXPECT_EQ(bar->ButtonCount(), 4);
    // From the numbers tested: an image button is 23 wide, a separator is 8, and a drop-down
    // button adds 13 for its arrow.
    EXPECT_EQ(sep->Left(), btnNew->Left() + 23);
    EXPECT_EQ(sep->Width(), 8);
    EXPECT_EQ(print->Left(), sep->Left() + 8);
    EXPECT_EQ(query->Left(), print->Left() + 23 + 13);
    auto *printButton = static_cast<QToolButton *>(print->widget());
    EXPECT_EQ(printButton->menu(), find<TPopupMenu>("pmGrid")->menu());
    EXPECT_EQ(printButton->popupMode(), QToolButton::MenuButtonPopup);

    // A hidden separator takes no room, so print moves up to sit right after btnNew.
    sep->SetVisible(false);
    EXPECT_EQ(print->Left(), btnNew->Left() + 23);

    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    // An image added after the buttons exist still reaches btnNew's icon at index 0.
    find<TImageList>("ilTools")->Add(red);
    EXPECT_FALSE(static_cast<QToolButton *>(btnNew->widget())->icon().isNull());
}

TEST(Controls, AWrapableToolBarPutsWhatDoesNotFitOnANewRowAndGrows)
{
    TPanel panel;
    panel.SetBounds(0, 0, 150, 200);
    panel.widget()->show(); // a hidden widget is told of its resizes only when shown
    TToolBar bar;
    bar.SetParent(&panel);
    bar.SetShowCaptions(true);
    // With show-captions on and 60-pixel buttons, three buttons run past the 150-pixel panel.
    bar.SetButtonWidth(60);
    // Remembers the bar's height before any wrapping, to compare once it fits on one row again.
    const int designed = bar.Height();
    TToolButton a, b, c;
    for (TToolButton *t : { &a, &b, &c })
        t->SetParent(&bar);
    // Not wrapping: the third button runs past the bar's edge.
    EXPECT_EQ(c.Top(), a.Top());
    EXPECT_GT(c.Left() + c.Width(), bar.Width());

    bar.SetWrapable(true);
    EXPECT_EQ(b.Top(), a.Top());
    EXPECT_EQ(c.Left(), a.Left());
    // The third button starts a second row at the left, one button height lower, and the bar grows
    // to hold it.
    EXPECT_EQ(c.Top(), a.Top() + bar.ButtonHeight());
    EXPECT_GE(bar.Height(), c.Top() + c.Height());

    // Wide enough again: one row, and the designed height comes back.
    panel.SetWidth(400);
    EXPECT_EQ(c.Top(), a.Top());
    EXPECT_EQ(bar.Height(), designed);
}

TEST(Controls, GroupedToolButtonsRaiseEachOther)
{
    TToolBar bar;
    TToolButton a, b, c;
    for (TToolButton *t : { &a, &b, &c }) {
        t->SetStyle(tbsCheck);
        t->SetGrouped(true);
        t->SetParent(&bar);
    }
    // Pressing one grouped check button raises the others in the group.
    a.SetDown(true);
    b.SetDown(true);
    EXPECT_FALSE(a.Down());
    EXPECT_TRUE(b.Down());
    static_cast<QToolButton *>(b.widget())->click(); // a pressed grouped button stays down
    EXPECT_TRUE(b.Down());
}

TEST(Controls, MaskEditTakesTheMasksTheWindowsUse)
{
    const struct
    {
        const char *mask;
        const char *qtMask;
    } cases[] = {
        { "9999/99/99;1; ", "0000/00/00" }, // Qt leaves a space blank out
        { ">LL-000;0;_", ">AA-999;_" },
        { "", "" },
    };
    for (const auto &c : cases) {
        TMaskEdit edit;
        edit.SetEditMask(QString::fromUtf8(c.mask));
        EXPECT_EQ(edit.EditMask(), QString::fromUtf8(c.mask));
        EXPECT_EQ(static_cast<QLineEdit *>(edit.widget())->inputMask(), QString::fromUtf8(c.qtMask))
            << c.mask;
    }
}

TEST(Controls, SplitterResizesTheControlItFollows)
{
    TPanel host;
    host.SetBounds(0, 0, 400, 200);
    TPanel left;
    left.SetParent(&host);
    left.SetWidth(100);
    left.SetAlign(alLeft);
    TSplitter splitter;
    splitter.SetParent(&host);
    splitter.SetAlign(alLeft);
    // MinSize limits how narrow the resized control can be dragged.
    splitter.SetMinSize(40);
    ASSERT_EQ(splitter.Left(), left.Left() + 100);
    EXPECT_EQ(splitter.ResizedControl(), &left);

    int moved = 0;
    splitter.OnMoved = [&](QObject *) { ++moved; };
    QWidget *w = splitter.widget();
    // A drag of 30 pixels to the right, from x 1 to 31, widens the left panel from 100 to 130 and
    // fires OnMoved once.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(1, 50));
    QTest::mouseMove(w, QPoint(31, 50));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(31, 50));
    EXPECT_EQ(left.Width(), 130);
    EXPECT_EQ(splitter.Left(), left.Left() + 130);
    EXPECT_EQ(moved, 1);

    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(1, 50));
    // A drag far to the left would make the width negative, so it stops at MinSize 40.
    QTest::mouseMove(w, QPoint(-200, 50));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-200, 50));
    EXPECT_EQ(left.Width(), 40);
}

TEST_F(ControlsFixture, CursorsByNameOrNumber)
{
    auto *box = find<TScrollBox>("sbBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Cursor(), crHandPoint);
    EXPECT_EQ(box->widget()->cursor().shape(), Qt::PointingHandCursor);
    // The property takes a cursor number as well as a name.
    writeProperty(box, u"Cursor"_s, -11);
    EXPECT_EQ(box->widget()->cursor().shape(), Qt::WaitCursor);
    writeProperty(box, u"Cursor"_s, u"crDefault"_s);
    // crDefault unsets the widget's own cursor instead of setting an arrow, so it inherits its
    // parent's.
    EXPECT_FALSE(box->widget()->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(toQColor(clHighlight), QApplication::palette().color(QPalette::Highlight));
}

TEST_F(ControlsFixture, ScrollBoxGaugeAndBevel)
{
    auto *box = find<TScrollBox>("sbBox");
    auto *gauge = find<TGauge>("ggDone");
    ASSERT_TRUE(box && gauge && find<TBevel>("bvLine"));
    EXPECT_EQ(gauge->widget()->parentWidget(), box->ClientWidget());
    // The scroll box's client widget grows to hold the gauge at Top 100.
    EXPECT_GE(box->ClientWidget()->height(), gauge->Top() + gauge->Height());
    // Progress 50 of MaxValue 200 is 25 percent; 500 is held to 200, which is 100 percent.
    EXPECT_EQ(gauge->PercentDone(), 25);
    gauge->SetProgress(500);
    EXPECT_EQ(gauge->Progress(), 200);
    EXPECT_EQ(gauge->PercentDone(), 100);
    EXPECT_EQ(find<TBevel>("bvLine")->Shape(), bsTopLine);
}

TEST_F(ControlsFixture, WindowWithEveryControlRendersOffscreen)
{
    form->Show();
    const QImage image = form->widget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Saves the picture in the temporary folder for a look by hand.
    EXPECT_TRUE(image.save(dir.filePath(u"controls.png"_s)));
    // The menu bar sits above the client area.
    auto *bar = find<TMainMenu>("mmMain")->menuBar();
    EXPECT_EQ(bar->parentWidget(), form->widget());
    // The tool bar starts right under the menu bar, so client coordinates begin below it.
    EXPECT_EQ(find<TToolBar>("tbMain")->Top(), bar->height());
}

TEST_F(ControlsFixture, ChangingSeesTheOldPageAndCanKeepIt)
{
    auto *pc = find<TPageControl>("pcMain");
    auto *edit = find<TTabSheet>("tsEdit");
    auto *browse = find<TTabSheet>("tsBrowse");
    auto *tabs = static_cast<QTabWidget *>(pc->widget());
    ASSERT_EQ(pc->ActivePage(), edit);
    QList<TTabSheet *> seen;
    bool allow = false;
    // Records the page active while OnChanging runs, and answers with the test's current choice.
    pc->OnChanging = [&](QObject *, bool &allowChange) {
        seen << pc->ActivePage();
        allowChange = allow;
    };

    tabs->tabBar()->setCurrentIndex(2); // the browse tab
    EXPECT_EQ(seen, QList<TTabSheet *> { edit });
    EXPECT_EQ(pc->ActivePage(), edit) << "a refused change keeps the page";
    EXPECT_TRUE(form->calls.isEmpty()) << "no change, no OnChange";

    allow = true;
    tabs->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(seen.last(), edit);
    EXPECT_EQ(pc->ActivePage(), browse);
    EXPECT_EQ(form->calls, QStringList { u"page"_s });

    seen.clear();
    pc->SetActivePage(edit);
    EXPECT_TRUE(seen.isEmpty()) << "code changing the page asks nobody";
    // SelectNextPage acts for the user: it asks OnChanging and, skipping the hidden page, goes to
    // browse.
    pc->SelectNextPage();
    EXPECT_EQ(seen, QList<TTabSheet *> { edit });
    EXPECT_EQ(pc->ActivePage(), browse);
}

TEST_F(ControlsFixture, KeyPreviewSeesEveryKeyOnceAlsoWhenEventsShareAnAddress)
{
    form->SetKeyPreview(true);
    QList<int> keys;
    form->OnKeyDown = [&](QObject *, int &key, int) { keys << key; };
    activate();
    find<TPageControl>("pcMain")->SetActivePage(find<TTabSheet>("tsEdit"));
    find<TCheckListBox>("clbFields")->SetFocus();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // Each click builds its event in the same place: each is a new key all the same.
    QTest::keyClick(focus, Qt::Key_A);
    QTest::keyClick(focus, Qt::Key_B);
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    // Control+Tab also delivers the Control key itself, which is dropped before comparing.
    keys.removeAll(Qt::Key_Control);
    EXPECT_EQ(keys, (QList<int> { Qt::Key_A, Qt::Key_B, Qt::Key_Tab }));

    // Without a focus widget the window itself is the first receiver.
    QApplication::focusWidget()->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    keys.clear();
    QTest::keyClick(form->widget(), Qt::Key_C);
    QTest::keyClick(form->widget(), Qt::Key_D);
    EXPECT_EQ(keys, (QList<int> { Qt::Key_C, Qt::Key_D }));
}

TEST_F(ControlsFixture, EnterMovesTheFocusThroughKeyPreview)
{
    auto *pc = find<TPageControl>("pcMain");
    pc->SetActivePage(find<TTabSheet>("tsEdit"));
    form->SetKeyPreview(true);
    // The Return key is swallowed and turned into a focus move to the next control.
    form->OnKeyPress = [&](QObject *, QChar &key) {
        if (key == u'\r') {
            key = QChar();
            form->SelectNext();
        }
    };
    activate();
    auto *rg = find<TRadioGroup>("rgKind");
    auto *clb = find<TCheckListBox>("clbFields");
    clb->SetFocus();
    ASSERT_EQ(form->ActiveControl(), clb);
    QWidget *before = QApplication::focusWidget();
    QTest::keyClick(before, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), before);
    // Focus leaves the check list box but stays inside the form.
    EXPECT_TRUE(form->widget()->isAncestorOf(QApplication::focusWidget()));
    (void)rg;
}

#include "tst_controls.moc"

// A panel keeps its designed width, and grows when its text needs more: an
// English "Browse" in a panel designed for two Chinese characters.
TEST(Controls, AStatusPanelGrowsToShowItsWholeText)
{
    TStatusBar bar;
    auto *state = static_cast<TStatusPanel *>(bar.Panels()->Add());
    // The designed width of 45 is kept as the minimum width while the text fits.
    state->SetWidth(45);
    static_cast<TStatusPanel *>(bar.Panels()->Add())->SetText(QStringLiteral("127.0.0.1 - 211"));
    // The first label of the bar's widget stands for the first panel.
    auto first = [&bar] { return bar.widget()->findChildren<QLabel *>().value(0); };
    state->SetText(QStringLiteral("浏览"));
    ASSERT_NE(first(), nullptr);
    EXPECT_EQ(first()->minimumWidth(), 45);
    state->SetText(QStringLiteral("Browse the records of this table"));
    EXPECT_GT(first()->minimumWidth(), 45);
    EXPECT_GE(first()->minimumWidth(),
              first()->fontMetrics().horizontalAdvance(
                  QStringLiteral("Browse the records of this table")));
}

TEST(Controls, ListViewSortsSelectsAndEditsCaptionsInPlace)
{
    TListView view;
    auto *tree = qobject_cast<QTreeWidget *>(view.widget());
    ASSERT_NE(tree, nullptr);
    const auto shown = [tree] {
        QStringList texts;
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            texts << tree->topLevelItem(row)->text(0);
        return texts;
    };
    // Items added during an update are not shown until EndUpdate.
    view.BeginUpdate();
    for (const char *caption : { "b", "C", "a" })
        static_cast<TListItem *>(view.Items()->Add())->SetCaption(QString::fromLatin1(caption));
    EXPECT_EQ(tree->topLevelItemCount(), 0) << "nothing shown while updating";
    view.EndUpdate();
    EXPECT_EQ(shown(), (QStringList { u"b"_s, u"C"_s, u"a"_s }));
    view.SetSortType(stText);
    EXPECT_EQ(shown(), (QStringList { u"a"_s, u"b"_s, u"C"_s })) << "by caption, any case";
    // Sorting changes only the display order: Item(0) is "b", shown in row 1.
    EXPECT_EQ(view.DisplayRow(view.Item(0)), 1);

    // The selection survives the list being shown again and follows the user.
    view.SetSelected(view.Item(0));
    // Adding an item rebuilds the rows, yet the selection stays on Item(0) and its row stays
    // current.
    static_cast<TListItem *>(view.Items()->Add())->SetCaption(u"d"_s);
    EXPECT_EQ(view.Selected(), view.Item(0));
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), u"b"_s);
    // A user choosing row 0, which shows "a", selects Item(2).
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(view.Selected(), view.Item(2));

    // An edited caption passes the handler, which sees the old one and may change the new.
    QStringList edits;
    view.OnEdited = [&edits](QObject *, TListItem *item, QString &text) {
        edits << item->Caption() + u'>' + text;
        if (text == u"no"_s)
            text = item->Caption();
    };
    // EditedCaption passes the old caption and the new text to OnEdited, which may replace the
    // text; here "no" is turned back into the old caption.
    view.EditedCaption(view.Item(1), u"e"_s);
    EXPECT_EQ(view.Item(1)->Caption(), u"e"_s);
    view.EditedCaption(view.Item(1), u"no"_s);
    EXPECT_EQ(view.Item(1)->Caption(), u"e"_s);
    // What the in-place editor commits takes the same way.
    QTreeWidgetItem *row = tree->topLevelItem(view.DisplayRow(view.Item(0)));
    EXPECT_TRUE(row->flags() & Qt::ItemIsEditable);
    // Changing a row's text, as the in-place editor does, takes the same path through OnEdited.
    row->setText(0, u"f"_s);
    QApplication::processEvents();
    EXPECT_EQ(view.Item(0)->Caption(), u"f"_s);
    EXPECT_EQ(edits, (QStringList { u"C>e"_s, u"e>no"_s, u"b>f"_s }));

    // A handler's exception from an in-place edit ends in an error box, the caption kept.
    view.OnEdited
        = [](QObject *, TListItem *, QString &text) { throw Exception(u"refused: "_s + text); };
    {
        // The handler's exception is shown in a modal box; the answerer closes it and keeps its
        // text.
        zt::ModalAnswerer answerer;
        tree->topLevelItem(view.DisplayRow(view.Item(0)))->setText(0, u"g"_s);
        QTest::qWait(50);
        ASSERT_EQ(answerer.texts().size(), 1);
        EXPECT_TRUE(answerer.texts().first().contains(u"refused: g"_s)) << answerer.joined();
    }
    EXPECT_EQ(view.Item(0)->Caption(), u"f"_s);

    // Read-only removes the editable flag from the rows.
    view.SetReadOnly(true);
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsEditable);

    int doubleClicks = 0;
    view.OnDblClick = [&doubleClicks](QObject *) { ++doubleClicks; };
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    EXPECT_EQ(doubleClicks, 1);
}
