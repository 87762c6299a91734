/*
 * Runs the base data module against an in-process application server, once for each engine the
 * test parameter names. The fixture's login opens a session for a user and wraps the session's
 * application-server object in a ForwardingServer, so every call the module makes reaches the real
 * server and a test can make the colour call fail. Login also fills the brokers, answers the
 * validator's QueryData from the session, and copies the server data lines before the module's
 * MIDAS and main dataset are pointed at the server. Tests that change the database call execute
 * before login.
 */
#include "basecdfixture.h"
#include "database.h"
#include "kernel/release.h"
#include "testserver.h"

// The form resources are an object of the release archive that a plain link
// leaves out unless something refers to it.
int qInitResources_forms();

using namespace zt;
using namespace zami;

namespace {

// Initialising a namespace-scope constant from the call runs it during static initialisation,
// before any test starts; the stored value is not read anywhere in this file.
const int formResources = qInitResources_forms();

// The same on the in-process application server of the parameter's engine,
// logged in as `user`.
class BaseOnServerTest : public BaseModuleFixture<::testing::TestWithParam<Engine>>
{
protected:
    void SetUp() override
    {
        // The engine check runs before the fixture's own setup and before a server is made for
        // GetParam(). No session exists until a test calls login.
        ZT_REQUIRE_ENGINE(GetParam());
        BaseModuleFixture::SetUp();
        server = std::make_unique<zt::TestServer>(GetParam());
    }

    void login(const QString &user = QStringLiteral("DS"))
    {
        // The default user is DS; the permission test logs in as LIN instead.
        client = server->session(user);
        // One forwarding wrapper serves brokers->Counter, MIDAS and the module's AppServer,
        // because all three receive the same appServer variant below. Its failColour switch
        // therefore affects every path.
        forward = std::make_shared<ForwardingServer>(client->connection().AppServer().toObject());
        const OleVariant appServer(std::static_pointer_cast<plat::AutomationObject>(forward));
        brokers->UserID = user;
        brokers->DBName = server->database();
        brokers->Counter = appServer;
        brokers->Validator
            = OleVariant(std::static_pointer_cast<plat::AutomationObject>(validator));
        // Of the five QueryData arguments, 0, 1 and 3 go to the session counter, and the rows come
        // back into argument 4 by reference. The call returns true exactly when the rows are not
        // blank.
        validator->on("QueryData", 5, [this](QList<OleVariant> &a) {
            const OleVariant rows = client->counter(
                "QueryData", OleVariant::arrayOf({ a[0].toString(), a[1].toString(), a[3] }));
            a[4].assignThrough(rows);
            return OleVariant(!rows.isBlank());
        });
        QList<OleVariant> none;
        // Takes the SvrData answer apart into lines. For example "A=1\r\nB=2\r\n" gives the lines
        // A=1 and B=2 after the carriage returns are removed.
        for (QString line :
             forward->invoke(QStringLiteral("SvrData"), none).toString().split(u'\n')) {
            line.remove(u'\r');
            // Empty lines, such as the one after a trailing newline, are not added to ServerData.
            if (!line.isEmpty())
                brokers->ServerData << line;
        }
        // The module is pointed at the server only after the brokers hold the user, database,
        // counter, validator and server data.
        dm->MIDAS->SetAppServer(appServer);
        dm->AppServer = appServer;
        dm->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    }
    // Writes straight through the database writer, not through the session. The tests use it to
    // change table rows before login.
    void execute(const QString &sql) { server->openDatabase()->writer().execute(sql); }

    std::unique_ptr<zt::TestServer> server;
    std::unique_ptr<zt::VemiClient> client;
    std::shared_ptr<ForwardingServer> forward;
    // A new validator is made for each fixture instance, so QueryData handlers from earlier tests
    // do not carry over.
    std::shared_ptr<FakeObject> validator = std::make_shared<FakeObject>();
};

// Returns the MA001 text of the current record in the main dataset.
QString codeOf(TdmBase *dm)
{
    return dm->cdsMain->FieldByName(QStringLiteral("MA001"))->AsString();
}

} // namespace

TEST_P(BaseOnServerTest, PrepareServerOpensTheMainDatasetFromTheServerData)
{
    login();
    // SYS150 is set to Y before PrepareServer reads the system values.
    brokers->SetSystemValue(QStringLiteral("SYS150"), QStringLiteral("Y"));
    ASSERT_TRUE(dm->PrepareServer());
    EXPECT_TRUE(dm->cdsMain->Active());
    EXPECT_EQ(dm->cdsMain->PacketRecords(), 20);
    EXPECT_EQ(dm->MainTable, QStringLiteral("CUSMA"));
    EXPECT_EQ(dm->KeyFields, QStringLiteral("MA001"));
    EXPECT_EQ(dm->MainSelectList, QStringLiteral("CUSMA.MA002"));
    // GetRecCount, asked after the open.
    EXPECT_EQ(dm->RecordCount, 12);
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("CREATOR"))->DisplayLabel(),
              QStringLiteral("录入者"));
    // Release 7 builds no colour dataset, so neither the member nor a component of that name may
    // exist.
    if (isRelease7()) {
        EXPECT_EQ(dm->cdsMainColor, nullptr);
        EXPECT_EQ(dm->FindComponent(QStringLiteral("cdsMainColor")), nullptr);
    } else {
        ASSERT_NE(dm->cdsMainColor, nullptr);
        EXPECT_TRUE(dm->cdsMainColor->Active());
        EXPECT_EQ(dm->cdsMainColor->ProviderName(), QStringLiteral("pvdColor"));
        EXPECT_EQ(dm->cdsMainColor->PacketRecords(), 20);
    }
}

TEST_P(BaseOnServerTest, AScrollPastTheEndFetchesTheNextPacket)
{
    // Lowering MAX_RECORD to 5 makes each packet five records, as the count after opening shows.
    execute(QStringLiteral("UPDATE ADMSD SET SD003 = '5' WHERE SD002 = 'MAX_RECORD'"));
    login();
    ASSERT_TRUE(dm->PrepareServer());
    plat::TwwClientDataSet *cds = dm->cdsMain;
    ASSERT_EQ(cds->RecordCount(), 5);
    // Reaching the last fetched record fetches nothing, nor does the move
    // that finds the end.
    cds->MoveBy(4);
    EXPECT_EQ(cds->RecNo(), 5);
    cds->Next();
    EXPECT_TRUE(cds->Eof());
    EXPECT_EQ(cds->RecordCount(), 5);
    // The next scroll at the end brings a packet and lands on its first record.
    cds->Next();
    EXPECT_EQ(cds->RecordCount(), 10);
    EXPECT_EQ(cds->RecNo(), 6);
    EXPECT_EQ(codeOf(dm), QStringLiteral("06"));
    EXPECT_FALSE(owner->scrolls.isEmpty());
    EXPECT_EQ(owner->scrolls.last(), 6);

    // With FetchOnScroll off, MoveBy(4) goes from 6 to 10 and the two Next calls fetch nothing, so
    // the count stays at 10.
    dm->FetchOnScroll = false;
    cds->MoveBy(4);
    cds->Next();
    cds->Next();
    EXPECT_EQ(cds->RecordCount(), 10);
}

TEST_P(BaseOnServerTest, NumberDefinitionsComeFromNumfdOnce)
{
    login();
    // An empty table name loads nothing.
    dm->LoadNumberDefinitions(QString());
    EXPECT_TRUE(dm->NumberDefinitions.isEmpty());
    dm->LoadNumberDefinitions(QStringLiteral("CUSMA"));
    EXPECT_EQ(dm->NumberDefinitions, QStringList { QStringLiteral("UDF51=10.2") });
    // Loading the same table again does not add a duplicate definition.
    dm->LoadNumberDefinitions(QStringLiteral("CUSMA"));
    EXPECT_EQ(dm->NumberDefinitions.size(), 1);
}

TEST_P(BaseOnServerTest, CurrencyDigitsComeFromCmsmfAndUnknownOnesHaveNone)
{
    login();
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("NTD"), cdtPrice), 2);
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("NTD"), cdtMoney), 0);
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("NTD"), cdtUnitCost), 4);
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("RMB"), cdtMoney), 2);
    // An unknown currency gives 0 digits for every type from cdtPrice to cdtCostsAmount, and it is
    // still remembered in CurrencySettings. An empty code gives -1.
    for (int type = cdtPrice; type <= cdtCostsAmount; ++type)
        EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("XYZ"), TCurrencyDigitType(type)), 0);
    EXPECT_TRUE(dm->CurrencySettings.contains(QStringLiteral("XYZ")));
    EXPECT_EQ(dm->GetCurrencyDigits(QString(), cdtMoney), -1);
}

TEST_P(BaseOnServerTest, MoneyIsTypedRoundedToItsCurrencyAndShownWithIt)
{
    login();
    plat::TDataSet *ds = numbers();
    ds->FieldByName(QStringLiteral("CUR"))->SetAsString(QStringLiteral("USD"));
    // The map entry binds the CUR field of cdsTest to money digits for its AMT field.
    dm->CurrencyFieldMap << QStringLiteral("cdsTestCUR||cdtMoney=cdsTest:AMT");
    dm->ApplyCurrencyFormats(ds, nullptr, QString());
    plat::TField *amount = ds->FieldByName(QStringLiteral("AMT"));
    EXPECT_EQ(amount->EditFormat(), QStringLiteral("##0.##"));
    // The thousands separator is accepted on input, and 1,234.567 is rounded to the two USD
    // decimals, giving 1234.57.
    amount->SetText(QStringLiteral("1,234.567"));
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 1234.57);
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("1,234.57"));
    dm->MoneyThousand = false;
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("1234.57"));
    amount->SetText(QStringLiteral("12"));
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("12.00"));
    dm->MoneyAutoZero = false;
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("12"));
    // Text that is not a number becomes 0, and no message is raised.
    amount->SetText(QStringLiteral("abc"));
    EXPECT_EQ(amount->AsFloat(), 0.0);
    amount->SetText(QString());
    EXPECT_EQ(amount->AsFloat(), 0.0);
    EXPECT_TRUE(messages.isEmpty());

    // The currency decides the decimals record by record.
    ds->FieldByName(QStringLiteral("CUR"))->SetAsString(QStringLiteral("NTD"));
    amount->SetText(QStringLiteral("7.6"));
    // NTD money has 0 digits, as the previous test shows, so 7.6 rounds to 8.
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 8.0);
    ds->FieldByName(QStringLiteral("CUR"))->SetAsString(QStringLiteral("ZZZ"));
    EXPECT_EQ(dm->GetFieldDecimals(QStringLiteral("AMT")), 0);
}

TEST_P(BaseOnServerTest, ABoundCurrencyFieldReformatsItsAmountsWhenItChanges)
{
    login();
    plat::TDataSet *ds = numbers();
    // Price digits apply here: RMB has 4, NTD has 2, and an unknown code has 0, which gives the
    // bare "##0." format.
    dm->CurrencyFieldMap << QStringLiteral("cdsTestCUR||cdtPrice=cdsTest:AMT");
    plat::TField *currency = ds->FieldByName(QStringLiteral("CUR"));
    dm->BindCurrencyField(currency);
    const auto editFormat = [&] { return ds->FieldByName(QStringLiteral("AMT"))->EditFormat(); };
    struct Case
    {
        const char *code, *format;
    } cases[] = { { "RMB", "##0.####" }, { "NTD", "##0.##" }, { "XYZ", "##0." } };
    for (const Case &c : cases) {
        currency->SetAsString(QLatin1String(c.code));
        EXPECT_EQ(editFormat(), QLatin1String(c.format)) << c.code;
    }
    // A field with a handler of its own keeps it.
    plat::TField *other = ds->FieldByName(QStringLiteral("QTY"));
    int changes = 0;
    other->OnChange = [&](plat::TField *) { ++changes; };
    dm->BindCurrencyField(other);
    other->SetAsFloat(1);
    // The handler runs exactly once, so binding neither replaced it nor added a second call.
    EXPECT_EQ(changes, 1);
}

TEST_P(BaseOnServerTest, AColourDatasetThatFailsChangesNothing)
{
    if (isRelease7())
        GTEST_SKIP() << "release 7 has no colour dataset";
    login();
    // Only the colour call fails; PrepareServer still succeeds and the main dataset stays open.
    forward->failColour = true;
    EXPECT_TRUE(dm->PrepareServer());
    EXPECT_TRUE(dm->cdsMain->Active());
    EXPECT_FALSE(dm->cdsMainColor->Active());
}

// The real server's answer matches the keys the client builds.
TEST_P(BaseOnServerTest, TheServersPermittedKeysMatchTheClients)
{
    // LIN is given the flag in KVRMF, and records 01 and 03 are put in group SALES, before LIN
    // logs in.
    execute(QStringLiteral("UPDATE KVRMF SET MF005 = 'Y' WHERE MF001 = 'LIN'"));
    execute(QStringLiteral("UPDATE CUSMA SET USR_GROUP = 'SALES' WHERE MA001 IN ('01', '03')"));
    login(QStringLiteral("LIN"));
    ASSERT_TRUE(dm->PrepareServer());
    QString keys;

    // The master condition of record 01: its one record is allowed.
    auto *one = new plat::TClientDataSet(dm);
    one->SetRemoteServer(&client->connection());
    one->SetProviderName(QStringLiteral("pvdMain"));
    // The request array holds the condition MA001 = '01' and an empty second element.
    one->DataRequest(OleVariant::arrayOf({ QStringLiteral("MA001 = '01'"), QString() }));
    one->Open();
    ASSERT_EQ(one->RecordCount(), 1);
    EXPECT_TRUE(dm->GetDataPermission(one, QStringLiteral("M11"), keys));
    EXPECT_EQ(keys, QString());

    // Record 02 belongs to another group.
    dm->cdsMain->Next();
    ASSERT_EQ(codeOf(dm), QStringLiteral("02"));
    EXPECT_FALSE(dm->GetDataPermission(one, QStringLiteral("M11"), keys));
    EXPECT_EQ(keys, QStringLiteral("ALL"));

    // Without a master condition every permitted record answers: the
    // others are named with their keys padded as the server pads them.
    dm->KeyFields.clear();
    EXPECT_FALSE(dm->GetDataPermission(dm->cdsMain, QStringLiteral("M11"), keys));
    // Keys are padded to six characters, like "02" followed by four blanks. After four keys the
    // list ends in "...", although records 07 onward, outside the group, also exist.
    EXPECT_EQ(keys, QStringLiteral("02    ;04    ;05    ;06    ;..."));
    EXPECT_EQ(codeOf(dm), QStringLiteral("02"));
}

// Each engine from bothEngines() runs every test, and EngineName names the instances.
INSTANTIATE_TEST_SUITE_P(Engines, BaseOnServerTest, bothEngines(), EngineName());
