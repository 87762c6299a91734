// The lookup windows read the customer, supplier, account and item masters;
// each lookup number decides the columns, the narrowed column and the order.
#include "database.h"
#include "schema.h"
#include "session.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

namespace {

// Fixture run once per database engine: each test gets its own test server, logged in, and the
// PellorS.Class1 module taken from it.
class LookupTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    // The engine check comes before the server is built. An ASSERT here stops the test, so a
    // failed login never reaches the module lookup.
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
        ASSERT_EQ(server->session()->login(), 0);
        pellor = server->module(QStringLiteral("PellorS.Class1"));
    }
    // Packs the table, the lookup number, the typed key as a one-element array, false, the
    // optional extra condition, "DEMO" and the database into one array. It passes that array to
    // F2GetData and flattens the answer into rows of strings. An answer that is not an array is
    // read as no match, so the result is an empty list and compares equal to an expected {}.
    QList<QStringList> lookup(const char *table, const char *number, const QString &key,
                              const QString &where = {})
    {
        OleVariant params = OleVariant::arrayOf(
            { QString::fromLatin1(table), QString::fromLatin1(number), OleVariant::arrayOf({ key }),
              false, where, QStringLiteral("DEMO"), server->database() });
        // F2GetData receives params wrapped by reference rather than as a plain value.
        QList<OleVariant> args { OleVariant::byRef(params) };
        const OleVariant rows = pellor->invoke(QStringLiteral("F2GetData"), args);
        QList<QStringList> result;
        if (!rows.isArray()) // nothing found
            return result;
        // Every cell goes through toString, so the expected rows are written as text, codes
        // included.
        for (const OleVariant &row : rows.toList()) {
            QStringList cells;
            for (const OleVariant &cell : row.toList())
                cells << cell.toString();
            result << cells;
        }
        return result;
    }

    std::unique_ptr<zt::TestServer> server;
    std::shared_ptr<plat::AutomationObject> pellor;
};

} // namespace

// Each case fixes the table, the number and the key. COPMA with 61 and "C00" returns C001 to C003
// but not C010, while COPMA with 62 and the same "C00" returns nothing and "东方" returns only C002.
// So the two numbers narrow different columns. Numbers 01 and INVMH's 01 return two columns, the
// others three.
TEST_P(LookupTest, NumbersChooseTheColumnTheTypedKeyNarrows)
{
    struct Case
    {
        const char *table, *number;
        QString key;
        QList<QStringList> rows;
    };
    const QList<Case> cases {
        { "COPMA",
          "61",
          QStringLiteral("C00"),
          { { "C001", "华联商厦", "上海华联商厦股份有限公司" },
            { "C002", "东方电子", "深圳东方电子科技有限公司" },
            { "C003", "北方机械", "天津北方机械制造有限公司" } } },
        { "COPMA",
          "62",
          QStringLiteral("东方"),
          { { "C002", "东方电子", "深圳东方电子科技有限公司" } } },
        { "COPMA", "62", QStringLiteral("C00"), {} },
        { "PURMA",
          "71",
          QStringLiteral("S002"),
          { { "S002", "新光化工", "江苏新光化工有限公司" } } },
        { "PURMA",
          "72",
          QStringLiteral("永信"),
          { { "S003", "永信包装", "广州永信包装材料有限公司" } } },
        { "ACTMA",
          "66",
          QStringLiteral("100"),
          { { "1001", "库存现金", "Cash on hand" }, { "1002", "银行存款", "Cash in bank" } } },
        { "ACTMA",
          "67",
          QStringLiteral("应收"),
          { { "1122", "应收账款", "Accounts receivable" } } },
        { "INVMB",
          "63",
          QStringLiteral("A100"),
          { { "A1001", "贴片电阻", "0603 10K" }, { "A1002", "电解电容", "100uF 25V" } } },
        // By bar code: the item code first, its bar code last.
        { "INVMB", "64", QStringLiteral("690"), { { "A1001", "贴片电阻", "6901234567892" } } },
        { "INVMH", "01", QStringLiteral("6901234567892"), { { "A1001", "6901234567892" } } },
        // Another number: the key and the name beside it.
        { "COPMA", "01", QStringLiteral("C010"), { { "C010", "东海贸易" } } },
    };
    // On a failure the table and number are printed beside the mismatch, so the case can be found.
    for (const Case &c : cases)
        EXPECT_EQ(lookup(c.table, c.number, c.key), c.rows) << c.table << " " << c.number;
    // Every row without a typed key, and the client's own condition on top.
    EXPECT_EQ(lookup("COPMA", "61", QString()).size(), 4);
    // An empty key with number 62 would list every customer. The client's condition alone narrows
    // it to C010, with the same three columns that 62 returns for a typed key.
    EXPECT_EQ(lookup("COPMA", "62", QString(), QStringLiteral("COPMA.MA001 = 'C010'")),
              (QList<QStringList> { { "C010", "东海贸易", "宁波东海贸易有限公司" } }));
}

// For each of the three masters, the schema definition must have MA001 as its only key column and
// all four audit columns, and the client rules must list the table as both readable and writable.
TEST_P(LookupTest, TheMastersAreClientTablesWithAuditColumns)
{
    const ClientRules rules = clientRules();
    for (const char *name : { "COPMA", "PURMA", "ACTMA" }) {
        const TableDef *table = findTable(QString::fromLatin1(name));
        ASSERT_NE(table, nullptr) << name;
        EXPECT_EQ(table->keyColumns(), QStringList { QStringLiteral("MA001") }) << name;
        for (const char *audit : { "COMPANY", "CREATOR", "CREATE_DATE", "FLAG" })
            EXPECT_NE(table->column(QString::fromLatin1(audit)), nullptr) << name << audit;
        EXPECT_TRUE(rules.readable.contains(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(rules.writable.contains(QString::fromLatin1(name))) << name;
    }
    // A client reads them through the gateway like any master.
    auto client = server->session();
    // SimpleSQL gets the statement and the field name to return. The answer is read as rows of
    // cells, so element(0).element(0) is the first row's MA002.
    const OleVariant rows = client->counter(
        "SimpleSQL",
        OleVariant::arrayOf({ "SELECT MA002 FROM PURMA WHERE MA001 = 'S001'", "MA002" }));
    ASSERT_TRUE(rows.isArray());
    EXPECT_EQ(rows.element(0).element(0).toString(), QStringLiteral("宏达五金"));
}

// COPMA and ACTMA are dropped and PURMA is kept. ensureSchema must recreate and fill the two that
// are missing, with 4 rows each, and leave PURMA at its 3 rows, so existing tables are not seeded
// again.
TEST_P(LookupTest, ADatabaseMadeBeforeTheMastersGetsThem)
{
    auto session = server->openDatabase();
    Database &db = session->writer();
    db.execute(QStringLiteral("DROP TABLE COPMA"));
    db.execute(QStringLiteral("DROP TABLE ACTMA"));
    ensureSchema(db, DemoNames {});
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM COPMA")).value(0).value(0).toInt(), 4);
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM ACTMA")).value(0).value(0).toInt(), 4);
    // The supplier master that was there keeps its rows, not a second copy.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM PURMA")).value(0).value(0).toInt(), 3);
}

// Runs every LookupTest once for each engine that zt::bothEngines lists, named by zt::EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, LookupTest, zt::bothEngines(), zt::EngineName());
