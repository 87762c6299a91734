/*
 * Checks how a session's apply treats a delta whose fetched row no longer matches the stored
 * record, on each engine the suite is instantiated for. Each test seeds a CUSMA record through
 * `direct`, fetches it through a session with request then fetch, changes the record again outside
 * the session, and builds a Delta from the fetched packet with zt::changeDelta or by hand. Apply
 * returns ReconcileErrors and writes its error count through the pointer it is given. The tests
 * read both, then read the stored record back through `record` to see what was written. Every test
 * relies on the order request, fetch, outside change, apply.
 */
#include "platform/data/wirepacket.h"
#include "session.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

namespace {

// Each test gets its own TestServer for the engine named by the test parameter.
class ApplyConflictTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    //! Runs `sql` on the company database beside any session.
    void direct(const QString &sql)
    {
        // An ASSERT in a void helper returns only from the helper, so the test keeps running after
        // a failed open and shows its own failures as well.
        const auto db = server->openDatabase();
        ASSERT_TRUE(db);
        db->writer().execute(sql);
    }

    std::unique_ptr<zt::TestServer> server;
};

// Others' changes between a fetch and its apply that bring FLAG back to the
// value fetched (1000 changes, FLAG counting modulo 1000) leave other stamps
// behind: the stale copy is refused, never written over them.
TEST_P(ApplyConflictTest, StaleCopyIsRefusedWhenFlagWrappedBackToTheFetchedValue)
{
    // Each case seeds the stamps in `fetched` and, after the fetch, changes them by `meanwhile`.
    // The outside update never touches FLAG, so FLAG is still 7 at apply time, just as if it had
    // wrapped. For example, in "date stamped" the fetched row has FLAG 7 and MODI_DATE '20240105',
    // while the stored row has FLAG 7 and '20991231'.
    const struct
    {
        const char *what;
        plat::ChangeKind kind;
        const char *fetched;
        const char *meanwhile;
    } cases[] = {
        { "date stamped", plat::ChangeKind::Modify, "'20240105'", "MODI_DATE = '20991231'" },
        { "other modifier", plat::ChangeKind::Modify, "'20240105'", "MODIFIER = 'LIN'" },
        { "date where none was", plat::ChangeKind::Delete, "NULL", "MODI_DATE = '20991231'" },
        { "modifier cleared", plat::ChangeKind::Modify, "'20240105'", "MODIFIER = NULL" },
    };
    // One session serves all four cases; each iteration seeds record '02' again, so no case sees
    // what an earlier one left behind.
    auto m = server->session();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // %1 goes in unquoted because `fetched` is either a quoted literal or NULL.
        direct(QStringLiteral("UPDATE CUSMA SET MA002 = 'before', FLAG = 7, MODIFIER = 'DS', "
                              "MODI_DATE = %1 WHERE MA001 = '02'")
                   .arg(QLatin1String(c.fetched)));
        m->request(QStringLiteral("MA001 = '02'"));
        const plat::WirePacket p = m->fetch(20);
        ASSERT_EQ(p.rows.size(), 1);
        ASSERT_EQ(p.rows[0][p.fieldIndex("FLAG")].toInt(), 7);

        // 1000 changes by others: FLAG is 7 again, the stamps differ.
        direct(QStringLiteral("UPDATE CUSMA SET MA002 = 'theirs', ") + QLatin1String(c.meanwhile)
               + QStringLiteral(" WHERE MA001 = '02'"));

        // A modify sets MA002 to "stale" in row 0. The delete is built by hand and carries only
        // the original row, since the record it removes has no current values.
        plat::Delta d;
        if (c.kind == plat::ChangeKind::Modify) {
            d = zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("stale") });
        } else {
            d.fields = p.fields;
            plat::DeltaChange del;
            del.kind = plat::ChangeKind::Delete;
            del.original = p.rows[0];
            d.changes << del;
        }
        // Starting at -1 makes the check fail if apply never writes the count.
        int errors = -1;
        const plat::ReconcileErrors r = m->apply(d, 0, &errors);
        EXPECT_EQ(errors, 1);
        ASSERT_EQ(r.entries.size(), 1);
        EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::Changed);
        // MA002 is still "theirs": neither the stale modify nor the delete reached the record, and
        // in the delete case the record is still there to be read.
        EXPECT_EQ(m->record(QStringLiteral("02"))[p.fieldIndex("MA002")].toString(), "theirs");
    }
}

// The stamps compare an empty value and none alike, so a record never
// changed still takes a change whichever way the client sends its stamps.
TEST_P(ApplyConflictTest, MissingAndEmptyStampsAreOneAndTheSame)
{
    // All four pairings of a stored NULL or empty text with a sent null variant or an empty
    // QString.
    const struct
    {
        const char *stored;
        OleVariant sent;
    } cases[] = {
        { "NULL", OleVariant() },
        { "NULL", OleVariant(QString()) },
        { "''", OleVariant() },
        { "''", OleVariant(QString()) },
    };
    auto m = server->session();
    // `n` labels each trace and makes each written text different. A case whose apply silently
    // wrote nothing would then show the previous case's text and fail.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        direct(QStringLiteral("UPDATE CUSMA SET FLAG = 3, MODIFIER = %1, MODI_DATE = %1 "
                              "WHERE MA001 = '03'")
                   .arg(QLatin1String(c.stored)));
        m->request(QStringLiteral("MA001 = '03'"));
        const plat::WirePacket p = m->fetch(20);
        ASSERT_EQ(p.rows.size(), 1);
        plat::Delta d = zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("mine %1").arg(n) });
        // The sent stamps are replaced after changeDelta, so the original row carries the form
        // under test rather than what was fetched.
        d.changes[0].original[p.fieldIndex("MODIFIER")] = c.sent;
        d.changes[0].original[p.fieldIndex("MODI_DATE")] = c.sent;
        int errors = -1;
        EXPECT_TRUE(m->apply(d, 0, &errors).entries.isEmpty());
        EXPECT_EQ(errors, 0);
        const plat::PacketRow now = m->record(QStringLiteral("03"));
        EXPECT_EQ(now[p.fieldIndex("MA002")].toString(), QStringLiteral("mine %1").arg(n));
        // The seeded FLAG of 3 reads 4 afterwards: an accepted change raises FLAG by one.
        EXPECT_EQ(now[p.fieldIndex("FLAG")].toInt(), 4);
        ++n;
    }
}

// MODI_DATE is removed from the field list and from both row images, so the delta stays aligned
// and only the missing stamp is at issue. Apply throws instead of returning reconcile entries, and
// MA002 keeps its fetched value.
TEST_P(ApplyConflictTest, ChangesWithoutTheStampsAreRefusedWhole)
{
    auto m = server->session();
    m->request(QStringLiteral("MA001 = '04'"));
    const plat::WirePacket p = m->fetch(20);
    ASSERT_EQ(p.rows.size(), 1);
    plat::Delta d = zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("x") });
    const int stamp = p.fieldIndex("MODI_DATE");
    d.fields.removeAt(stamp);
    d.changes[0].original.removeAt(stamp);
    d.changes[0].current.removeAt(stamp);
    int errors = -1;
    EXPECT_THROW(m->apply(d, 0, &errors), plat::Exception);
    EXPECT_EQ(m->record(QStringLiteral("04"))[p.fieldIndex("MA002")].toString(),
              p.rows[0][p.fieldIndex("MA002")].toString());
}

// A refusal because someone else changed the record brings the record back
// as it is now, so the client can say who changed it and when; other
// refusals bring nothing that could pass for someone's change.
TEST_P(ApplyConflictTest, OnlyAChangedRecordTravelsBackWithWhoChangedItAndWhen)
{
    auto m = server->session();
    // Record '02' is seeded with known stamps before the fetch, so the later outside change has a
    // definite who and when to report.
    direct(QStringLiteral("UPDATE CUSMA SET FLAG = 2, MODIFIER = 'DS', MODI_DATE = '20260101' "
                          "WHERE MA001 = '02'"));
    m->request(QStringLiteral("MA001 IN ('02','03')"));
    const plat::WirePacket p = m->fetch(20);
    ASSERT_EQ(p.rows.size(), 2);
    direct(QStringLiteral("UPDATE CUSMA SET MA002 = 'theirs', FLAG = 3, MODIFIER = 'LIN', "
                          "MODI_DATE = '20261201' WHERE MA001 = '02'"));

    // The delta holds a modify of the stale row '02' and an insert whose key '03' already exists,
    // so each change fails for a different reason.
    plat::Delta d = zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("mine") });
    plat::DeltaChange dup;
    dup.kind = plat::ChangeKind::Insert;
    // The inserted row is sized to the packet's fields and fills only the key and MA002.
    dup.current = plat::PacketRow(p.fields.size());
    dup.current[p.fieldIndex("MA001")] = "03";
    dup.current[p.fieldIndex("MA002")] = QStringLiteral("twice");
    d.changes << dup;
    int errors = -1;
    const plat::ReconcileErrors r = m->apply(d, -1, &errors);
    // There is one entry per refused change, in delta order: entries[0] is the modify and
    // entries[1] is the insert.
    ASSERT_EQ(r.entries.size(), 2);

    EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::Changed);
    const plat::PacketRow &now = r.entries[0].currentValues;
    ASSERT_EQ(now.size(), p.fields.size());
    // Trimming makes the check ignore any padding on the stored text.
    EXPECT_EQ(now[p.fieldIndex("MODIFIER")].toString().trimmed(), QStringLiteral("LIN"));
    EXPECT_EQ(now[p.fieldIndex("MODI_DATE")].toString().trimmed(), QStringLiteral("20261201"));

    EXPECT_EQ(r.entries[1].code, plat::ReconcileCode::DuplicateKey);
    EXPECT_TRUE(r.entries[1].currentValues.isEmpty())
        << "the stored record with that key was not changed by anyone";
}

// The suite runs once for each engine in zt::bothEngines(), and zt::EngineName() names each run.
INSTANTIATE_TEST_SUITE_P(Engines, ApplyConflictTest, zt::bothEngines(), zt::EngineName());

} // namespace
