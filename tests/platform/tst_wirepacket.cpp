/*
 * Tests that a WirePacket survives the round trip through its OleVariant wire form, and that
 * fromVariant refuses malformed input. toVariant turns the field list, the rows and eof into a
 * four-item array, and fromVariant reads that array back into a packet. The tests check that
 * names, kinds, the key flag, values, nulls and eof come back unchanged. They also check that the
 * last item holds the negation of eof, and that each malformed shape throws EConvertError.
 */
#include "platform/data/wirepacket.h"

#include <gtest/gtest.h>

using plat::EConvertError;
using plat::OleVariant;
using plat::WirePacket;

namespace {

// Builds a packet with two fields, the first marked key, and two rows, the second with a null in
// the float column; eof is false, so the flag on the wire is true.
WirePacket twoFieldPacket()
{
    WirePacket p;
    p.fields.append({ QStringLiteral("MA001"), plat::FieldKind::String, 10, true, true, {} });
    p.fields.append({ QStringLiteral("UDF52"), plat::FieldKind::Float, 0, false, false, {} });
    p.rows = { { "000001", 1.25 }, { "000002", OleVariant::null() } };
    p.eof = false;
    return p;
}

TEST(WirePacket, RowsAndFieldsCrossAsVariantUnchanged)
{
    const WirePacket sent = twoFieldPacket();
    const WirePacket back = WirePacket::fromVariant(sent.toVariant());
    ASSERT_EQ(back.fields.size(), 2);
    EXPECT_EQ(back.fields[0].name, QStringLiteral("MA001"));
    EXPECT_TRUE(back.fields[0].key);
    EXPECT_EQ(back.fields[1].kind, plat::FieldKind::Float);
    // fieldIndex ignores case: the lower-case udf52 finds the field stored as UDF52 at index 1.
    EXPECT_EQ(back.fieldIndex(QStringLiteral("udf52")), 1);
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_EQ(back.rows[0][0].toString(), QStringLiteral("000001"));
    EXPECT_EQ(back.rows[0][1].toDouble(), 1.25);
    EXPECT_TRUE(back.rows[1][1].isNull());
    EXPECT_FALSE(back.eof);

    WirePacket empty = twoFieldPacket();
    empty.rows.clear();
    empty.eof = true;
    // Called on an rvalue, toVariant must still carry an empty row list and eof true back through
    // fromVariant.
    const WirePacket emptyBack = WirePacket::fromVariant(std::move(empty).toVariant());
    EXPECT_TRUE(emptyBack.rows.isEmpty());
    EXPECT_TRUE(emptyBack.eof);
}

// The last item of the wire form says whether further rows follow, as it
// always has: servers and clients of either side keep understanding it.
TEST(WirePacket, LastItemOfTheWireFormTellsWhetherMoreRowsFollow)
{
    // Both eof values are tried because the wire flag is the negation: eof false must put true in
    // item 3, and eof true must put false.
    for (const bool eof : { false, true }) {
        WirePacket p = twoFieldPacket();
        p.eof = eof;
        const OleVariant v = p.toVariant();
        // The items here are the tag, the field list, the row list and the more-rows flag.
        ASSERT_EQ(v.elementCount(), 4);
        EXPECT_EQ(v.element(0).toString(), QStringLiteral("ZDP1"));
        EXPECT_EQ(v.element(3), OleVariant(!eof));
        // The static overload builds the wire form from fields, rows and eof without a packet
        // object, and must write the same flag.
        const OleVariant built
            = WirePacket::toVariant(p.fields, { OleVariant::arrayOf({ "1", 2.0 }) }, eof);
        EXPECT_EQ(built.element(3), OleVariant(!eof));
        // A hand-built array whose last item is !eof must read back as the original eof.
        EXPECT_EQ(WirePacket::fromVariant(
                      OleVariant::arrayOf({ "ZDP1", v.element(1), v.element(2), !eof }))
                      .eof,
                  eof);
    }
}

TEST(WirePacket, MalformedRowsAreRefused)
{
    // Item 1 of a valid wire form gives a well-formed two-field list, so the cases below fail on
    // the tag, the item count or the shape of the rows rather than on the fields.
    const OleVariant fields = twoFieldPacket().toVariant().element(1);
    // A two-by-two array built with explicit bounds, used wherever a one-dimensional list is
    // required.
    const OleVariant grid = OleVariant::createArray({ { 0, 1 }, { 0, 1 } });
    const struct
    {
        const char *what;
        OleVariant packet;
    } cases[] = {
        { "no array", "packet" },
        { "other tag", OleVariant::arrayOf({ "ZDL1", fields, OleVariant::fromList({}), false }) },
        { "three items", OleVariant::arrayOf({ "ZDP1", fields, OleVariant::fromList({}) }) },
        { "row list no array", OleVariant::arrayOf({ "ZDP1", fields, "rows", false }) },
        { "row list of two dimensions", OleVariant::arrayOf({ "ZDP1", fields, grid, false }) },
        { "row no array",
          OleVariant::arrayOf({ "ZDP1", fields,
                                OleVariant::arrayOf({ OleVariant::arrayOf({ "a", 1 }), 7 }),
                                false }) },
        { "row of two dimensions",
          OleVariant::arrayOf({ "ZDP1", fields, OleVariant::arrayOf({ grid }), false }) },
        { "row too short",
          OleVariant::arrayOf(
              { "ZDP1", fields, OleVariant::arrayOf({ OleVariant::arrayOf({ "a" }) }), false }) },
        { "row too long",
          OleVariant::arrayOf({ "ZDP1", fields,
                                OleVariant::arrayOf({ OleVariant::arrayOf({ "a", 1, 2 }) }),
                                false }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must throw rather than return a packet; rows with one or three values fail
        // because the field list has two fields.
        EXPECT_THROW(WirePacket::fromVariant(c.packet), EConvertError);
    }
}

} // namespace
