/*
 * Tests the pugixml document helpers: NewXMLDocument gives an empty document, and LoadXMLText
 * parses Qt text into one and reports any error through a string.
 */
#include "kernel/xmlutils.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace zami;

TEST(XmlUtils, NewDocumentIsEmpty)
{
    const auto doc = NewXMLDocument();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->first_child());
}

TEST(XmlUtils, LoadsChineseTextWhateverItsDeclarationSays)
{
    // The stale value shows a successful load empties the error string. The GB2312 declaration
    // does not stop the Chinese text from reading back as UTF-8.
    QString error = QStringLiteral("stale");
    const auto doc
        = LoadXMLText(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><Field "
                                     "Name=\"MA002\">名称</Field></Root>"),
                      &error);
    EXPECT_TRUE(error.isEmpty());
    const pugi::xml_node field = doc->child("Root").child("Field");
    EXPECT_STREQ(field.attribute("Name").value(), "MA002");
    EXPECT_EQ(QString::fromUtf8(field.text().get()), QStringLiteral("名称"));
}

TEST(XmlUtils, MalformedTextGivesAnEmptyDocumentAndSaysWhere)
{
    QString error;
    // A parse failure still returns a document, but an empty one, and the error text gives the
    // position.
    const auto doc = LoadXMLText(QStringLiteral("<Root><Open></Root>"), &error);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->first_child());
    EXPECT_TRUE(error.contains(QLatin1String("at character"))) << error.toStdString();
}
