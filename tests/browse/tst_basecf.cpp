/*
 * Exercises the base browse/edit window through TfrmBaseProbe, which builds a data module over an
 * in-memory Server together with a page control, a grid and three data-aware edits. The main and
 * colour datasets are answered by the Server's two Providers. ShowMsg, SaveRecord and ExitWindow
 * are overridden, so each test queues answers and reads back the coded messages, save counts and
 * exit counts. Before each test, BaseWindowTest fills five rows, builds the window and loads the
 * right flags; most tests then call open so buttons and status panels follow the opened records.
 * Fake and Counter are automation objects whose methods answer from lambdas and tables the tests
 * fill.
 */
#include "browse/basecd.h"
#include "browse/basecf.h"
#include "custom/mt_doc.h"
#include "kernel/release.h"
#include "memoryprovider.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/remote/automation.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/wwdbgrid.h"
#include "query/kvsearch.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

// Answers a condition that no record meets as a server does, and can refuse
// to apply anything.
struct Provider : zt::MemoryProvider
{
    using zt::MemoryProvider::MemoryProvider;
    // When set, ApplyUpdates throws before anything reaches Rows, so a failed delete leaves every
    // row in place.
    bool failApply = false;
    plat::TDataPacket GetRecords(int count, const plat::OleVariant &request, bool restart) override
    {
        // Only an array request whose first element is exactly "1=2" counts as a condition that no
        // record meets; every other request goes straight to the base provider.
        const bool none = request.isArray() && request.toList().value(0).toString() == u"1=2"_s;
        if (!none)
            return zt::MemoryProvider::GetRecords(count, request, restart);
        // Rows are swapped out only for the base call and then put back. The base still sees the
        // request (the tests read LastRequest after it) but returns an empty packet, and the
        // stored rows survive for the next open.
        const QList<QList<plat::OleVariant>> kept = std::exchange(Rows, {});
        plat::TDataPacket packet = zt::MemoryProvider::GetRecords(count, request, restart);
        Rows = kept;
        return packet;
    }
    plat::TApplyResult ApplyUpdates(const QList<plat::TDeltaRecord> &delta, int maxErrors) override
    {
        if (failApply)
            throw plat::Exception(u"the database is read-only"_s);
        return zt::MemoryProvider::ApplyUpdates(delta, maxErrors);
    }
};

// fill appends values in this column order: MA001 as the key, MA002, MA003, MA004 as an integer,
// then CREATOR and USR_GROUP.
const QList<plat::TFieldDef> cusmaFields
    = { { u"MA001"_s, plat::ftString, 6, true }, { u"MA002"_s, plat::ftString, 20 },
        { u"MA003"_s, plat::ftString, 10 },      { u"MA004"_s, plat::ftInteger, 0 },
        { u"CREATOR"_s, plat::ftString, 10 },    { u"USR_GROUP"_s, plat::ftString, 10 } };

struct Server : plat::IRemoteServer
{
    Provider main { cusmaFields, { u"MA001"_s } };
    // The colour provider shares the field list and key of main, but fill only touches main, so
    // its rows stay empty.
    Provider color { cusmaFields, { u"MA001"_s } };
    // Provider names match without regard to case; any other name gives nullptr.
    plat::IAppServerProvider *GetProvider(const QString &name) override
    {
        if (name.compare(u"pvdMain"_s, Qt::CaseInsensitive) == 0)
            return &main;
        return name.compare(u"pvdColor"_s, Qt::CaseInsensitive) == 0 ? &color : nullptr;
    }
    // Clears the rows first, so fill(0) leaves none. For example, fill(2) gives C001, 名称1, an
    // empty MA003, 1 and C002, 名称2, an empty MA003, 2, all with the same creator and group.
    void fill(int rows, const QString &creator = u"A01"_s, const QString &group = u"G1"_s)
    {
        main.Rows.clear();
        for (int i = 1; i <= rows; ++i)
            main.Rows.append({ plat::OleVariant(u"C%1"_s.arg(i, 3, 10, QLatin1Char('0'))),
                               plat::OleVariant(u"名称%1"_s.arg(i)), plat::OleVariant(QString()),
                               plat::OleVariant(i), plat::OleVariant(creator),
                               plat::OleVariant(group) });
    }
};

// The browse/edit window as a program window derives it: its module over
// the test server, a detail page with two edits on two tab sheets, a grid,
// and the coded messages answered from a list.
// The data module, telling which tables' number definitions it loads.
class TdmBaseProbe : public TdmBase
{
    Q_OBJECT

public:
    using TdmBase::TdmBase;
    // Each call is recorded in order, empty names included, and nothing is fetched from a server.
    QStringList numberTables;
    void LoadNumberDefinitions(const QString &table) override { numberTables << table; }
};

class TfrmBaseProbe : public TfrmBase
{
    Q_OBJECT

public:
    explicit TfrmBaseProbe(Server *server)
        : TfrmBase(nullptr)
    {
        auto *dm = plat::Create<TdmBaseProbe>(this);
        dm->cdsMain->SetRemoteServer(server);
        dm->cdsMain->SetProviderName(u"pvdMain"_s);
        // The colour dataset is wired only when the module has one; release 7 has none.
        if (dm->cdsMainColor) {
            dm->cdsMainColor->SetRemoteServer(server);
            dm->cdsMainColor->SetProviderName(u"pvdColor"_s);
        }
        dm->KeyFields = u"MA001"_s;
        // DataModule is set last, once both datasets point at the server and KeyFields is MA001.
        DataModule = dm;
    }

    // Must run before a test touches pages, the grid or the edits, and SetUp calls it. sheets[0]
    // holds the grid, sheets[1] holds MA001 and MA003, and sheets[2] holds MA002; the focus tests
    // depend on this layout.
    void build()
    {
        TdmBase *dm = BaseModule();
        pages = new plat::TPageControl(this);
        pages->SetName(u"pgHead"_s);
        pages->SetParent(this);
        pages->SetBounds(0, 40, 600, 300);
        for (const char *name : { "tsBrowse", "tsOne", "tsTwo" }) {
            auto *sheet = new plat::TTabSheet(this);
            sheet->SetName(QString::fromLatin1(name));
            sheet->SetCaption(QString::fromLatin1(name));
            sheet->SetParent(pages);
            sheets << sheet;
        }
        grid = new plat::TwwDBGrid(this);
        grid->SetName(u"gdHead"_s);
        grid->SetParent(sheets[0]);
        grid->SetDataSource(dm->dsMain);
        edMA001 = edit("edMA001", "MA001", sheets[1]);
        edMA003 = edit("edMA003", "MA003", sheets[1]);
        edMA002 = edit("edMA002", "MA002", sheets[2]);
    }

    plat::TDBEdit *edit(const char *name, const char *field, plat::TWinControl *parent)
    {
        auto *e = new plat::TDBEdit(this);
        e->SetName(QString::fromLatin1(name));
        e->SetParent(parent);
        e->SetDataSource(BaseModule()->dsMain);
        e->SetDataField(QString::fromLatin1(field));
        return e;
    }

    // Posts the main dataset and returns to edit state 0 before returning saveResult. Even a false
    // result leaves the record posted and the window in browse state.
    bool SaveRecord() override
    {
        ++saves;
        BaseModule()->cdsMain->Post();
        SetEditState(0);
        return saveResult;
    }
    // Counts the call and lets the window go on, without closing anything.
    bool ExitWindow() override
    {
        ++exits;
        return true;
    }

    // Each entry is "Kind:Code", followed by ":" and the comma-joined arguments when there are
    // any.
    QStringList messages;
    // Answers are used from the front. When the list is empty, ShowMsg answers mrOk.
    QList<int> answers;
    int defaultButton = -1;
    int saves = 0;
    int exits = 0;
    bool saveResult = true;
    plat::TPageControl *pages = nullptr;
    QList<plat::TTabSheet *> sheets;
    plat::TwwDBGrid *grid = nullptr;
    plat::TDBEdit *edMA001 = nullptr, *edMA002 = nullptr, *edMA003 = nullptr;

protected:
    int ShowMsg(const QString &Kind, const QString &Code, const QStringList &Args,
                int DefaultButton) override
    {
        // For example, Kind E, Code 000003 and Args {MA002} give "E:000003:MA002", while a call
        // with no arguments gives "D:000001".
        messages << Kind + u':' + Code + (Args.isEmpty() ? QString() : u':' + Args.join(u','));
        defaultButton = DefaultButton;
        return answers.isEmpty() ? plat::mrOk : answers.takeFirst();
    }
};

// A counter whose GetUserDefine answers a settings text per section.
class Counter : public plat::AutomationBase
{
public:
    QHash<QString, QString> sections;
    Counter()
        : AutomationBase(u"Test.Counter"_s)
    {
        // Only GetUserDefine is answered, and any other counter name gives a blank variant. The
        // section name is element 3 of the list in args[1], and an unknown section gives an empty
        // text.
        addMethod(u"GETCOUNTER"_s, 3, [this](QList<plat::OleVariant> &args) {
            if (args[0].toString() != u"GetUserDefine"_s)
                return plat::OleVariant();
            const QList<plat::OleVariant> params = args[1].toList();
            return plat::OleVariant(sections.value(params.value(3).toString()));
        });
    }
};

struct BaseWindowTest : ::testing::Test
{
    Server server;
    // Members are destroyed in reverse order, after TearDown has deleted the window. The server
    // therefore outlives the datasets that point at it.
    std::unique_ptr<THostedCreation> hosted = std::make_unique<THostedCreation>();
    // The pointer becomes null if the window is deleted by a close, which lets the close test
    // check that a refused close kept it alive.
    QPointer<TfrmBaseProbe> window;

    void SetUp() override
    {
        // The rows are filled before the window exists, so the first open already sees them.
        server.fill(5);
        window = plat::Create<TfrmBaseProbe>(&server);
        window->build();
        // A01 is also fill's default creator, so the records count as the user's own.
        window->Brokers->UserID = u"A01"_s;
        // Every detail element is set except 31, so the owner of a record does not limit these
        // flags.
        window->DetailRights = TDetailRights().set().reset(31);
        window->LoadRightFlags();
    }
    // Deleting a null pointer does nothing, so a window that is already gone is handled.
    void TearDown() override { delete window.data(); }

    TdmBase *dm() const { return window->BaseModule(); }
    plat::TwwClientDataSet *cds() const { return dm()->cdsMain; }
    void open(const QString &where = u"All"_s)
    {
        window->OpenDataSet(cds(), where, QString());
        // RecordChanged is what refreshes the buttons and status panels after the open.
        window->RecordChanged(cds());
    }
    QString panel(int index) const { return window->Status->Panel(index)->Text(); }
    // Which of the record actions are enabled, as letters.
    QString enabled() const
    {
        // The letters always come in the fixed order AQEDPFRNL, followed by X for miExit, so the
        // full set reads "AQEDPFRNLX".
        QString on;
        const std::pair<char, plat::TControl *> buttons[] = {
            { 'A', window->btnAdd },    { 'Q', window->btnQuery }, { 'E', window->btnEdit },
            { 'D', window->btnDelete }, { 'P', window->btnPrint }, { 'F', window->btnFirst },
            { 'R', window->btnPrior },  { 'N', window->btnNext },  { 'L', window->btnLast },
        };
        for (const auto &[letter, button] : buttons)
            if (button->Enabled())
                on += QLatin1Char(letter);
        if (window->miExit->Enabled())
            on += u'X';
        return on;
    }
};

} // namespace

TEST_F(BaseWindowTest, DesignedComponentsAndPicturesAreInPlace)
{
    // The values checked here are those set when the window is created, before any data is opened.
    EXPECT_EQ(window->Tag(), 2000);
    EXPECT_EQ(window->Status->Panels()->Count(), 5);
    EXPECT_EQ(panel(2), u"单据笔数"_s);
    EXPECT_EQ(window->ImageList1->Count(), 10);
    EXPECT_EQ(window->ImageList1->Width(), 18);
    EXPECT_EQ(window->miAdd->ShortCut(), u"F5"_s);
    EXPECT_EQ(window->miLast->ShortCut(), u"Ctrl+E"_s);
    EXPECT_EQ(window->mnSearch->ShortCut(), u"Ctrl+F"_s);
    EXPECT_EQ(window->kvSearchDialog1->UserIntl(), window->KvUserIntl1);
    EXPECT_EQ(window->KvUserIntl1->UserDialogInfo()->BtnNext, u"下一个(&N)"_s);
    EXPECT_FALSE(window->kvSearchDialog1->ShowMessages);
    EXPECT_TRUE(window->miToolBar->Checked());
}

TEST_F(BaseWindowTest, InsertStateLeavesNoRecordActionAndEmptiesTheResult)
{
    open();
    EXPECT_EQ(enabled(), u"AQEDPFRNLX"_s);
    ASSERT_TRUE(window->AddRecord());
    EXPECT_EQ(window->EditState, 2);
    EXPECT_EQ(cds()->State(), plat::dsInsert);
    // In insert state (EditState 2) every record action and miExit are off.
    EXPECT_EQ(enabled(), QString());
    // The browse result was reopened with "1=2": only the new record is there.
    EXPECT_EQ(server.main.LastRequest.toList().value(0).toString(), u"1=2"_s);
    EXPECT_EQ(cds()->RecordCount(), 0);
    // Only release 9 keeps the 1=2 condition as CurrentWhere.
    EXPECT_EQ(window->CurrentWhere, isRelease9() ? u"1=2"_s : QString());
}

TEST_F(BaseWindowTest, EmptyResultLeavesOnlyAddAndQuery)
{
    // Once DocumentKeyFields is set, miViewItem is shown only when the opened result has records.
    window->DocumentKeyFields = u"cdsMain:MA001"_s;
    server.fill(0);
    open();
    EXPECT_EQ(enabled(), u"AQX"_s);
    EXPECT_FALSE(window->miViewItem->Visible());
    server.fill(2);
    open();
    EXPECT_TRUE(window->miViewItem->Visible());
    EXPECT_TRUE(window->miViewItem->Enabled());
}

TEST_F(BaseWindowTest, HostRightsAndDetailFlagsBothGate)
{
    open();
    // Removing host right 1 takes away only E.
    window->Rights.reset(1); // the host took edit away
    window->ApplyRights();
    EXPECT_EQ(enabled(), u"AQDPFRNLX"_s);
    window->Rights.set(1);
    // According to the detail flag table below, element 36 gates AddAllowed and element 39 gates
    // DeleteAllowed, so A and D go.
    window->DetailRights.reset(36).reset(39);
    window->LoadRightFlags();
    EXPECT_EQ(enabled(), u"QEPFRNLX"_s);
    // A name with N disables that component, and a name that matches no component is ignored. Here
    // Q and X go.
    window->ComponentRights = u"btnQuery=N;miExit=N;nothing=Y"_s;
    window->ApplyRights();
    EXPECT_EQ(enabled(), u"EPFRNL"_s);
}

TEST_F(BaseWindowTest, RecordsOfOthersFollowTheirOwnersRights)
{
    struct Case
    {
        const char *creator;
        const char *group;
        const char *groupList;
        int clear; // the element taken away
        bool editable;
        const char *reasonKey;
    };
    // Element 31 is set in every case, so the owner decides: element 38 covers the user's own
    // records and records with no creator, 47 covers a group listed in GroupList, and 54 covers
    // any other group. The fourth case shows that a group in double quotes still matches.
    const Case cases[] = {
        { "A01", "G9", "'G1'", 54, true, nullptr }, // own record: 38
        { "", "G9", "'G1'", 54, true, nullptr }, // no creator: 38
        { "B02", "G2", "'G1','G2'", 54, true, nullptr }, // same group: 47
        { "B02", "G2", "\"G2\"", 47, false, "ReadOnlySameGroup" },
        { "B02", "G3", "'G1','G2'", 54, false, "ReadOnlyOtherGroup" }, // 38 set, 54 clear
        { "A01", "G1", "'G1'", 38, false, "ReadOnlyNoRight" },
    };
    for (const Case &c : cases) {
        server.fill(3, QString::fromUtf8(c.creator), QString::fromUtf8(c.group));
        window->GroupList = QString::fromUtf8(c.groupList);
        window->DetailRights = TDetailRights().set().reset(c.clear);
        // Each case refills the server and reopens, so the rights are worked out again for the new
        // first record.
        open();
        EXPECT_EQ(window->EditAllowed, c.editable) << c.creator << " " << c.groupList;
        EXPECT_EQ(window->btnEdit->Enabled(), c.editable) << c.creator;
        if (c.reasonKey) {
            EXPECT_FALSE(window->ReadOnlyReason.isEmpty()) << c.reasonKey;
            // Panel 1 shows whatever reason was set. The reasonKey value only labels the failure.
            EXPECT_EQ(panel(1), window->ReadOnlyReason);
        } else {
            EXPECT_EQ(panel(1), QString()) << c.creator;
        }
    }
    // Without element 31 the owner does not matter.
    server.fill(3, u"B02"_s, u"G3"_s);
    window->DetailRights = TDetailRights().set().reset(31).reset(54);
    open();
    EXPECT_TRUE(window->btnEdit->Enabled());
}

TEST_F(BaseWindowTest, StatusBarCountsPositionAndTotal)
{
    open();
    // The total shown in the panel comes from the module's RecordCount, not from the dataset.
    dm()->RecordCount = 5;
    window->miNextClick(nullptr);
    // After Next the panel shows the position and the total, "2/5". Once the dataset is closed it
    // shows only the total.
    EXPECT_EQ(panel(3), u"2/5"_s);
    cds()->Close();
    window->RecordChanged(cds());
    EXPECT_EQ(panel(3), u"5"_s);
}

TEST_F(BaseWindowTest, CloseInInsertStateAsksYesNoCancel)
{
    open();
    window->AddRecord();
    cds()->FieldByName(u"MA001"_s)->SetAsString(u"N01"_s);

    // mrCancel refuses the close, and message D:000001 is the insert-state question.
    window->answers = { plat::mrCancel };
    bool canClose = true;
    window->FormCloseQuery(window, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(window->messages, QStringList { u"D:000001"_s });
    EXPECT_EQ(cds()->State(), plat::dsInsert);
    EXPECT_EQ(window->EditState, 2);

    // A real close refused by Cancel leaves the window as it was.
    window->Show();
    window->answers = { plat::mrCancel };
    window->Close();
    QApplication::processEvents();
    ASSERT_TRUE(window);
    EXPECT_EQ(cds()->State(), plat::dsInsert);

    window->messages.clear();
    // mrNo discards the new record without calling SaveRecord. The count is 0 because the insert
    // reopened the result with 1=2.
    window->answers = { plat::mrNo };
    window->FormCloseQuery(window, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(window->messages, QStringList { u"D:000001"_s }); // no second question
    EXPECT_EQ(cds()->State(), plat::dsBrowse);
    EXPECT_EQ(window->EditState, 0);
    EXPECT_EQ(cds()->RecordCount(), 0);
    EXPECT_EQ(window->saves, 0);
}

TEST_F(BaseWindowTest, CloseInEditStateSavesOnYes)
{
    open();
    ASSERT_TRUE(window->EditRecord());
    // In edit state the question is D:000002, and Yes calls SaveRecord, whose result decides
    // canClose.
    window->answers = { plat::mrYes };
    bool canClose = false;
    window->FormCloseQuery(window, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(window->messages, QStringList { u"D:000002"_s });
    EXPECT_EQ(window->saves, 1);
    // When SaveRecord returns false the close is refused, although the question was answered Yes.
    window->saveResult = false;
    window->EditRecord();
    window->answers = { plat::mrYes };
    window->FormCloseQuery(window, canClose);
    EXPECT_FALSE(canClose);
}

TEST_F(BaseWindowTest, RequiredFieldsSkipReadOnlyAndHiddenAndFocusAcrossPages)
{
    open();
    window->Show();
    window->pages->SetActivePage(window->sheets[0]);
    window->AddRequiredFields(u"cdsMain:MA003,MA001"_s);
    window->AddRequiredFields(u"CDSMAIN:ma001,MA002;cdsOther:X1"_s);
    // Dataset and field names match without regard to case, so ma001 is not added twice. New
    // fields are appended to the existing entry, and other datasets are kept as further ";" parts.
    EXPECT_EQ(window->RequiredFields, u"cdsMain:MA003,MA001,MA002;cdsOther:X1"_s);
    window->AddRecord();
    cds()->FieldByName(u"MA003"_s)->SetReadOnly(true);
    cds()->FieldByName(u"MA001"_s)->SetVisible(false);

    EXPECT_FALSE(window->CheckRequiredFields(cds()));
    // MA003 is read-only and MA001 is hidden, so both are skipped; only MA002 is reported.
    EXPECT_EQ(window->messages, QStringList { u"E:000003:MA002"_s });
    // The page holding the first missing field's edit is activated, and that edit gets focus once
    // events are processed.
    EXPECT_EQ(window->pages->ActivePage(), window->sheets[2]);
    QApplication::processEvents();
    EXPECT_EQ(window->ActiveControl(), window->edMA002);

    // Posting is refused the same way, through the data module.
    window->messages.clear();
    EXPECT_THROW(cds()->Post(), plat::EAbort);
    EXPECT_EQ(window->messages, QStringList { u"E:000003:MA002"_s });

    cds()->FieldByName(u"MA002"_s)->SetAsString(u"名称"_s);
    EXPECT_TRUE(window->CheckRequiredFields(cds()));
    // Browse state checks nothing.
    window->CancelRecord(false);
    EXPECT_TRUE(window->CheckRequiredFields(cds()));
}

TEST_F(BaseWindowTest, LastTwiceLoadsTheNextPacket)
{
    server.fill(45);
    open();
    // Twenty records make one packet, and 45 rows give packets of 20, 20 and 5.
    ASSERT_EQ(cds()->RecordCount(), 20);
    window->miLastClick(nullptr);
    // The first Last only moves to the last record already fetched; the second fetches the next
    // packet. The two further calls bring in all 45.
    EXPECT_EQ(cds()->RecNo(), 20);
    EXPECT_EQ(cds()->RecordCount(), 20);
    window->miLastClick(nullptr);
    EXPECT_EQ(cds()->RecordCount(), 40);
    window->miLastClick(nullptr);
    window->miLastClick(nullptr);
    EXPECT_EQ(cds()->RecordCount(), 45);
    window->miFirstClick(nullptr);
    EXPECT_EQ(cds()->RecNo(), 1);
    // Prior on the first record stays on record 1.
    window->miPriorClick(nullptr);
    EXPECT_EQ(cds()->RecNo(), 1);
}

TEST_F(BaseWindowTest, EscapeLeavesInBrowseAndCancelsInEdit)
{
    open();
    int key = Qt::Key_Escape;
    // In browse state Escape is consumed, the window exits through ExitWindow, and nothing is
    // asked.
    window->FormKeyDown(window, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(window->exits, 1);
    EXPECT_TRUE(window->messages.isEmpty());

    window->EditRecord();
    cds()->FieldByName(u"MA002"_s)->SetAsString(u"改过"_s);
    window->answers = { plat::mrCancel };
    key = Qt::Key_Escape;
    window->FormKeyDown(window, key, 0);
    // With a changed field, Escape asks C:000002. Cancel keeps edit state 1; Ok then discards the
    // change and does not exit.
    EXPECT_EQ(window->messages, QStringList { u"C:000002"_s });
    EXPECT_EQ(window->EditState, 1);
    window->answers = { plat::mrOk };
    key = Qt::Key_Escape;
    window->FormKeyDown(window, key, 0);
    EXPECT_EQ(window->EditState, 0);
    EXPECT_EQ(cds()->FieldByName(u"MA002"_s)->AsString(), u"名称1"_s);
    EXPECT_EQ(window->exits, 1);
}

TEST_F(BaseWindowTest, DeleteAsksWithCancelAsDefault)
{
    open();
    window->answers = { plat::mrCancel };
    EXPECT_FALSE(window->DeleteRecord(true));
    EXPECT_EQ(window->messages, QStringList { u"C:000001"_s });
    // The question defaults to Cancel.
    EXPECT_EQ(window->defaultButton, int(plat::mbCancel));
    EXPECT_EQ(server.main.Rows.size(), 5);
    // With no answer queued, ShowMsg answers mrOk, so the delete is applied to the server rows.
    EXPECT_TRUE(window->DeleteRecord(true));
    EXPECT_EQ(server.main.Rows.size(), 4);
    EXPECT_EQ(window->EditState, 0);
}

TEST_F(BaseWindowTest, FieldListsTurnControlsReadOnlyOrDisabled)
{
    open();
    // ReadOnly marks both the field and its edit, takes the edit out of the tab order and paints
    // it in the window's colour.
    window->SetFieldListState(u"cdsMain:ma002"_s, u"ReadOnly"_s);
    EXPECT_TRUE(cds()->FieldByName(u"MA002"_s)->ReadOnly());
    EXPECT_TRUE(window->edMA002->ReadOnly());
    EXPECT_FALSE(window->edMA002->TabStop());
    EXPECT_EQ(window->edMA002->Color(), window->Color());

    // Disabled hides the field, unbinds the edit and disables it. cdsNone names no dataset, so its
    // entry changes nothing and edMA001 stays enabled.
    window->SetFieldListState(u"cdsMain:MA003;cdsNone:MA001"_s, u"Disabled"_s);
    EXPECT_FALSE(cds()->FieldByName(u"MA003"_s)->Visible());
    EXPECT_EQ(window->edMA003->DataField(), QString());
    EXPECT_FALSE(window->edMA003->Enabled());
    EXPECT_TRUE(window->edMA001->Enabled());
}

TEST_F(BaseWindowTest, UserSettingsAreTrueOnlyForTheExactText)
{
    auto counter = std::make_shared<Counter>();
    counter->sections = {
        { u"S1"_s, u"<Settings><IsKeepOnAdd>True</IsKeepOnAdd></Settings>"_s },
        { u"S2"_s, u"<Settings><IsKeepOnAdd>true</IsKeepOnAdd></Settings>"_s },
        { u"S3"_s, u"<Settings><Other>True</Other></Settings>"_s },
        { u"S4"_s, u"<Settings><IsKeepOnAdd>True"_s },
    };
    window->Brokers->Counter = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(counter));
    const QString key = u"IsKeepOnAdd"_s;
    // Only the exact text "True" gives true; "true" gives false. A missing key, text that is not
    // XML and an unknown section all give the default.
    EXPECT_TRUE(window->ReadUserSetting(u"S1"_s, key, false));
    EXPECT_FALSE(window->ReadUserSetting(u"S2"_s, key, true));
    EXPECT_TRUE(window->ReadUserSetting(u"S3"_s, key, true)); // absent: the default
    EXPECT_FALSE(window->ReadUserSetting(u"S4"_s, key, false)); // not XML: the default
    EXPECT_TRUE(window->ReadUserSetting(u"S4"_s, key, true));
    EXPECT_TRUE(window->ReadUserSetting(u"none"_s, key, true));
}

TEST_F(BaseWindowTest, SettingsDocumentMarksRequiredComponents)
{
    // No application server: the empty document, and nothing required.
    window->LoadWindowSettings();
    ASSERT_NE(window->SettingsDoc(), nullptr);
    EXPECT_EQ(window->RequiredFields, QString());
    // Both calls return the same pointer, so the document is made once and then kept.
    EXPECT_EQ(window->SettingsDoc(), window->SettingsDoc());
}

TEST_F(BaseWindowTest, ToolBarAndManagerMenusToggle)
{
    open();
    window->miToolBarClick(nullptr);
    EXPECT_FALSE(window->miToolBar->Checked());
    EXPECT_FALSE(window->ToolBar1->Visible());
    window->miToolBarClick(nullptr);
    EXPECT_TRUE(window->ToolBar1->Visible());
    // Turning the manager view on shows the CREATOR field, and turning it off hides it again.
    window->miManagerClick(nullptr);
    EXPECT_TRUE(window->miManager->Checked());
    EXPECT_TRUE(cds()->FieldByName(u"CREATOR"_s)->Visible());
    window->miManagerClick(nullptr);
    EXPECT_FALSE(cds()->FieldByName(u"CREATOR"_s)->Visible());
}

TEST_F(BaseWindowTest, QuickLocateRunsOnTheActiveGridWithoutFetching)
{
    // With 30 rows only the first packet of 20 is fetched. The count at the end shows that the
    // search fetched nothing more.
    server.fill(30);
    open();
    window->Show();
    window->grid->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(window->ActiveGrid(), window->grid);
    // The search is enabled only while a grid is the active control.
    window->MenuItem11Click(nullptr);
    EXPECT_TRUE(window->mnSearch->Enabled());

    bool fetchDuringSearch = true;
    // The dialog runs modally inside mnSearchClick, so this timer callback does the typing and
    // closing from inside that loop.
    QTimer::singleShot(0, [&] {
        TfrmSearchDlg *dlg = window->kvSearchDialog1->Dialog();
        ASSERT_NE(dlg, nullptr);
        fetchDuringSearch = window->BaseModule()->FetchOnScroll;
        EXPECT_EQ(dlg->Caption(), u"快速定位"_s);
        EXPECT_EQ(dlg->btnNext->Caption(), u"下一个(&N)"_s);
        dlg->cbbText->SetText(QString());
        dlg->btnNextClick(dlg->btnNext);
        dlg->cbbText->SetText(u"C031"_s);
        dlg->btnNextClick(dlg->btnNext);
        dlg->btnCloseClick(dlg->btnClose);
    });
    window->mnSearchClick(nullptr);
    EXPECT_FALSE(fetchDuringSearch);
    EXPECT_TRUE(dm()->FetchOnScroll);
    ASSERT_EQ(window->messages.size(), 2);
    // An empty search text and a text that is not found each give an E:000032 message with the
    // dialog's text.
    EXPECT_EQ(window->messages[0], u"E:000032:查找的值不可为空。"_s);
    EXPECT_EQ(window->messages[1], u"E:000032:\"C031\"没有找到"_s);
    EXPECT_EQ(cds()->RecordCount(), 20);

    window->edMA001->SetFocus();
    QApplication::processEvents();
    window->MenuItem11Click(nullptr);
    EXPECT_FALSE(window->mnSearch->Enabled());
}

TEST_F(BaseWindowTest, LookupKeysOnReadOnlyControlsEndQuietlyFromTheKeyboardAndMessages)
{
    open();
    window->Show();
    window->pages->SetActivePage(window->sheets[2]);
    window->edMA002->SetReadOnly(true);
    window->edMA002->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(window->ActiveControl(), window->edMA002);
    // The silent abort must not leave the window's key handling.
    QTest::keyClick(window->edMA002->widget(), Qt::Key_F2);
    QTest::keyClick(window->edMA002->widget(), Qt::Key_F4);
    // F3 arrives as a posted message carrying the control's pointer, not as a key press.
    plat::PostMessage(window, WM_F3KEY, 0, qint64(quintptr(window->edMA002)));
    QApplication::processEvents();
    EXPECT_TRUE(window->messages.isEmpty());
    EXPECT_EQ(window->EditState, 0);
}

TEST_F(BaseWindowTest, AFailingCommandLeavesTheWindowInBrowseState)
{
    open();
    // EAbort from BeforeEdit is a silent abort, so nothing is shown.
    cds()->BeforeEdit = [](plat::TDataSet *) { throw plat::EAbort(); };
    window->miEditClick(nullptr); // a silent abort: nothing shown
    EXPECT_EQ(window->EditState, 0);
    EXPECT_EQ(cds()->State(), plat::dsBrowse);
    EXPECT_TRUE(window->btnAdd->Enabled());

    cds()->OnNewRecord = [](plat::TDataSet *) { throw plat::Exception(u"编号规则未设定"_s); };
    QString shown;
    // The error box is application-modal. The timer reads its labels and presses Return to close
    // it, so miAddClick can return.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowModality() != Qt::ApplicationModal)
                continue;
            for (QLabel *label : w->findChildren<QLabel *>())
                shown += label->text();
            QTest::keyClick(w, Qt::Key_Return);
        }
    });
    window->miAddClick(nullptr);
    EXPECT_TRUE(shown.contains(u"编号规则未设定"_s)) << shown.toStdString();
    EXPECT_EQ(window->EditState, 0);
    EXPECT_NE(cds()->State(), plat::dsInsert);
    EXPECT_TRUE(window->btnQuery->Enabled());
}

TEST_F(BaseWindowTest, HelpTopicInBrowseStateIsThePrefixAlone)
{
    QString topic;
    window->GetHelpTopic(u"6404"_s, topic);
    // In browse state the topic is the prefix followed by 0000.
    EXPECT_EQ(topic, u"64040000"_s);
}

TEST_F(BaseWindowTest, LookupKeysOnReadOnlyControlsAbortSilently)
{
    open();
    window->edMA002->SetReadOnly(true);
    // On a read-only edit F2, F3 and F4 each throw EAbort after zeroing the key.
    for (int key : { int(Qt::Key_F2), int(Qt::Key_F3), int(Qt::Key_F4) }) {
        int k = key;
        EXPECT_THROW(key == Qt::Key_F2       ? window->HandleF2Key(k, window->edMA002)
                         : key == Qt::Key_F3 ? window->HandleF3Key(k, window->edMA002)
                                             : window->HandleF4Key(k, window->edMA002),
                     plat::EAbort);
        EXPECT_EQ(k, 0);
    }
    int k = Qt::Key_F2;
    // On an editable edit F2 neither throws nor changes the key.
    EXPECT_NO_THROW(window->HandleF2Key(k, window->edMA001));
    EXPECT_EQ(k, int(Qt::Key_F2));
}

namespace {

// An automation object whose members the test gives.
class Fake : public plat::AutomationBase
{
public:
    Fake()
        : AutomationBase(u"Test.Fake"_s)
    { }
    void method(const QString &name, Method body) { addMethod(name, 0, -1, std::move(body)); }
    void property(const QString &name)
    {
        // Reading the property gives a blank variant, and assigning to it is ignored.
        addProperty(
            name, [] { return plat::OleVariant(); }, [](const plat::OleVariant &) {});
    }
    static plat::OleVariant variant(const std::shared_ptr<Fake> &fake)
    {
        return plat::OleVariant(std::shared_ptr<plat::AutomationObject>(fake));
    }
};

// Each value is dereferenced first, and nested arrays are flattened into bracketed text. For
// example, "a" followed by the array of "b" and "c" gives "a" and "[b,c]".
QStringList texts(const QList<plat::OleVariant> &values)
{
    QStringList list;
    for (const plat::OleVariant &v : values) {
        const plat::OleVariant value = v.deref();
        list << (value.isArray() ? u"["_s + texts(value.toList()).join(u',') + u']'
                                 : value.toString());
    }
    return list;
}

} // namespace

TEST_F(BaseWindowTest, DetailElementsGiveTheRightFlags)
{
    struct Case
    {
        int element;
        bool TfrmBase::*flag;
        bool keptUnder31; // the record's owner decides it instead
    };
    const Case cases[] = {
        { 36, &TfrmBase::AddAllowed, false },    { 37, &TfrmBase::QueryAllowed, false },
        { 38, &TfrmBase::EditAllowed, true },    { 39, &TfrmBase::DeleteAllowed, true },
        { 40, &TfrmBase::Flag40Allowed, true },  { 41, &TfrmBase::Flag41Allowed, true },
        { 42, &TfrmBase::PrintAllowed, false },  { 32, &TfrmBase::Flag32Allowed, false },
        { 34, &TfrmBase::Flag34Allowed, false }, { 33, &TfrmBase::Flag33Allowed, false },
        { 35, &TfrmBase::Flag35Allowed, false }, { 43, &TfrmBase::Flag43Allowed, false },
        { 44, &TfrmBase::Flag44Allowed, false }, { 45, &TfrmBase::Flag45Allowed, true },
    };
    // Every element is checked with 31 both clear and set. The flags are made all true before each
    // check, so only the element cleared can turn one off.
    for (const Case &c : cases) {
        for (bool by31 : { false, true }) {
            window->DetailRights = TDetailRights().set().reset(31);
            window->LoadRightFlags(); // every flag true
            window->DetailRights.set(31, by31);
            window->DetailRights.reset(c.element);
            window->LoadRightFlags();
            // The flag survives only when 31 is set and the element is one the owner decides. For
            // example, clearing 38 with 31 set leaves EditAllowed true, while clearing 36 always
            // makes AddAllowed false.
            EXPECT_EQ(window->*c.flag, by31 && c.keptUnder31) << c.element << " 31:" << by31;
        }
    }
}

TEST_F(BaseWindowTest, StartUpListsFollowRightsAndSys024)
{
    // A (MA002): read-only by 34, else disabled without 32; B (MA003): read-only
    // by 35, else disabled without 33; SYS024 disables the system lists
    // (MA001, MA004): 1 both, 2 the second, 3 the first.
    struct Case
    {
        QList<int> clear;
        const char *sys024;
        const char *readOnly;
        const char *hidden;
    };
    const Case cases[] = {
        { {}, "0", "MA002,MA003", "" },          { { 34 }, "9", "MA003", "" },
        { { 34, 32 }, "", "MA003", "MA002" },    { { 35, 33 }, "", "MA002", "MA003" },
        { { 34 }, "1", "MA003", "MA001,MA004" }, { { 34 }, "2", "MA003", "MA004" },
        { { 34 }, "3", "MA003", "MA001" },
    };
    window->RightsFieldsA = u"cdsMain:MA002"_s;
    window->RightsFieldsB = u"cdsMain:MA003"_s;
    window->Sys024FieldsA = u"cdsMain:MA001"_s;
    window->Sys024FieldsB = u"cdsMain:MA004"_s;
    // In each case the rights are reset, SYS024 is set and the result is reopened, so earlier
    // read-only or hidden marks do not carry over.
    for (const Case &c : cases) {
        window->DetailRights = TDetailRights().set().reset(31);
        for (int element : c.clear)
            window->DetailRights.reset(element);
        window->Brokers->SetSystemValue(u"SYS024"_s, QString::fromLatin1(c.sys024));
        open(); // fresh fields
        window->AfterStartUp();
        QStringList readOnly, hidden;
        // Fields are collected in dataset order, so MA002 comes before MA003 and MA001 before
        // MA004. Values of SYS024 other than 1, 2 and 3 disable nothing.
        for (const plat::TField *field : cds()->Fields()) {
            if (TdmRadical::IsAuditField(field->FieldName()))
                continue;
            if (field->ReadOnly())
                readOnly << field->FieldName();
            if (!field->Visible())
                hidden << field->FieldName();
        }
        EXPECT_EQ(readOnly.join(u','), QString::fromLatin1(c.readOnly)) << c.sys024;
        EXPECT_EQ(hidden.join(u','), QString::fromLatin1(c.hidden)) << c.sys024;
    }
}

TEST_F(BaseWindowTest, BlankShortHintsGetALeadingBlank)
{
    // A hint whose short part before "|" is empty gets a leading blank. "页" has a short part, and
    // an empty hint has no "|", so both stay as they are.
    window->edMA001->SetHint(u"|代号的说明"_s);
    window->pages->SetHint(u"页"_s);
    // Only the window's own children are looked at.
    window->edMA002->SetHint(QString());
    // edMA001 is still a child of a tab sheet here, so its hint is untouched until it is
    // reparented to the window.
    window->AfterStartUp();
    EXPECT_EQ(window->pages->Hint(), u"页"_s);
    EXPECT_EQ(window->edMA002->Hint(), QString());
    window->edMA001->SetParent(window);
    window->AfterStartUp();
    EXPECT_EQ(window->edMA001->Hint(), u" |代号的说明"_s);
}

TEST_F(BaseWindowTest, StartUpReadsTheInputHabits)
{
    auto counter = std::make_shared<Counter>();
    counter->sections = {
        { u"InputSettings001"_s, u"<S><IsFocusPageOne>False</IsFocusPageOne></S>"_s },
        { u"InputSettings002"_s, u"<S><IsKeepOnAdd>True</IsKeepOnAdd></S>"_s },
    };
    window->Brokers->Counter = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(counter));
    window->AfterStartUp();
    EXPECT_FALSE(window->FocusPageOne);
    EXPECT_TRUE(window->KeepOnAdd);
}

TEST_F(BaseWindowTest, SettingsDocumentComesFromTheServerOnce)
{
    auto server = std::make_shared<Fake>();
    int asked = 0;
    QString answer = uR"(<?xml version="1.0" encoding="GB2312"?>
<MT_User><Components>
  <Component ID="edMA002"><Required>-1</Required></Component>
  <Component ID="edMA003"><Required>0</Required></Component>
</Components></MT_User>)"_s;
    QStringList arguments;
    server->method(u"GetFormat"_s, [&](QList<plat::OleVariant> &args) {
        ++asked;
        // GetFormat is called with the company and the program ID.
        arguments = texts(args);
        return plat::OleVariant(answer);
    });
    dm()->AppServer = Fake::variant(server);
    window->Brokers->CompanyID = u"DEMO"_s;
    window->Brokers->ProgramID = u"ZAMI04"_s;
    window->RequiredFields = u"cdsMain:MA001"_s;
    window->LoadWindowSettings();
    EXPECT_EQ(arguments, (QStringList { u"DEMO"_s, u"ZAMI04"_s }));
    // Required -1 adds the field of edMA002 after the existing MA001. Required 0 leaves the field
    // of edMA003 out.
    EXPECT_EQ(window->RequiredFields, u"cdsMain:MA001,MA002"_s);
    window->LoadWindowSettings();
    // The second load reuses the document, and MA002 is not appended a second time.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window->RequiredFields, u"cdsMain:MA001,MA002"_s);
}

TEST_F(BaseWindowTest, ASettingsTextThatDoesNotLoad)
{
    auto server = std::make_shared<Fake>();
    server->method(u"GetFormat"_s,
                   [](QList<plat::OleVariant> &) { return plat::OleVariant(u"<MT_User>"_s); });
    dm()->AppServer = Fake::variant(server);
    // An unfinished document makes release 7 throw; other releases return a document with the same
    // text as a fresh TMT_Doc.
    if (isRelease7()) {
        EXPECT_THROW(window->SettingsDoc(), plat::Exception);
    } else {
        ASSERT_NE(window->SettingsDoc(), nullptr);
        EXPECT_EQ(window->SettingsDoc()->Text(), TMT_Doc().Text());
    }
}

TEST_F(BaseWindowTest, ShownWindowLoadsNumberDefinitionsOfTheServerTables)
{
    window->Brokers->ServerData
        = QStringList { u"M11_TABLE=CUSMA"_s, u"D11_TABLE=CUSMB"_s, u"F11_TABLE=CUSMF"_s };
    window->AfterShow();
    const auto *probe = static_cast<TdmBaseProbe *>(dm());
    // AfterShow asks for one table per key in a fixed order. The key with no entry in ServerData,
    // third in that order, gives an empty name in its place.
    EXPECT_EQ(probe->numberTables, (QStringList { u"CUSMA"_s, u"CUSMB"_s, QString(), u"CUSMF"_s }));
}

TEST_F(BaseWindowTest, CancelInSingleRecordModeClosesTheRecords)
{
    open();
    window->ReturnValue = plat::OleVariant(u"C001"_s);
    window->SingleRecordMode = true;
    window->EditRecord();
    // In single-record mode the cancel closes the dataset and blanks ReturnValue.
    EXPECT_TRUE(window->CancelRecord(true)); // nothing changed: no question
    EXPECT_TRUE(window->messages.isEmpty());
    EXPECT_FALSE(cds()->Active());
    EXPECT_TRUE(window->ReturnValue.isBlank());
}

TEST_F(BaseWindowTest, ARefusedCancelKeepsEditingUnlessTheWindowLetsGo)
{
    open();
    window->EditRecord();
    cds()->FieldByName(u"MA002"_s)->SetAsString(u"改"_s);
    window->answers = { plat::mrCancel };
    // With the change refused by Cancel, editing goes on in edit state 1.
    EXPECT_FALSE(window->CancelRecord(true));
    EXPECT_EQ(window->EditState, 1);
    // With the keep-editing flag the refusal still ends editing.
    window->KeepEditing = true;
    window->answers = { plat::mrCancel };
    EXPECT_TRUE(window->CancelRecord(true));
    EXPECT_EQ(window->EditState, 0);
    // The refusal ends editing and the change is discarded.
    EXPECT_EQ(cds()->FieldByName(u"MA002"_s)->AsString(), u"名称1"_s);
}

TEST_F(BaseWindowTest, AFailedDeleteIsReportedAndLogged)
{
    zt::ScopedRegistry registry;
    zt::TempDir client;
    // ClientPath points at the temporary folder, so the alert log is written under its Log folder.
    registry.setOrvane(u"ClientPath"_s, client.path());
    open();
    server.main.failApply = true;
    // Passing false asks no question, so the only message is the E:000007 failure report.
    EXPECT_FALSE(window->DeleteRecord(false));
    EXPECT_EQ(window->messages, QStringList { u"E:000007"_s });
    EXPECT_EQ(window->EditState, 0);
    EXPECT_EQ(server.main.Rows.size(), 5);
    QDir logs(client.filePath(u"Log"_s));
    const QStringList files = logs.entryList({ u"Alert_BaseCF-484_*"_s }, QDir::Files);
    // Exactly one log file matches, and it holds the provider's exception text.
    ASSERT_EQ(files.size(), 1);
    QFile log(logs.filePath(files.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u"the database is read-only"_s));
}

TEST_F(BaseWindowTest, ColourDataOfTheCurrentKeyQuotesTexts)
{
    server.fill(2);
    // The second key holds a single quote, to show it doubled inside the quoted text.
    server.main.Rows[1][0] = plat::OleVariant(u"O'K"_s);
    open();
    window->miNextClick(nullptr);
    dm()->KeyFields = u"MA001,MA004"_s;
    dm()->MainTable = u"CUSMA"_s;
    if (isRelease7()) {
        EXPECT_FALSE(window->OpenColorDataForKey());
        return;
    }
    ASSERT_TRUE(window->OpenColorDataForKey());
    // MA001 is quoted with the quote doubled, while the integer MA004 is not quoted. When
    // MainTable is set, each field is prefixed with it.
    EXPECT_EQ(window->CurrentWhere, u"CUSMA.MA001='O''K' and CUSMA.MA004=2"_s);
    // The colour provider gets the same condition and an empty order.
    EXPECT_EQ(texts(server.color.LastRequest.toList()),
              (QStringList { u"CUSMA.MA001='O''K' and CUSMA.MA004=2"_s, QString() }));
    dm()->MainTable.clear();
    window->OpenColorDataForKey();
    EXPECT_EQ(window->CurrentWhere, u"MA001='O''K' and MA004=2"_s);
}

TEST_F(BaseWindowTest, OpeningTheMainRecordsAlsoOpensTheColourCopy)
{
    window->OpenDataSet(cds(), u"MA004>2"_s, u"MA002"_s);
    EXPECT_EQ(texts(server.main.LastRequest.toList()), (QStringList { u"MA004>2"_s, u"MA002"_s }));
    // Only release 9 keeps the order and opens the colour dataset with the same request; other
    // releases leave the colour request blank.
    if (isRelease9()) {
        EXPECT_EQ(window->CurrentOrder, u"MA002"_s);
        EXPECT_EQ(texts(server.color.LastRequest.toList()),
                  (QStringList { u"MA004>2"_s, u"MA002"_s }));
    } else {
        EXPECT_EQ(window->CurrentOrder, QString());
        EXPECT_TRUE(server.color.LastRequest.isBlank());
    }
    window->OpenDataSet(cds(), u"all"_s, QString());
    // "all" matches without regard to case and is sent as an empty condition.
    EXPECT_EQ(texts(server.main.LastRequest.toList()), (QStringList { QString(), QString() }));
}

TEST_F(BaseWindowTest, DocumentViewerChecksOutTheRecordsDocument)
{
    auto validator = std::make_shared<Fake>();
    validator->property(u"ProductID"_s);
    validator->property(u"BaseLimited"_s);
    QStringList asked;
    validator->method(u"CheckValue"_s, [&](QList<plat::OleVariant> &args) {
        asked << args[0].toString() + u'/' + args[1].toString() + u'/'
                + texts(args[3].deref().toList()).join(u',');
        // The document ID and version are returned by reference in argument 4, and CheckOut below
        // receives them.
        args[4].assignThrough(
            plat::OleVariant::arrayOf({ plat::OleVariant(u"DOC-7"_s), plat::OleVariant(u"V2"_s) }));
        return plat::OleVariant(true);
    });
    window->Brokers->Validator = Fake::variant(validator);
    window->Brokers->UserID = u"A01"_s;
    QStringList checkOut;
    // Any object created under this class name gets a CheckOut that records its first five
    // arguments and returns the file path in argument 5.
    plat::registerClassFactory(u"FerrixC.DMSClass1"_s, [&](const QString &) {
        auto dms = std::make_shared<Fake>();
        dms->method(u"CheckOut"_s, [&](QList<plat::OleVariant> &args) {
            checkOut = texts(args.mid(0, 5));
            args[5].assignThrough(
                plat::OleVariant::arrayOf({ plat::OleVariant(u"/tmp/doc7.pdf"_s) }));
            return plat::OleVariant(0);
        });
        return std::shared_ptr<plat::AutomationObject>(dms);
    });
    // The factory is removed when the test ends, so later tests do not see it.
    const auto unregister
        = qScopeGuard([] { plat::unregisterClassFactory(u"FerrixC.DMSClass1"_s); });
    QStringList opened;
    window->OpenDocumentFile = [&](const QString &file) {
        opened << file;
        return true;
    };
    window->DocumentKeyFields = u"cdsMain:MA002"_s;
    open();
    window->DocumentKeyIsItem = true;
    EXPECT_TRUE(window->ViewDocument());
    window->DocumentKeyIsItem = false;
    window->miViewItemClick(nullptr);
    // Item mode and record mode ask different tables. Both pass the MA002 value of the current
    // record.
    EXPECT_EQ(asked, (QStringList { u"INVMB/12/名称1"_s, u"CMSMV/07/名称1"_s }));
    EXPECT_EQ(checkOut, (QStringList { u"A01"_s, u"R"_s, u"DOC-7"_s, u"V2"_s, QString() }));
    EXPECT_EQ(opened, (QStringList { u"/tmp/doc7.pdf"_s, u"/tmp/doc7.pdf"_s }));
}

TEST_F(BaseWindowTest, PhraseKeyFillsListedFieldsWhileEditing)
{
    auto lookup = std::make_shared<Fake>();
    int shown = 0;
    lookup->method(u"ShowCharaters"_s, [&](QList<plat::OleVariant> &args) {
        ++shown;
        EXPECT_EQ(args[2].toInt(), 2);
        return plat::OleVariant::arrayOf({ plat::OleVariant(u"常用语"_s) });
    });
    window->Brokers->LookupObject = Fake::variant(lookup);
    // The leading blank in " MA002" still matches the field.
    window->DocumentKeyFields = u"cdsMain: MA002"_s;
    open();

    int key = Qt::Key_F11;
    // In browse state the list is shown and the key consumed, but nothing is written.
    window->HandleF11Key(key, window->edMA002); // browse: asked, nothing written
    EXPECT_EQ(key, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(cds()->FieldByName(u"MA002"_s)->AsString(), u"名称1"_s);

    window->EditRecord();
    key = Qt::Key_F11;
    window->HandleF11Key(key, window->edMA002);
    EXPECT_EQ(cds()->FieldByName(u"MA002"_s)->AsString(), u"常用语"_s);

    key = Qt::Key_F11; // a field that is not listed: the key goes on
    // A field not in the list lets F11 through and calls nothing, and OpenMode 10 does the same.
    // The call count stays at 2.
    window->HandleF11Key(key, window->edMA003);
    EXPECT_EQ(key, int(Qt::Key_F11));
    window->OpenMode = 10;
    window->HandleF11Key(key, window->edMA002);
    EXPECT_EQ(key, int(Qt::Key_F11));
    EXPECT_EQ(shown, 2);
}

TEST_F(BaseWindowTest, ABlankDateComboClearsItsField)
{
    open();
    QString mask;
    // DateFieldEditMask supplies the mask that makes the blank date text count as empty.
    dm()->DateFieldEditMask(mask);
    plat::TField *field = cds()->FieldByName(u"MA003"_s);
    window->EditRecord();
    field->SetAsString(u"20240101"_s);
    window->DateSeparator = u"/"_s;
    // With separator "/" this is the masked text of a blank date.
    window->edMA003->SetText(u"    /  /  "_s);
    window->DateFieldDBComboDlgExit(window->edMA003);
    EXPECT_FALSE(field->IsNull()) << "no date mask on the field";
    field->SetEditMask(mask);
    window->DateFieldDBComboDlgExit(window->edMA003);
    EXPECT_TRUE(field->IsNull());
    field->SetAsString(u"20240101"_s);
    // A full date keeps the field's value.
    window->edMA003->SetText(u"2024/01/01"_s);
    window->DateFieldDBComboDlgExit(window->edMA003);
    EXPECT_FALSE(field->IsNull());
}

TEST_F(BaseWindowTest, HelpTopicOfAFieldOnlyWhileEditing)
{
    open();
    window->Show();
    window->widget()->activateWindow();
    window->pages->SetActivePage(window->sheets[2]);
    window->edMA002->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(window->ActiveControl(), window->edMA002);
    QString topic;
    window->GetHelpTopic(u"6404"_s, topic);
    EXPECT_EQ(topic, u"64040000"_s);
    window->EditRecord();
    window->GetHelpTopic(u"6404"_s, topic);
    // Only in edit state does the topic depend on the focused field.
    EXPECT_EQ(topic, u"64041002"_s);
}

TEST(BaseWindowState, StateTextsFollowTheInterfaceCodePage)
{
    struct Case
    {
        const char *codePage;
        QStringList texts;
    };
    const Case cases[] = {
        { "936", { u"浏览"_s, u"更改"_s, u"新增"_s } },
        { "950", { u"浏览"_s, u"更改"_s, u"新增"_s } }, // not converted yet: as designed
        { "437", { u"Browse"_s, u"Edit"_s, u"Insert"_s } },
    };
    for (const Case &c : cases) {
        // Each case makes its own registry, client folder, server and window, so nothing carries
        // over between code pages.
        zt::ScopedRegistry registry;
        zt::TempDir client;
        registry.setOrvane(u"ClientPath"_s, client.path());
        client.writeFile(u"OrvaneC.ini"_s,
                         "[CodePage]\nUICodePage=" + QByteArray(c.codePage) + "\n");
        Server server;
        const THostedCreation hosted;
        std::unique_ptr<TfrmBaseProbe> window(plat::Create<TfrmBaseProbe>(&server));
        ASSERT_EQ(window->GetUICodePage(), QString::fromLatin1(c.codePage));
        for (int kind = 1; kind <= 3; ++kind) {
            // ShowState 1, 2 and 3 give the browse, edit and insert texts. SetEditState(1) shows
            // the edit text too.
            window->ShowState(kind);
            EXPECT_EQ(window->Status->Panel(0)->Text(), c.texts[kind - 1]) << c.codePage;
        }
        window->SetEditState(1);
        EXPECT_EQ(window->Status->Panel(0)->Text(), c.texts[1]) << c.codePage;
        if (QByteArray(c.codePage) == "950") {
            // With Converted set, code page 950 shows the traditional form of the browse text.
            window->Converted = true;
            window->ShowState(1);
            EXPECT_EQ(window->Status->Panel(0)->Text(), u"瀏覽"_s);
        }
    }
}

TEST(BaseWindowLanguage, ShippedFilesTranslateTheWindow)
{
    struct Case
    {
        int uiCodePage;
        const char *folder;
        QString add, next, notFound, reason, count;
    };
    const Case cases[] = {
        { 437, "ENG", u"&Add"_s, u"&Next"_s, u"\"%s\" was not found"_s,
          u"You have no right to change the records of this program"_s, u"Records"_s },
        { 950, "CHT", u"新增(&A)"_s, u"下一筆(&N)"_s, u"\"%s\"找不到"_s,
          u"您沒有更改本程式資料的權限"_s, u"單據筆數"_s },
    };
    for (const Case &c : cases) {
        zt::ScopedRegistry registry;
        zt::TempDir client;
        registry.setOrvane(u"ClientPath"_s, client.path());
        // Code page 437 is paired with ANSI code page 1252 and 950 with 936.
        registry.setAnsiCodePage(c.uiCodePage == 437 ? 1252 : 936);
        client.writeFile(u"OrvaneC.ini"_s,
                         "[CodePage]\nUICodePage=" + QByteArray::number(c.uiCodePage) + "\n");
        ASSERT_TRUE(zt::shipLanguageFiles(client, QLatin1String(c.folder)));
        Server server;
        server.fill(1);
        const THostedCreation hosted;
        std::unique_ptr<TfrmBaseProbe> window(plat::Create<TfrmBaseProbe>(&server));
        // Loading the language translates the menu captions and the search dialog's button and
        // message texts.
        window->LoadWindowLanguage(true);
        EXPECT_EQ(window->miAdd->Caption(), c.add) << c.folder;
        EXPECT_EQ(window->KvUserIntl1->UserDialogInfo()->BtnNext, c.next) << c.folder;
        EXPECT_EQ(window->KvUserIntl1->UserMessages()->SearchedTextNotFound, c.notFound);
        // The reason a record cannot be changed speaks the same language.
        window->Rights.reset(1);
        window->OpenDataSet(window->BaseModule()->cdsMain, u"All"_s, QString());
        window->RecordChanged(window->BaseModule()->cdsMain);
        EXPECT_EQ(window->Status->Panel(1)->Text(), c.reason) << c.folder;
        window->ShowState(1);
        EXPECT_EQ(window->Status->Panel(2)->Text(), c.count) << c.folder;
    }
}

#include "tst_basecf.moc"
