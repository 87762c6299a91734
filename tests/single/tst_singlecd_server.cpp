/*
 * Checks save conflicts between two sessions of a single-table module on one in-process test
 * server, once for each engine. Session builds a module owned by a fake window owner, fills its
 * brokers with the user, the database and the server data lines, and points its main dataset at
 * the server's main provider. rename edits one category and saves it. storedName reads the
 * committed name through a separate database connection, so it shows what the server kept rather
 * than what either session holds.
 */
#include "session.h"
#include "singlecdfixture.h"
#include "testserver.h"

// The form resources are an object of the release archive that a plain link
// leaves out unless something refers to it.
int qInitResources_forms();

using namespace zt;
using namespace zami;

namespace {

// Storing the result in a namespace-scope constant makes the call run during static
// initialisation, before any test.
const int formResources = qInitResources_forms();

// One user's session: a single-table module on the in-process application
// server of the parameter's engine.
struct Session
{
    Session(zt::TestServer &server, const QString &user)
        : client(server.session(user))
    {
        dm = plat::Create<TdmSingle>(&owner);
        brokers.ProgramID = QStringLiteral("ZAMI04");
        brokers.UserID = user;
        brokers.CompanyID = QStringLiteral("DEMO");
        brokers.DBName = server.database();
        dm->Brokers = &brokers;
        const OleVariant appServer = client->connection().AppServer();
        QList<OleVariant> none;
        // The server data arrives as one text. It is split on line feeds, carriage returns are
        // dropped and blank lines skipped, so "a\r\nb\r\n" yields "a" and "b".
        for (QString line : appServer.toObject()
                                ->invoke(QStringLiteral("SvrData"), none)
                                .toString()
                                .split(u'\n')) {
            line.remove(u'\r');
            if (!line.isEmpty())
                brokers.ServerData << line;
        }
        dm->MIDAS->SetAppServer(appServer);
        dm->AppServer = appServer;
        dm->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
        dm->LoadToday();
    }

    //! Changes the name of a category as the window's edit and save do.
    bool rename(const QString &code, const QString &name)
    {
        // Owner state 1 stands for the window's edit state during the save. It goes back to 0
        // whether the save returns true or false.
        owner.state = 1;
        EXPECT_TRUE(dm->cdsMain->Locate(QStringLiteral("MA001"), OleVariant(code)));
        dm->cdsMain->Edit();
        dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(name);
        const bool saved = dm->ApplyDataSet(dm->cdsMain);
        owner.state = 0;
        return saved;
    }

    std::unique_ptr<zt::VemiClient> client;
    FakeSingleOwner owner;
    TdmSingle *dm = nullptr; // owned by the owner
    TBrokers brokers { nullptr };
};

class SingleOnServerTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    QString storedName(const char *code)
    {
        const auto db = server->openDatabase();
        return db->writer()
            .query(QStringLiteral("SELECT MA002 FROM CUSMA WHERE MA001 = ?"),
                   { OleVariant(QLatin1String(code)) })
            .value(0)
            .value(0)
            .toString();
    }

    std::unique_ptr<zt::TestServer> server;
};

} // namespace

TEST_P(SingleOnServerTest, TheSecondOfTwoSessionsIsToldWhoChangedTheRecordAndWhen)
{
    Session first(*server, QStringLiteral("LIN"));
    Session second(*server, QStringLiteral("DS"));
    // Both sessions read the record before either changes it, so the second one saves from a stale
    // copy.
    ASSERT_TRUE(first.dm->PrepareServer());
    ASSERT_TRUE(second.dm->PrepareServer());
    ASSERT_FALSE(first.dm->Today.isEmpty());

    ASSERT_TRUE(first.rename(QStringLiteral("02"), QStringLiteral("第一位")));
    EXPECT_TRUE(first.owner.shown.isEmpty());

    EXPECT_FALSE(second.rename(QStringLiteral("02"), QStringLiteral("第二位")));
    ASSERT_EQ(second.owner.shown.size(), 1);
    const QString &message = second.owner.shown[0];
    EXPECT_TRUE(message.contains(QStringLiteral("LIN"))) << message.toStdString();
    EXPECT_TRUE(message.contains(first.dm->Today)) << message.toStdString();
    EXPECT_EQ(storedName("02"), QStringLiteral("第一位")) << "nothing overwritten";

    // After a refresh the same change goes through.
    second.dm->cdsMain->CancelUpdates();
    second.dm->cdsMain->Close();
    second.dm->cdsMain->Open();
    EXPECT_TRUE(second.rename(QStringLiteral("02"), QStringLiteral("第二位")));
    EXPECT_EQ(storedName("02"), QStringLiteral("第二位"));
    // Still one message: the retried save showed nothing new.
    EXPECT_EQ(second.owner.shown.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SingleOnServerTest, zt::bothEngines(), zt::EngineName());
