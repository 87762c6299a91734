/*
 * Tests TMT_Doc, an XML user-settings document rooted at MT_User, whose Components element holds
 * one Component per control ID. The checks cover the default text, selecting IDs with an XPath
 * filter, reading a single setting, creating missing elements, and rejecting text that does not
 * parse.
 */
#include "custom/mt_doc.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

// Two of the three Required entries are -1, and edMA002's 0 must not be selected.
const QString settings = uR"(<?xml version="1.0" encoding="GB2312"?>
<MT_User CompanyID="KV" ProgID="ZAMI04">
  <Components>
    <Component ID="edMA001"><Required>-1</Required><DisplayLabel>类别</DisplayLabel></Component>
    <Component ID="edMA002"><Required>0</Required></Component>
    <Component ID="edUDF01"><Required>-1</Required></Component>
    <Component ID="it's"><Caption>引号</Caption></Component>
  </Components>
</MT_User>)"_s;

} // namespace

TEST(MT_Doc, DefaultDocumentHasAnEmptyComponentsElement)
{
    TMT_Doc doc;
    EXPECT_STREQ(doc.Root().name(), "MT_User");
    EXPECT_TRUE(doc.Components());
    EXPECT_FALSE(doc.Components().first_child());
    EXPECT_EQ(doc.SelectComponentIDs(u"Components/*[Required='-1']"_s), QString());
    // One line, as the server stores it.
    EXPECT_FALSE(TMT_Doc::DefaultText().contains(u'\n'));
    EXPECT_TRUE(TMT_Doc::DefaultText().contains(u"<!-- TavoroERP用户设置 -->"_s));
}

TEST(MT_Doc, RequiredComponentsGiveTheirFieldNames)
{
    TMT_Doc doc(settings);
    // The IDs come back without their ed prefix, joined by commas: edMA001 and edUDF01 give
    // MA001,UDF01.
    EXPECT_EQ(doc.SelectComponentIDs(u"Components/*[Required='-1']"_s), u"MA001,UDF01"_s);
    EXPECT_EQ(doc.GetComponentSetting(u"edMA001"_s, u"DisplayLabel"_s), u"类别"_s);
    // A missing setting or a missing component both give an empty string.
    EXPECT_EQ(doc.GetComponentSetting(u"edMA001"_s, u"Visible"_s), QString());
    EXPECT_EQ(doc.GetComponentSetting(u"edNone"_s, u"Required"_s), QString());
    // An ID with a quote is found as it is written.
    EXPECT_EQ(doc.GetComponentSetting(u"it's"_s, u"Caption"_s), u"引号"_s);
}

TEST(MT_Doc, MissingComponentsElementIsCreated)
{
    TMT_Doc doc(u"<MT_User/>"_s);
    EXPECT_TRUE(doc.Components());
    // The element is added while loading, so Text already contains it.
    EXPECT_EQ(doc.Text(), u"<MT_User><Components/></MT_User>"_s);
}

TEST(MT_Doc, ChildNodeByIDAppendsOnlyWhenAsked)
{
    TMT_Doc doc;
    // With false the call only looks. With true it appends a Component with that ID, and later
    // lookups return the same node.
    EXPECT_FALSE(doc.ChildNodeByID(doc.Components(), u"Component"_s, u"edMA001"_s, false));
    pugi::xml_node made = doc.ChildNodeByID(doc.Components(), u"Component"_s, u"edMA001"_s, true);
    ASSERT_TRUE(made);
    EXPECT_STREQ(made.attribute("ID").value(), "edMA001");
    EXPECT_EQ(doc.ChildNodeByID(doc.Components(), u"Component"_s, u"edMA001"_s, false), made);
}

TEST(MT_Doc, TextThatDoesNotLoadRaisesAndKeepsTheDocument)
{
    TMT_Doc doc(settings);
    // Unclosed XML and empty text both throw, and the settings loaded earlier still answer.
    EXPECT_THROW(doc.LoadFromText(u"<MT_User><Components>"_s), plat::Exception);
    EXPECT_THROW(doc.LoadFromText(QString()), plat::Exception);
    EXPECT_EQ(doc.SelectComponentIDs(u"Components/*[Required='-1']"_s), u"MA001,UDF01"_s);
}
