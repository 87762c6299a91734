/*
 * Tests the data module TdmBase through three fixtures. MemoryModuleTest puts twelve rows in a
 * MemoryProvider and answers GetRecCount and WhatIs from a fake application server. Its login()
 * must run before PrepareServer, because it fills the broker's ServerData and wires MIDAS,
 * AppServer and the remote server to the main dataset. ConnectedModuleTest writes server and
 * client settings and registry entries so that ConnectServer reaches an in-process server.
 * PermissionTest drives GetDataPermission against a fake GetBaseLimitedRecs. The remaining tests
 * use BaseModuleTest alone to check key lists, select parsing, currency digits, number ranges and
 * display formats.
 */
#include "basecdfixture.h"
#include "kernel/release.h"
#include "memoryprovider.h"
#include "root/kvform.h"
#include "testenv.h"

#include <QDate>
#include <QScopeGuard>

using namespace zt;
using namespace zami;

namespace {

// The module over a provider in memory and an application server object of
// the test's own: GetRecCount and the server's date.
class MemoryModuleTest : public BaseModuleTest
{
protected:
    void SetUp() override
    {
        BaseModuleTest::SetUp();
        // Codes are zero-padded to two digits, so row 1 is "01" and row 12 is "12". UDF51 holds
        // i/2 (0.5 to 6.0) and FLAG holds i % 3, so the first three rows carry 1, 2 and 0. The
        // column order matches the provider's field definitions.
        for (int i = 1; i <= 12; ++i)
            provider.Rows << QList<OleVariant> { QStringLiteral("%1").arg(i, 2, 10,
                                                                          QLatin1Char('0')),
                                                 QStringLiteral("类别%1").arg(i),
                                                 double(i) / 2,
                                                 QStringLiteral("DEMO"),
                                                 QStringLiteral("DS"),
                                                 QStringLiteral("ADMIN"),
                                                 QStringLiteral("20260101"),
                                                 QString(),
                                                 QString(),
                                                 i % 3 };
        // GetRecCount always answers 12, and that value shows up as the module's RecordCount even
        // when fewer rows are fetched. WhatIs answers the same fixed text whatever it is asked.
        appServer->on("GetRecCount", 0, [](QList<OleVariant> &) { return OleVariant(12); });
        appServer->on("WhatIs", 1,
                      [](QList<OleVariant> &) { return OleVariant(QStringLiteral("20261213")); });
    }

    void login(int maxRecord = 20)
    {
        // Fills ServerData the way the server would: main table CUSMA keyed on MA001, a main
        // select, a detail select with a left join, and MAX_RECORD. The first test shows that
        // MAX_RECORD becomes the main dataset's packet size.
        brokers->ServerData
            = { QStringLiteral("M11_TABLE=CUSMA"), QStringLiteral("M11_KEY=MA001"),
                QStringLiteral("M11_SELECT=SELECT CUSMA.MA001,CUSMA.MA002 FROM $$CUSMA CUSMA"),
                QStringLiteral("D11_SELECT=SELECT D.K, D.N AS NAME FROM $$D D LEFT JOIN $$E E ON "
                               "E.K=D.K"),
                QStringLiteral("MAX_RECORD=%1").arg(maxRecord) };
        // One fake object serves as both the connection's and the module's application server, so
        // GetRecCount and WhatIs are reached either way.
        const OleVariant object(std::static_pointer_cast<plat::AutomationObject>(appServer));
        dm->MIDAS->SetAppServer(object);
        dm->AppServer = object;
        // The main dataset finds its provider through Remote, which knows only pvdMain. Any other
        // name gets nullptr, and AFailingMainOpenReachesTheCaller relies on that.
        dm->cdsMain->SetRemoteServer(&remote);
        dm->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    }

    struct Remote : plat::IRemoteServer
    {
        explicit Remote(plat::IAppServerProvider *main)
            : main(main)
        { }
        plat::IAppServerProvider *GetProvider(const QString &name) override
        {
            return name == u"pvdMain" ? main : nullptr;
        }
        plat::IAppServerProvider *main;
    };

    // MA001 is the provider's only key field. COMPANY through FLAG are the system columns that the
    // audit-stamp and system-field tests read.
    MemoryProvider provider { { plat::TFieldDef(QStringLiteral("MA001"), plat::ftString, 6),
                                plat::TFieldDef(QStringLiteral("MA002"), plat::ftString, 20),
                                plat::TFieldDef(QStringLiteral("UDF51"), plat::ftFloat),
                                plat::TFieldDef(QStringLiteral("COMPANY"), plat::ftString, 10),
                                plat::TFieldDef(QStringLiteral("CREATOR"), plat::ftString, 10),
                                plat::TFieldDef(QStringLiteral("USR_GROUP"), plat::ftString, 10),
                                plat::TFieldDef(QStringLiteral("CREATE_DATE"), plat::ftString, 17),
                                plat::TFieldDef(QStringLiteral("MODIFIER"), plat::ftString, 10),
                                plat::TFieldDef(QStringLiteral("MODI_DATE"), plat::ftString, 17),
                                plat::TFieldDef(QStringLiteral("FLAG"), plat::ftInteger) },
                              { QStringLiteral("MA001") } };
    Remote remote { &provider };
    std::shared_ptr<FakeObject> appServer = std::make_shared<FakeObject>();
};

// Reads the current record's code, so a test can tell where the cursor stands after a scroll or
// fetch.
QString codeOf(TdmBase *dm)
{
    return dm->cdsMain->FieldByName(QStringLiteral("MA001"))->AsString();
}

} // namespace

// ---- opening and scrolling -------------------------------------------------------------

TEST_F(MemoryModuleTest, PrepareServerOpensTheMainDatasetOfTheRelease)
{
    // With MAX_RECORD=7 the first packet holds 7 of the 12 rows, while RecordCount keeps the
    // server's 12. SYS150 set to Y is what fills the select lists checked below.
    login(7);
    brokers->SetSystemValue(QStringLiteral("SYS150"), QStringLiteral("Y"));
    ASSERT_TRUE(dm->PrepareServer());
    EXPECT_EQ(dm->cdsMain->PacketRecords(), 7);
    EXPECT_EQ(dm->cdsMain->RecordCount(), 7);
    EXPECT_EQ(dm->RecordCount, 12);
    EXPECT_EQ(dm->MainTable, QStringLiteral("CUSMA"));
    // Of the main select list only MA002 remains. Of the detail list only D.N remains, written
    // without AS. The join clause keeps its leading space.
    EXPECT_EQ(dm->MainSelectList, QStringLiteral("CUSMA.MA002"));
    EXPECT_EQ(dm->DetailSelectList, QStringLiteral("D.N NAME"));
    EXPECT_EQ(dm->DetailJoinClause, QStringLiteral(" LEFT JOIN $$E E ON E.K=D.K"));
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("MODI_DATE"))->DisplayLabel(),
              QStringLiteral("更改日期"));
    // This server object serves no colour provider: release 9 goes on
    // without colours, release 7 has no colour dataset at all.
    if (isRelease7())
        EXPECT_EQ(dm->cdsMainColor, nullptr);
    else
        EXPECT_FALSE(dm->cdsMainColor->Active());
}

TEST_F(MemoryModuleTest, AScrollAtTheEndFetchesAPacketAndLandsOnItsFirstRecord)
{
    // With a packet size of 5, MoveBy(4) reaches record 5. The first Next only sets Eof. The
    // second Next fetches 5 more rows and lands on 06, the first row of the new packet.
    login(5);
    ASSERT_TRUE(dm->PrepareServer());
    plat::TwwClientDataSet *cds = dm->cdsMain;
    ASSERT_EQ(cds->RecordCount(), 5);
    cds->MoveBy(4);
    cds->Next();
    EXPECT_TRUE(cds->Eof());
    EXPECT_EQ(cds->RecordCount(), 5);
    cds->Next();
    EXPECT_EQ(cds->RecordCount(), 10);
    EXPECT_EQ(codeOf(dm), QStringLiteral("06"));
    // Controls and the state-change handler are back after the fetch.
    EXPECT_FALSE(cds->ControlsDisabled());
    int stateChanges = 0;
    // The counter lives on this stack: the handler goes before the fixture closes the data.
    const auto designed = dm->dsMain->OnStateChange;
    const auto restore = qScopeGuard([&] { dm->dsMain->OnStateChange = designed; });
    // The counter replaces the designed handler, so the Edit after the second fetch only counts if
    // the fetch has left state-change notification working.
    dm->dsMain->OnStateChange = [&](QObject *) { ++stateChanges; };
    // From record 6, MoveBy(4) reaches record 10 and the first Next stands at the end. The second
    // Next fetches the 2 rows that remain, so the count stops at 12 and the cursor lands on 11.
    cds->MoveBy(4);
    cds->Next();
    cds->Next();
    EXPECT_EQ(cds->RecordCount(), 12);
    EXPECT_EQ(codeOf(dm), QStringLiteral("11"));
    cds->Edit();
    EXPECT_GT(stateChanges, 0);
    cds->Cancel();
}

TEST_F(MemoryModuleTest, SelectListsStayEmptyUnlessSys150IsY)
{
    login();
    // Neither an empty value, N nor a lowercase y fills the lists, so only an exact Y does. Each
    // round closes cdsMain so that PrepareServer opens it afresh.
    for (const char *value : { "", "N", "y" }) {
        brokers->SetSystemValue(QStringLiteral("SYS150"), QLatin1String(value));
        dm->cdsMain->Close();
        ASSERT_TRUE(dm->PrepareServer()) << value;
        EXPECT_EQ(dm->MainSelectList, QString()) << value;
        EXPECT_EQ(dm->DetailSelectList, QString()) << value;
        EXPECT_EQ(dm->DetailJoinClause, QString()) << value;
    }
}

TEST_F(MemoryModuleTest, AFailingMainOpenReachesTheCaller)
{
    login();
    // Remote does not know pvdNothing, so opening the main dataset fails. PrepareServer lets that
    // exception through rather than returning false.
    dm->cdsMain->SetProviderName(QStringLiteral("pvdNothing"));
    EXPECT_THROW(dm->PrepareServer(), std::exception);
}

TEST_F(MemoryModuleTest, AWindowFailingAfterAScrollDoesNotStopTheScroll)
{
    login();
    ASSERT_TRUE(dm->PrepareServer());
    // FakeOwner throws from RecordChanged, yet the scroll completes and the cursor reaches record
    // 2.
    owner->throwOnScroll = true;
    EXPECT_NO_THROW(dm->cdsMain->Next());
    EXPECT_EQ(dm->cdsMain->RecNo(), 2);
}

TEST_F(MemoryModuleTest, ANewRecordShowsNoNullsAndItsAuditStamp)
{
    login();
    ASSERT_TRUE(dm->PrepareServer());
    // Today must be loaded before Append, because the new record's CREATE_DATE is compared with
    // it.
    dm->LoadToday();
    dm->cdsMain->Append();
    plat::TDataSet *cds = dm->cdsMain;
    EXPECT_EQ(cds->FieldByName(QStringLiteral("CREATOR"))->AsString(), QStringLiteral("DS"));
    EXPECT_EQ(cds->FieldByName(QStringLiteral("COMPANY"))->AsString(), QStringLiteral("DEMO"));
    EXPECT_EQ(cds->FieldByName(QStringLiteral("USR_GROUP"))->AsString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(cds->FieldByName(QStringLiteral("CREATE_DATE"))->AsString(), dm->Today);
    EXPECT_FALSE(dm->Today.isEmpty());
    // A new record's FLAG is -1. Every string, integer and float field, MA002 and UDF51 included,
    // holds an empty string or zero rather than null.
    EXPECT_EQ(cds->FieldByName(QStringLiteral("FLAG"))->AsString().toInt(), -1);
    int checked = 0;
    for (plat::TField *field : cds->Fields()) {
        switch (field->DataType()) {
        case plat::ftString:
        case plat::ftWideString:
        case plat::ftFixedChar:
        case plat::ftSmallint:
        case plat::ftInteger:
        case plat::ftFloat:
            EXPECT_FALSE(field->IsNull()) << field->FieldName().toStdString();
            ++checked;
            break;
        default:
            break;
        }
    }
    // Requiring more than five checked fields keeps the loop from passing over a field list too
    // small to prove anything.
    EXPECT_GT(checked, 5);
    EXPECT_EQ(cds->FieldByName(QStringLiteral("MA002"))->AsString(), QString());
    EXPECT_EQ(cds->FieldByName(QStringLiteral("UDF51"))->AsFloat(), 0.0);
}

TEST_F(MemoryModuleTest, AnEditIsStampedOnlyInTheWindowsEditState)
{
    login();
    ASSERT_TRUE(dm->PrepareServer());
    dm->LoadToday();
    plat::TDataSet *cds = dm->cdsMain;
    const QString flag = cds->FieldByName(QStringLiteral("FLAG"))->AsString();
    const auto modifier = [&] { return cds->FieldByName(QStringLiteral("MODIFIER"))->AsString(); };
    const QString before = modifier();

    // With the owner's edit state at 0, an Edit leaves MODIFIER alone. With state 1 it stamps the
    // user DS and turns FLAG n into -(n+1), so the first row's flag of 1 becomes -2.
    owner->state = 0;
    cds->Edit();
    EXPECT_EQ(modifier(), before);
    cds->Cancel();

    owner->state = 1;
    cds->Edit();
    EXPECT_EQ(modifier(), QStringLiteral("DS"));
    EXPECT_EQ(cds->FieldByName(QStringLiteral("FLAG"))->AsString().toInt(), -(flag.toInt() + 1));
    cds->Cancel();
}

TEST_F(MemoryModuleTest, APostTheWindowRefusesIsAbortedSilently)
{
    login();
    ASSERT_TRUE(dm->PrepareServer());
    plat::TDataSet *cds = dm->cdsMain;
    cds->Append();
    // When CheckRequiredFields returns false, Post raises EAbort, shows no message and leaves the
    // record in insert state. The check runs once per Post, so the second, allowed Post brings the
    // count to 2.
    owner->allowPost = false;
    EXPECT_THROW(cds->Post(), plat::EAbort);
    EXPECT_EQ(cds->State(), plat::dsInsert);
    EXPECT_EQ(owner->checks, 1);
    EXPECT_TRUE(messages.isEmpty());
    owner->allowPost = true;
    cds->FieldByName(QStringLiteral("MA001"))->SetAsString(QStringLiteral("99"));
    cds->Post();
    EXPECT_EQ(cds->State(), plat::dsBrowse);
    EXPECT_EQ(owner->checks, 2);
}

TEST_F(MemoryModuleTest, SystemFieldsAreShownReadOnlyOrHidden)
{
    login();
    ASSERT_TRUE(dm->PrepareServer());
    // Visible and ReadOnly always follow the same flag for the system fields: hidden means
    // writable and shown means read-only. The key MA001 stays visible either way.
    for (bool show : { false, true }) {
        dm->ShowSystemFields(show);
        for (const char *name : { "COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER",
                                  "MODI_DATE", "FLAG" }) {
            const plat::TField *field = dm->cdsMain->FieldByName(QLatin1String(name));
            EXPECT_EQ(field->Visible(), show) << name;
            EXPECT_EQ(field->ReadOnly(), show) << name;
        }
        EXPECT_TRUE(dm->cdsMain->FieldByName(QStringLiteral("MA001"))->Visible());
    }
}

// ---- connecting to the in-process server ----------------------------------------------

namespace {

// An installation whose application server runs in process: the module
// library registered by class name, its company database a SQLite file. The
// library reads its server settings once per process, so the suite shares
// one data folder.
class ConnectedModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Written once per suite and deleted in TearDownTestSuite. The settings name a SQLite
        // company database DEMO whose files go under the folder's Data subdirectory.
        serverDir = new TempDir;
        serverDir->writeFile(QStringLiteral("OrvaneS.ini"),
                             "[DBE Setting]\nMainDBName=DEMO\nMainDBType=SQLITE\nMainServerName="
                                 + serverDir->filePath(QStringLiteral("Data")).toUtf8() + "\n");
    }
    static void TearDownTestSuite()
    {
        delete serverDir;
        serverDir = nullptr;
    }
    void SetUp() override
    {
        const QString library = buildDir() + QStringLiteral("/server/OrvaneModules.so");
        for (const char *progId : { "Vemi11S.Class1", "PellorS.Class1" })
            registry.set(QStringLiteral("HKEY_CLASSES_ROOT"), QLatin1String(progId), library);
        registry.setOrvane(QStringLiteral("ServerPath"), serverDir->path());
        registry.setOrvane(QStringLiteral("ClientPath"), client.path());
        client.writeFile(QStringLiteral("OrvaneC.ini"),
                         "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        // The broker belongs to the window and the module to FakeOwner. TearDown frees the owner
        // first, so the module goes before the broker it points to.
        window.reset(plat::Create<TKVForm>());
        brokers = new TBrokers(window.get());
        brokers->ProgramID = QStringLiteral("ZAMI04");
        brokers->UserID = QStringLiteral("DS");
        brokers->CompanyID = QStringLiteral("DEMO");
        brokers->DBName = QStringLiteral("DEMO");
        owner = std::make_unique<FakeOwner>();
        dm = plat::Create<TdmBase>(owner.get());
        dm->Brokers = brokers;
        // The program's module names the provider.
        dm->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    }
    void TearDown() override
    {
        owner.reset();
        window.reset();
    }

    static inline TempDir *serverDir = nullptr;
    ScopedRegistry registry;
    TempDir client;
    std::unique_ptr<TKVForm> window;
    TBrokers *brokers = nullptr; // owned by the window
    std::unique_ptr<FakeOwner> owner;
    TdmBase *dm = nullptr; // owned by the owner
};

} // namespace

TEST_F(ConnectedModuleTest, ConnectingOpensTheBrowseDataOfTheRelease)
{
    // ConnectServer builds the whole path on its own. The packet size becomes 20, and RecordCount
    // equals the rows actually fetched.
    ASSERT_TRUE(dm->ConnectServer());
    EXPECT_TRUE(dm->IsLocalServer());
    EXPECT_TRUE(dm->cdsMain->Active());
    EXPECT_EQ(dm->cdsMain->PacketRecords(), 20);
    EXPECT_EQ(dm->RecordCount, dm->cdsMain->RecordCount());
    EXPECT_GT(dm->RecordCount, 0);
    EXPECT_EQ(dm->MainTable, QStringLiteral("CUSMA"));
    EXPECT_EQ(dm->KeyFields, QStringLiteral("MA001"));
    // Release 9 opens a colour dataset with one row per main row, while release 7 creates none.
    if (isRelease7()) {
        EXPECT_EQ(dm->cdsMainColor, nullptr);
    } else {
        ASSERT_NE(dm->cdsMainColor, nullptr);
        EXPECT_TRUE(dm->cdsMainColor->Active());
        EXPECT_EQ(dm->cdsMainColor->RecordCount(), dm->cdsMain->RecordCount());
    }
    // Freeing the module closes what it opened.
    plat::TSocketConnection *midas = dm->MIDAS;
    EXPECT_TRUE(midas->Connected());
    // Calling the destroy handler directly must close the main dataset and disconnect MIDAS. The
    // MIDAS pointer is saved beforehand for the last check.
    dm->DataModuleDestroy(dm);
    EXPECT_FALSE(dm->cdsMain->Active());
    EXPECT_FALSE(midas->Connected());
}

// ---- the module alone ----------------------------------------------------------------

TEST_F(BaseModuleTest, TheSameKeyListInAnotherCaseKeepsTheOldOne)
{
    // Key lists are compared without regard to case. A list that differs only in case keeps the
    // stored spelling, while a different list replaces it.
    dm->SetKeyFields(QStringLiteral("MA001,MA002"));
    dm->SetKeyFields(QStringLiteral("ma001,ma002"));
    EXPECT_EQ(dm->KeyFields, QStringLiteral("MA001,MA002"));
    dm->SetKeyFields(QStringLiteral("MA001"));
    EXPECT_EQ(dm->KeyFields, QStringLiteral("MA001"));
}

TEST_F(BaseModuleTest, DetailSelectKeepsTheOuterJoin)
{
    // The nested SELECT in the column list must not end the list early. The first column A.K is
    // left out and the subquery column is kept whole. The join clause runs from the join keyword
    // up to WHERE, keeping its lowercase and spaces.
    dm->SetDetailSelect(QStringLiteral(
        "SELECT A.K, (SELECT MAX(X) FROM T) M FROM $$A A inner join $$B B ON A.K=B.K WHERE 1=1"));
    EXPECT_EQ(dm->DetailSelectList, QStringLiteral("(SELECT MAX(X) FROM T) M"));
    EXPECT_EQ(dm->DetailJoinClause, QStringLiteral(" inner join $$B B ON A.K=B.K "));
}

TEST_F(BaseModuleTest, CreationSetsTheSwitchesAndReleaseComponents)
{
    // A new module has FetchOnScroll on while the dataset's own FetchOnDemand is off, and starts
    // with both auto-zero and both thousands switches on. IsLocalServer follows only MIDAS's
    // address.
    EXPECT_TRUE(dm->FetchOnScroll);
    EXPECT_TRUE(dm->MoneyAutoZero && dm->MoneyThousand && dm->QuantityAutoZero
                && dm->QuantityThousand);
    ASSERT_NE(dm->cdsMain, nullptr);
    EXPECT_FALSE(dm->cdsMain->FetchOnDemand());
    EXPECT_EQ(dm->dsMain->DataSet(), dm->cdsMain);
    EXPECT_EQ(dm->cdsMain->RemoteServerComponent(), static_cast<QObject *>(dm->MIDAS));
    EXPECT_EQ(dm->dsMainColor == nullptr, isRelease7());
    EXPECT_TRUE(dm->CanModify());
    dm->MIDAS->SetAddress(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(dm->IsLocalServer());
    dm->MIDAS->SetAddress(QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(dm->IsLocalServer());
}

TEST_F(BaseModuleTest, CurrencyCodesAreQuotedAndReadOnce)
{
    QStringList statements;
    auto counter = std::make_shared<FakeObject>();
    counter->on("GETCOUNTER", 3, [&](QList<OleVariant> &a) {
        // Records the statement the module sends, so the test can check how the code is quoted.
        statements << a[1].element(0).toString();
        return OleVariant::arrayOf({ OleVariant::arrayOf({ "A'B", 1, 2, 3, 4 }) });
    });
    brokers->Counter = OleVariant(std::static_pointer_cast<plat::AutomationObject>(counter));
    // The answer row holds the code followed by four numbers. Money reads 2, unit cost 3 and costs
    // amount 4. The quote in A'B is doubled in the where clause, and all three lookups share one
    // GETCOUNTER call, so results are cached by code.
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("A'B"), cdtMoney), 2);
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("A'B"), cdtCostsAmount), 4);
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("A'B"), cdtUnitCost), 3);
    ASSERT_EQ(statements.size(), 1);
    EXPECT_TRUE(statements[0].endsWith(QStringLiteral("where MF001='A''B'")))
        << statements[0].toStdString();
}

TEST_F(BaseModuleTest, AServerFailureCachesACurrencyWithoutDecimals)
{
    int calls = 0;
    auto counter = std::make_shared<FakeObject>();
    counter->on("GETCOUNTER", 3, [&](QList<OleVariant> &) -> OleVariant {
        ++calls;
        throw plat::Exception(QStringLiteral("gone"));
    });
    brokers->Counter = OleVariant(std::static_pointer_cast<plat::AutomationObject>(counter));
    // The failing GETCOUNTER is swallowed and USD is cached with 0 digits. The price lookup
    // therefore makes no second call.
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("USD"), cdtMoney), 0);
    EXPECT_EQ(dm->GetCurrencyDigits(QStringLiteral("USD"), cdtPrice), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(BaseModuleTest, AValueBeyondTheNumfdPrecisionBecomesZeroAfterTheMessage)
{
    DialogWatcher dialogs;
    plat::TDataSet *ds = numbers();
    dm->QuantityDigitMap << TQuantityDigitLine { QStringLiteral("2"),
                                                 QStringLiteral("cdsTest:AMT"),
                                                 {} };
    dm->ApplyNumberFormats(QStringLiteral("cdsTest:AMT"), 2, false);
    // AMT=5.2 lets values up to 999.99 in either direction pass. The field stores 0 instead of
    // 1000, with E100280, and instead of -1000, with E100288, each fetched through GetMessage.
    // 999.994 rounds to 999.99 without a message.
    dm->NumberDefinitions << QStringLiteral("AMT=5.2");
    ds->FieldByName(QStringLiteral("AMT"))->SetDisplayLabel(QStringLiteral("金额"));
    plat::TField *amount = ds->FieldByName(QStringLiteral("AMT"));

    struct Case
    {
        const char *typed;
        double stored;
        const char *message;
    } cases[] = {
        { "1000", 0, "E100280" },  { "999.99", 999.99, nullptr },  { "-999.99", -999.99, nullptr },
        { "-1000", 0, "E100288" }, { "999.994", 999.99, nullptr },
    };
    for (const Case &c : cases) {
        messages.clear();
        dialogs.texts.clear();
        amount->SetText(QLatin1String(c.typed));
        EXPECT_DOUBLE_EQ(amount->AsFloat(), c.stored) << c.typed;
        EXPECT_EQ(messages, c.message ? QStringList { QLatin1String(c.message) } : QStringList())
            << c.typed;
    }
    messages.clear();
    dialogs.texts.clear();
    amount->SetText(QStringLiteral("1000"));
    ASSERT_EQ(dialogs.texts.size(), 1);
    // The fake GetMessage answers with " %s|%s" appended, which the module fills with the display
    // label and the limit. A dialog therefore shows the message number, label and 999.99.
    EXPECT_TRUE(dialogs.texts[0].contains(QStringLiteral("100280 金额|999.99")))
        << dialogs.texts[0].toStdString();
    amount->SetText(QStringLiteral("-1000"));
    ASSERT_EQ(dialogs.texts.size(), 2);
    EXPECT_TRUE(dialogs.texts[1].contains(QStringLiteral("100288 金额|-999.99")))
        << dialogs.texts[1].toStdString();
    // Asked by field name, the check finds the label among the module's datasets.
    EXPECT_EQ(dm->CheckNumberRange(QStringLiteral("AMT"), 1, true, 1000.0), 0.0);
    ASSERT_EQ(dialogs.texts.size(), 3);
    EXPECT_TRUE(dialogs.texts[2].contains(QStringLiteral("100280 金额|999.9")))
        << dialogs.texts[2].toStdString();
}

TEST_F(BaseModuleTest, TheRangeCheckNeedsADefinitionWithIntegerDigits)
{
    // A=4.4 leaves no integer digits, so nothing limits A, and nothing limits a name without a
    // definition either. B=10.4 allows six integer digits, so 999999.99 passes and 1000000 becomes
    // 0. With false passed, GetMessage is never called.
    dm->NumberDefinitions << QStringLiteral("A=4.4") << QStringLiteral("B=10.4");
    EXPECT_EQ(dm->CheckNumberRange(QStringLiteral("A"), 2, false, 123456.0), 123456.0);
    EXPECT_EQ(dm->CheckNumberRange(QStringLiteral("NONE"), 2, false, 1e12), 1e12);
    EXPECT_EQ(dm->CheckNumberRange(QStringLiteral("B"), 2, false, 999999.99), 999999.99);
    EXPECT_EQ(dm->CheckNumberRange(QStringLiteral("B"), 2, false, 1000000.0), 0.0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(BaseModuleTest, QuantitiesShowTheirClassDecimalsPaddedOrNot)
{
    plat::TDataSet *ds = numbers();
    dm->QuantityDigitMap << TQuantityDigitLine { QStringLiteral("3"),
                                                 QStringLiteral("cdsTest:QTY"),
                                                 {} };
    dm->ApplyNumberFormats(QStringLiteral("cdsTest:QTY"), 3, false);
    plat::TField *quantity = ds->FieldByName(QStringLiteral("QTY"));
    // With QuantityAutoZero off, 12.5 shows as typed. With it on, the value is padded to the
    // class's 3 decimals.
    quantity->SetAsFloat(12.5);
    dm->QuantityAutoZero = false;
    EXPECT_EQ(quantity->DisplayText(), QStringLiteral("12.5"));
    dm->QuantityAutoZero = true;
    EXPECT_EQ(quantity->DisplayText(), QStringLiteral("12.500"));
    // 12345.6786 rounds to 12,345.679 and drops its comma once QuantityThousand is off. Setting
    // the map line's Digits to 1 then gives 12345.7, and a cleared field shows nothing.
    quantity->SetAsFloat(12345.6786);
    EXPECT_EQ(quantity->DisplayText(), QStringLiteral("12,345.679"));
    dm->QuantityThousand = false;
    EXPECT_EQ(quantity->DisplayText(), QStringLiteral("12345.679"));
    // A number held by the line wins over its name.
    dm->QuantityDigitMap[0].Digits = 1;
    EXPECT_EQ(quantity->DisplayText(), QStringLiteral("12345.7"));
    quantity->Clear();
    EXPECT_EQ(quantity->DisplayText(), QString());
}

TEST_F(BaseModuleTest, SystemQuantityDecimalsFollowSys068)
{
    plat::TDataSet *ds = numbers();
    dm->QuantityFieldList = QStringLiteral("cdsTest:QTY");
    dm->ApplyNumberFormats(QStringLiteral("cdsTest:QTY"), 2, false);
    // sys068 sets the system quantity decimals. With 2, typing 1.005 stores 1.01.
    brokers->SetSystemValue(QStringLiteral("sys068"), QStringLiteral("2"));
    EXPECT_EQ(dm->GetFieldDecimals(QStringLiteral("QTY")), 2);
    ds->FieldByName(QStringLiteral("QTY"))->SetText(QStringLiteral("1.005"));
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("QTY"))->AsFloat(), 1.01);
    // Release 9 reads the setting once, release 7 at every use.
    brokers->SetSystemValue(QStringLiteral("sys068"), QStringLiteral("x"));
    // After the unreadable value x, release 7 falls back to 3. A name outside QuantityFieldList,
    // or an empty name, gets -1.
    EXPECT_EQ(dm->GetFieldDecimals(QStringLiteral("QTY")), isRelease7() ? 3 : 2);
    EXPECT_EQ(dm->GetFieldDecimals(QStringLiteral("Q")), -1);
    EXPECT_EQ(dm->GetFieldDecimals(QString()), -1);
}

TEST_F(BaseModuleTest, TheLocalCurrencyFollowsSys003)
{
    auto counter = std::make_shared<FakeObject>();
    counter->on("GETCOUNTER", 3, [&](QList<OleVariant> &) {
        return OleVariant::arrayOf({ OleVariant::arrayOf({ "TWD", 1, 3, 5, 7 }) });
    });
    brokers->Counter = OleVariant(std::static_pointer_cast<plat::AutomationObject>(counter));
    brokers->SetSystemValue(QStringLiteral("SYS003"), QStringLiteral("TWD"));
    // The SYS003 line takes its currency from that system value, TWD, whose costs-amount digits
    // are 7. QTY, named only on the cdsNone line, gets -1, as does a field that no line names.
    dm->CurrencyFieldMap << QStringLiteral("SYS003||cdtCostsAmount=cdsTest:AMT")
                         << QStringLiteral("cdsNone||cdtMoney=cdsTest:QTY");
    EXPECT_EQ(dm->GetCurrencyFieldDigits(QStringLiteral("AMT")), 7);
    EXPECT_EQ(dm->GetCurrencyFieldDigits(QStringLiteral("QTY")), -1);
    EXPECT_EQ(dm->GetCurrencyFieldDigits(QStringLiteral("OTHER")), -1);
}

TEST_F(BaseModuleTest, NumberFieldSettingsComeFromTheUsersDocument)
{
    QString answer;
    auto counter = std::make_shared<FakeObject>();
    QList<OleVariant> asked;
    counter->on("GETCOUNTER", 3, [&](QList<OleVariant> &a) {
        asked = a[1].toList();
        return OleVariant(answer);
    });
    brokers->Counter = OleVariant(std::static_pointer_cast<plat::AutomationObject>(counter));

    answer = QStringLiteral("<NumberFieldsSetting><MoneyFieldThousand>false</MoneyFieldThousand>"
                            "<QuantityFieldAutoZero>TRUE</QuantityFieldAutoZero>"
                            "<MoneyFieldAutoZero>no</MoneyFieldAutoZero></NumberFieldsSetting>");
    // Settings are asked for by company, user, program and the document name NumberFieldsSetting.
    // TRUE reads as true, and both false and no read as false. QuantityFieldThousand is missing
    // from the document and keeps its default of true.
    dm->LoadNumberFieldSettings();
    EXPECT_EQ(asked, QList<OleVariant>({ "DEMO", "DS", "ZAMI04", "NumberFieldsSetting" }));
    EXPECT_FALSE(dm->MoneyThousand);
    EXPECT_FALSE(dm->MoneyAutoZero);
    EXPECT_TRUE(dm->QuantityAutoZero);
    EXPECT_TRUE(dm->QuantityThousand);

    // An empty or malformed answer changes nothing, leaving the values from the earlier load in
    // place.
    for (const char *broken : { "", "<not xml" }) {
        answer = QLatin1String(broken);
        dm->LoadNumberFieldSettings();
        EXPECT_FALSE(dm->MoneyThousand) << broken;
        EXPECT_TRUE(dm->QuantityThousand) << broken;
    }
}

// ---- data permissions ---------------------------------------------------------------

namespace {

// A module over the fake server answering GetBaseLimitedRecs with `answer`.
class PermissionTest : public BaseModuleTest
{
protected:
    void SetUp() override
    {
        BaseModuleTest::SetUp();
        // F11_KEY's first column DETAIL.K1 is paired with the master key named by D11_KEY.
        brokers->ServerData << QStringLiteral("M11_TABLE=CUSMA") << QStringLiteral("M11_KEY=MA001")
                            << QStringLiteral("D11_KEY=KEY") << QStringLiteral("D11_TABLE=HEAD")
                            << QStringLiteral("F11_KEY=DETAIL.K1,K2")
                            << QStringLiteral("F11_TABLE=DETAIL");
        // Each call records the prefix, the condition and the record count, and then either throws
        // or returns answer.
        appServer->on("GetBaseLimitedRecs", 3, [this](QList<OleVariant> &a) -> OleVariant {
            calls << a[0].toString() + u'|' + a[1].toString() + u'|' + a[2].toString();
            if (fail)
                throw plat::Exception(QStringLiteral("server down"));
            return answer;
        });
        dm->AppServer = OleVariant(std::static_pointer_cast<plat::AutomationObject>(appServer));
        // Alert logs go to the temporary folder used as ClientPath.
        registry.setOrvane(QStringLiteral("ClientPath"), logDir.path());
        // The master the checked records belong to.
        master = new plat::TDataSet(dm);
        master->SetName(QStringLiteral("cdsBody1"));
        master->FieldDefs() << plat::TFieldDef(QStringLiteral("KEY"), plat::ftString, 6);
        master->Open();
        master->Append();
        // The quote in the master key M'1 checks that the condition doubles it.
        master->FieldByName(QStringLiteral("KEY"))->SetAsString(QStringLiteral("M'1"));
        master->Post();
    }

    // `count` detail records with keys K1 = "Dn", K2 = "n".
    plat::TDataSet *details(int count)
    {
        auto *ds = new plat::TDataSet(dm);
        ds->FieldDefs() << plat::TFieldDef(QStringLiteral("K1"), plat::ftString, 4)
                        << plat::TFieldDef(QStringLiteral("K2"), plat::ftString, 3);
        ds->Open();
        for (int i = 1; i <= count; ++i) {
            ds->Append();
            ds->FieldByName(QStringLiteral("K1"))->SetAsString(QStringLiteral("D%1").arg(i));
            ds->FieldByName(QStringLiteral("K2"))->SetAsString(QString::number(i));
            ds->Post();
        }
        ds->First();
        return ds;
    }
    // The key text the module builds for a detail record is K1 padded to 4 characters, a dash,
    // then K2 padded to 3, so record 1 gives "D1  -1  ".
    static QString key(int i) { return QStringLiteral("D%1  -%1  ").arg(i); }
    static OleVariant allowedKeys(const QList<int> &numbers)
    {
        QList<OleVariant> keys;
        for (int i : numbers)
            keys << key(i);
        return OleVariant::fromList(keys);
    }
    QString alertLog() const
    {
        const QString name = QStringLiteral("Log/Alert_ZAMI04_%1.log")
                                 .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        // A test that logged nothing reads an empty string instead of failing.
        return logDir.exists(name) ? QString::fromUtf8(logDir.readFile(name)) : QString();
    }

    zt::ScopedRegistry registry;
    zt::TempDir logDir;
    std::shared_ptr<FakeObject> appServer = std::make_shared<FakeObject>();
    OleVariant answer;
    bool fail = false;
    QStringList calls;
    plat::TDataSet *master = nullptr;
};

} // namespace

TEST_F(PermissionTest, RecordsAllAllowedMayBeChanged)
{
    plat::TDataSet *ds = details(3);
    // The answer pairs the allowed count with the allowed keys. With all 3 records allowed, the
    // call returns true and clears keys. The prefix may be given with or without its trailing
    // underscore.
    answer = OleVariant::arrayOf({ 3, allowedKeys({ 1, 2, 3 }) });
    QString keys = QStringLiteral("old");
    EXPECT_TRUE(dm->GetDataPermission(ds, QStringLiteral("F11"), keys));
    EXPECT_EQ(keys, QString());
    // The condition names the master record, mapped to the checked table's columns.
    EXPECT_EQ(calls, QStringList { QStringLiteral("F11_|DETAIL.K1='M''1'|3") });
}

TEST_F(PermissionTest, NoRecordAllowedAnswersAll)
{
    plat::TDataSet *ds = details(2);
    // When no record is allowed, the call returns false and reports ALL instead of listing keys.
    answer = OleVariant::arrayOf({ 0, OleVariant::fromList({}) });
    QString keys;
    EXPECT_FALSE(dm->GetDataPermission(ds, QStringLiteral("F11_"), keys));
    EXPECT_EQ(keys, QStringLiteral("ALL"));
}

TEST_F(PermissionTest, TheFirstFourRecordsNotAllowedAreNamedAndTheCursorStandsOnTheFirst)
{
    plat::TDataSet *ds = details(8);
    ds->Last();
    // Of the 8 records, 1 and 3 are allowed. The first four refused, 2, 4, 5 and 6, are joined
    // with semicolons and followed by ";..." because more refusals remain. The cursor moves from
    // the last record back to record 2, the first refused.
    answer = OleVariant::arrayOf({ 2, allowedKeys({ 1, 3 }) });
    QString keys;
    EXPECT_FALSE(dm->GetDataPermission(ds, QStringLiteral("F11"), keys));
    EXPECT_EQ(keys,
              QStringList({ key(2), key(4), key(5), key(6) }).join(u';') + QStringLiteral(";..."));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST_F(PermissionTest, FewerThanFourNotAllowedAreNamedWithoutAnEllipsis)
{
    plat::TDataSet *ds = details(4);
    ds->Last();
    // Only 2 of the 4 records are refused, so no ellipsis is added and the cursor again stands on
    // record 2.
    answer = OleVariant::arrayOf({ 2, allowedKeys({ 1, 4 }) });
    QString keys;
    EXPECT_FALSE(dm->GetDataPermission(ds, QStringLiteral("F11"), keys));
    EXPECT_EQ(keys, key(2) + u';' + key(3));
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(PermissionTest, AnAllowanceEqualToTheCountOrNegativeAllows)
{
    plat::TDataSet *ds = details(2);
    // An allowed count equal to the record count, or a negative one, allows without looking at
    // keys. A null answer allows as well.
    for (int permitted : { 2, -1 }) {
        answer = OleVariant::arrayOf({ permitted, OleVariant::fromList({}) });
        QString keys;
        EXPECT_TRUE(dm->GetDataPermission(ds, QStringLiteral("F11"), keys)) << permitted;
        EXPECT_EQ(keys, QString());
    }
    answer = OleVariant();
    QString keys;
    EXPECT_TRUE(dm->GetDataPermission(ds, QStringLiteral("F11"), keys));
}

TEST_F(PermissionTest, ADatasetWithoutRecordsIsNeverChecked)
{
    plat::TDataSet *ds = details(0);
    QString keys;
    // Neither an empty dataset nor nullptr reaches the server, and both allow.
    EXPECT_TRUE(dm->GetDataPermission(ds, QStringLiteral("F11"), keys));
    EXPECT_TRUE(dm->GetDataPermission(nullptr, QStringLiteral("F11"), keys));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(PermissionTest, ServerErrorsAllowAndAreLogged)
{
    plat::TDataSet *ds = details(2);
    fail = true;
    QString keys;
    // A thrown server error still allows. The module's code and the server's message go to the
    // alert log.
    EXPECT_TRUE(dm->GetDataPermission(ds, QStringLiteral("F11"), keys));
    EXPECT_TRUE(alertLog().contains(
        QStringLiteral("BaseCD-876(对单身或子单身加基础数据权限时出错):server down")))
        << alertLog().toStdString();

    // An answer that cannot be read keeps what was decided before.
    fail = false;
    answer = OleVariant::arrayOf({ 1, OleVariant::arrayOf({ key(1) }) });
    // NOFIELD names a column the detail dataset lacks. The refusal decided from 1 allowed out of 2
    // still stands, and the reading error is logged under its own message.
    brokers->ServerData << QStringLiteral("G11_KEY=K1,NOFIELD");
    EXPECT_FALSE(dm->GetDataPermission(ds, QStringLiteral("G11"), keys));
    EXPECT_TRUE(alertLog().contains(
        QStringLiteral("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):")));
}
