/*
 * Tests PBKDF2-SHA256 derivation, the constant-time comparison, and PasswordHash salting and
 * matching without a server. It then tests the stored-password table on each engine. The store
 * tests open a database through TestServer and check three things: storing twice replaces the row,
 * demo users are seeded with DemoPassword, and reopening a database whose password tables were
 * dropped brings them back.
 */
#include "passwordhash.h"
#include "session.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace zami::server;

namespace {

TEST(Pbkdf2Sha256, DerivesTheKnownVectors)
{
    // Each vector fixes password, salt, iteration count and output length to the hex digest that
    // pbkdf2Sha256 must produce.
    const struct
    {
        QByteArray password, salt;
        int iterations, length;
        const char *hex;
    } cases[] = {
        { "password", "salt", 1, 32,
          "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b" },
        { "password", "salt", 2, 32,
          "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43" },
        { "password", "salt", 4096, 32,
          "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a" },
        // Two blocks, the second cut short.
        { "passwd", "salt", 1, 64,
          "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b"
          "39d77ef317c71b845b1e30bd509112041d3a19783" },
        // A password longer than a hash block is hashed first.
        { QByteArray(100, 'x'), "pepper", 3, 40,
          "8a936c3eeed271d196543d0387f6bc76eb235366174f4306fa4324f80d394b115fecd839c7237c1c" },
        { "", "salt", 1, 16, "f135c27993baf98773c5cdb40a5706ce" },
    };
    // The failure message shows up to ten bytes of the password and the iteration count, to tell
    // the cases apart.
    for (const auto &c : cases)
        EXPECT_EQ(pbkdf2Sha256(c.password, c.salt, c.iterations, c.length).toHex(),
                  QByteArray(c.hex))
            << c.password.left(10).constData() << " c=" << c.iterations;
    // Zero iterations and zero output length are rejected with plat::Exception instead of yielding
    // an empty key.
    EXPECT_THROW(pbkdf2Sha256("password", "salt", 0, 32), plat::Exception);
    EXPECT_THROW(pbkdf2Sha256("password", "salt", 1, 0), plat::Exception);
}

TEST(Pbkdf2Sha256, EqualInConstantTimeComparesWholeStrings)
{
    EXPECT_TRUE(equalInConstantTime("abc", "abc"));
    EXPECT_TRUE(equalInConstantTime("", ""));
    EXPECT_FALSE(equalInConstantTime("abc", "abd"));
    // A prefix is not equal to the whole string. The sized QByteArray keeps an embedded NUL, so
    // bytes after it are still compared.
    EXPECT_FALSE(equalInConstantTime("abc", "ab"));
    EXPECT_FALSE(equalInConstantTime(QByteArray("a\0c", 3), QByteArray("a\0d", 3)));
}

TEST(PasswordHash, MatchesOnlyItsPasswordAndSaltsEachHashAfresh)
{
    // make takes the password and an iteration count. Two hashes of the same password get distinct
    // 16-byte salts and therefore distinct hashes.
    const PasswordHash a = PasswordHash::make("secret", 3);
    const PasswordHash b = PasswordHash::make("secret", 3);
    EXPECT_EQ(a.salt.size(), 16);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_TRUE(a.matches("secret"));
    EXPECT_FALSE(a.matches("Secret"));
    EXPECT_FALSE(a.matches(""));

    // matches answers false rather than throwing when the algorithm name, the hash length or the
    // iteration count no longer fits the stored hash.
    PasswordHash damaged = a;
    damaged.algorithm = QStringLiteral("MD5");
    EXPECT_FALSE(damaged.matches("secret"));
    damaged = a;
    damaged.hash.chop(1);
    EXPECT_FALSE(damaged.matches("secret"));
    damaged = a;
    damaged.iterations = 0;
    EXPECT_FALSE(damaged.matches("secret"));
}

class PasswordStoreTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override { ZT_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(PasswordStoreTest, StoresReplacesAndReadsBack)
{
    zt::TestServer server(GetParam());
    auto session = server.openDatabase();
    ASSERT_TRUE(session);
    Database &db = session->writer();
    // An unknown user gives an empty result, which converts to false.
    EXPECT_FALSE(storedPassword(db, QStringLiteral("NOBODY")));

    storePassword(db, QStringLiteral("LIN"), PasswordHash::make("first", 2));
    const PasswordHash second = PasswordHash::make("second", 5);
    // A second store for the same user replaces the first. The read row carries the second hash's
    // iterations and salt, and "first" no longer matches.
    storePassword(db, QStringLiteral("LIN"), second);
    const auto read = storedPassword(db, QStringLiteral("LIN"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->algorithm, QStringLiteral("PBKDF2-SHA256"));
    EXPECT_EQ(read->iterations, 5);
    EXPECT_EQ(read->salt, second.salt);
    EXPECT_EQ(read->hash, second.hash);
    EXPECT_TRUE(read->matches("second"));
    EXPECT_FALSE(read->matches("first"));
    // COUNT confirms that replacing left a single KVRPW row for LIN rather than adding one.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM KVRPW WHERE PW001 = 'LIN'"))
                  .value(0)
                  .value(0)
                  .toInt(),
              1);
}

TEST_P(PasswordStoreTest, DemoUsersStartWithTheDemoPasswordAndOlderDatabasesGetTheTables)
{
    zt::TestServer server(GetParam());
    {
        auto session = server.openDatabase();
        ASSERT_TRUE(session);
        Database &db = session->writer();
        // Each of the four demo users is seeded with DemoPassword, and the "Demo" check below
        // shows that another string does not match.
        for (const char *user : { "DS", "LIN", "CHEN", "WANG" }) {
            const auto stored = storedPassword(db, QString::fromLatin1(user));
            ASSERT_TRUE(stored) << user;
            EXPECT_TRUE(stored->matches(DemoPassword)) << user;
        }
        EXPECT_FALSE(storedPassword(db, QStringLiteral("DS"))->matches("Demo"));
        // A database made before passwords existed.
        db.execute(QStringLiteral("DROP TABLE KVRPW"));
        db.execute(QStringLiteral("DROP TABLE KVRTK"));
        db.execute(QStringLiteral("DELETE FROM KVRMA WHERE MA001 = 'WANG'"));
    }
    auto session = server.openDatabase();
    ASSERT_TRUE(session);
    Database &db = session->writer();
    // Reopening recreates KVRTK and seeds LIN again, but WANG, no longer in KVRMA, gets no
    // password.
    EXPECT_TRUE(db.tableExists(QStringLiteral("KVRTK")));
    EXPECT_TRUE(storedPassword(db, QStringLiteral("LIN")));
    EXPECT_FALSE(storedPassword(db, QStringLiteral("WANG")));
}

// Runs every PasswordStoreTest once per engine from zt::bothEngines, naming each run with
// zt::EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, PasswordStoreTest, zt::bothEngines(), zt::EngineName());

} // namespace
