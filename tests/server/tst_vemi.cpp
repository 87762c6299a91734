/*
 * Exercises the server module end to end: each parameterised test builds a fresh TestServer for
 * one engine, opens client sessions on it, and drives the module through its automation members
 * while checking packets, reconcile errors and database state. Those members include connect,
 * provider requests and fetches, applied deltas and the named counters. Most tests expect the demo
 * data, twelve CUSMA records coded 01 to 12, and read back through a session to confirm what a
 * write did. A provider answers only a logged-in session, and a request must come before the
 * fetches that page through its rows. The select tail builder, the server texts and the module
 * factory are tested without a server.
 */
#include "platform/data/wirepacket.h"
#include "provider.h"
#include "servertext.h"
#include "testserver.h"

#include <QDate>
#include <QSet>

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

// The module factory tested at the end: it matches the class name without regard to letter case
// and gives null for an unknown name or a null pointer. The caller owns the object it returns,
// which is why the test wraps it in a unique_ptr.
extern "C" plat::AutomationObject *OrvaneCreateObject(const char *progId);

namespace {

// Blank or whitespace-only conditions are dropped. Each kept one is parenthesised and joined with
// AND, so an OR inside it cannot bind across the AND. For example, "A = 1 OR B = 2", "" and "C =
// ?" with order "A,B" give " WHERE (A = 1 OR B = 2) AND (C = ?) ORDER BY A,B". A LIMIT appears
// only for a positive limit.
TEST(SelectTail, JoinsTheConditionsGivenThenOrderAndLimit)
{
    const struct
    {
        QStringList conditions;
        QString order;
        // Zero and -1 both produce no LIMIT clause; only 12 adds " LIMIT 12".
        qint64 limit;
        QString expected;
    } cases[] = {
        { {}, {}, 0, QString() },
        { { QString(), QStringLiteral("  ") }, {}, -1, QString() },
        { { QStringLiteral("A = 1") }, {}, 0, QStringLiteral(" WHERE (A = 1)") },
        { { QStringLiteral("A = 1 OR B = 2"), QString(), QStringLiteral("C = ?") },
          QStringLiteral("A,B"),
          0,
          QStringLiteral(" WHERE (A = 1 OR B = 2) AND (C = ?) ORDER BY A,B") },
        { {}, QStringLiteral("A DESC"), 12, QStringLiteral(" ORDER BY A DESC LIMIT 12") },
    };
    // The expected text is streamed so a failure names the case that broke.
    for (const auto &c : cases)
        EXPECT_EQ(selectTail(c.conditions, c.order, c.limit), c.expected)
            << c.expected.toStdString();
}

// Every test runs once per engine, and each run gets its own server from SetUp.
class VemiTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        // The server is rebuilt per test, so writes made by one test do not reach the next through
        // this object.
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    QString database() const { return server->database(); }
    // Returns a session already logged in as the given user; passing an empty user, as some tests
    // do through server->session directly, gives a session that has not logged in.
    std::unique_ptr<zt::VemiClient> login(const QString &user = QStringLiteral("DS"))
    {
        return server->session(user);
    }
    static QString nameOf(zt::VemiClient &m, const QString &code)
    {
        plat::WirePacket p;
        const plat::PacketRow row = m.record(code, &p);
        // The field index is looked up in the packet that record() filled, since the row alone
        // carries no field names.
        return row.isEmpty() ? QStringLiteral("<none>") : row[p.fieldIndex("MA002")].toString();
    }

    std::unique_ptr<zt::TestServer> server;
};

// connect returns 0 on success and otherwise a code for what was not found: 1 the database, 2 the
// third argument, 3 the user, 4 the program. A path-like database name is treated as unknown, and
// the program name is matched without regard to case.
TEST_P(VemiTest, ConnectAnswersZeroOrWhatIsUnknown)
{
    auto m = server->session(QString());
    EXPECT_EQ(m->connect("ZAMI04", "DS", "DEMO", "NOSUCHDB"), 1);
    EXPECT_EQ(m->connect("ZAMI04", "DS", "NOPE", database()), 2);
    EXPECT_EQ(m->connect("ZAMI04", "NOBODY", "DEMO", database()), 3);
    EXPECT_EQ(m->connect("NOPROG", "DS", "DEMO", database()), 4);
    EXPECT_EQ(m->connect("ZAMI04", "DS", "DEMO", "../../etc/passwd"), 1);
    // Until a connect succeeds the session has no server data and the main provider refuses to
    // hand out records.
    EXPECT_EQ(m->call("SvrData").toString(), QString());
    EXPECT_THROW(m->call("AS_GetRecords", { "pvdMain", 20 }), plat::Exception);
    EXPECT_EQ(m->connect("zami04", "DS", "DEMO", database()), 0);
}

// SvrData is a CRLF-separated list of key=value lines; only the presence of these lines is
// checked, so their order and any other lines are free.
TEST_P(VemiTest, ServerDataWhatIsAndSystemInfo)
{
    auto m = login(QStringLiteral("LIN"));
    const QStringList lines = m->call("SvrData").toString().split(QStringLiteral("\r\n"));
    for (const char *line :
         { "USER_GROUP=SALES", "GROUP_LIST='SALES'", "M11_TABLE=CUSMA", "M11_KEY=MA001",
           "MAX_RECORD=20", "BaseLimited=N", "EX_POWER=btnPrint=N",
           "POWER_DATA=,Y,Y,YYYYNYYNYNNN,NYYNNNN,NNNNNNN", "D11_TABLE=" })
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
    // Member names ignore letter case ("Whatis" reaches WhatIs), while an unknown WhatIs keyword
    // or member throws.
    EXPECT_EQ(m->call("WhatIs", { "SQLTYPE" }).toInt(), 0);
    // The today keyword answers the server date in yyyyMMdd form.
    EXPECT_EQ(m->call("Whatis", { "today" }).toString(), QDate::currentDate().toString("yyyyMMdd"));
    EXPECT_THROW(m->call("WhatIs", { "COLOUR" }), plat::Exception);
    EXPECT_THROW(m->call("NoSuchMember"), plat::Exception);

    // GetSysInfo answers a two-dimensional array: along the first dimension index 0 holds a key
    // and index 1 its value, and the second dimension runs over the entries.
    const OleVariant info = m->counter("GetSysInfo", OleVariant::arrayOf({ "DEMO" }));
    ASSERT_EQ(info.dimCount(), 2);
    QMap<QString, QString> values;
    // highBound is inclusive, hence <= rather than <.
    for (int i = 0; i <= info.highBound(2); ++i)
        values.insert(info.element(0, i).toString(), info.element(1, i).toString());
    EXPECT_EQ(values.value("SYS001"), "1");
    EXPECT_EQ(values.value("SYS002"), "/");
    EXPECT_EQ(values.value("SYS003"), "RMB");
    EXPECT_EQ(values.value("KVR002"), QStringLiteral("华东示范贸易有限公司"));
}

// Fetches hand out the main provider's rows in turn: twelve records come as 5, 5 and 2, the last
// packet carries eof, and one more fetch is empty. GetRecCount counts the whole result, not what
// has been fetched.
TEST_P(VemiTest, MainProviderHandsOutPacketsInTurnAndCounts)
{
    auto m = login();
    int recs = -1;
    plat::WirePacket first = m->fetch(5, &recs);
    EXPECT_EQ(recs, 5);
    EXPECT_FALSE(first.eof);
    // MA001 is described as the key, sized 6, and UDF51 as a float field.
    const int code = first.fieldIndex("MA001");
    ASSERT_GE(code, 0);
    EXPECT_TRUE(first.fields[code].key);
    EXPECT_EQ(first.fields[code].size, 6);
    EXPECT_EQ(first.fields[first.fieldIndex("UDF51")].kind, plat::FieldKind::Float);
    EXPECT_EQ(first.rows[0][code].toString(), "01");
    EXPECT_EQ(first.rows[0][first.fieldIndex("MA002")].toString(), QStringLiteral("电子元器件"));
    const plat::WirePacket second = m->fetch(5);
    EXPECT_EQ(second.rows[0][code].toString(), "06");
    const plat::WirePacket rest = m->fetch(5);
    EXPECT_EQ(rest.rows.size(), 2);
    EXPECT_TRUE(rest.eof);
    EXPECT_EQ(m->fetch(5).rows.size(), 0);
    EXPECT_EQ(m->call("GetRecCount").toInt(), 12);

    // A new request replaces the old result; with descending order the two matches come back as 12
    // first.
    m->request(QStringLiteral("CUSMA.MA002 like '%材料%'"), QStringLiteral("CUSMA.MA001 desc"));
    plat::WirePacket q = m->fetch(20);
    ASSERT_EQ(q.rows.size(), 2);
    EXPECT_EQ(q.rows[0][code].toString(), "12");
    EXPECT_EQ(m->call("GetRecCount").toInt(), 2);

    // SetTopRow caps the rows of the following request, and GetRecCount reports the capped count
    // even when the condition is All.
    m->call("SetTopRow", { 2 });
    m->request(QStringLiteral("All"));
    EXPECT_EQ(m->fetch(20).rows.size(), 2);
    EXPECT_EQ(m->call("GetRecCount").toInt(), 2);

    // A request that matches nothing still describes its fields, so the client can lay out an
    // empty grid.
    m->request(QStringLiteral("1=2"));
    const plat::WirePacket empty = m->fetch(20);
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_FALSE(empty.fields.isEmpty());
}

// For example {2, -1} takes two rows, then -1 takes the other ten with eof set; {4, 0, 4, 4, 4}
// delivers twelve rows by the first three fours while the zero fetch adds nothing and the last
// four returns none.
TEST_P(VemiTest, PacketsOfChangingSizesDeliverEveryRowOnceInOrder)
{
    // While one packet is handed out the next is read ahead in the size
    // asked last; asking for fewer, more, none or all must not lose,
    // repeat or reorder a row.
    const struct
    {
        QList<int> counts;
    } cases[] = {
        { { 3, 1, 5, 10 } }, { { 2, -1 } },    { { 4, 0, 4, 4, 4 } },
        { { 12, 1 } },       { { 1, 1, 20 } }, { { 5, 2, 2, 2, 2, 2 } },
    };
    auto m = login();
    QStringList all;
    m->request(QString());
    // A count of -1 asks for every remaining row in one packet, which gives the reference order
    // for all cases.
    const plat::WirePacket whole = m->fetch(-1);
    for (const plat::PacketRow &row : whole.rows)
        all << row[whole.fieldIndex("MA001")].toString();
    ASSERT_EQ(all.size(), 12);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "counts " << testing::PrintToString(c.counts));
        m->request(QString());
        QStringList got;
        bool more = true;
        for (int count : c.counts) {
            int recs = -1;
            const plat::WirePacket p = m->fetch(count, &recs);
            // The row count reported through the pointer always equals the rows delivered.
            EXPECT_EQ(recs, p.rows.size());
            // Only a positive count bounds the packet; -1 means all.
            if (count > 0) {
                EXPECT_LE(p.rows.size(), count);
            }
            // A zero-count fetch's eof is ignored, so the end is judged from the last fetch that
            // asked for rows.
            if (count != 0)
                more = !p.eof;
            for (const plat::PacketRow &row : p.rows)
                got << row[p.fieldIndex("MA001")].toString();
        }
        EXPECT_EQ(got, all);
        // The last fetch that asked for rows must report the end once all twelve rows are out.
        EXPECT_FALSE(more);
    }

    // A new request, or a start over, while rows of the old one are read ahead.
    m->request(QString());
    // Two rows are handed out and more are read ahead; the next request must discard them rather
    // than mix them into its own result.
    m->fetch(2);
    m->request(QStringLiteral("MA001 >= '10'"));
    plat::WirePacket p = m->fetch(20);
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0][p.fieldIndex("MA001")].toString(), "10");
    // Four rows are handed out before the raw call below.
    m->request(QString());
    m->fetch(4);
    OleVariant recs, params, owner;
    // Arguments to AS_GetRecords: provider, count, rows delivered by reference, options, the
    // command text, then params and owner by reference. With options 1 the packet opens again at
    // the first row, as the check against all[0] shows.
    QList<OleVariant> again { "pvdMain",
                              2,
                              OleVariant::byRef(recs),
                              1,
                              "",
                              OleVariant::byRef(params),
                              OleVariant::byRef(owner) };
    // The raw call answers a variant, which fromVariant decodes into a packet.
    p = plat::WirePacket::fromVariant(m->call("AS_GetRecords", again));
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][p.fieldIndex("MA001")].toString(), all[0]);
}

TEST_P(VemiTest, FailureWhileReadingRowsIsToldAndTheProviderGoesOn)
{
    // The condition overflows on record 05, in a packet read ahead or not.
    auto m = login();
    // abs of the smallest 64-bit integer has no positive counterpart, so evaluating the condition
    // fails once MA001 reaches '05'.
    m->request(QStringLiteral("abs(CASE WHEN MA001 >= '05' THEN -9223372036854775807 - 1 ELSE 1 "
                              "END) > 0"));
    QStringList got;
    bool failed = false;
    // At most ten fetches are tried, so a provider that never fails cannot loop the test forever.
    for (int i = 0; i < 10 && !failed; ++i) {
        try {
            const plat::WirePacket p = m->fetch(2);
            for (const plat::PacketRow &row : p.rows)
                got << row[p.fieldIndex("MA001")].toString();
            // Reaching eof would mean the failure was never reported.
            ASSERT_FALSE(p.eof) << "the end reached without the failure";
        } catch (const plat::Exception &e) {
            failed = true;
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_TRUE(failed);
    // Read-ahead may report the failure early, so any leading part of 01 to 04 is accepted, but no
    // row past it.
    EXPECT_EQ(got, QStringList({ "01", "02", "03", "04" }).mid(0, got.size()));

    // After the failure the provider still answers a fresh request.
    m->request(QStringLiteral("MA001 >= '11'"));
    const plat::WirePacket p = m->fetch(5);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[1][p.fieldIndex("MA001")].toString(), "12");
}

TEST_P(VemiTest, InjectionThroughAConditionIsRefused)
{
    auto m = login();
    // Chained statements, a closing parenthesis followed by UNION, and a reference into another
    // database are each refused at request time.
    for (const char *where : { "1=1; DELETE FROM CUSMA", "1=1) UNION SELECT MB001 FROM KVRMB --",
                               "MA001 IN (SELECT MA001 FROM OTHERDB..CUSMA)" }) {
        SCOPED_TRACE(where);
        EXPECT_THROW(m->request(QString::fromLatin1(where)), plat::Exception);
    }
    // The order text is checked as well as the condition.
    EXPECT_THROW(m->request("", QStringLiteral("MA001; DROP TABLE CUSMA")), plat::Exception);
    // SimpleSQL takes only a query, and its third element may not name a database other than the
    // session's.
    EXPECT_THROW(m->counter("SimpleSQL", OleVariant::arrayOf({ "DELETE FROM CUSMA", "" })),
                 plat::Exception);
    EXPECT_THROW(m->counter("SimpleSQL",
                            OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA", "MA001", "OTHERDB" })),
                 plat::Exception);
    // GETCOUNTER takes the counter name, its argument array and a company and database pair;
    // naming another database here is refused too.
    EXPECT_THROW(m->call("GETCOUNTER",
                         { "SimpleSQL", OleVariant::arrayOf({ "SELECT 1", "" }),
                           OleVariant::arrayOf({ "DEMO", "OTHERDB" }) }),
                 plat::Exception);
    // All twelve rows remain, so none of the refused statements ran.
    m->request("");
    EXPECT_EQ(m->fetch(50).rows.size(), 12);
}

TEST_P(VemiTest, ApplyInsertsChangesAndDeletesWithFlags)
{
    // apply takes the delta, the most errors to tolerate and an error count out; its answer lists
    // the refused changes.
    auto m = login();
    // The count runs on the session's reader: it must see what the writer commits.
    auto countAll = [&m] {
        m->request(QStringLiteral("All"));
        return m->call("GetRecCount").toInt();
    };
    EXPECT_EQ(countAll(), 12);
    m->request(QStringLiteral("MA001 = '01'"));
    plat::WirePacket p = m->fetch(20);
    ASSERT_EQ(p.rows.size(), 1);
    const int flag = p.fieldIndex("FLAG");

    // changeDelta builds a modify change for row 0 setting MA002; the insert is appended to the
    // same delta so both go in one apply.
    plat::Delta d = zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("电子元件") });
    plat::DeltaChange insert;
    insert.kind = plat::ChangeKind::Insert;
    insert.current = plat::PacketRow(p.fields.size());
    insert.current[p.fieldIndex("MA001")] = "13";
    insert.current[p.fieldIndex("MA002")] = QStringLiteral("新增类别");
    insert.current[flag] = 1;
    d.changes << insert;
    int errors = -1;
    // No entries and zero errors mean every change was applied.
    EXPECT_TRUE(m->apply(d, 0, &errors).entries.isEmpty());
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(countAll(), 13);

    m->request(QStringLiteral("MA001 IN ('01','13')"));
    p = m->fetch(20);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][p.fieldIndex("MA002")].toString(), QStringLiteral("电子元件"));
    // The modified record reads FLAG 1 afterwards, as the inserted one does.
    EXPECT_EQ(p.rows[0][flag].toInt(), 1);
    EXPECT_EQ(p.rows[1][flag].toInt(), 1);

    // A delete is matched by its original row only; no current values are given.
    plat::Delta del;
    del.fields = p.fields;
    plat::DeltaChange c;
    c.kind = plat::ChangeKind::Delete;
    c.original = p.rows[1];
    del.changes << c;
    EXPECT_TRUE(m->apply(del, 0, &errors).entries.isEmpty());
    EXPECT_EQ(nameOf(*m, "13"), "<none>");
    EXPECT_EQ(countAll(), 12);
}

// The second session edits a record the first already changed from the same original values, so
// its change is refused.
TEST_P(VemiTest, SecondSessionEditingTheSameRecordIsRefused)
{
    auto a = login();
    auto b = login(QStringLiteral("LIN"));
    a->request(QStringLiteral("MA001 = '02'"));
    b->request(QStringLiteral("MA001 = '02'"));
    const plat::WirePacket pa = a->fetch(20);
    const plat::WirePacket pb = b->fetch(20);
    int errors = -1;
    EXPECT_TRUE(
        a->apply(zt::changeDelta(pa, { 0 }, "MA002", { QStringLiteral("甲改") }), 0, &errors)
            .entries.isEmpty());
    const plat::ReconcileErrors r
        = b->apply(zt::changeDelta(pb, { 0 }, "MA002", { QStringLiteral("乙改") }), 0, &errors);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(r.entries.size(), 1);
    // The refusal carries the change index, the record key in its context, and the values now
    // stored, here the first session's text.
    EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::Changed);
    EXPECT_EQ(r.entries[0].changeIndex, 0);
    EXPECT_TRUE(r.entries[0].context.contains("MA001='02'"));
    ASSERT_FALSE(r.entries[0].currentValues.isEmpty());
    EXPECT_EQ(r.entries[0].currentValues[pb.fieldIndex("MA002")].toString(),
              QStringLiteral("甲改"));
    EXPECT_EQ(nameOf(*a, "02"), QStringLiteral("甲改"));

    // A deleted record is reported as missing, with no current values.
    plat::Delta del;
    del.fields = pa.fields;
    plat::DeltaChange c;
    c.kind = plat::ChangeKind::Delete;
    a->request(QStringLiteral("MA001 = '02'"));
    c.original = a->fetch(20).rows[0];
    del.changes << c;
    EXPECT_TRUE(a->apply(del, 0, &errors).entries.isEmpty());
    // previousError is set by the client on a change sent again, and the server echoes it in the
    // reconcile entry.
    plat::Delta again = del;
    again.changes[0].previousError = 1;
    const plat::ReconcileErrors gone = b->apply(again, 0, &errors);
    ASSERT_EQ(gone.entries.size(), 1);
    // Once the record is deleted the change is reported Missing and carries no current values.
    EXPECT_EQ(gone.entries[0].code, plat::ReconcileCode::Missing);
    EXPECT_EQ(gone.entries[0].previousError, 1);
    EXPECT_TRUE(gone.entries[0].currentValues.isEmpty());
}

// The delta holds a valid rename of 03, an insert that repeats key 04, and an insert whose
// seven-character code exceeds the six-character MA001.
TEST_P(VemiTest, FailedApplyLeavesTheDatabaseUnchanged)
{
    auto m = login();
    m->request(QStringLiteral("MA001 IN ('03','04')"));
    const plat::WirePacket p = m->fetch(20);
    plat::Delta d = zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("已改名") });
    plat::DeltaChange dup;
    dup.kind = plat::ChangeKind::Insert;
    dup.current = plat::PacketRow(p.fields.size());
    dup.current[p.fieldIndex("MA001")] = "04";
    dup.current[p.fieldIndex("MA002")] = QStringLiteral("重复");
    d.changes << dup;
    plat::DeltaChange tooLong;
    tooLong.kind = plat::ChangeKind::Insert;
    tooLong.current = plat::PacketRow(p.fields.size());
    tooLong.current[p.fieldIndex("MA001")] = "1234567";
    d.changes << tooLong;

    int errors = -1;
    // With a limit of 0 the first refusal, the duplicate at index 1, undoes the whole apply: the
    // rename of 03 is rolled back and the too-long insert is not reported.
    plat::ReconcileErrors r = m->apply(d, 0, &errors);
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::DuplicateKey);
    EXPECT_EQ(r.entries[0].changeIndex, 1);
    EXPECT_EQ(nameOf(*m, "03"), QStringLiteral("五金工具"));

    // With no limit the good change stays and each bad one is reported.
    r = m->apply(d, -1, &errors);
    EXPECT_EQ(errors, 2);
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.entries[1].code, plat::ReconcileCode::Invalid);
    EXPECT_EQ(nameOf(*m, "03"), QStringLiteral("已改名"));
    EXPECT_EQ(nameOf(*m, "04"), QStringLiteral("化工原料"));

    // An unknown field name fails the whole apply with an exception instead of a reconcile entry.
    plat::Delta bad = d;
    bad.fields[0].name = "NOSUCHFIELD";
    EXPECT_THROW(m->apply(bad, 0, &errors), plat::Exception);
    // A value that is not a delta is refused as well.
    EXPECT_THROW(m->call("AS_ApplyUpdates", { "pvdMain", "not a delta", 0 }), plat::Exception);
}

TEST_P(VemiTest, DetailChangesAreRefusedWithTheirRecordByATableWithoutDetails)
{
    auto m = login();
    m->request(QStringLiteral("MA001 IN ('05','06')"));
    const plat::WirePacket p = m->fetch(20);
    ASSERT_EQ(p.rows.size(), 2);
    // The client's view of the record with a nested field the table lacks.
    plat::WirePacket nested = p;
    // A nested dataset field named DETAIL, holding MB001, is added to the client's copy; CUSMA has
    // no such details.
    nested.fields.append({ "DETAIL",
                           plat::FieldKind::DataSet,
                           0,
                           false,
                           false,
                           { { "MB001", plat::FieldKind::String, 6, true, true, {} } } });
    // Each row gets a null for the new field so rows stay as wide as the field list.
    for (plat::PacketRow &row : nested.rows)
        row.append(OleVariant::null());
    plat::Delta d = zt::changeDelta(nested, { 0 }, "MA002", { QStringLiteral("带明细") });
    // details holds one slot per field; the last slot, for DETAIL, carries one inserted detail
    // record.
    d.changes[0].details.resize(nested.fields.size());
    d.changes[0].details.last() = { { plat::ChangeKind::Insert, {}, { "D1" }, 0, {} } };
    d.changes << zt::changeDelta(nested, { 1 }, "MA002", { QStringLiteral("无明细") }).changes;

    int errors = -1;
    // With no limit, change 0 is refused with its details as Invalid while change 1 is applied.
    const plat::ReconcileErrors r = m->apply(d, -1, &errors);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(r.entries.size(), 1);
    EXPECT_EQ(r.entries[0].changeIndex, 0);
    EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::Invalid);
    // The message is the Simplified Chinese NoDetailRecords text filled with the table and the
    // nested field.
    EXPECT_EQ(r.entries[0].message,
              serverText(ServerText::NoDetailRecords, Language::Simplified).arg("CUSMA", "DETAIL"));
    const QString kept = p.rows[0][p.fieldIndex("MA002")].toString();
    // The refused record keeps the name it had before the apply.
    EXPECT_EQ(nameOf(*m, "05"), kept);
    EXPECT_EQ(nameOf(*m, "06"), QStringLiteral("无明细"));
}

TEST_P(VemiTest, SimpleAndTransactionSql)
{
    auto m = login();
    // SimpleSql arguments are the query, the columns to return, the database and a flag; each
    // answered row lists the named columns in that order, here {"USD", 2}.
    const OleVariant rows
        = m->counter("SimpleSql",
                     OleVariant::arrayOf({ "select top 1 MF001,MF003,MF004,MF005,MF006 from "
                                           "$$CMSMF CMSMF where MF001='USD'",
                                           "MF001,MF004", database(), "N" }));
    ASSERT_EQ(rows.elementCount(), 1);
    EXPECT_EQ(rows.element(0).toList(), QList<OleVariant>({ "USD", 2 }));
    // A query that matches nothing gives an empty answer, and an unknown return column throws.
    EXPECT_TRUE(m->counter("SimpleSQL",
                           OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA WHERE 1=2", "MA001" }))
                    .isEmpty());
    EXPECT_THROW(
        m->counter("SimpleSQL", OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA", "NOCOL" })),
        plat::Exception);

    const QString ins
        = QStringLiteral("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES "
                         "('ZAMI04', 'DEMO', '%1', 1)");
    // TransactionSQL runs an array of statements as one batch.
    m->counter("TransactionSQL",
               OleVariant::arrayOf({ OleVariant::arrayOf({ ins.arg("01"), ins.arg("02") }), "" }));
    // One failing statement undoes the whole batch.
    EXPECT_THROW(m->counter("TransactionSQL",
                            OleVariant::arrayOf(
                                { OleVariant::arrayOf({ ins.arg("03"), ins.arg("01") }), "" })),
                 plat::Exception);
    // A statement that is not allowed fails the batch the same way, leaving 04 out.
    EXPECT_THROW(
        m->counter("TransactionSQL",
                   OleVariant::arrayOf(
                       { OleVariant::arrayOf({ ins.arg("04"), "DROP TABLE ATTACH" }), "" })),
        plat::Exception);
    const auto keys = [&] {
        QStringList k;
        const OleVariant r = m->counter(
            "SimpleSql",
            OleVariant::arrayOf({ " SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = "
                                  "'ZAMI04' AND CompanyID = 'DEMO' ORDER BY KeyValues",
                                  "KeyValues", database(), "N" }));
        // An empty result is not an array, so only an array is walked.
        for (const OleVariant &row : r.isArray() ? r.toList() : QList<OleVariant>())
            k << row.element(0).toString();
        return k;
    };
    EXPECT_EQ(keys(), QStringList({ "01", "02" }));
    // Statement text with extra spaces is accepted, and the delete leaves only 02.
    m->counter(
        "TransactionSQL",
        OleVariant::arrayOf(
            { OleVariant::arrayOf({ " DELETE FROM ATTACH  WHERE Parent = 'ZAMI04'        AND "
                                    "CompanyID = 'DEMO'        AND KeyValues = '01' " }),
              "" }));
    EXPECT_EQ(keys(), QStringList({ "02" }));
}

TEST_P(VemiTest, UserSettingsResolveProgramScopeOverTheCommonOne)
{
    auto m = login();
    // A scope of twenty stars is the common scope shared by all programs; a program name scopes a
    // setting to that program.
    const QString stars = QStringLiteral("********************");
    auto get = [&](const char *section) {
        return m->counter("GetUserDefine", OleVariant::arrayOf({ "DEMO", "DS", "ZAMI04", section }))
            .toString();
    };
    auto set = [&](const QString &scope, const char *path, const QString &value) {
        m->counter("SetUserDefine", OleVariant::arrayOf({ "DEMO", "DS", scope, path, value }));
    };
    EXPECT_EQ(get("InputSettings003"), QString());
    set(stars, "InputSettings003/IsColorManage", "False");
    set(stars, "InputSettings003/Other", "True");
    set("ZAMI04", "InputSettings003/IsColorManage", "True");
    // The section merges both scopes: IsColorManage comes from the program scope, overriding the
    // common False, and Other from the common scope.
    EXPECT_EQ(get("InputSettings003"),
              "<InputSettings003><IsColorManage>True</IsColorManage><Other>True</Other></"
              "InputSettings003>");
    const QString numbers
        = "<NumberFieldsSetting Enabled=\"True\">  "
          "<QuantityFieldAutoZero>True</QuantityFieldAutoZero>"
          "  <QuantityFieldThousand>False</QuantityFieldThousand>  <MoneyFieldAutoZero>True"
          "</MoneyFieldAutoZero>  "
          "<MoneyFieldThousand>True</MoneyFieldThousand></NumberFieldsSetting>";
    set(stars, ".", numbers);
    const QString back = get("NumberFieldsSetting");
    EXPECT_TRUE(back.contains("<QuantityFieldThousand>False</QuantityFieldThousand>"))
        << back.toStdString();
    EXPECT_TRUE(back.contains("Enabled=\"True\""));
    // A path deeper than section and item is refused, as is a value that is not XML.
    EXPECT_THROW(set(stars, "a/b/c", "x"), plat::Exception);
    EXPECT_THROW(set(stars, ".", "not xml"), plat::Exception);
}

TEST_P(VemiTest, UserDefinedFieldRulesAreEvaluatedWithBoundValues)
{
    auto m = login();
    // QueryUDFData arguments are the expression, an empty text, the database, a flag and the
    // values bound to :1, :2 and so on; the result is taken from the first element of the first
    // row.
    auto run = [&](const QString &expr, const QList<OleVariant> &values) {
        const OleVariant r = m->counter(
            "QueryUDFData",
            OleVariant::arrayOf({ expr, "", database(), "N", OleVariant::fromList(values) }));
        return r.isArray() ? r.element(0).element(0) : OleVariant();
    };
    // LEN counts characters, so five Chinese characters give 5.
    EXPECT_EQ(run("LEN(:1)", { QStringLiteral("机械零部件") }).toInt(), 5);
    EXPECT_EQ(run("'新建于' + :TODAY", {}).toString(),
              QStringLiteral("新建于") + QDate::currentDate().toString("yyyyMMdd"));
    // A value is data even when it looks like SQL.
    EXPECT_EQ(run(":1 + '!'", { QStringLiteral("'); DELETE FROM CUSMA; --") }).toString(),
              QStringLiteral("'); DELETE FROM CUSMA; --!"));
    // A query using the value is allowed: code 05 gives its MA002 name.
    EXPECT_EQ(run("SELECT MA002 FROM $$CUSMA WHERE MA001 = :1", { "05" }).toString(),
              QStringLiteral("包装材料"));
    // A placeholder with no value, or a second statement, is refused.
    EXPECT_THROW(run(":3", { "a" }), plat::Exception);
    EXPECT_THROW(run("1; DELETE FROM CUSMA", {}), plat::Exception);
    m->request("");
    EXPECT_EQ(m->fetch(50).rows.size(), 12);
}

// "+" joins texts and adds numbers, and the other operators count, the same
// on both engines: the related values take the types of the rule's columns,
// or, for an expression that is no stored rule, the types they arrive with.
TEST_P(VemiTest, UserDefinedFieldRulesJoinTextsAndCountNumbersAlikeOnBothEngines)
{
    {
        // The direct database handle is scoped so it is released before the session logs in.
        const auto db = server->openDatabase();
        // Each rule row sets TL002 to the rule number, TL006 to the target field, TL011 to its
        // order, TL012 to the related items and TL013 to the expression; the program is ZAMI04.
        const QString insert = QStringLiteral(
            "INSERT INTO ADMTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
            "VALUES ('R002', ?, 'ZAMI04', 'Z01', ?, 'Y', ?, ?, ?)");
        const struct
        {
            const char *no, *target, *items, *expression;
        } rules[] = {
            { "0001", "UDF03", "CUSMA.MA002C;CUSMA.UDF01C", ":1 + :2" },
            { "0002", "UDF53", "CUSMA.UDF51N;CUSMA.UDF52N", ":2 + :1" },
            { "0003", "UDF54", "CUSMA.UDF51N;CUSMA.UDF52N", ":1 * :2 - :1 / :2" },
            { "0004", "UDF04", "CUSMA.MA001C;CUSMA.UDF51N", ":1 + '-' + :2" },
            { "0005", "UDF05", "CUSMA.MA001C;CUSMA.MA002C", "SUBSTRING(:1, 1, 1) + :2" },
            { "0006", "UDF55", "CUSMA.UDF51N;CUSMA.UDF52N", " :1 - :2  " },
        };
        // Pre-incremented, so the six rules get orders 11 to 16.
        int order = 10;
        for (const auto &r : rules)
            db->writer().execute(insert, { r.no, r.target, ++order, r.items, r.expression });
    }
    auto m = login();
    auto run = [&](const QString &expr, const QList<OleVariant> &values) {
        const OleVariant r = m->counter(
            "QueryUDFData",
            OleVariant::arrayOf({ expr, "", database(), "N", OleVariant::fromList(values) }));
        return r.isArray() ? r.element(0).element(0) : OleVariant();
    };
    const struct
    {
        const char *expression;
        QList<OleVariant> values;
        OleVariant expected;
    } cases[] = {
        // Stored rules: the values come as the fields' texts.
        { ":1 + :2", { "AB", "CD" }, QStringLiteral("ABCD") },
        { ":1 + :2", { "01", "02" }, QStringLiteral("0102") },
        { ":2 + :1", { "1.5", "2" }, 3.5 },
        { ":1 - :2", { "5", "2.5" }, 2.5 },
        { ":1 * :2 - :1 / :2", { "7", "2" }, 10.5 },
        { ":1 + '-' + :2", { "05", "1.5" }, QStringLiteral("05-1.5") },
        { "SUBSTRING(:1, 1, 1) + :2", { "12", QStringLiteral("材料") }, QStringLiteral("1材料") },
        // Expressions of no rule: numbers that arrive as numbers count.
        { ":1 + :2 + 1", { 1.5, 2 }, 4.5 },
        { ":1 + :2", { "AB", "CD" }, QStringLiteral("ABCD") },
        { ":1 + :2", { "AB", 3 }, QStringLiteral("AB3") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        const OleVariant got = run(QString::fromUtf8(c.expression), c.values);
        // Numbers are compared as doubles, since the engines may answer different numeric types.
        if (c.expected.isNumeric())
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << got.toString().toStdString();
        else
            EXPECT_EQ(got.toString(), c.expected.toString());
    }
    // The number columns of a stored rule take numbers, or nothing.
    EXPECT_TRUE(run(":2 + :1", { "", "2" }).isBlank());
    EXPECT_THROW(run(":1 * :2 - :1 / :2", { "seven", "2" }), plat::Exception);
    // A "?" placeholder is refused; only the :n form is bound.
    EXPECT_THROW(run(":1 + ?", { "a" }), plat::Exception);
}

// :USER is the user the asking session logged in as; a session that never
// logged in has none to give.
TEST_P(VemiTest, UserOfARuleIsTheSessionsLogin)
{
    // Asks for :USER with no bound values and returns the first cell of the answer.
    const auto user = [&](zt::VemiClient &m) {
        return m
            .counter(
                "QueryUDFData",
                OleVariant::arrayOf({ ":USER", "", database(), "N", OleVariant::fromList({}) }))
            .element(0)
            .element(0)
            .toString();
    };
    auto lin = login(QStringLiteral("LIN"));
    EXPECT_EQ(user(*lin), QStringLiteral("LIN"));
    auto ds = login();
    EXPECT_EQ(user(*ds), QStringLiteral("DS"));
    // A session that never logged in has no user, so the rule fails.
    auto gateway = server->session(QString());
    EXPECT_THROW(user(*gateway), plat::Exception);
}

// Each code is listed once, has non-blank text in all three languages, differs between Chinese and
// English, and uses %1 and %2 in the same texts in every language.
TEST(ServerTexts, EveryCodeSpeaksAllThreeLanguagesWithTheSameArguments)
{
    QSet<int> seen;
    for (const ServerText code : allServerTexts()) {
        SCOPED_TRACE(int(code));
        EXPECT_FALSE(seen.contains(int(code)));
        seen.insert(int(code));
        const QString chs = serverText(code, Language::Simplified);
        const QString cht = serverText(code, Language::Traditional);
        const QString eng = serverText(code, Language::English);
        for (const QString &t : { chs, cht, eng })
            EXPECT_FALSE(t.trimmed().isEmpty());
        EXPECT_NE(chs, eng);
        EXPECT_NE(cht, eng);
        // The same places for the arguments in every language.
        for (const char *arg : { "%1", "%2" })
            EXPECT_TRUE(chs.contains(arg) == cht.contains(arg)
                        && chs.contains(arg) == eng.contains(arg))
                << arg << ' ' << eng.toStdString();
    }
    EXPECT_EQ(seen.size(), allServerTexts().size());
    // Names are matched without regard to case, trimmed, and also given as code pages 936, 950 and
    // 437; an unknown or empty name gives no language.
    const struct
    {
        const char *name;
        std::optional<Language> language;
    } names[] = {
        { "CHS", Language::Simplified },
        { "chs", Language::Simplified },
        { "936", Language::Simplified },
        { "CHT", Language::Traditional },
        { "950", Language::Traditional },
        { " eng ", Language::English },
        { "437", Language::English },
        { "DEU", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &n : names) {
        EXPECT_EQ(languageNamed(QString::fromLatin1(n.name)), n.language) << n.name;
        if (n.language) {
            // languageName and languageNamed round-trip every language.
            EXPECT_EQ(languageNamed(languageName(*n.language)), n.language);
        }
    }
}

// What the server says to users (refused logins, changes, statements and
// scheme answers) comes in the language the session asked for, under its
// stable code; Simplified Chinese until it asks.
TEST_P(VemiTest, TextsForTheUserFollowTheSessionsLanguage)
{
    for (const Language language :
         { Language::Simplified, Language::Traditional, Language::English }) {
        SCOPED_TRACE(languageName(language).toStdString());
        const auto text = [language](ServerText code) { return serverText(code, language); };
        auto m = server->session(QString());
        // The language is set on the server object before connecting; Simplified is left unset to
        // show it is the default.
        if (language != Language::Simplified)
            m->connection().AppServer().toObject()->setProperty(QStringLiteral("Language"),
                                                                languageName(language));
        EXPECT_EQ(m->call("Language").toString(), languageName(language));

        // The refused login makes the next fetch throw with the UnknownUser text and the same code
        // 3 that connect returned.
        ASSERT_EQ(m->connect("ZAMI04", "NOBODY", "DEMO", database()), 3);
        try {
            m->fetch(5);
            ADD_FAILURE() << "no exception";
        } catch (const plat::EOleException &e) {
            EXPECT_EQ(e.message(), text(ServerText::UnknownUser));
            EXPECT_EQ(e.code(), 3);
        }

        // login() now succeeds for the same session, so the checks below run logged in.
        ASSERT_EQ(m->login(), 0);
        // Refused by the dialect for its text, and by the engine for what it reads.
        for (const char *sql :
             { "DELETE FROM CUSMA",
               GetParam() == zt::Engine::SQLite ? "SELECT sql FROM sqlite_master"
                                                : "SELECT rolname FROM pg_roles" }) {
            SCOPED_TRACE(sql);
            try {
                m->counter("SimpleSQL", OleVariant::arrayOf({ sql, "" }));
                ADD_FAILURE() << "no exception";
            } catch (const plat::EOleException &e) {
                // Refused statements carry the ESqlRefused class and the StatementRefused code as
                // a number.
                EXPECT_EQ(e.errorClass(), QStringLiteral("ESqlRefused"));
                EXPECT_EQ(e.code(), int(ServerText::StatementRefused));
                // Only the text before the first placeholder is compared, since the filled-in
                // argument varies.
                EXPECT_TRUE(
                    e.message().startsWith(text(ServerText::StatementRefused).section(u'%', 0, 0)))
                    << e.message().toStdString();
            }
        }

        plat::WirePacket p;
        // Another session changes record 07 first, so this session's change from the same original
        // is refused in its own language.
        m->record(QStringLiteral("07"), &p);
        auto other = login(QStringLiteral("LIN"));
        int errors = -1;
        other->apply(zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("先改") }), 0, &errors);
        ASSERT_EQ(errors, 0);
        const plat::ReconcileErrors refused
            = m->apply(zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("后改") }), 0, &errors);
        ASSERT_EQ(refused.entries.size(), 1);
        EXPECT_EQ(refused.entries[0].message, text(ServerText::RecordChanged));
        EXPECT_EQ(refused.entries[0].code, plat::ReconcileCode::Changed);

        // Deleting a scheme that does not exist answers the SchemeMissing text with the scheme
        // name.
        EXPECT_EQ(m->call("DeleteConTable", { OleVariant::arrayOf({ "none", "DS", "ZAMI04" }) })
                      .toString(),
                  text(ServerText::SchemeMissing).arg("none"));
    }
    auto m = login();
    // An unknown language name is refused and the session stays on CHS.
    EXPECT_THROW(m->call("Language", { "DEU" }), plat::Exception);
    EXPECT_EQ(m->call("Language").toString(), QStringLiteral("CHS"));
}

TEST_P(VemiTest, ColourProviderDescribesEveryRecord)
{
    auto m = login();
    // request and fetch take the provider name last; pvdColor answers the key, a row style and a
    // style for MA002.
    m->request(QStringLiteral("CUSMA.MA001 IN ('01','03','05')"), {}, "pvdColor");
    const plat::WirePacket p = m->fetch(20, nullptr, "pvdColor");
    ASSERT_EQ(p.fields.size(), 3);
    EXPECT_EQ(p.fields[0].name, "MA001");
    EXPECT_EQ(p.fields[1].name, "gdHead");
    EXPECT_EQ(p.fields[2].name, "edMA002");
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0][1].toString(), "bkcolor=16777215;colorx=255");
    // An empty string means the record or field has no style.
    EXPECT_EQ(p.rows[1][1].toString(), "");
    EXPECT_EQ(p.rows[2][1].toString(), "bkcolor=65535;colorx=0;bold=Y");
    EXPECT_EQ(p.rows[1][2].toString(), "bkcolor=';colorx=16711680;italic=Y");
    EXPECT_EQ(p.rows[0][2].toString(), "");
}

TEST_P(VemiTest, SavedSchemesPerUserAndProgram)
{
    auto m = login();
    // InsertConTable takes one array: name, user, a date text, program, contents, a number and
    // whether to replace; it answers an empty text on success and a message otherwise.
    auto insert = [&](const QString &name, bool replace) {
        return m
            ->call("InsertConTable",
                   { OleVariant::arrayOf(
                       { name, "DS", "20240105", "ZAMI04", "1000\x07", 0, replace }) })
            .toString();
    };
    EXPECT_EQ(insert(QStringLiteral("常用查询"), false), QString());
    EXPECT_EQ(insert(QStringLiteral("材料类"), false), QString());
    // A repeated name is refused unless replace is true.
    EXPECT_FALSE(insert(QStringLiteral("常用查询"), false).isEmpty());
    EXPECT_EQ(insert(QStringLiteral("常用查询"), true), QString());
    // A 21-character name is refused.
    EXPECT_FALSE(insert(QString(21, u'名'), false).isEmpty());
    // A scheme for user LIN, with empty contents, is refused from this DS session.
    EXPECT_FALSE(
        m->call("InsertConTable",
                { OleVariant::arrayOf({ "x", "LIN", "20240105", "ZAMI04", "", 0, false }) })
            .toString()
            .isEmpty());
    // LoadTable fills pvdConSave with the user's schemes for the program; two are stored.
    m->call("LoadTable", { OleVariant::arrayOf({ "DS", "ZAMI04" }) });
    plat::WirePacket p = m->fetch(20, nullptr, "pvdConSave");
    ASSERT_EQ(p.rows.size(), 2);
    // Renaming onto a name already taken is refused, and a free name is accepted.
    EXPECT_EQ(m->call("ChangeConName",
                      { OleVariant::arrayOf({ QStringLiteral("材料类"), "DS", "ZAMI04" }),
                        OleVariant::arrayOf({ QStringLiteral("常用查询"), "DS", "ZAMI04" }) })
                  .toString()
                  .isEmpty(),
              false);
    EXPECT_EQ(m->call("ChangeConName",
                      { OleVariant::arrayOf({ QStringLiteral("材料类"), "DS", "ZAMI04" }),
                        OleVariant::arrayOf({ QStringLiteral("材料"), "DS", "ZAMI04" }) })
                  .toString(),
              QString());
    EXPECT_EQ(m->call("DeleteConTable",
                      { OleVariant::arrayOf({ QStringLiteral("常用查询"), "DS", "ZAMI04" }) })
                  .toString(),
              QString());
    // Deleting the same scheme twice: the second attempt answers a message.
    EXPECT_FALSE(m->call("DeleteConTable",
                         { OleVariant::arrayOf({ QStringLiteral("常用查询"), "DS", "ZAMI04" }) })
                     .toString()
                     .isEmpty());
    m->call("LoadTable", { OleVariant::arrayOf({ "DS", "ZAMI04" }) });
    p = m->fetch(20, nullptr, "pvdConSave");
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][p.fieldIndex("NCONDITION")].toString(), QStringLiteral("材料"));
}

TEST_P(VemiTest, FormatDocumentAndLookups)
{
    auto m = login();
    // GetFormat answers a document for a known program and an empty text otherwise.
    EXPECT_TRUE(m->call("GetFormat", { "DEMO", "ZAMI04" }).toString().contains("edMA002"));
    EXPECT_EQ(m->call("GetFormat", { "DEMO", "OTHER" }).toString(), QString());
    // The first element of the answer is -1 for this login.
    const OleVariant limited = m->call("GetBaseLimitedRecs", { "M11_", "", 12 });
    EXPECT_EQ(limited.element(0).toInt(), -1);

    const auto pellor = server->module(QStringLiteral("PellorS.Class1"));
    // F2GetData takes its parameters by reference: table, code, a nested array, a flag, a text,
    // company and database.
    OleVariant params = OleVariant::arrayOf(
        { "CUSMA", "01", OleVariant::arrayOf({ "0" }), false, "", "DEMO", database() });
    QList<OleVariant> args { OleVariant::byRef(params) };
    const OleVariant rows = pellor->invoke("F2GetData", args);
    // Nine rows come back, each a code and its name.
    ASSERT_EQ(rows.elementCount(), 9);
    EXPECT_EQ(rows.element(0).toList(), QList<OleVariant>({ "01", QStringLiteral("电子元器件") }));
    // An unknown table with a null nested element throws.
    OleVariant bad
        = OleVariant::arrayOf({ "KVRMF", "01", OleVariant(), false, "", "DEMO", database() });
    QList<OleVariant> badArgs { bad };
    EXPECT_THROW(pellor->invoke("F2GetData", badArgs), plat::Exception);
}

// The provider members are the same on every module: each names its own
// providers and refuses any other.
TEST_P(VemiTest, EveryModuleAnswersTheProviderMembers)
{
    auto vemi = login();
    const auto pellor = server->module(QStringLiteral("PellorS.Class1"));
    // Each module lists only its own providers; PellorS.Class1 answers an empty array.
    EXPECT_EQ(vemi->call("AS_GetProviderNames").toList(),
              QList<OleVariant>({ "pvdMain", "pvdColor", "pvdConSave" }));
    QList<OleVariant> noArgs;
    const OleVariant none = pellor->invoke("AS_GetProviderNames", noArgs);
    EXPECT_TRUE(none.isArray());
    EXPECT_EQ(none.elementCount(), 0);
    // Both modules refuse an unknown provider in AS_DataRequest and AS_GetRecords alike.
    for (const auto &m : { vemi->connection().AppServer().toObject(), pellor }) {
        OleVariant recs, params, owner;
        QList<OleVariant> request { "pvdNone", OleVariant::arrayOf({ "", "" }) };
        EXPECT_THROW(m->invoke("AS_DataRequest", request), plat::Exception);
        QList<OleVariant> get { "pvdNone",
                                5,
                                OleVariant::byRef(recs),
                                0,
                                "",
                                OleVariant::byRef(params),
                                OleVariant::byRef(owner) };
        EXPECT_THROW(m->invoke("AS_GetRecords", get), plat::Exception);
    }
    // Provider names ignore letter case, as every member name does.
    const plat::WirePacket p = vemi->fetch(3, nullptr, "PVDMAIN");
    EXPECT_EQ(p.rows.size(), 3);
}

// The host validator's checks and reads, through the gateway.
TEST_P(VemiTest, ValidatorChecksAndReads)
{
    auto m = login();
    // Appends an empty element after the given keys, so each case lists only real keys.
    const auto check = [&](const char *table, const char *no, QList<OleVariant> keys) {
        keys << OleVariant();
        return m->counter("CheckValue",
                          OleVariant::arrayOf({ table, no, OleVariant::fromList(keys) }));
    };
    // Flattens an answer for comparison: a nested pair becomes "a|b" and items are joined with
    // commas.
    const auto texts = [](const OleVariant &v) {
        QStringList out;
        for (const OleVariant &item : v.toList())
            out << (item.isArray() ? item.toList().value(0).toString() + u'|'
                            + item.toList().value(1).toString()
                                   : item.toString());
        return out.join(u',');
    };
    const struct
    {
        const char *table, *no;
        QList<OleVariant> keys;
        // An empty answer stands for not found, and is checked by isEmpty rather than by text.
        QString expected; // empty: not found
    } cases[] = {
        { "CUSMA", "01", { "05" }, QStringLiteral("05,包装材料") },
        { "CUSMA", "01", { "99" }, {} },
        { "ADMMD", "03", { "CUSMA" }, QStringLiteral("UDF01|管控说明,UDF51|安全系数") },
        { "ADMMD", "03", { "NOTABLE" }, {} },
        { "NUMFD", "01", { "CUSMA" }, QStringLiteral("UDF51|10") },
        { "F2LINK", "01", { "1", "CUSMA", "MA001" }, QStringLiteral("CUSMA,01") },
        { "F2LINK", "01", { "1", "CUSMA", "MA002" }, {} },
        { "INVMB", "12", { "A1001" }, QStringLiteral("DOC-A1001,B") },
        { "INVMB", "12", { "A1002" }, QStringLiteral(",") },
        { "CMSMV", "07", { "QA-001" }, QStringLiteral("DOC-QA-001,C") },
        { "INVMH", "01", { "6901234567892" }, QStringLiteral("A1001|") },
        { "INVMH", "01", { "' OR '1'='1" }, {} },
    };
    for (const auto &c : cases) {
        const OleVariant answer = check(c.table, c.no, c.keys);
        EXPECT_EQ(answer.isEmpty(), c.expected.isEmpty()) << c.table << c.no;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(texts(answer), c.expected) << c.table << c.no;
        }
    }

    // QueryData on ADMMB 06 answers twelve items describing program ZAMI04.
    const OleVariant program = m->counter(
        "QueryData",
        OleVariant::arrayOf({ "ADMMB", "06", OleVariant::arrayOf({ "ZAMI04", database() }) }));
    const QList<OleVariant> items = program.toList();
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0].toString(), QStringLiteral("合同品号类别建立作业"));
    EXPECT_EQ(items[7].toString(), QStringLiteral("N"));
    EXPECT_EQ(items[9].toString(), QStringLiteral("Contract Item Category"));

    // The DOCUS check finds a saved scheme only after it is inserted.
    EXPECT_TRUE(check("DOCUS", "01", { "常用", "DS", "ZAMI04" }).isEmpty());
    m->call("InsertConTable",
            { OleVariant::arrayOf({ "常用", "DS", "20240301", "ZAMI04", "<c/>", 0, false }) });
    EXPECT_EQ(texts(check("DOCUS", "01", { "常用", "DS", "ZAMI04" })), QStringLiteral("常用"));
    // An unknown check number throws.
    EXPECT_THROW(check("CUSMA", "99", { "01" }), plat::Exception);
}

TEST_P(VemiTest, QueryMaxSeqNumbersAfterTheProgramRule)
{
    auto m = login();
    // QueryMaxSeq takes table, fields with a trailing comma, values followed by an empty element,
    // a date text and the program; it answers the next code as text.
    const auto next = [&](const char *table, const char *fields, QList<OleVariant> values,
                          const char *date, const char *program) {
        values << OleVariant();
        return m
            ->counter(
                "QueryMaxSeq",
                OleVariant::arrayOf({ table, fields, OleVariant::fromList(values), date, program }))
            .toString();
    };
    // ZAMI04: two digits, no prefix or date; the demo codes go up to 12.
    EXPECT_EQ(next("CUSMA", "MA001,", { "" }, "20240301", "ZAMI04"), QStringLiteral("13"));
    // Codes of that length that are no numbers, more of them than one read
    // takes, sort above the last number and are passed over.
    QStringList codes;
    // Eight letters times ten digits make 80 two-character codes, inserted in one statement.
    for (char letter = 'A'; letter <= 'H'; ++letter) {
        for (int digit = 0; digit < 10; ++digit)
            codes << QStringLiteral("('DEMO', '%1%2', 'x')").arg(QLatin1Char(letter)).arg(digit);
    }
    m->call(
        "GETCOUNTER",
        { "TransactionSQL",
          OleVariant::arrayOf({ OleVariant::arrayOf({ "INSERT INTO CUSMA (COMPANY, MA001, MA002) "
                                                      "VALUES "
                                                      + codes.join(u',') }),
                                "" }),
          OleVariant::arrayOf({ "DEMO", database() }) });
    // Still 13: the lettered codes are passed over.
    EXPECT_EQ(next("CUSMA", "MA001,", { "" }, "20240301", "ZAMI04"), QStringLiteral("13"));
    m->call(
        "GETCOUNTER",
        { "TransactionSQL",
          OleVariant::arrayOf(
              { OleVariant::arrayOf({ "INSERT INTO ADMNM (NM001, NM002, NM003, NM004) VALUES "
                                      "('ZAMI09', 'K', 3, 'M')",
                                      "INSERT INTO CUSMA (COMPANY, MA001, MA002) VALUES ('DEMO', "
                                      "'K20240', 'x')" }),
                "" }),
          OleVariant::arrayOf({ "DEMO", database() }) });
    // Prefix and month leave one digit of the six-character code.
    EXPECT_THROW(next("CUSMA", "MA001,", { "" }, "2024/03/01", "ZAMI09"), plat::Exception);
    // Without a rule the serial fills the column; shorter codes do not count.
    EXPECT_EQ(next("CUSMA", "MA001,", { "" }, "", "NORULE"), QStringLiteral("000001"));
    // An unknown table or field throws.
    EXPECT_THROW(next("NOTABLE", "MA001,", { "" }, "", "ZAMI04"), plat::Exception);
    EXPECT_THROW(next("CUSMA", "NOFIELD,", { "" }, "", "ZAMI04"), plat::Exception);
}

// zt::EngineName gives each instance a readable engine name in the test output.
INSTANTIATE_TEST_SUITE_P(Engines, VemiTest, zt::bothEngines(), zt::EngineName());

TEST(ModuleFactory, CreatesBothModulesByClassNameInAnyCase)
{
    std::unique_ptr<plat::AutomationObject> a(OrvaneCreateObject("VEMI11S.Class1"));
    ASSERT_TRUE(a);
    // The object reports its canonical class name whatever case was asked for.
    EXPECT_EQ(a->className(), "Vemi11S.Class1");
    std::unique_ptr<plat::AutomationObject> b(OrvaneCreateObject("pellors.class1"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->className(), "PellorS.Class1");
    // An unknown class name or a null pointer gives null, not an exception.
    EXPECT_EQ(OrvaneCreateObject("Other.Class1"), nullptr);
    EXPECT_EQ(OrvaneCreateObject(nullptr), nullptr);
}

} // namespace
