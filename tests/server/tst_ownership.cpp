/*
 * Checks, on each engine that zt::bothEngines yields, that server calls on saved schemes and user
 * settings act only for the user a session logged in as. Each test opens sessions on its own
 * TestServer and drives them through call, counter and fetch. It then reads the tables through
 * openDatabase to prove that refused calls left nothing behind. The helpers fix every scheme
 * argument except name and creator, so tests vary only those. A session with an empty user name is
 * the gateway: it may act for a named user in settings but never in schemes.
 */
#include "platform/data/wirepacket.h"
#include "servertext.h"
#include "session.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

namespace {

// Passed as the third element of every SetUserDefine array and of the gateway's GetUserDefine
// arrays; the logged-in GetUserDefine calls pass ZAMI04 there instead.
const QString Stars = QStringLiteral("********************");

// DS is an administrator, LIN is not: neither acts for the other.
class OwnershipTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        // A new TestServer is built for every test, for the engine the test was instantiated with.
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    static QString insertScheme(zt::VemiClient &m, const QString &name, const QString &user)
    {
        // The tests read an empty answer as success and any other text as a refusal message. The
        // second array element is the creator, which differs from the session's user in the
        // refusal cases.
        return m
            .call(
                "InsertConTable",
                { OleVariant::arrayOf({ name, user, "20240105", "ZAMI04", "1000\x07", 0, true }) })
            .toString();
    }
    static plat::WirePacket schemes(zt::VemiClient &m, const QString &user)
    {
        // LoadTable picks whose schemes pvdConSave serves, then fetch reads them. A refusal for
        // another user comes out of this helper as a plat::Exception.
        m.call("LoadTable", { OleVariant::arrayOf({ user, "ZAMI04" }) });
        return m.fetch(20, nullptr, "pvdConSave");
    }
    static plat::ReconcileErrors applySchemes(zt::VemiClient &m, const plat::Delta &delta)
    {
        // count and owner are passed by reference only to fill the call's argument list; the tests
        // never read them. The result is parsed into ReconcileErrors, where no entries means the
        // delta was applied.
        OleVariant count, owner;
        return plat::ReconcileErrors::fromVariant(
            m.call("AS_ApplyUpdates",
                   { "pvdConSave", delta.toVariant(), -1, OleVariant::byRef(count),
                     OleVariant::byRef(owner) }));
    }
    //! The scheme names stored for `user`, read beside any session.
    QStringList storedSchemes(const QString &user)
    {
        QStringList names;
        // The query goes straight to CONSAVE on a separate handle, so it shows what was written,
        // not what a session may see. ORDER BY lets the result be compared with a literal list.
        const auto db = server->openDatabase();
        for (const Row &r :
             db->writer().query(QStringLiteral("SELECT NCONDITION FROM CONSAVE WHERE CREATOR = ? "
                                               "ORDER BY NCONDITION"),
                                { user }))
            names << r.value(0).toString();
        return names;
    }
    QString storedSetting(const QString &company, const QString &user, const QString &section)
    {
        const auto db = server->openDatabase();
        const QList<Row> rows = db->writer().query(
            QStringLiteral("SELECT UD005 FROM USERDEF WHERE UD001 = ? AND UD002 = ? AND UD004 = ?"),
            { company, user, section });
        // The tests expect an empty string when no USERDEF row matches, which comes from
        // QList::value returning a default Row.
        return rows.value(0).value(0).toString();
    }

    std::unique_ptr<zt::TestServer> server;
};

TEST_P(OwnershipTest, SchemeMembersServeOnlyTheLoggedInUser)
{
    auto lin = server->session(QStringLiteral("LIN"));
    auto ds = server->session();
    // Each user first stores one scheme of its own, so every refusal below is tested against
    // existing rows.
    ASSERT_EQ(insertScheme(*lin, QStringLiteral("mine"), "LIN"), QString());
    ASSERT_EQ(insertScheme(*ds, QStringLiteral("admin's"), "DS"), QString());

    // Being an administrator does not let DS save a scheme under LIN's name, and LIN cannot save
    // one under DS's either.
    EXPECT_EQ(insertScheme(*ds, QStringLiteral("planted"), "LIN"),
              serverText(ServerText::SchemeOfOthersSaved, Language::Simplified));
    EXPECT_EQ(insertScheme(*lin, QStringLiteral("planted"), "DS"),
              serverText(ServerText::SchemeOfOthersSaved, Language::Simplified));
    // Delete and rename only have to answer with non-empty text here. The storedSchemes checks at
    // the end prove that LIN's "mine" was neither deleted nor renamed to "taken".
    EXPECT_FALSE(ds->call("DeleteConTable",
                          { OleVariant::arrayOf({ QStringLiteral("mine"), "LIN", "ZAMI04" }) })
                     .toString()
                     .isEmpty());
    EXPECT_FALSE(ds->call("ChangeConName",
                          { OleVariant::arrayOf({ QStringLiteral("mine"), "LIN", "ZAMI04" }),
                            OleVariant::arrayOf({ QStringLiteral("taken"), "LIN", "ZAMI04" }) })
                     .toString()
                     .isEmpty());

    // Reading another's schemes is refused; one's own are read.
    EXPECT_THROW(schemes(*ds, QStringLiteral("LIN")), plat::Exception);
    EXPECT_THROW(schemes(*lin, QStringLiteral("DS")), plat::Exception);
    // LIN's own read returns exactly its one scheme, so reads are filtered by creator rather than
    // refused outright.
    const plat::WirePacket own = schemes(*lin, QStringLiteral("LIN"));
    ASSERT_EQ(own.rows.size(), 1);
    EXPECT_EQ(own.rows[0][own.fieldIndex("NCONDITION")].toString(), "mine");

    // So is telling whether another's scheme name is taken.
    const auto check = [](zt::VemiClient &m, const char *user) {
        return m.counter("CheckValue",
                         OleVariant::arrayOf(
                             { "DOCUS", "01", OleVariant::arrayOf({ "mine", user, "ZAMI04" }) }));
    };
    // CheckValue asks about the name "mine" under a given creator. It throws for another user and
    // gives a non-blank answer for one's own.
    EXPECT_THROW(check(*ds, "LIN"), plat::Exception);
    EXPECT_FALSE(check(*lin, "LIN").isBlank());

    // Every refused call above left both users' rows as they were inserted.
    EXPECT_EQ(storedSchemes(QStringLiteral("LIN")), QStringList { "mine" });
    EXPECT_EQ(storedSchemes(QStringLiteral("DS")), QStringList { "admin's" });
}

TEST_P(OwnershipTest, SchemeProviderRefusesChangesToOthersSchemes)
{
    auto lin = server->session(QStringLiteral("LIN"));
    auto ds = server->session();
    ASSERT_EQ(insertScheme(*lin, QStringLiteral("mine"), "LIN"), QString());
    ASSERT_EQ(insertScheme(*ds, QStringLiteral("admin's"), "DS"), QString());
    // DS's view of its own schemes gives the packet layout and a row of its own.
    const plat::WirePacket p = schemes(*ds, QStringLiteral("DS"));
    ASSERT_EQ(p.rows.size(), 1);
    const int name = p.fieldIndex("NCONDITION"), creator = p.fieldIndex("CREATOR");
    // lins is DS's row with the name and creator set to LIN's scheme, so its other columns keep a
    // valid layout.
    plat::PacketRow lins = p.rows[0];
    lins[name] = QStringLiteral("mine");
    lins[creator] = QStringLiteral("LIN");

    const auto change = [&](plat::ChangeKind kind, const plat::PacketRow &original,
                            const plat::PacketRow &current) {
        plat::DeltaChange c;
        c.kind = kind;
        c.original = original;
        c.current = current;
        return c;
    };
    // renamed and givenAway are rows of the packet's width, each with a single column set, used as
    // the current side of a Modify.
    plat::PacketRow renamed(p.fields.size());
    renamed[name] = QStringLiteral("renamed");
    plat::PacketRow givenAway(p.fields.size());
    givenAway[creator] = QStringLiteral("LIN");
    plat::PacketRow planted = lins;
    planted[name] = QStringLiteral("planted");

    const struct
    {
        const char *what;
        plat::DeltaChange change;
        ServerText refusal;
    } cases[] = {
        { "insert for another", change(plat::ChangeKind::Insert, {}, planted),
          ServerText::SchemeOfOthersSaved },
        { "change another's", change(plat::ChangeKind::Modify, lins, renamed),
          ServerText::SchemeOfOthersChanged },
        { "give one's own away", change(plat::ChangeKind::Modify, p.rows[0], givenAway),
          ServerText::SchemeOfOthersChanged },
        { "delete another's", change(plat::ChangeKind::Delete, lins, {}),
          ServerText::SchemeOfOthersDeleted },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own delta holding a single change, so each must answer with exactly
        // one Invalid entry carrying its own refusal text.
        plat::Delta d;
        d.fields = p.fields;
        d.changes << c.change;
        const plat::ReconcileErrors r = applySchemes(*ds, d);
        ASSERT_EQ(r.entries.size(), 1);
        EXPECT_EQ(r.entries[0].code, plat::ReconcileCode::Invalid);
        EXPECT_EQ(r.entries[0].message, serverText(c.refusal, Language::Simplified));
    }
    // None of the four refused deltas touched a stored row.
    EXPECT_EQ(storedSchemes(QStringLiteral("LIN")), QStringList { "mine" });
    EXPECT_EQ(storedSchemes(QStringLiteral("DS")), QStringList { "admin's" });

    // One's own are changed through it as before.
    plat::Delta d;
    d.fields = p.fields;
    // The same renamed row applied to DS's own original succeeds and replaces "admin's". The
    // refusals above therefore come from ownership, not from the shape of the row.
    d.changes << change(plat::ChangeKind::Modify, p.rows[0], renamed);
    EXPECT_TRUE(applySchemes(*ds, d).entries.isEmpty());
    EXPECT_EQ(storedSchemes(QStringLiteral("DS")), QStringList { "renamed" });
}

TEST_P(OwnershipTest, SettingsAreReadAndWrittenOnlyForTheSessionsUserAndCompany)
{
    auto ds = server->session();
    auto lin = server->session(QStringLiteral("LIN"));
    // The part of the key before the slash is stored as the section in UD004, and the UD005 text
    // holds the written False, which the later checks compare against.
    lin->counter(
        "SetUserDefine",
        OleVariant::arrayOf({ "DEMO", "LIN", Stars, "InputSettings002/IsKeepOnAdd", "False" }));
    const QString linsBefore = storedSetting("DEMO", "LIN", "InputSettings002");
    ASSERT_TRUE(linsBefore.contains("False"));

    const struct
    {
        const char *company;
        const char *user;
    } others[] = { { "DEMO", "LIN" }, { "OTHER", "DS" }, { "DEMO", "" }, { "DEMO", "ds" } };
    for (const auto &o : others) {
        SCOPED_TRACE(std::string(o.company) + "/" + o.user);
        EXPECT_THROW(ds->counter("SetUserDefine",
                                 OleVariant::arrayOf({ o.company, o.user, Stars,
                                                       "InputSettings002/IsKeepOnAdd", "True" })),
                     plat::Exception);
        EXPECT_THROW(
            ds->counter("GetUserDefine",
                        OleVariant::arrayOf({ o.company, o.user, "ZAMI04", "InputSettings002" })),
            plat::Exception);
    }
    // LIN's stored value is unchanged, and no row appeared under OTHER/DS.
    EXPECT_EQ(storedSetting("DEMO", "LIN", "InputSettings002"), linsBefore);
    EXPECT_EQ(storedSetting("OTHER", "DS", "InputSettings002"), QString());
    // LIN, no administrator, neither touches DS's.
    EXPECT_THROW(lin->counter("GetUserDefine",
                              OleVariant::arrayOf({ "DEMO", "DS", "ZAMI04", "InputSettings002" })),
                 plat::Exception);
    // LIN reads back its own setting together with the False it wrote.
    EXPECT_TRUE(lin->counter("GetUserDefine",
                             OleVariant::arrayOf({ "DEMO", "LIN", "ZAMI04", "InputSettings002" }))
                    .toString()
                    .contains("False"));
}

// The host's gateway logs no program in: it acts for the user it names,
// but the members of a program login stay closed to it.
TEST_P(OwnershipTest, GatewayWithoutLoginActsForTheUserItNamesInSettingsOnly)
{
    // An empty user name opens the gateway session, which has no program login.
    auto gateway = server->session(QString());
    // The gateway writes and reads LIN's setting in DEMO. The refusal for OTHER shows that naming
    // a user does not widen the company.
    gateway->counter("SetUserDefine",
                     OleVariant::arrayOf({ "DEMO", "LIN", Stars, "Phrases/List", "hello" }));
    EXPECT_TRUE(
        gateway->counter("GetUserDefine", OleVariant::arrayOf({ "DEMO", "LIN", Stars, "Phrases" }))
            .toString()
            .contains("hello"));
    EXPECT_THROW(gateway->counter("GetUserDefine",
                                  OleVariant::arrayOf({ "OTHER", "LIN", Stars, "Phrases" })),
                 plat::Exception);
    // Scheme members refuse the gateway for both writing and reading, and nothing reaches CONSAVE
    // for LIN.
    EXPECT_EQ(insertScheme(*gateway, QStringLiteral("planted"), "LIN"),
              serverText(ServerText::SchemeOfOthersSaved, Language::Simplified));
    EXPECT_THROW(schemes(*gateway, QStringLiteral("LIN")), plat::Exception);
    EXPECT_TRUE(storedSchemes(QStringLiteral("LIN")).isEmpty());
}

// Runs every OwnershipTest once per engine from zt::bothEngines, naming each run with
// zt::EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, OwnershipTest, zt::bothEngines(), zt::EngineName());

} // namespace
