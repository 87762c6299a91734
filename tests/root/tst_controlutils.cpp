/*
 * Checks the control helpers on a form of data-aware controls bound by field name. SetFieldsColor
 * and SetFieldsEnabled reach every control whose field appears in a separated list.
 * AddSelectedItems copies the selected list items that the target lacks. FitGridColumns shares a
 * grid's spare client width among its columns, or widens the parent when the grid is too narrow.
 * The fixture binds four controls, two of them to the same field, so one list entry can be shown
 * to reach several controls.
 */
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/dbgrids.h"
#include "platform/widgets/form.h"
#include "root/controlutils.h"

#include <QStyle>

#include <gtest/gtest.h>

using namespace plat;
using namespace Qt::StringLiterals;

namespace {

struct BoundForm : ::testing::Test
{
    TForm form;
    TDBEdit *edCode = new TDBEdit(&form);
    TDBEdit *edName = new TDBEdit(&form);
    TDBCheckBox *cbFlag = new TDBCheckBox(&form);
    TDBComboBox *cboKind = new TDBComboBox(&form);
    void SetUp() override
    {
        edCode->SetDataField(u"MA001"_s);
        edName->SetDataField(u"MA002"_s);
        // The lower-case name still matches "MA001" in the second coloring call, so names are
        // compared without regard to case.
        cbFlag->SetDataField(u"ma001"_s);
        cboKind->SetDataField(u"MA002"_s);
    }
};

} // namespace

TEST_F(BoundForm, FieldsColorSparesDataCheckAndComboBoxesUnlessMarking)
{
    const TColor before = cbFlag->Color();
    zami::SetFieldsColor(&form, u"MA001;MA002"_s, u";"_s, clYellow);
    EXPECT_EQ(edCode->Color(), clYellow);
    EXPECT_EQ(edName->Color(), clYellow);
    // With an ordinary colour the check box keeps its own; only the RGB(0, 200, 200) call below
    // recolours it.
    EXPECT_EQ(cbFlag->Color(), before);
    EXPECT_NE(cboKind->Color(), clYellow);

    // The combo box is bound to MA002, which this list leaves out, so it must keep its colour.
    zami::SetFieldsColor(&form, u"MA001"_s, u";"_s, RGB(0, 200, 200));
    EXPECT_EQ(edCode->Color(), RGB(0, 200, 200));
    EXPECT_EQ(cbFlag->Color(), RGB(0, 200, 200));
    EXPECT_NE(cboKind->Color(), RGB(0, 200, 200)) << "not in the list";
}

TEST_F(BoundForm, FieldsEnabledTakesTheNameBeforeTheFirstBlank)
{
    // Each entry is cut at its first blank, so "MA002 DESC" names MA002 and disables both controls
    // bound to it, while NOPE matches nothing and is ignored.
    zami::SetFieldsEnabled(&form, u"MA002 DESC,NOPE"_s, u","_s, false);
    EXPECT_FALSE(edName->Enabled());
    EXPECT_FALSE(cboKind->Enabled());
    EXPECT_TRUE(edCode->Enabled());
    // A null form must return without effect.
    zami::SetFieldsEnabled(nullptr, u"MA002"_s, u","_s, false); // nothing to do
}

TEST(ControlUtils, AddSelectedItemsSkipsThoseHeld)
{
    TCheckListBox source, target;
    source.SetItems({ u"a"_s, u"b"_s, u"c"_s });
    source.SetMultiSelect(true);
    source.SetSelected(0, true);
    source.SetSelected(2, true);
    target.SetItems({ u"c"_s });
    // c is already in the target, so only a is appended after it, in the source's order.
    zami::AddSelectedItems(&source, &target);
    EXPECT_EQ(target.Items(), (QStringList { u"c"_s, u"a"_s }));
}

TEST(ControlUtils, FitGridColumnsSharesTheRestOrWidensTheParent)
{
    TDataSet ds;
    ds.FieldDefs() = { { u"A"_s, ftString, 4 }, { u"B"_s, ftString, 4 }, { u"C"_s, ftString, 4 } };
    ds.Open();
    TDataSource src;
    src.SetDataSet(&ds);
    TPanel parent;
    TDBGrid grid;
    grid.SetParent(&parent);
    grid.SetDataSource(&src);
    for (int i = 0; i < 3; ++i)
        grid.SetColumnWidth(i, 50);
    const int scrollBar = grid.widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Width needed by three 50-pixel columns: the indicator plus 1, each column counted as 51, the
    // vertical scroll bar and 2 more pixels.
    const int needed = grid.IndicatorWidth() + 1 + 3 * 51 + scrollBar + 2;
    // The outer width is chosen so the client area is exactly 30 pixels wider than needed.
    grid.SetWidth(needed + 30 + grid.Width() - grid.ClientWidth());
    ASSERT_EQ(grid.ClientWidth(), needed + 30);

    // The spare 30 pixels are shared evenly, 30 / 3 = 10 each, so every column grows from 50 to 60
    // and the grid stays enabled.
    zami::FitGridColumns(&grid);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid.ColumnWidth(i), 60);
    EXPECT_TRUE(grid.Enabled());

    // Now too narrow: the columns keep 60, and instead the parent's contents are widened to needed
    // + 30.
    grid.SetWidth(100);
    zami::FitGridColumns(&grid);
    EXPECT_EQ(parent.ClientWidget()->contentsRect().width(), needed + 30);
    EXPECT_EQ(grid.ColumnWidth(0), 60);

    TDBGrid unbound; // no data source: nothing happens
    unbound.SetWidth(500);
    zami::FitGridColumns(&unbound);
    zami::FitGridColumns(nullptr);
    // Without a data source no columns are made and the grid's enabled state is left alone; a null
    // grid is accepted too.
    EXPECT_EQ(unbound.ColumnCount(), 0);
    EXPECT_TRUE(unbound.Enabled());
}
