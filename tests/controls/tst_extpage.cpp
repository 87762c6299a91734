/*
 * Tests how TExtPageControl picks the control that ends each tab page. GetLastControls fills a
 * list with the name of each page's last control and reports the last of them as the end control.
 * The cases cover tab-order ties, hidden, disabled and nested controls, controls without a tab
 * order, the user-field and browse pages, and a cap on the number of pages.
 */
#include "controls/extpage.h"
#include "platform/components/formloader.h"
#include "platform/widgets/extctrls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/stdcontrols.h"

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

struct PageEndFixture : ::testing::Test
{
    plat::TForm form;
    TExtPageControl *pages = new TExtPageControl(&form);

    void SetUp() override { pages->SetParent(&form); }
    plat::TTabSheet *addPage(const QString &name)
    {
        auto *page = new plat::TTabSheet(&form);
        page->SetName(name);
        page->SetParent(pages);
        return page;
    }
    // The default -1 is what the design-order test passes for a control with no tab order.
    template<typename T>
    T *addControl(plat::TTabSheet *page, const QString &name, int tabOrder = -1)
    {
        auto *control = new T(&form);
        control->SetName(name);
        control->SetParent(page);
        control->SetTabOrder(tabOrder);
        return control;
    }
};

} // namespace

TEST_F(PageEndFixture, EachPageEndsWithItsHighestUsableTabOrder)
{
    auto *head = addPage(u"tbsHead1"_s);
    addControl<plat::TEdit>(head, u"edA"_s, 0);
    addControl<plat::TEdit>(head, u"edC"_s, 2);
    addControl<plat::TEdit>(head, u"edB"_s, 1);
    // The hidden edit (order 5) and the disabled one (order 6) are passed over, so edC with order
    // 2 ends the first page.
    addControl<plat::TEdit>(head, u"edHidden"_s, 5)->SetVisible(false);
    addControl<plat::TEdit>(head, u"edOff"_s, 6)->SetEnabled(false);
    new plat::TLabel(&form); // not windowed: never a page end

    auto *second = addPage(u"tbsHead2"_s);
    auto *first = addControl<plat::TEdit>(second, u"edX"_s, 3);
    addControl<plat::TEdit>(second, u"edY"_s, 3); // equal order: the first found wins
    // The panel, with order 1, loses to edX's 3. edNested's 9 does not count because its parent is
    // the panel, not the page.
    auto *panel = addControl<plat::TPanel>(second, u"pnlInner"_s, 1);
    addControl<plat::TEdit>(nullptr, u"edNested"_s, 9)
        ->SetParent(panel); // not directly on the page

    QStringList names;
    plat::TWinControl *end = nullptr;
    pages->GetLastControls(names, end);
    EXPECT_EQ(names, (QStringList { u"edC"_s, u"edX"_s }));
    // end is the end control of the last counted page, here edX.
    EXPECT_EQ(end, first);
}

TEST_F(PageEndFixture, DesignOrderStandsInForAMissingTabOrder)
{
    auto *head = addPage(u"tbsHead1"_s);
    // With no tab orders set, the control placed later on the page counts as the last.
    addControl<plat::TEdit>(head, u"edFirst"_s);
    auto *placedLast = addControl<plat::TEdit>(head, u"edSecond"_s);
    QStringList names;
    plat::TWinControl *end = nullptr;
    pages->GetLastControls(names, end);
    EXPECT_EQ(names, QStringList { u"edSecond"_s });
    EXPECT_EQ(end, placedLast);
}

TEST_F(PageEndFixture, TheUserFieldAndBrowsePagesAtTheEndAreLeftOut)
{
    struct Case
    {
        QStringList pageNames;
        QStringList expected;
    };
    // The page names are matched without regard to case, so tbsudf and tbsbrowse are left out just
    // like TbsUDF and TbsBrowse.
    const QList<Case> cases = {
        { { u"tbsHead1"_s, u"TbsUDF"_s, u"TbsBrowse"_s }, { u"ed_tbsHead1"_s } },
        { { u"tbsHead1"_s, u"tbsudf"_s, u"tbsbrowse"_s }, { u"ed_tbsHead1"_s } },
        // Only the last page may be the browse page, and the user-field page only before it.
        { { u"tbsHead1"_s, u"TbsUDF"_s }, { u"ed_tbsHead1"_s } },
        { { u"TbsUDF"_s, u"tbsHead1"_s, u"TbsBrowse"_s }, { u"ed_TbsUDF"_s, u"ed_tbsHead1"_s } },
        { { u"TbsBrowse"_s, u"tbsHead1"_s }, { u"ed_TbsBrowse"_s, u"ed_tbsHead1"_s } },
        { { u"TbsUDF"_s, u"TbsBrowse"_s }, {} },
    };
    for (const Case &c : cases) {
        plat::TForm window;
        auto *control = new TExtPageControl(&window);
        control->SetParent(&window);
        for (const QString &name : c.pageNames) {
            auto *page = new plat::TTabSheet(&window);
            page->SetName(name);
            page->SetParent(control);
            auto *edit = new plat::TEdit(&window);
            edit->SetName(u"ed_"_s + name);
            edit->SetParent(page);
        }
        QStringList names;
        plat::TWinControl *end = nullptr;
        control->GetLastControls(names, end);
        EXPECT_EQ(names, c.expected) << c.pageNames.join(u',').toStdString();
        // With no page counted, end stays null. That matches value(-1) on the empty expected list,
        // which is an empty string.
        EXPECT_EQ(end ? end->Name() : QString(), c.expected.value(c.expected.size() - 1))
            << c.pageNames.join(u',').toStdString();
    }
}

TEST_F(PageEndFixture, OnlyTheFirstSixteenPagesCount)
{
    // 18 pages with one edit each. Only ed0 to ed15 are reported, and the end control is the
    // sixteenth.
    for (int i = 0; i < 18; ++i)
        addControl<plat::TEdit>(addPage(u"tbs%1"_s.arg(i)), u"ed%1"_s.arg(i));
    QStringList names;
    plat::TWinControl *end = nullptr;
    pages->GetLastControls(names, end);
    ASSERT_EQ(names.size(), 16);
    EXPECT_EQ(names.last(), u"ed15"_s);
    EXPECT_EQ(end->Name(), u"ed15"_s);
}

TEST(ExtPageControl, FormResourcesKnowTheClass)
{
    // After registration, the class name given in a form resource creates a TExtPageControl.
    registerExtControls();
    plat::TComponent owner;
    EXPECT_NE(qobject_cast<TExtPageControl *>(plat::createComponent(u"TExtPageControl"_s, &owner)),
              nullptr);
}
