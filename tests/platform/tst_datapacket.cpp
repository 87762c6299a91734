/*
 * Checks how packet field definitions and reconcile error lists convert to and from nested
 * OleVariant arrays. Field definitions round-trip with their size, required and key flags and the
 * nested fields of a dataset field. Lookup by name ignores case and covers only the top level.
 * Reconcile errors are a tagged array that gains a third item only when applied values exist.
 * Converting back raises EConvertError for each malformed shape listed.
 */
#include "platform/data/datapacket.h"

#include <gtest/gtest.h>

using plat::EConvertError;
using plat::FieldKind;
using plat::OleVariant;
using plat::PacketField;

namespace {

TEST(DataPacket, FieldDefinitionsCrossAsVariantWithTheirNestedFields)
{
    // The aggregate items are, in order, name, kind, size, required, key and children. The second
    // field is a dataset whose two children must survive the round trip with their own flags.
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
    // The index lookup ignores case, so "detail" finds DETAIL at 1. It does not descend into
    // children, so MB001 gives -1.
    EXPECT_EQ(plat::packetFieldIndex(back, QStringLiteral("detail")), 1);
    EXPECT_EQ(plat::packetFieldIndex(back, QStringLiteral("MB001")), -1);
}

TEST(DataPacket, MalformedFieldDefinitionsAreRefused)
{
    // The whole list and each definition must be arrays. A definition with four items is refused,
    // and a fifth item, where present, must itself be an array of child definitions.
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

TEST(ReconcileErrors, AppliedValuesCrossOnlyWhenThereAreAny)
{
    plat::ReconcileErrors sent;
    // The entry carries a change index, kind, message, context, reconcile code and previous error
    // 4. Context and previous error are read back below.
    sent.entries.append({ 2,
                          plat::ChangeKind::Modify,
                          QStringLiteral("changed"),
                          QStringLiteral("CUSMA MA001='02'"),
                          plat::ReconcileCode::Changed,
                          4,
                          {} });
    // Without applied values the answer keeps its two-item form.
    EXPECT_EQ(sent.toVariant().elements().size(), 2u);
    // One applied entry names change 0 and two values; the empty first value must come back empty
    // rather than being dropped.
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

    // Item 1 of the two-item form is the entries array. Each malformed case reuses it, so the
    // cases vary only the tag, the item count and the applied part.
    const OleVariant entries = sent.toVariant().element(1);
    // Applied entries must be arrays holding a change index and a values array. A one-item entry,
    // a non-array values item, a fourth top-level item or a tag other than the one toVariant
    // writes is refused.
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
