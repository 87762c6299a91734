#include "platform/data/datapacket.h"

#include <gtest/gtest.h>

using plat::EConvertError;
using plat::FieldKind;
using plat::OleVariant;
using plat::PacketField;

namespace {

TEST(DataPacket, FieldDefinitionsCrossAsVariantWithTheirNestedFields)
{
    const QList<PacketField> fields {
        { QStringLiteral("MA001"), FieldKind::String, 6, true, true, {} },
        { QStringLiteral("DETAIL"),
          FieldKind::DataSet,
          0,
          false,
          false,
          { { QStringLiteral("MB001"), FieldKind::String, 6, true, false, {} },
            { QStringLiteral("MB002"), FieldKind::Integer, 0, false, false, {} } } },
    };
    const QList<PacketField> back
        = plat::packetFieldsFromVariant(plat::packetFieldsToVariant(fields));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].name, QStringLiteral("MA001"));
    EXPECT_EQ(back[0].size, 6);
    EXPECT_TRUE(back[0].required);
    EXPECT_TRUE(back[0].key);
    EXPECT_EQ(back[1].kind, FieldKind::DataSet);
    ASSERT_EQ(back[1].children.size(), 2);
    EXPECT_TRUE(back[1].children[0].required);
    EXPECT_FALSE(back[1].children[0].key);
    EXPECT_EQ(back[1].children[1].kind, FieldKind::Integer);
    EXPECT_EQ(plat::packetFieldIndex(back, QStringLiteral("detail")), 1);
    EXPECT_EQ(plat::packetFieldIndex(back, QStringLiteral("MB001")), -1);
}

TEST(DataPacket, MalformedFieldDefinitionsAreRefused)
{
    const struct
    {
        const char *what;
        OleVariant fields;
    } cases[] = {
        { "no array", "MA001" },
        { "definition no array", OleVariant::arrayOf({ "MA001" }) },
        { "four items", OleVariant::arrayOf({ OleVariant::arrayOf({ "MA001", 1, 6, 0 }) }) },
        { "children no array",
          OleVariant::arrayOf({ OleVariant::arrayOf({ "D", 10, 0, 0, "children" }) }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(plat::packetFieldsFromVariant(c.fields), EConvertError);
    }
}

} // namespace
