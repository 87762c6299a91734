// Answers read whole are read row by row and stop at the first row or byte
// beyond their bounds; no statement makes a value longer than the bound.
#include "database.h"
#include "session.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

namespace {

class AnswerLimitTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    bool sqlite() const { return GetParam() == zt::Engine::SQLite; }
    static OleVariant simpleSql(zt::VemiClient &m, const QString &sql)
    {
        return m.counter("SimpleSQL", OleVariant::arrayOf({ sql, "" }));
    }
    //! The message of the failure of `call`; empty when it did not fail.
    template<typename F> static QString failure(F &&call)
    {
        try {
            call();
        } catch (const plat::Exception &e) {
            return e.message();
        }
        return {};
    }

    std::unique_ptr<zt::TestServer> server;
};

// Six CUSMA joined make 12^6 rows; the answer stops at the first beyond the cap.
const QString CrossJoin = QStringLiteral(
    "SELECT a.MA001, f.MA002 FROM CUSMA a, CUSMA b, CUSMA c, CUSMA d, CUSMA e, CUSMA f");

TEST_P(AnswerLimitTest, AnswerBeyondTheRowCapIsRefusedAndTheSessionGoesOn)
{
    server->config().answerRows = 12;
    auto m = server->session();
    EXPECT_EQ(simpleSql(*m, QStringLiteral("SELECT MA001 FROM CUSMA")).elementCount(), 12);
    for (const QString &sql :
         { CrossJoin,
           QStringLiteral("SELECT a.MA001 FROM CUSMA a, CUSMA b WHERE b.MA001 < '03'") }) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_TRUE(
            failure([&] { simpleSql(*m, sql); }).contains(QStringLiteral("more than 12 rows")));
    }
    EXPECT_EQ(simpleSql(*m, QStringLiteral("SELECT MA002 FROM CUSMA WHERE MA001 = '03'"))
                  .element(0)
                  .element(0)
                  .toString(),
              QStringLiteral("五金工具"));
}

TEST_P(AnswerLimitTest, AnswerBeyondTheByteCapIsRefused)
{
    server->config().answerBytes = 1000;
    auto m = server->session();
    // 12 rows of two short texts fit; 144 of them do not.
    EXPECT_EQ(simpleSql(*m, QStringLiteral("SELECT MA001, MA002 FROM CUSMA")).elementCount(), 12);
    EXPECT_TRUE(failure([&] {
                    simpleSql(*m, QStringLiteral("SELECT a.MA001, b.MA002 FROM CUSMA a, CUSMA b"));
                }).contains(QStringLiteral("more than 1000 bytes")));
    EXPECT_EQ(
        simpleSql(*m, QStringLiteral("SELECT COUNT(*) FROM CUSMA")).element(0).element(0).toInt(),
        12);
}

// One expression that makes a huge value is stopped as it makes it (SQLite)
// or before the value is taken apart (PostgreSQL).
TEST_P(AnswerLimitTest, ValueBeyondTheLengthLimitFailsWithItsReason)
{
    if (!sqlite())
        server->config().answerBytes = 1000000;
    auto m = server->session();
    const QString huge = sqlite() ? QStringLiteral("hex(randomblob(300000000))")
                                  : QStringLiteral("LPAD('x', 2000000, 'x')");
    const QString text = failure([&] { simpleSql(*m, QStringLiteral("SELECT ") + huge); });
    EXPECT_TRUE(text.contains(QStringLiteral("longer than"))) << text.toStdString();
    const QString inRule = failure([&] {
        m->counter("QueryUDFData",
                   OleVariant::arrayOf({ huge, "", server->database(), "N", OleVariant() }));
    });
    EXPECT_TRUE(inRule.contains(QStringLiteral("longer than"))) << inRule.toStdString();
    EXPECT_EQ(
        simpleSql(*m, QStringLiteral("SELECT COUNT(*) FROM CUSMA")).element(0).element(0).toInt(),
        12);
}

// A rule's answer is its first row: the rest is never read.
TEST_P(AnswerLimitTest, RuleAnswersWithTheFirstRowOfAnyResult)
{
    server->config().answerRows = 5;
    auto m = server->session();
    const OleVariant first
        = m->counter("QueryUDFData",
                     OleVariant::arrayOf({ CrossJoin, "", server->database(), "N", OleVariant() }));
    ASSERT_TRUE(first.isArray());
    EXPECT_EQ(first.element(0).element(0).toString().size(), 2);
    EXPECT_EQ(m->counter("QueryUDFData",
                         OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA ORDER BY MA001 DESC", "",
                                               server->database(), "N", OleVariant() }))
                  .element(0)
                  .element(0)
                  .toString(),
              QStringLiteral("12"));
}

TEST_P(AnswerLimitTest, PermittedKeysAreBoundLikeAnyAnswer)
{
    {
        auto db = server->openDatabase();
        db->writer().execute(QStringLiteral("UPDATE KVRMF SET MF005 = 'Y' WHERE MF001 = 'LIN'"));
        db->writer().execute(QStringLiteral("UPDATE CUSMA SET USR_GROUP = 'SALES'"));
    }
    server->config().answerRows = 5;
    auto limited = server->session(QStringLiteral("LIN"));
    EXPECT_TRUE(failure([&] {
                    limited->call("GetBaseLimitedRecs", { "M11_", "", 12 });
                }).contains(QStringLiteral("more than 5 rows")));
    server->config().answerRows = 12;
    auto enough = server->session(QStringLiteral("LIN"));
    const OleVariant keys = enough->call("GetBaseLimitedRecs", { "M11_", "", 12 });
    EXPECT_EQ(keys.element(0).toInt(), 12);
}

// The validator's reads of several rows answer within the same bounds.
TEST_P(AnswerLimitTest, ValidatorReadsAreBoundLikeAnyAnswer)
{
    const auto captions = [](zt::VemiClient &m) {
        return m.counter("CheckValue",
                         OleVariant::arrayOf({ "ADMMD", "03", OleVariant::arrayOf({ "CUSMA" }) }));
    };
    server->config().answerRows = 1;
    auto few = server->session();
    EXPECT_TRUE(failure([&] { captions(*few); }).contains(QStringLiteral("more than 1 rows")));
    server->config().answerRows = 2;
    auto enough = server->session();
    EXPECT_EQ(captions(*enough).elementCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, AnswerLimitTest, zt::bothEngines(), zt::EngineName());

} // namespace
