#include "platform/data/datapacket.h"

#include <gtest/gtest.h>

using plat::DataPacket;
using plat::EConvertError;
using plat::OleVariant;

namespace {

DataPacket twoFieldPacket()
{
    DataPacket p;
    p.fields.append({ QStringLiteral("MA001"), plat::FieldKind::String, 10, true, true, {} });
    p.fields.append({ QStringLiteral("UDF52"), plat::FieldKind::Float, 0, false, false, {} });
    p.rows = { { "000001", 1.25 }, { "000002", OleVariant::null() } };
    p.more = true;
    return p;
}

TEST(DataPacket, RowsAndFieldsCrossAsVariantUnchanged)
{
    const DataPacket sent = twoFieldPacket();
    const DataPacket back = DataPacket::fromVariant(sent.toVariant());
    ASSERT_EQ(back.fields.size(), 2);
    EXPECT_EQ(back.fields[0].name, QStringLiteral("MA001"));
    EXPECT_TRUE(back.fields[0].key);
    EXPECT_EQ(back.fields[1].kind, plat::FieldKind::Float);
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_EQ(back.rows[0][0].toString(), QStringLiteral("000001"));
    EXPECT_EQ(back.rows[0][1].toDouble(), 1.25);
    EXPECT_TRUE(back.rows[1][1].isNull());
    EXPECT_TRUE(back.more);

    DataPacket empty = twoFieldPacket();
    empty.rows.clear();
    empty.more = false;
    const DataPacket emptyBack = DataPacket::fromVariant(std::move(empty).toVariant());
    EXPECT_TRUE(emptyBack.rows.isEmpty());
    EXPECT_FALSE(emptyBack.more);
}

TEST(DataPacket, MalformedRowsAreRefused)
{
    const OleVariant fields = twoFieldPacket().toVariant().element(1);
    const OleVariant grid = OleVariant::createArray({ { 0, 1 }, { 0, 1 } });
    const struct
    {
        const char *what;
        OleVariant rows;
    } cases[] = {
        { "row list no array", "rows" },
        { "row list of two dimensions", grid },
        { "row no array", OleVariant::arrayOf({ OleVariant::arrayOf({ "a", 1 }), 7 }) },
        { "row of two dimensions", OleVariant::arrayOf({ grid }) },
        { "row too short", OleVariant::arrayOf({ OleVariant::arrayOf({ "a" }) }) },
        { "row too long", OleVariant::arrayOf({ OleVariant::arrayOf({ "a", 1, 2 }) }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(
            DataPacket::fromVariant(OleVariant::arrayOf({ "ZDP1", fields, c.rows, false })),
            EConvertError);
    }
}

TEST(ReconcileErrors, AppliedValuesCrossOnlyWhenThereAreAny)
{
    plat::ReconcileErrors sent;
    sent.entries.append({ 2,
                          plat::ChangeKind::Modify,
                          QStringLiteral("changed"),
                          QStringLiteral("CUSMA MA001='02'"),
                          plat::ReconcileCode::Changed,
                          4,
                          {} });
    // Without applied values the answer keeps its two-item form.
    EXPECT_EQ(sent.toVariant().elements().size(), 2u);
    sent.applied.append({ 0, { OleVariant(), OleVariant(7) } });
    const plat::ReconcileErrors back = plat::ReconcileErrors::fromVariant(sent.toVariant());
    ASSERT_EQ(back.entries.size(), 1);
    EXPECT_EQ(back.entries[0].context, QStringLiteral("CUSMA MA001='02'"));
    EXPECT_EQ(back.entries[0].previousError, 4);
    ASSERT_EQ(back.applied.size(), 1);
    EXPECT_EQ(back.applied[0].changeIndex, 0);
    ASSERT_EQ(back.applied[0].values.size(), 2);
    EXPECT_TRUE(back.applied[0].values[0].isEmpty());
    EXPECT_EQ(back.applied[0].values[1].toInt(), 7);

    const OleVariant entries = sent.toVariant().element(1);
    const struct
    {
        const char *what;
        OleVariant errors;
    } malformed[] = {
        { "four items", OleVariant::arrayOf({ "ZRE1", entries, OleVariant::fromList({}), 1 }) },
        { "other tag", OleVariant::arrayOf({ "ZDP1", entries }) },
        { "applied no array", OleVariant::arrayOf({ "ZRE1", entries, 3 }) },
        { "applied change of one item",
          OleVariant::arrayOf(
              { "ZRE1", entries, OleVariant::arrayOf({ OleVariant::arrayOf({ 0 }) }) }) },
        { "applied values no array",
          OleVariant::arrayOf(
              { "ZRE1", entries, OleVariant::arrayOf({ OleVariant::arrayOf({ 0, 5 }) }) }) },
    };
    for (const auto &c : malformed) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(plat::ReconcileErrors::fromVariant(c.errors), EConvertError);
    }
}

} // namespace
