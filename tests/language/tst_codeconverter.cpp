/*
 * Tests TCodeConverter, which reads the client code-page settings and converts forms, values and
 * texts between simplified and traditional Chinese according to its interface and data conversion
 * kinds. Each test calls configure or big5Interface before building a converter. sampleForm builds
 * a window of labels, combo boxes, a status bar, a list view and a memo. Tests run ConvertForm or
 * ConvertFormExcept over it and check texts, fonts, character sets and combo styles. Kind 0
 * changes nothing, kind 2 translates texts and fonts, and kind 4 changes only fonts and styles.
 */
#include "language/codeconverter.h"
#include "platform/widgets/form.h"
#include "platform/widgets/graphics.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/treeview.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <type_traits>
#include <utility>

using namespace zami;
using plat::OleVariant;

namespace {

// A client installation whose code pages give the wanted conversion kinds.
class CodeConverterTest : public ::testing::Test
{
protected:
    // With empty ini text the code pages take their defaults, which gives kind 0 on a 936 system.
    void configure(int systemCodePage, const QByteArray &ini)
    {
        reg.setAnsiCodePage(systemCodePage);
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        dir.writeFile(QStringLiteral("OrvaneC.ini"), ini);
    }
    // Kind 2: a GB interface shown to a Big5 user.
    void big5Interface(int systemCodePage = 936)
    {
        // Passing 950 makes the system page Big5 as well, which also brings the form caption into
        // the conversion.
        configure(systemCodePage, "[CodePage]\nUICodePage=950\nDBCodePage=936\n");
    }

    // A window as its resource would build it.
    std::unique_ptr<plat::TForm> sampleForm()
    {
        auto form = std::make_unique<plat::TForm>();
        form->SetCaption(QStringLiteral("客户资料"));
        // Names each component and, if it is a control, parents it to the form, so tests can find
        // it by name and it sits on the window.
        const auto add = [&](plat::TComponent *c, const char *name) {
            c->SetName(QLatin1String(name));
            if (auto *control = qobject_cast<plat::TControl *>(c))
                control->SetParent(form.get());
            return c;
        };
        auto *label = static_cast<plat::TLabel *>(add(new plat::TLabel(form.get()), "lblName"));
        label->SetCaption(QStringLiteral("名称"));
        label->SetHint(QStringLiteral("显示名称"));
        auto *bare = static_cast<plat::TLabel *>(add(new plat::TLabel(form.get()), "lblBare"));
        bare->SetCaption(QStringLiteral("代码"));
        auto *combo
            = static_cast<plat::TComboBox *>(add(new plat::TComboBox(form.get()), "cboKind"));
        combo->SetItems({ QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("选择") });
        // Index 2 selects the last item, used later to check that owner-drawing keeps the
        // selection.
        combo->SetItemIndex(2);
        auto *list
            = static_cast<plat::TComboBox *>(add(new plat::TComboBox(form.get()), "cboList"));
        // A drop-down list with no selection, used to check that the first item gets selected.
        list->SetStyle(plat::csDropDownList);
        list->SetItems({ QStringLiteral("类别"), QStringLiteral("项目") });
        auto *bar
            = static_cast<plat::TStatusBar *>(add(new plat::TStatusBar(form.get()), "sbMain"));
        static_cast<plat::TStatusPanel *>(bar->Panels()->Add())->SetText(QStringLiteral("就绪"));
        auto *view = static_cast<plat::TListView *>(add(new plat::TListView(form.get()), "lvList"));
        static_cast<plat::TListColumn *>(view->Columns()->Add())
            ->SetCaption(QStringLiteral("代码"));
        auto *memo = static_cast<plat::TMemo *>(add(new plat::TMemo(form.get()), "moNote"));
        memo->SetLines({ QStringLiteral("说明"), QStringLiteral("备注") });
        return form;
    }
    // Returns null when the name is unknown or the component is of another type.
    template<typename T> static T *find(plat::TForm *form, const char *name)
    {
        return qobject_cast<T *>(form->FindComponent(QLatin1String(name)));
    }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
};

} // namespace

TEST_F(CodeConverterTest, KindZeroLoadsNoTranslatorAndChangesNothing)
{
    configure(936, "");
    TCodeConverter converter;
    // A 936 system with no code-page settings gives both kinds 0, so no translator is loaded and
    // texts and font charsets are left as they were.
    EXPECT_EQ(converter.UIConvertKind(), 0);
    EXPECT_EQ(converter.DataConvertKind(), 0);
    EXPECT_FALSE(converter.HasTranslator());

    auto form = sampleForm();
    converter.ConvertForm(form.get());
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblName")->Caption(), QStringLiteral("名称"));
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblName")->Font()->Charset(), plat::DEFAULT_CHARSET);
    EXPECT_EQ(converter.ConvertUIText(OleVariant(QStringLiteral("名称"))).toString(),
              QStringLiteral("名称"));
    EXPECT_EQ(converter.ConvertDataText(OleVariant(QStringLiteral("名称"))).toString(),
              QStringLiteral("名称"));
}

TEST_F(CodeConverterTest, KindTwoShowsTheWindowInTraditionalChinese)
{
    big5Interface();
    TCodeConverter converter;
    ASSERT_EQ(converter.UIConvertKind(), 2);
    ASSERT_TRUE(converter.HasTranslator());
    auto form = sampleForm();
    converter.ConvertForm(form.get());

    // Kind 2 translates the caption and hint, replaces the font name and sets the Big5 character
    // set.
    auto *label = find<plat::TLabel>(form.get(), "lblName");
    EXPECT_EQ(label->Caption(), QStringLiteral("名稱"));
    EXPECT_EQ(label->Hint(), QStringLiteral("顯示名稱"));
    EXPECT_EQ(label->Font()->Name(), QStringLiteral("SimSun"));
    EXPECT_EQ(label->Font()->Charset(), plat::CHINESEBIG5_CHARSET);

    // A drop-down combo box becomes owner-drawn and keeps its selected item.
    auto *combo = find<plat::TComboBox>(form.get(), "cboKind");
    EXPECT_EQ(combo->Style(), plat::csOwnerDrawVariable);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Items().last(), QStringLiteral("選擇"));
    // A list without a selection gets its first item selected.
    auto *list = find<plat::TComboBox>(form.get(), "cboList");
    // csDropDownList becomes csOwnerDrawFixed, while the plain drop-down style becomes
    // csOwnerDrawVariable.
    EXPECT_EQ(list->Style(), plat::csOwnerDrawFixed);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(list->Items(), (QStringList { QStringLiteral("類別"), QStringLiteral("項目") }));

    auto *bar = find<plat::TStatusBar>(form.get(), "sbMain");
    EXPECT_EQ(bar->Panel(0)->Text(), QStringLiteral("就緒"));
    auto *view = find<plat::TListView>(form.get(), "lvList");
    // Column captions are translated even when the list view holds no items.
    EXPECT_EQ(view->Column(0)->Caption(), QStringLiteral("代碼")) << "also without items";
    EXPECT_EQ(find<plat::TMemo>(form.get(), "moNote")->Lines(),
              (QStringList { QStringLiteral("說明"), QStringLiteral("備註") }));
    // The caption follows the system code page, not the interface.
    EXPECT_EQ(form->Caption(), QStringLiteral("客户资料"));
}

TEST_F(CodeConverterTest, FormCaptionIsConvertedOnABig5System)
{
    // With 950 as the system code page, SysCodePage is "950" and the form caption is translated as
    // well.
    big5Interface(950);
    TCodeConverter converter;
    ASSERT_EQ(converter.SysCodePage(), QStringLiteral("950"));
    auto form = sampleForm();
    converter.ConvertForm(form.get());
    EXPECT_EQ(form->Caption(), QStringLiteral("客戶資料"));
}

TEST_F(CodeConverterTest, KindFourChangesFontsAndStylesOnly)
{
    // A 950 system with a GB interface and Big5 data gives interface kind 4 and data kind 1. Texts
    // stay simplified, but the font gets the GB2312 character set and combo boxes still become
    // owner-drawn.
    configure(950, "[CodePage]\nUICodePage=936\nDBCodePage=950\n");
    TCodeConverter converter;
    ASSERT_EQ(converter.UIConvertKind(), 4);
    ASSERT_EQ(converter.DataConvertKind(), 1);
    auto form = sampleForm();
    converter.ConvertForm(form.get());

    auto *label = find<plat::TLabel>(form.get(), "lblName");
    EXPECT_EQ(label->Caption(), QStringLiteral("名称"));
    EXPECT_EQ(label->Font()->Name(), QStringLiteral("SimSun"));
    EXPECT_EQ(label->Font()->Charset(), plat::GB2312_CHARSET);
    EXPECT_EQ(find<plat::TComboBox>(form.get(), "cboKind")->Style(), plat::csOwnerDrawVariable);
    EXPECT_EQ(find<plat::TComboBox>(form.get(), "cboList")->Style(), plat::csOwnerDrawFixed);
    EXPECT_EQ(find<plat::TListView>(form.get(), "lvList")->Column(0)->Caption(),
              QStringLiteral("代码"));
    EXPECT_EQ(find<plat::TStatusBar>(form.get(), "sbMain")->Panel(0)->Text(),
              QStringLiteral("就绪"));
}

TEST_F(CodeConverterTest, ExceptionEntriesKeepPropertiesOrWholeComponents)
{
    big5Interface();
    TCodeConverter converter;
    auto form = sampleForm();
    auto *label = find<plat::TLabel>(form.get(), "lblName");
    auto *bare = find<plat::TLabel>(form.get(), "lblBare");
    // Both labels start with ParentFont set, so the later checks show the converter switched it
    // off.
    ASSERT_TRUE(label->ParentFont() && bare->ParentFont());

    // An exception is either a [component, property] pair or a bare component name.
    const OleVariant exceptions = OleVariant::arrayOf(
        { OleVariant::arrayOf({ QStringLiteral("LBLNAME"), QStringLiteral("Caption") }),
          QStringLiteral("lblBare") });
    converter.ConvertFormExcept(form.get(), exceptions);
    // A pair is stored as component name and property joined by the \x03 character, in the case
    // given. LBLNAME still matches lblName.
    EXPECT_EQ(converter.ExceptList(),
              (QStringList { QStringLiteral("LBLNAME\x03") + QStringLiteral("Caption"),
                             QStringLiteral("lblBare") }));

    // Named with Caption: everything but the caption is converted.
    EXPECT_EQ(label->Caption(), QStringLiteral("名称"));
    EXPECT_EQ(label->Hint(), QStringLiteral("顯示名稱"));
    EXPECT_EQ(label->Font()->Charset(), plat::CHINESEBIG5_CHARSET);
    // ParentFont is cleared even though part of this component was left alone.
    EXPECT_FALSE(label->ParentFont());
    // A bare name: nothing converted, the font is its own from now on.
    EXPECT_EQ(bare->Caption(), QStringLiteral("代码"));
    EXPECT_EQ(bare->Font()->Charset(), plat::DEFAULT_CHARSET);
    EXPECT_FALSE(bare->ParentFont());
    // Components without an entry are converted as usual.
    EXPECT_EQ(find<plat::TStatusBar>(form.get(), "sbMain")->Panel(0)->Text(),
              QStringLiteral("就緒"));
}

TEST_F(CodeConverterTest, ExceptionEntryMatchesPropertyNamesNotTheComponentName)
{
    big5Interface();
    TCodeConverter converter;
    auto form = sampleForm();
    // "moNote" holds no property name; its lines are converted, its text is kept.
    auto *memo = find<plat::TMemo>(form.get(), "moNote");
    // The new name contains Caption and Text, yet only the listed Font is kept: the lines are
    // converted and the charset stays default.
    memo->SetName(QStringLiteral("moCaptionText"));
    converter.ConvertFormExcept(
        form.get(),
        OleVariant::arrayOf(
            { OleVariant::arrayOf({ QStringLiteral("moCaptionText"), QStringLiteral("Font") }) }));
    EXPECT_EQ(memo->Lines().first(), QStringLiteral("說明"));
    EXPECT_EQ(memo->Font()->Charset(), plat::DEFAULT_CHARSET);
}

TEST_F(CodeConverterTest, ConvertValueWalksArraysAndLeavesOtherValues)
{
    big5Interface();
    TCodeConverter converter;

    // Bounds are [0..1] by [1..2], so the elements are addressed by the array's own low bounds,
    // not from zero.
    OleVariant grid = OleVariant::createArray({ { 0, 1 }, { 1, 2 } });
    grid.setElement(0, 1, QStringLiteral("名称"));
    grid.setElement(0, 2, QStringLiteral("代码"));
    grid.setElement(1, 1, QStringLiteral("就绪"));
    grid.setElement(1, 2, 42);
    // With first argument 2 simplified text becomes traditional; argument 1 turns traditional
    // back, and argument 3 leaves this simplified text as it is.
    const OleVariant converted = converter.ConvertValue(2, grid);
    EXPECT_EQ(converted.element(0, 1).toString(), QStringLiteral("名稱"));
    EXPECT_EQ(converted.element(0, 2).toString(), QStringLiteral("代碼"));
    EXPECT_EQ(converted.element(1, 1).toString(), QStringLiteral("就緒"));
    EXPECT_EQ(converted.element(1, 2), OleVariant(42));
    EXPECT_EQ(grid.element(0, 1).toString(), QStringLiteral("名称")) << "the input is a copy";

    const OleVariant nested = converter.ConvertValue(
        2,
        OleVariant::arrayOf(
            { QStringLiteral("说明"), OleVariant::arrayOf({ QStringLiteral("备注") }) }));
    EXPECT_EQ(nested.element(0).toString(), QStringLiteral("說明"));
    EXPECT_EQ(nested.element(1).element(0).toString(), QStringLiteral("備註"));

    // Numbers keep both value and kind, and null stays null.
    EXPECT_EQ(converter.ConvertValue(2, OleVariant(7)), OleVariant(7));
    EXPECT_EQ(converter.ConvertValue(2, OleVariant(7)).kind(), OleVariant(7).kind());
    EXPECT_TRUE(converter.ConvertValue(2, OleVariant::null()).isNull());
    EXPECT_EQ(converter.ConvertValue(3, OleVariant(QStringLiteral("名称"))).toString(),
              QStringLiteral("名称"));
    EXPECT_EQ(converter.ConvertValue(1, OleVariant(QStringLiteral("名稱"))).toString(),
              QStringLiteral("名称"));
}

TEST_F(CodeConverterTest, DataTextsTravelBothWays)
{
    big5Interface();
    TCodeConverter converter;
    // Data kind 2 converts database text for display, and DataToDBText turns it back before
    // storing. UIToSourceText maps interface text back to its simplified source form.
    ASSERT_EQ(converter.DataConvertKind(), 2);
    // From the GB database to the Big5 screen, and back before it is stored.
    EXPECT_EQ(converter.ConvertDataText(OleVariant(QStringLiteral("数据"))).toString(),
              QStringLiteral("數據"));
    EXPECT_EQ(converter.DataToDBText(OleVariant(QStringLiteral("數據"))).toString(),
              QStringLiteral("数据"));
    EXPECT_EQ(converter.UIToSourceText(OleVariant(QStringLiteral("名稱"))).toString(),
              QStringLiteral("名称"));
}

TEST_F(CodeConverterTest, MessageDialogOfAnEmptyTextShowsNothing)
{
    configure(936, "");
    TCodeConverter converter;
    // An empty message shows nothing and returns 0.
    EXPECT_EQ(converter.CodeConvMessageDlg(QString(), plat::mtError, { plat::mbOK }), 0);
}

TEST_F(CodeConverterTest, TreesAndGridsOnlyWithTheIncludeFlagMenusAlwaysOwnerDrawn)
{
    big5Interface();
    TCodeConverter converter;
    ASSERT_TRUE(converter.HasTranslator());
    // Tree nodes and grid cells are translated only when the include flag is true, while the main
    // menu becomes owner-drawn in both rounds.
    for (bool includeGrids : { false, true }) {
        SCOPED_TRACE(includeGrids);
        plat::TForm form;
        auto *tree = new plat::TTreeView(&form);
        tree->SetName(QStringLiteral("tvTree"));
        tree->SetParent(&form);
        plat::TTreeNode *root = tree->Add(nullptr, QStringLiteral("类别"));
        tree->Add(root, QStringLiteral("项目"));
        auto *grid = new plat::TStringGrid(&form);
        grid->SetName(QStringLiteral("sgGrid"));
        grid->SetParent(&form);
        grid->SetColCount(2);
        grid->SetRowCount(2);
        grid->SetCells(1, 1, QStringLiteral("说明"));
        auto *menu = new plat::TMainMenu(&form);
        menu->SetName(QStringLiteral("mmMain"));

        converter.ConvertForm(&form, QString(), includeGrids);
        // The root is added first, so nodes[1] is the child item whose text is checked.
        const QList<plat::TTreeNode *> nodes = tree->AllNodes();
        ASSERT_EQ(nodes.size(), 2);
        EXPECT_EQ(nodes[1]->Text(), includeGrids ? QStringLiteral("項目") : QStringLiteral("项目"));
        EXPECT_EQ(grid->Cells(1, 1),
                  includeGrids ? QStringLiteral("說明") : QStringLiteral("说明"));
        EXPECT_TRUE(menu->OwnerDraw());
    }
}

// The Big5 character set goes with interface texts converted to Big5 only.
TEST(CodeConverterFonts, CharsetFollowsTheInterfaceConversionKind)
{
    // Whatever the kind, the font name is replaced; uckNone and uckGBOnBig5System both give
    // GB2312.
    const struct
    {
        UIConvertKinds kind;
        int charset;
    } cases[] = {
        { uckNone, plat::GB2312_CHARSET },
        { uckGBToBig5, plat::CHINESEBIG5_CHARSET },
        { uckGBOnBig5System, plat::GB2312_CHARSET },
    };
    for (const auto &c : cases) {
        plat::TFont font;
        font.SetName(QStringLiteral("Tahoma"));
        TCodeConverter::ApplyUIFont(c.kind, &font);
        EXPECT_EQ(font.Name(), QLatin1String("SimSun")) << int(c.kind);
        EXPECT_EQ(font.Charset(), c.charset) << int(c.kind);
    }
    // The converter's accessors return the same enum types as the ini reader's fields.
    static_assert(
        std::is_same_v<decltype(std::declval<TCodeConverter>().UIConvertKind()), UIConvertKinds>);
    static_assert(std::is_same_v<decltype(std::declval<TCodeConverter>().DataConvertKind()),
                                 DataConvertKinds>);
}
