/*
 * Tests saving and loading a grid's column arrangement (order, display width and display format)
 * to one .ugs file per user and program under a views folder. A shared file at the folder root
 * serves users who have none. Each test builds a fresh three-column dataset, saves or writes a
 * file, and loads it into another dataset.
 */
#include "custom/gridview.h"
#include "platform/core/inifile.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>

using namespace zami;
using namespace plat;
using namespace Qt::StringLiterals;

namespace {

// The columns of a browse grid: code, name, quantity, in design order.
std::unique_ptr<TDataSet> dataSet(const QString &name = u"cdsMain"_s)
{
    auto ds = std::make_unique<TDataSet>();
    ds->SetName(name);
    ds->FieldDefs()
        = { { u"MA001"_s, ftString, 6 }, { u"MA002"_s, ftString, 20 }, { u"QTY"_s, ftFloat, 0 } };
    ds->Open();
    return ds;
}

// Field names in their current index order, used to compare arrangements.
QStringList order(const TDataSet &ds)
{
    QStringList names;
    for (const TField *f : ds.Fields())
        names << f->FieldName();
    return names;
}

struct GridView : ::testing::Test
{
    zt::TempDir dir;
    QString folder() const { return dir.filePath(u"views"_s); }
};

} // namespace

TEST_F(GridView, ASavedArrangementComesBackInAnotherWindow)
{
    auto saved = dataSet();
    // Moving QTY to index 0 shifts the others, giving QTY, MA001, MA002.
    saved->FieldByName(u"QTY"_s)->SetIndex(0);
    saved->FieldByName(u"MA002"_s)->SetDisplayWidth(33);
    saved->FieldByName(u"QTY"_s)->SetDisplayFormat(u"#,##0.00"_s);
    SaveGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *saved);
    ASSERT_TRUE(dir.exists(u"views/DS/ZAMI04C.ugs"_s)) << "the user's folder is made";

    auto shown = dataSet();
    EXPECT_TRUE(LoadGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *shown));
    EXPECT_EQ(order(*shown), (QStringList { u"QTY"_s, u"MA001"_s, u"MA002"_s }));
    EXPECT_EQ(shown->FieldByName(u"MA002"_s)->DisplayWidth(), 33);
    EXPECT_EQ(shown->FieldByName(u"QTY"_s)->DisplayFormat(), u"#,##0.00"_s);

    // Saving again replaces the section rather than adding to it.
    saved->FieldByName(u"QTY"_s)->SetIndex(2);
    SaveGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *saved);
    auto again = dataSet();
    LoadGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *again);
    EXPECT_EQ(order(*again), (QStringList { u"MA001"_s, u"MA002"_s, u"QTY"_s }));
}

TEST_F(GridView, WithoutAFileTheDesignStays)
{
    auto ds = dataSet();
    const int width = ds->FieldByName(u"MA002"_s)->DisplayWidth();
    EXPECT_FALSE(LoadGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *ds));
    EXPECT_EQ(order(*ds), (QStringList { u"MA001"_s, u"MA002"_s, u"QTY"_s }));
    EXPECT_EQ(ds->FieldByName(u"MA002"_s)->DisplayWidth(), width);
}

TEST_F(GridView, TheSharedFileServesOnlyUsersWithoutTheirOwn)
{
    // Each line is field=index;width, optionally followed by ;format. LIN has no folder of its
    // own, so this shared file applies.
    dir.writeFile(u"views/ZAMI04C.ugs"_s, "[cdsMain]\nMA002=0;40\nMA001=1;8\nQTY=2;10\n");
    auto other = dataSet();
    EXPECT_TRUE(LoadGridView(folder(), u"LIN"_s, u"ZAMI04C"_s, *other));
    EXPECT_EQ(order(*other), (QStringList { u"MA002"_s, u"MA001"_s, u"QTY"_s }));
    EXPECT_EQ(other->FieldByName(u"MA002"_s)->DisplayWidth(), 40);

    // Once DS has its own file, the shared one is ignored completely, even for fields the own file
    // does not name: MA002 keeps its design width.
    dir.writeFile(u"views/DS/ZAMI04C.ugs"_s, "[cdsMain]\nMA001=0;7\n");
    auto own = dataSet();
    LoadGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *own);
    EXPECT_EQ(order(*own), (QStringList { u"MA001"_s, u"MA002"_s, u"QTY"_s }));
    EXPECT_EQ(own->FieldByName(u"MA001"_s)->DisplayWidth(), 7);
    EXPECT_NE(own->FieldByName(u"MA002"_s)->DisplayWidth(), 40) << "the shared file is ignored";
}

TEST_F(GridView, UnreadableLinesAndRemovedFieldsChangeNothing)
{
    auto ds = dataSet();
    const int codeWidth = ds->FieldByName(u"MA001"_s)->DisplayWidth();
    // GONE names no field. A width of abc leaves MA001's width alone, and an index of x leaves
    // MA002's width alone. The format is trimmed, and the cdsOther section is not read for
    // cdsMain.
    dir.writeFile(u"views/DS/ZAMI04C.ugs"_s,
                  "[cdsMain]\nGONE=0;50\nMA001=0;abc\nMA002=x;30\nQTY=0;12;  0.0  \n"
                  "[cdsOther]\nMA001=2;99\n");
    LoadGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *ds);
    EXPECT_EQ(ds->FieldByName(u"MA001"_s)->DisplayWidth(), codeWidth) << "width abc";
    EXPECT_NE(ds->FieldByName(u"MA002"_s)->DisplayWidth(), 30) << "index x";
    EXPECT_EQ(order(*ds), (QStringList { u"QTY"_s, u"MA001"_s, u"MA002"_s }));
    EXPECT_EQ(ds->FieldByName(u"QTY"_s)->DisplayWidth(), 12);
    EXPECT_EQ(ds->FieldByName(u"QTY"_s)->DisplayFormat(), u"0.0"_s);
}

TEST_F(GridView, DetailDatasetsKeepASectionPerIndex)
{
    auto body = dataSet(u"cdsBody1"_s);
    // A detail dataset's section takes the index as a suffix, and -1 gives the bare name. cdsMain
    // keeps its name even when given an index.
    EXPECT_EQ(GridViewSection(*body, 2), u"cdsBody1_2"_s);
    EXPECT_EQ(GridViewSection(*body, -1), u"cdsBody1"_s);
    EXPECT_EQ(GridViewSection(*dataSet(), 2), u"cdsMain"_s);
    // An empty user name puts the file directly in the folder, which is where the shared file
    // lives.
    EXPECT_EQ(UserGridViewFile(u"/v"_s, QString(), u"ZAMI04C"_s), u"/v/ZAMI04C.ugs"_s);

    SaveGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *body, 2);
    EXPECT_TRUE(IniFile(dir.filePath(u"views/DS/ZAMI04C.ugs"_s)).sectionExists(u"cdsBody1_2"_s));
}

TEST_F(GridView, AFolderThatCannotBeMadeIsAnError)
{
    // A file standing where the views folder should be makes saving throw.
    dir.writeFile(u"views"_s, "a file where the folder should be");
    auto ds = dataSet();
    EXPECT_THROW(SaveGridView(folder(), u"DS"_s, u"ZAMI04C"_s, *ds), plat::Exception);
}
