// A browse/edit window over the application server running in this process
// on a temporary SQLite company database: the records arrive packet by
// packet and the status bar counts them.

#include "browse/basecd.h"
#include "browse/basecf.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/socketconnection.h"
#include "platform/widgets/statusbar.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

// A base browse window with its own data module, pointed at the hosted server class and the
// pvdMain provider. SaveRecord reports success without writing anything, and messages are recorded
// instead of shown, so nothing waits for a user.
class TfrmServerProbe : public TfrmBase
{
    Q_OBJECT

public:
    TfrmServerProbe()
        : TfrmBase(nullptr)
    {
        // The module is created with the window as its owner. The server and provider names set
        // here are what the main dataset uses when the test opens it.
        auto *dm = plat::Create<TdmBase>(this);
        dm->MIDAS->SetServerName(u"Vemi11S.Class1"_s);
        dm->cdsMain->SetProviderName(u"pvdMain"_s);
        DataModule = dm;
    }
    bool SaveRecord() override { return true; }

    QStringList messages;

protected:
    // Each message is kept as Kind:Code:Args, with the arguments joined by commas. Returning 1
    // answers it at once, and the list is printed when an assertion fails.
    int ShowMsg(const QString &Kind, const QString &Code, const QStringList &Args,
                int DefaultButton) override
    {
        Q_UNUSED(DefaultButton);
        messages << Kind + u':' + Code + u':' + Args.join(u',');
        return 1;
    }
};

struct BrowseServerTest : ::testing::Test
{
    // Shared by the whole suite: one server folder with its ini file, made once in SetUpTestSuite
    // and deleted in TearDownTestSuite.
    static inline zt::TempDir *serverDir = nullptr;
    zt::ScopedRegistry registry;
    zt::TempDir client;
    std::unique_ptr<THostedCreation> hosted = std::make_unique<THostedCreation>();
    std::unique_ptr<TfrmServerProbe> window;

    static void SetUpTestSuite()
    {
        serverDir = new zt::TempDir;
        // The DEMO database is of type SQLITE and lives under the temporary folder's Data path.
        serverDir->writeFile(u"OrvaneS.ini"_s,
                             "[DBE Setting]\nMainDBName=DEMO\nMainDBType=SQLITE\nMainServerName="
                                 + serverDir->filePath(u"Data"_s).toUtf8() + "\n");
    }
    static void TearDownTestSuite()
    {
        delete serverDir;
        serverDir = nullptr;
    }

    void SetUp() override
    {
        const QString library = zt::buildDir() + u"/server/OrvaneModules.so"_s;
        // Both program IDs map to the same built server module library in the scoped registry.
        for (const QString &progId : { u"Vemi11S.Class1"_s, u"PellorS.Class1"_s })
            registry.set(u"HKEY_CLASSES_ROOT"_s, progId, library);
        registry.setOrvane(u"ServerPath"_s, serverDir->path());
        registry.setOrvane(u"ClientPath"_s, client.path());
        client.writeFile(u"OrvaneC.ini"_s,
                         "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n"
                         "[CodePage]\nUICodePage=936\n");
        // The window is created only after the registry entries and both ini files are in place.
        window.reset(plat::Create<TfrmServerProbe>());
        TBrokers *brokers = window->Brokers;
        brokers->ProgramID = u"ZAMI04"_s;
        brokers->UserID = u"DS"_s;
        brokers->CompanyID = u"DEMO"_s;
        brokers->DBName = u"DEMO"_s;
    }
    void TearDown() override
    {
        // Guarded because SetUp may have failed before the window or its module existed.
        // Connections are closed before the window is destroyed.
        if (window && window->BaseModule())
            window->BaseModule()->CloseConnections();
        window.reset();
    }

    TdmBase *dm() const { return window->BaseModule(); }
    plat::TwwClientDataSet *cds() const { return dm()->cdsMain; }
    // Panel 3 holds the position counter as current/total, for example "1/25".
    QString counter() const { return window->Status->Panel(3)->Text(); }
};

} // namespace

TEST_F(BrowseServerTest, RecordsArrivePacketByPacketWithTheirCount)
{
    // LoadRights is the call that opens the main dataset here. If it did not, the recorded
    // messages explain why.
    window->LoadRights();
    ASSERT_TRUE(cds()->Active()) << window->messages.join(u'\n').toStdString();
    EXPECT_EQ(cds()->PacketRecords(), 20);
    EXPECT_EQ(window->Status->Panel(0)->Text(), u"浏览"_s);
    EXPECT_EQ(window->Status->Panel(4)->Text(), u"127.0.0.1 - 211"_s);
    // The module's RecordCount is the total on the server. The dataset's RecordCount counts only
    // the records fetched so far.
    const int demoRows = dm()->RecordCount;
    ASSERT_GT(demoRows, 0);
    EXPECT_EQ(counter(), u"1/%1"_s.arg(demoRows));

    // Enough records for three packets, saved through the provider.
    for (int i = 1; i <= 30; ++i) {
        cds()->Append();
        // Codes are zero-padded, P01 to P30, so they sort in numeric order by MA001.
        cds()->FieldByName(u"MA001"_s)->SetAsString(u"P%1"_s.arg(i, 2, 10, QLatin1Char('0')));
        cds()->FieldByName(u"MA002"_s)->SetAsString(u"分批%1"_s.arg(i));
        cds()->Post();
    }
    // The 30 posted records reach the server only when they are applied through the provider.
    ASSERT_TRUE(dm()->ApplyDataSet(cds()));
    const int total = demoRows + 30;

    // Reopening ordered by MA001 fetches only the first packet: 20 of the total records.
    window->OpenDataSet(cds(), u"All"_s, u"MA001"_s);
    ASSERT_TRUE(cds()->Active());
    EXPECT_EQ(dm()->RecordCount, total);
    EXPECT_EQ(cds()->RecordCount(), 20);
    // The counter shows the server total, not the 20 records fetched.
    window->RecordChanged(cds());
    EXPECT_EQ(counter(), u"1/%1"_s.arg(total));

    // The first press moves to the last fetched record, 20, without fetching anything more.
    window->miLastClick(nullptr);
    EXPECT_EQ(cds()->RecordCount(), 20);
    EXPECT_EQ(counter(), u"20/%1"_s.arg(total));
    window->miLastClick(nullptr); // at the end: the next packet
    EXPECT_EQ(cds()->RecordCount(), 40);
    window->miLastClick(nullptr);
    EXPECT_EQ(counter(), u"40/%1"_s.arg(total));
    // One more packet, then a move to its last record, leaves every record fetched and the counter
    // at total/total.
    window->miLastClick(nullptr);
    window->miLastClick(nullptr);
    EXPECT_EQ(cds()->RecordCount(), total);
    EXPECT_EQ(counter(), u"%1/%1"_s.arg(total));
    // Any message recorded during the walk fails the test.
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

#include "tst_browseserver.moc"
