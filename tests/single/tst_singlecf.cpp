/*
 * Exercises a derived single-table window against an in-memory server and fake automation objects
 * for the calculator, counter, validator, application server and query window. The tests cover
 * edit states, saves, page rules, keys, queries, saved schemes, print formats, options and
 * exports. Server serves two providers by name: the main rows and the saved query schemes.
 * TfrmSingleProbe records prints, imports, coded messages and boxes, and answers coded messages
 * from a queue. The fixture builds a fresh window over three rows before each test, and its
 * teardown resets the static query-window and options-dialog hooks.
 */
#include "controls/extpage.h"
#include "kernel/libstrs.h"
#include "kernel/release.h"
#include "kernel/userdefini.h"
#include "language/codeconverter.h"
#include "memoryprovider.h"
#include "modalanswerer.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/remote/automation.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/imagelist.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stringaligngrid.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/wwdbcombo.h"
#include "platform/widgets/wwdbgrid.h"
#include "query/docucondition.h"
#include "query/qbeform.h"
#include "query/querywindow.h"
#include "single/singlecd.h"
#include "single/singlecf.h"
#include "testenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

// Answers a condition that no record meets, as a server does.
struct Provider : zt::MemoryProvider
{
    using zt::MemoryProvider::MemoryProvider;
    // A request whose first element is the condition 1=2 gets a packet with the fields but no
    // rows. The rows are swapped out, the base packs the empty list, and the rows are restored so
    // later requests still see them. Any other request, including arrays with other conditions,
    // goes straight to the base.
    plat::TDataPacket GetRecords(int count, const plat::OleVariant &request, bool restart) override
    {
        const bool none = request.isArray() && request.toList().value(0).toString() == u"1=2"_s;
        if (!none)
            return zt::MemoryProvider::GetRecords(count, request, restart);
        const QList<QList<plat::OleVariant>> kept = std::exchange(Rows, {});
        plat::TDataPacket packet = zt::MemoryProvider::GetRecords(count, request, restart);
        Rows = kept;
        return packet;
    }
};

struct Server : plat::IRemoteServer
{
    // The main table's four columns, with MA001 as the key. value() and the tests index rows by
    // this column order, so column 1 is MA002.
    Provider main { { { u"MA001"_s, plat::ftString, 6 },
                      { u"MA002"_s, plat::ftString, 20 },
                      { u"MA003"_s, plat::ftFloat },
                      { u"MA004"_s, plat::ftString, 10 } },
                    { u"MA001"_s } };
    // Saved query schemes, keyed by name, creator and program. SchemeAppServer writes its rows in
    // this column order.
    zt::MemoryProvider schemes { { { u"NCONDITION"_s, plat::ftString, 40 },
                                   { u"CREATOR"_s, plat::ftString, 10 },
                                   { u"PROGRAMME"_s, plat::ftString, 10 },
                                   { u"ActivePage"_s, plat::ftInteger },
                                   { u"VCONDITION"_s, plat::ftString, 200 } },
                                 { u"NCONDITION"_s, u"CREATOR"_s, u"PROGRAMME"_s } };
    // Provider names match without regard to case, and an unknown name gets no provider.
    plat::IAppServerProvider *GetProvider(const QString &name) override
    {
        if (name.compare(u"pvdConSave"_s, Qt::CaseInsensitive) == 0)
            return &schemes;
        return name.compare(u"pvdMain"_s, Qt::CaseInsensitive) == 0 ? &main : nullptr;
    }
    // Replaces the main rows. Row i gets the key C plus i padded to two digits, a numbered name, i
    // as MA003 and x as MA004, so fill(3) gives the keys C01, C02 and C03 that the tests use.
    void fill(int rows)
    {
        main.Rows.clear();
        for (int i = 1; i <= rows; ++i)
            main.Rows.append({ plat::OleVariant(u"C%1"_s.arg(i, 2, 10, QLatin1Char('0'))),
                               plat::OleVariant(u"类别%1"_s.arg(i)), plat::OleVariant(double(i)),
                               plat::OleVariant(u"x"_s) });
    }
    // A row or column out of range gives an empty string through QList::value.
    QString value(int row, int column) const
    {
        return main.Rows.value(row).value(column).toString();
    }
};

// A program's module: it records the exports it is asked for.
class ProbeModule : public TdmSingle
{
public:
    using TdmSingle::TdmSingle;
    // Records the dataset's name with :formatted or :plain and reports success without writing
    // anything.
    bool ExportToExcel(plat::TDataSet *DataSet, plat::TComponent *Window, bool Formatted) override
    {
        exports << (DataSet->Name() + (Formatted ? u":formatted"_s : u":plain"_s));
        return true;
    }
    // Records the dataset's name with :file, also writing nothing.
    bool ExportToXlsFile(plat::TDataSet *DataSet, plat::TComponent *Window) override
    {
        exports << DataSet->Name() + u":file"_s;
        return true;
    }
    QStringList exports;
};

// The single-table window as a program derives it: a module over the test
// server, two detail pages before the user-field and browse pages, the key
// and a number field on the first, and the coded messages answered from a list.
class TfrmSingleProbe : public TfrmSingle
{
    Q_OBJECT

public:
    // Gives the module persistent fields, one per field of the server's main provider, before the
    // dataset is tied to the server and pvdMain. Only a positive size is applied, so the float
    // MA003 gets none.
    explicit TfrmSingleProbe(Server *server)
        : TfrmSingle(nullptr)
    {
        auto *dm = plat::Create<ProbeModule>(this);
        // A program's module designs its fields, as the selection column is one too.
        for (const plat::TFieldDef &def : server->main.Fields) {
            plat::TField *field = plat::TField::create(def.DataType, dm);
            field->SetFieldName(def.Name);
            if (def.Size > 0)
                field->SetSize(def.Size);
            field->SetDataSet(dm->cdsMain);
        }
        dm->cdsMain->SetRemoteServer(server);
        dm->cdsMain->SetProviderName(u"pvdMain"_s);
        dm->SetKeyFields(u"MA001"_s);
        DataModule = dm;
    }

    // Adds the second detail page and the four edits. GetLastControls runs last so it sees the
    // edits; it fills PageEndControls and LastControl, which a later test expects to be edMA003
    // and edMA004, and edMA004.
    void build()
    {
        TdmBase *dm = BaseModule();
        tbsHead2 = new plat::TTabSheet(this);
        tbsHead2->SetName(u"tbsHead2"_s);
        tbsHead2->SetCaption(u"其他"_s);
        tbsHead2->SetParent(pgHead);
        // The designed user-field and browse pages stay the last ones.
        for (plat::TTabSheet *page : { tbsUDF, tbsBrowse }) {
            // Taking a page off the control and putting it back appends it, so tbsUDF and then
            // tbsBrowse come after the new tbsHead2.
            page->SetParent(nullptr);
            page->SetParent(pgHead);
        }
        edMA001 = edit("edMA001", "MA001", tbsHead1, 0);
        edMA002 = edit("edMA002", "MA002", tbsHead1, 1);
        edMA003 = edit("edMA003", "MA003", tbsHead1, 2);
        edMA004 = edit("edMA004", "MA004", tbsHead2, 0);
        FirstEditControl = edMA001;
        SecondEditControl = edMA002;
        // The user-field page starts hidden, so browsing forward from tbsHead2 goes straight to
        // tbsBrowse in the Ctrl+Tab test.
        tbsUDF->SetTabVisible(false);
        pgHead->SetActivePageIndex(0);
        pgHead->GetLastControls(PageEndControls, LastControl);
        (void)dm;
    }

    // Makes a bound edit at a vertical slot given by order, 30 pixels apart starting at y 10, so
    // order 2 sits at y 70. Order is also its tab order on the page.
    plat::TDBEdit *edit(const char *name, const char *field, plat::TWinControl *parent, int order)
    {
        auto *e = new plat::TDBEdit(this);
        e->SetName(QString::fromLatin1(name));
        e->SetParent(parent);
        e->SetBounds(10, 10 + order * 30, 150, 24);
        e->SetTabOrder(order);
        e->SetTabStop(true);
        e->SetDataSource(BaseModule()->dsMain);
        e->SetDataField(QString::fromLatin1(field));
        return e;
    }

    // Records whether a preview was asked for, in place of printing.
    bool PrintRecord() override
    {
        prints << PrintPreview;
        return true;
    }
    void ImportData(const QString &Text) override { imports << Text; }

    QList<bool> prints;
    QStringList imports;
    QStringList messages;
    QStringList boxes;
    QList<int> answers;
    QHash<QString, QString> formats;
    bool failStore = false;
    plat::TTabSheet *tbsHead2 = nullptr;
    plat::TDBEdit *edMA001 = nullptr, *edMA002 = nullptr, *edMA003 = nullptr, *edMA004 = nullptr;

    // Records the box text and answers OK, so a save refused by the server shows up in boxes.
    int OwnerMessageDlg(const QString &text, plat::TMsgDlgType,
                        const plat::TMsgDlgButtons &) override
    {
        boxes << text;
        return plat::mrOk;
    }

protected:
    // Records Kind:Code and, when there are arguments, a colon and the arguments joined by commas,
    // so E, 000003 and one label give E:000003:label. The reply is the front of answers, or mrOk
    // once the queue is empty.
    int ShowMsg(const QString &Kind, const QString &Code, const QStringList &Args,
                int DefaultButton) override
    {
        messages << Kind + u':' + Code + (Args.isEmpty() ? QString() : u':' + Args.join(u','));
        return answers.isEmpty() ? plat::mrOk : answers.takeFirst();
    }
    // With failStore set, the default is reported as not written and nothing is stored.
    bool StoreDefaultFormat(const QString &Program, const QString &Key,
                            const QString &Value) override
    {
        if (failStore)
            return false;
        return TfrmSingle::StoreDefaultFormat(Program, Key, Value);
    }
};

// The host's lookup server: its calculator answers a fixed result.
class Calculator : public plat::AutomationBase
{
public:
    QStringList expressions;
    QString answer = u"42"_s;
    Calculator()
        : AutomationBase(u"Test.Lookup"_s)
    {
        // GetCalcValue records its first argument, the expression, and returns the fixed answer
        // whatever the expression was.
        addMethod(u"GetCalcValue"_s, 2, [this](QList<plat::OleVariant> &args) {
            expressions << args.value(0).toString();
            return plat::OleVariant(answer);
        });
    }
};

// The counter's gateway: document formats for SimpleSql and the user's settings.
class Counter : public plat::AutomationBase
{
public:
    QStringList statements;
    QStringList formats;
    //! The user's settings texts by section.
    QHash<QString, QString> sections;
    Counter()
        : AutomationBase(u"Test.Counter"_s)
    {
        // GETCOUNTER dispatches on its first argument. GetUserDefine returns the settings text of
        // the section named by element 3 of the second argument, empty when the section is
        // unknown. SimpleSql records the statement, element 0 of the second argument, and returns
        // one single-column row per format, or an empty variant when there are none. Other
        // requests get an empty variant.
        addMethod(u"GETCOUNTER"_s, 3, [this](QList<plat::OleVariant> &args) {
            if (args[0].toString() == u"GetUserDefine"_s)
                return plat::OleVariant(sections.value(args[1].toList().value(3).toString()));
            if (args[0].toString() != u"SimpleSql"_s)
                return plat::OleVariant();
            const QList<plat::OleVariant> params = args[1].toList();
            statements << params.value(0).toString();
            if (formats.isEmpty())
                return plat::OleVariant();
            // The array's bounds run from 0 to the format count less one, so two formats give
            // bounds 0 and 1.
            plat::OleVariant rows
                = plat::OleVariant::createArray({ { 0, int(formats.size()) - 1 } });
            for (int i = 0; i < formats.size(); ++i)
                rows.setElement(i, plat::OleVariant::arrayOf({ plat::OleVariant(formats[i]) }));
            return rows;
        });
    }
};

// A query window that answers as the user would: the condition given here.
class FakeQueryWindow : public plat::TForm, public TQueryWindow
{
public:
    using plat::TForm::TForm;
    // Records the target as text. The last element is the hide-row-limit flag, which the tests
    // below expect as 1 for SqlType 1 and 0 for SqlType 0.
    void SetQueryTarget(plat::TDataSet *DataSet, const QString &TableName, const QString &KeyFields,
                        const QString &SelectList, int HideRowLimit) override
    {
        targets << QStringList { DataSet ? DataSet->Name() : QString(), TableName, KeyFields,
                                 SelectList, QString::number(HideRowLimit) };
    }
    void SetRowLimit(int Limit) override { limits << Limit; }
    // Returns 500 until a limit has been set, and the last one set after that.
    int GetRowLimit() override { return limits.isEmpty() ? 500 : limits.last(); }
    // Hands back the preset condition and order; setting confirm to false plays a cancelled query.
    bool ExecuteQuery(QString &Where, QString &Order) override
    {
        Where = where;
        Order = order;
        return confirm;
    }
    // The condition is the last applied scheme with a SCHEME: prefix, so a scheme run reaches the
    // server as SCHEME: followed by page|condition.
    bool GetCondition(QString &Where, QString &Order) override
    {
        Where = u"SCHEME:"_s + scheme;
        Order = u"MA002"_s;
        return true;
    }
    // Stores page and condition as page|condition, e.g. 1|MA002 like '甲%' for the first saved
    // scheme.
    bool ApplyScheme(int PageIndex, const QString &Condition) override
    {
        scheme = QString::number(PageIndex) + u'|' + Condition;
        return true;
    }

    QList<QStringList> targets;
    QList<int> limits;
    QString where = u"MA001='C02'"_s, order = u"MA001"_s, scheme;
    bool confirm = true;
};

// The application server object: the row limit of the next open.
class AppServer : public plat::AutomationBase
{
public:
    QList<int> topRows;
    bool fail = false;
    AppServer()
        : AutomationBase(u"Test.AppServer"_s)
    {
        // SetTopRow throws before recording when fail is set, so a failed query leaves topRows at
        // its earlier length.
        addMethod(u"SetTopRow"_s, 1, [this](QList<plat::OleVariant> &args) {
            if (fail)
                throw plat::EOleError(u"连接已中断"_s);
            topRows << args.value(0).toInt();
            return plat::OleVariant();
        });
        addMethod(u"GetFormat"_s, 2,
                  [](QList<plat::OleVariant> &) { return plat::OleVariant(QString()); });
    }
};

// The application server's scheme members over the test server's scheme rows.
class SchemeAppServer : public plat::AutomationBase
{
public:
    explicit SchemeAppServer(zt::MemoryProvider &schemes)
        : AutomationBase(u"Test.SchemeServer"_s)
    {
        // Finds a scheme row by comparing its first column, the name, with the first key element,
        // giving -1 when none matches.
        const auto find = [&schemes](const QList<plat::OleVariant> &key) {
            for (int i = 0; i < schemes.Rows.size(); ++i) {
                if (schemes.Rows[i].value(0).toString() == key.value(0).toString())
                    return i;
            }
            return -1;
        };
        addMethod(u"LoadTable"_s, 1, [](QList<plat::OleVariant> &) { return plat::OleVariant(); });
        addMethod(u"GetFormat"_s, 2,
                  [](QList<plat::OleVariant> &) { return plat::OleVariant(QString()); });
        // Insert replaces a row of the same name. It then appends argument elements 0, 1, 3, 5 and
        // 4 as name, creator, program, page and condition, the provider's column order.
        addMethod(u"InsertConTable"_s, 1, [&schemes, find](QList<plat::OleVariant> &a) {
            const QList<plat::OleVariant> p = a[0].toList();
            if (const int at = find(p); at >= 0)
                schemes.Rows.removeAt(at);
            schemes.Rows.append({ p.value(0), p.value(1), p.value(3), p.value(5), p.value(4) });
            return plat::OleVariant(QString());
        });
        // Removes the row whose name matches the key.
        addMethod(u"DeleteConTable"_s, 1, [&schemes, find](QList<plat::OleVariant> &a) {
            schemes.Rows.removeAt(find(a[0].toList()));
            return plat::OleVariant(QString());
        });
        // Renames the row found by the old key to the first element of the new key.
        addMethod(u"ChangeConName"_s, 2, [&schemes, find](QList<plat::OleVariant> &a) {
            schemes.Rows[find(a[0].toList())][0] = a[1].toList().value(0);
            return plat::OleVariant(QString());
        });
    }
};

// The host's validator: the next number of a table.
class Validator : public plat::AutomationBase
{
public:
    //! Table, key fields and date text of each call.
    QList<QStringList> calls;
    Validator()
        : AutomationBase(u"Test.Validator"_s)
    {
        // Records the table, key fields and date text (arguments 0, 1 and 3). It writes C99 back
        // through the by-reference seventh argument and reports success.
        addMethod(u"QueryMaxSeq"_s, 7, [this](QList<plat::OleVariant> &args) {
            calls << QStringList { args[0].toString(), args[1].toString(), args[3].toString() };
            args[6].assignThrough(plat::OleVariant(u"C99"_s));
            return plat::OleVariant(true);
        });
    }
};

struct SingleWindowTest : ::testing::Test
{
    zt::ScopedRegistry registry;
    zt::TempDir client;
    Server server;
    std::unique_ptr<THostedCreation> hosted = std::make_unique<THostedCreation>();
    // A guarded pointer, so a test can see the window free itself on close, and TearDown deletes
    // only a live window.
    QPointer<TfrmSingleProbe> window;

    // The client path is set before the window exists, and the rows are filled before the window
    // opens them. Every detail-right element is set, then element 31 and elements 15 to 29 are
    // cleared; since element 15 + p refuses a move to page p, no page move is refused at the
    // start. LoadRightFlags applies the result.
    void SetUp() override
    {
        registry.setOrvane(u"ClientPath"_s, client.path());
        server.fill(3);
        window = plat::Create<TfrmSingleProbe>(&server);
        window->build();
        window->Brokers->UserID = u"A01"_s;
        window->Brokers->ProgramID = u"ZAMI04"_s;
        // The module shares the window's brokers, so it sees the same user and program.
        dm()->Brokers = window->Brokers;
        window->DetailRights = TDetailRights().set().reset(31);
        for (int i = 15; i <= 29; ++i)
            window->DetailRights.reset(i);
        window->LoadRightFlags();
    }
    // Deleting through the guarded pointer skips a window that already freed itself. The static
    // hooks are reset because they outlive the window.
    void TearDown() override
    {
        delete window.data();
        TfrmSingle::QueryWindowMaker() = nullptr;
        TfrmSingle::OptionsDialog() = nullptr;
    }

    TdmSingle *dm() const { return window->SingleModule(); }
    plat::TwwClientDataSet *cds() const { return dm()->cdsMain; }
    // Opens all records with no condition and puts the window in browse state, 0.
    void open()
    {
        window->OpenDataSet(cds(), u"All"_s, QString());
        window->SetEditState(0);
    }
    // Key-click tests need the window to be active so focus and shortcuts land in it.
    void activate()
    {
        window->Show();
        QApplication::setActiveWindow(window->widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
    }
    // Reads and writes go through the dataset's fields, not the edit widgets.
    QString text(const char *field) const
    {
        return cds()->FieldByName(QString::fromLatin1(field))->AsString();
    }
    void setText(const char *field, const QString &value)
    {
        cds()->FieldByName(QString::fromLatin1(field))->SetAsString(value);
    }
    QWidget *editor(plat::TDBEdit *edit) const { return edit->widget(); }
};

} // namespace

TEST_F(SingleWindowTest, DesignedPagesButtonsAndMenusAreInPlace)
{
    // Panel 1 takes the window width less 290, at the designed 733 and again after a resize to
    // 800.
    EXPECT_EQ(window->Status->Panel(1)->Width(), 733 - 290);
    ASSERT_TRUE(window->pgHead && window->gdHead && window->btnOK && window->btnCancel);
    EXPECT_EQ(window->Status->Panel(0)->Width(), 45);
    EXPECT_EQ(window->Status->Panel(2)->Width(), 65);
    activate();
    window->SetWidth(800);
    QApplication::processEvents();
    EXPECT_EQ(window->Status->Panel(1)->Width(), window->Width() - 290)
        << "panel 1 follows the window";
    EXPECT_EQ(window->pgHead->Pages(0), window->tbsHead1);
    EXPECT_EQ(window->pgHead->Pages(window->pgHead->PageCount() - 1), window->tbsBrowse);
    EXPECT_EQ(window->gdHead->DataSource(), dm()->dsMain) << "bound to the module's data source";
    EXPECT_EQ(window->btnOK->ImageIndex(), 10);
    EXPECT_EQ(window->btnCancel->ImageIndex(), 11);
    EXPECT_EQ(window->ImageList1->GetImage(10).isNull(), false);
    EXPECT_EQ(window->miOK->ShortCut(), u"F12"_s);
    EXPECT_EQ(window->miPrior->ShortCut(), u"Ctrl+P"_s);
    EXPECT_EQ(window->miTable2Excel2->ShortCut(), u"Ctrl+F2"_s);
    EXPECT_EQ(window->btnPrint->DropdownMenu(), window->popPrint);
    // The calculator is release 9's; release 7 has neither its menu item nor its button.
    EXPECT_EQ(window->miCacl != nullptr, isRelease9());
    EXPECT_EQ(window->btnCalculator != nullptr, isRelease9());
    EXPECT_EQ(window->FindComponent(u"edUDF56"_s) != nullptr, isRelease7())
        << "release 7 designs its user-field edits";
}

TEST_F(SingleWindowTest, AfterASaveKeepOnAddStartsTheNextNewRecordElseBrowses)
{
    open();
    // MA004 is listed as a kept value, so a keep-on-add save carries it into the next new record.
    dm()->KeptValues = QStringList { u"MA004="_s };
    for (const bool keepOnAdd : { true, false }) {
        SCOPED_TRACE(keepOnAdd ? "KeepOnAdd on" : "KeepOnAdd off");
        window->KeepOnAdd = keepOnAdd;
        ASSERT_TRUE(window->AddRecord());
        const QString code = keepOnAdd ? u"N1"_s : u"N2"_s;
        setText("MA001", code);
        setText("MA002", u"新类别"_s);
        setText("MA004", u"留用"_s);
        ASSERT_TRUE(window->SaveRecord());
        // Rows accumulate across the two passes: the first save makes the fourth row and the
        // second save the fifth.
        EXPECT_EQ(server.main.Rows.size(), keepOnAdd ? 4 : 5);
        EXPECT_EQ(server.value(int(server.main.Rows.size()) - 1, 0), code);
        EXPECT_FALSE(window->KeepsEditingFlag());
        if (keepOnAdd) {
            EXPECT_EQ(window->EditState, 2);
            EXPECT_EQ(cds()->State(), plat::dsInsert);
            EXPECT_EQ(text("MA001"), QString()) << "a fresh record";
            EXPECT_EQ(text("MA004").trimmed(), u"留用"_s) << "the kept value carried over";
            window->CancelRecord(false);
            // An explicit add starts empty.
            window->AddRecord();
            EXPECT_EQ(text("MA004").trimmed(), QString());
            window->CancelRecord(false);
        } else {
            EXPECT_EQ(window->EditState, 0);
            EXPECT_EQ(cds()->State(), plat::dsBrowse);
        }
    }
}

TEST_F(SingleWindowTest, AnAbortedSaveKeepsEditingAndADeclinedCancelStillDiscards)
{
    activate();
    // Required fields are written as dataset:field,field, here MA002 of cdsMain.
    window->RequiredFields = u"cdsMain:MA002"_s;
    open();
    ASSERT_TRUE(window->EditRecord());
    setText("MA002", QString());
    // A missing required field aborts the save by throwing EAbort rather than returning false.
    EXPECT_THROW(window->SaveRecord(), plat::EAbort);
    EXPECT_EQ(window->EditState, 1);
    EXPECT_EQ(cds()->State(), plat::dsEdit);
    EXPECT_TRUE(window->KeepsEditingFlag());
    EXPECT_EQ(window->ActiveControl(), window->edMA002) << "the missing field is focused";
    ASSERT_FALSE(window->messages.isEmpty());
    EXPECT_TRUE(window->messages.last().startsWith(u"E:000003:"_s));

    window->answers = { plat::mrCancel }; // the user declines
    EXPECT_TRUE(window->CancelRecord(true));
    // A declined cancel in edit state still discards and shows C:000002. In insert state the
    // message is C:000004 and the record stays.
    EXPECT_EQ(window->messages.last(), u"C:000002"_s);
    EXPECT_EQ(window->EditState, 0);
    EXPECT_EQ(text("MA002"), u"类别1"_s) << "the change was discarded";
    EXPECT_EQ(server.value(0, 1), u"类别1"_s);

    // In insert state a declined cancel keeps the new record.
    ASSERT_TRUE(window->AddRecord());
    setText("MA001", u"N9"_s);
    EXPECT_THROW(window->SaveRecord(), plat::EAbort);
    window->answers = { plat::mrCancel };
    EXPECT_FALSE(window->CancelRecord(true));
    EXPECT_EQ(window->messages.last(), u"C:000004"_s);
    EXPECT_EQ(window->EditState, 2);
    EXPECT_EQ(text("MA001"), u"N9"_s);
}

TEST_F(SingleWindowTest, AnEmptyKeyIsReportedBeforeTheOtherRequiredFields)
{
    window->RequiredFields = u"cdsMain:MA002"_s;
    open();
    window->AddRecord();
    EXPECT_THROW(window->SaveRecord(), plat::EAbort);
    ASSERT_FALSE(window->messages.isEmpty());
    const QString keyLabel = cds()->FieldByName(u"MA001"_s)->DisplayLabel();
    // The key's display label is named first even though only MA002 is listed, and the list is not
    // changed to include the key.
    EXPECT_EQ(window->messages.last(), u"E:000003:"_s + keyLabel);
    EXPECT_EQ(window->RequiredFields, u"cdsMain:MA002"_s) << "the list is left as it was";
    setText("MA001", u"N5"_s);
    EXPECT_THROW(window->SaveRecord(), plat::EAbort);
    // With the key filled, the abort names something other than the key.
    EXPECT_NE(window->messages.last(), u"E:000003:"_s + keyLabel);
}

TEST_F(SingleWindowTest, TheKeyIsLockedWhileEditingAndOpenWhileInserting)
{
    open();
    EXPECT_TRUE(window->edMA001->Enabled());
    ASSERT_TRUE(window->EditRecord());
    EXPECT_FALSE(window->edMA001->Enabled());
    EXPECT_TRUE(window->edMA002->Enabled());
    window->CancelRecord(false);
    EXPECT_TRUE(window->edMA001->Enabled());
    ASSERT_TRUE(window->AddRecord());
    EXPECT_TRUE(window->edMA001->Enabled());
}

TEST_F(SingleWindowTest, PagesFollowTheStateAndTheDetailRights)
{
    open();
    // Browsing: the detail pages cannot be used, the browse page can.
    EXPECT_FALSE(window->tbsHead1->Enabled());
    EXPECT_TRUE(window->tbsBrowse->Enabled());
    EXPECT_TRUE(window->tbsBrowse->TabVisible());
    EXPECT_FALSE(window->btnOK->Enabled());
    // Clearing element 1 leaves tbsHead2 disabled once editing starts, while tbsHead1 stays
    // usable.
    window->DetailRights.reset(1);
    ASSERT_TRUE(window->EditRecord());
    EXPECT_TRUE(window->tbsHead1->Enabled());
    EXPECT_FALSE(window->tbsHead2->Enabled()) << "element 1 is clear";
    EXPECT_FALSE(window->tbsBrowse->Enabled());
    EXPECT_FALSE(window->tbsBrowse->TabVisible()) << "the grid's tab shows in browse state only";
    EXPECT_TRUE(window->btnOK->Enabled());
    EXPECT_TRUE(window->miCancel->Enabled());
    window->CancelRecord(false);

    // Element 15 + p refuses moving to page p.
    auto *tabs = static_cast<QTabWidget *>(window->pgHead->widget());
    window->pgHead->SetActivePage(window->tbsHead1);
    // Element 16 is 15 + 1, so clicking the tab at index 1 is undone and tbsHead1 stays active.
    // Once the element is cleared, the move goes through.
    window->DetailRights.set(16);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(window->pgHead->ActivePage(), window->tbsHead1);
    window->DetailRights.reset(16);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(window->pgHead->ActivePage(), window->tbsHead2);
}

TEST_F(SingleWindowTest, CtrlTabWhileEditingCyclesTheDetailPagesOnly)
{
    activate();
    open();
    struct Case
    {
        bool editing;
        plat::TTabSheet *from;
        int key;
        int modifiers;
        plat::TTabSheet *to;
    };
    // While editing, the four page keys wrap between the two detail pages and skip the browse
    // page. While browsing they step through the visible pages: tbsHead2 goes to tbsBrowse because
    // the user-field page is hidden, and tbsBrowse wraps round to tbsHead1.
    const QList<Case> cases = {
        { true, window->tbsHead2, Qt::Key_Tab, Qt::ControlModifier, window->tbsHead1 },
        { true, window->tbsHead2, Qt::Key_PageDown, Qt::ControlModifier, window->tbsHead1 },
        { true, window->tbsHead1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
          window->tbsHead2 },
        { true, window->tbsHead1, Qt::Key_PageUp, Qt::ControlModifier, window->tbsHead2 },
        { true, window->tbsHead1, Qt::Key_Tab, Qt::ControlModifier, window->tbsHead2 },
        { false, window->tbsHead2, Qt::Key_Tab, Qt::ControlModifier, window->tbsBrowse },
        { false, window->tbsBrowse, Qt::Key_PageDown, Qt::ControlModifier, window->tbsHead1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from->Name().toStdString() + (c.editing ? " editing" : " browsing") + " key "
                     + std::to_string(c.key));
        // The edit state is switched only when a case needs the other state.
        if (c.editing && window->EditState == 0) {
            ASSERT_TRUE(window->EditRecord());
        }
        if (!c.editing && window->EditState != 0)
            window->CancelRecord(false);
        window->pgHead->SetActivePage(c.from);
        ASSERT_EQ(window->pgHead->ActivePage(), c.from);
        // Keys go to the focused widget, or to the window when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : window->widget(),
                        Qt::Key(c.key), Qt::KeyboardModifiers(c.modifiers));
        EXPECT_EQ(window->pgHead->ActivePage(), c.to);
    }
}

TEST_F(SingleWindowTest, EnterOnTheGridOpensTheFirstPageAndEnterOnPageEndsMovesOnOrSaves)
{
    activate();
    open();
    window->pgHead->SetActivePage(window->tbsBrowse);
    window->gdHead->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window->pgHead->ActivePage(), window->tbsHead1);

    // Set by GetLastControls in build: edMA003 ends the first page, and edMA004 ends the second
    // page and the window.
    EXPECT_EQ(window->PageEndControls, (QStringList { u"edMA003"_s, u"edMA004"_s }));
    EXPECT_EQ(window->LastControl, window->edMA004);
    ASSERT_TRUE(window->EditRecord());
    window->edMA003->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window->pgHead->ActivePage(), window->tbsHead2)
        << "a page end moves to the next page";
    window->edMA004->SetFocus();
    setText("MA004", u"y"_s);
    // Return on the last control saves, so row C01 on the server gets MA004 y.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window->EditState, 0) << "the last control saves";
    EXPECT_EQ(server.value(0, 3), u"y"_s);
}

TEST_F(SingleWindowTest, AnOperatorKeyInANumberFieldOpensTheCalculator)
{
    auto calculator = std::make_shared<Calculator>();
    window->Brokers->LookupObject
        = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(calculator));
    activate();
    open();
    ASSERT_TRUE(window->EditRecord());
    window->edMA003->SetFocus();
    ASSERT_EQ(window->ActiveControl(), window->edMA003);
    // The number edit shows C01's MA003, which is 1, so release 9 sends 1 to GetCalcValue and
    // writes 42 back instead of typing the asterisk. Release 7 types it, and the edit is reset so
    // the typed asterisk goes no further.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Asterisk);
    if (isRelease9()) {
        EXPECT_EQ(calculator->expressions, QStringList { u"1"_s });
        EXPECT_EQ(cds()->FieldByName(u"MA003"_s)->AsFloat(), 42.0);
        EXPECT_FALSE(window->edMA003->Text().contains(u'*'));
    } else {
        EXPECT_TRUE(calculator->expressions.isEmpty()) << "release 7 has no calculator";
        EXPECT_TRUE(window->edMA003->Text().contains(u'*')) << "the key is typed";
        window->edMA003->DataLink().Reset();
    }
    // A text field takes the character as typed.
    window->edMA002->SetFocus();
    // A text field keeps the asterisk and sends nothing to the calculator, in either release.
    const int before = int(calculator->expressions.size());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Asterisk);
    EXPECT_EQ(calculator->expressions.size(), before);
    EXPECT_TRUE(window->edMA002->Text().contains(u'*'));
}

TEST_F(SingleWindowTest, WithoutAPrintDefinitionNothingPrints)
{
    open();
    // An empty ProgramNote leaves the four print items disabled; a set note enables them.
    for (const QString &note : { QString(), u"ZAMI04"_s }) {
        window->ProgramNote = note;
        window->ApplyRights();
        const bool expected = !note.isEmpty();
        SCOPED_TRACE(note.toStdString());
        EXPECT_EQ(window->btnPrint->Enabled(), expected);
        EXPECT_EQ(window->miPrint->Enabled(), expected);
        EXPECT_EQ(window->miPreview->Enabled(), expected);
        EXPECT_EQ(window->miVoucherFormats->Enabled(), expected);
    }
    window->EditRecord();
    EXPECT_FALSE(window->btnPrint->Enabled()) << "never while editing";
    window->CancelRecord(false);
    // Clearing element 4 of Rights disables printing even with a program note.
    window->Rights.reset(4);
    window->ApplyRights();
    EXPECT_FALSE(window->miPrint->Enabled());
}

TEST_F(SingleWindowTest, SaveViewKeepsTheColumnsForTheNextShow)
{
    open();
    plat::TField *name = cds()->FieldByName(u"MA002"_s);
    const int designed = name->DisplayWidth();
    // MA002 is widened by 17 and moved first, then the view is saved. The file goes under the
    // client path for user A01, named with the program ID and C.ugs.
    name->SetDisplayWidth(designed + 17);
    name->SetIndex(0);
    window->NG->Click();
    const QString file = u"c_Data/A01/"_s + window->ProgramID() + u"C.ugs"_s;
    ASSERT_TRUE(client.exists(file)) << file.toStdString();

    // The designed layout is put back, so AfterShow has to restore the saved one.
    name->SetDisplayWidth(designed);
    name->SetIndex(1);
    window->AfterShow();
    EXPECT_EQ(name->DisplayWidth(), designed + 17);
    EXPECT_EQ(name->Index(), 0);
}

TEST_F(SingleWindowTest, OpenModesStartTheRecordTheHostAsked)
{
    struct Case
    {
        int mode;
        int state;
        bool single;
        int returnCode;
    };
    // Each case is an open mode, the edit state it should leave (0 browse, 1 edit, 2 insert),
    // whether it is single-record, and the return code after closing. For example, mode 7 inserts
    // a single record and closes with 1.
    const Case cases[] = { { 1, 2, false, 2 },
                           { 3, 1, false, 2 },
                           { 7, 2, true, 1 },
                           { 8, 1, true, 1 },
                           { 0, 0, false, 2 } };
    // A 2 by 3 array of field names over values: MA002, a field the dataset lacks, and MA001.
    const plat::OleVariant values = [] {
        plat::OleVariant v = plat::OleVariant::createArray({ { 0, 1 }, { 0, 2 } });
        v.setElement({ 0, 0 }, plat::OleVariant(u"MA002"_s));
        v.setElement({ 1, 0 }, plat::OleVariant(u"预设名称"_s));
        v.setElement({ 0, 1 }, plat::OleVariant(u"NOFIELD"_s));
        v.setElement({ 1, 1 }, plat::OleVariant(u"x"_s));
        v.setElement({ 0, 2 }, plat::OleVariant(u"MA001"_s));
        v.setElement({ 1, 2 }, plat::OleVariant(u"Z9"_s));
        return v;
    }();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        if (window->EditState != 0)
            window->CancelRecord(false);
        window->SingleRecordMode = false;
        open();
        window->OpenMode = quint8(c.mode);
        window->ModeParam = values;
        window->AfterShow();
        EXPECT_EQ(window->EditState, c.state);
        EXPECT_EQ(window->SingleRecordMode, c.single);
        if (c.mode == 7 || c.mode == 8) {
            EXPECT_EQ(text("MA002"), u"预设名称"_s) << "the host's values fill the record";
        }
        if (c.mode == 7) {
            EXPECT_EQ(text("MA001"), u"Z9"_s) << "a new record takes the key too";
        }
        if (c.mode == 3 || c.mode == 8) {
            EXPECT_EQ(text("MA001"), u"C01"_s) << "the current record is changed, key and all";
        }
        // None of these cases uses mode 5, so each pass expects no print.
        EXPECT_EQ(window->prints, c.mode == 5 ? QList<bool> { false } : QList<bool> {})
            << "mode 5 prints without preview";
        window->prints.clear();
        // FormClose sets ReturnCode, and the next pass cancels any edit and reopens.
        window->FormClose(window);
        EXPECT_EQ(window->ReturnCode, c.returnCode);
    }
}

TEST_F(SingleWindowTest, ImportModeHandsTheParameterToTheImportAndOpensNothingWithIt)
{
    open();
    // The request made before the import, to show that the import mode opened no new one.
    const plat::OleVariant request = server.main.LastRequest;
    window->ParamText = u"C:/data/import.xls"_s;
    window->OpenMode = 11;
    window->AfterShow();
    EXPECT_EQ(window->imports, QStringList { u"C:/data/import.xls"_s });
    EXPECT_FALSE(window->OpenedWithParam);
    EXPECT_EQ(server.main.LastRequest.toList(), request.toList());
}

TEST_F(SingleWindowTest, OpenedWithAParameterTheWindowShowsThoseRecords)
{
    window->ParamText = u"MA001='C02'"_s;
    window->OpenMode = 0;
    window->AfterShow();
    EXPECT_TRUE(window->OpenedWithParam);
    // The parameter is used up: it was sent as the condition and then emptied.
    EXPECT_TRUE(window->ParamText.isEmpty());
    EXPECT_EQ(server.main.LastRequest.toList().value(0).toString(), u"MA001='C02'"_s);
}

TEST_F(SingleWindowTest, ASaveTheServerRefusesShowsTheMessageAndKeepsEditing)
{
    open();
    ASSERT_TRUE(window->EditRecord());
    setText("MA002", u"我的名称"_s);
    // Changing the server row behind the window's copy makes the save a conflict.
    server.main.Rows[0][1] = plat::OleVariant(u"别人的名称"_s); // another session changed it
    EXPECT_FALSE(window->SaveRecord());
    EXPECT_EQ(window->messages.last(), u"E:000008"_s);
    EXPECT_FALSE(window->boxes.isEmpty()) << "the refusal itself was shown";
    EXPECT_EQ(window->EditState, 1);
    EXPECT_EQ(cds()->State(), plat::dsEdit) << "back in edit for another try";
    EXPECT_TRUE(window->KeepsEditingFlag());
    EXPECT_EQ(server.value(0, 1), u"别人的名称"_s) << "nothing was overwritten";
}

TEST_F(SingleWindowTest, SavingInSingleRecordModeClosesTheWindow)
{
    activate();
    open();
    // Mode 7 with no preset values starts one new record.
    window->OpenMode = 7;
    window->ModeParam = plat::OleVariant();
    window->AfterShow();
    setText("MA001", u"S1"_s);
    ASSERT_TRUE(window->SaveRecord());
    EXPECT_EQ(window->EditState, 0);
    EXPECT_FALSE(window->widget()->isVisible());
    EXPECT_EQ(window->ReturnCode, 1);
    // Closing posts a deferred delete. Processing it frees the window and nulls the guarded
    // pointer.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "closing frees the window";
}

TEST_F(SingleWindowTest, DocumentFormatsComeFromTheServerAndTheMachineDefault)
{
    auto counter = std::make_shared<Counter>();
    counter->formats = { u"格式甲"_s, u"格式乙"_s };
    window->Brokers->Counter = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(counter));
    // The note has a quote and lower case, so the statement puts it upper-cased, with the quote
    // doubled, inside the LIKE pattern.
    window->ProgramNote = u"ZA'mi"_s;
    open();
    // The machine default is written before the menu is built, so the second item starts checked.
    TUserDefIni().SetDefaultFormat(u"ZA'mi"_s, u"C01"_s, u"格式乙"_s);

    window->BuildFormatMenu(window->miVoucherFormats, false);
    ASSERT_EQ(counter->statements.size(), 1);
    EXPECT_EQ(
        counter->statements.first(),
        u"select NT001,NT002 from WARRANT where UPPER(NT001) like '%ZA''MI%' order by NT002"_s);
    plat::TMenuItem *menu = window->miVoucherFormats;
    ASSERT_EQ(menu->Count(), 2);
    EXPECT_EQ(menu->Items(0)->Caption(), u"格式甲"_s);
    EXPECT_FALSE(menu->Items(0)->Checked());
    EXPECT_TRUE(menu->Items(1)->Checked()) << "the machine's default";
    window->BuildFormatMenu(menu, false);
    EXPECT_EQ(counter->statements.size(), 1) << "built once unless forced";

    // Choosing another format asks and makes it the default.
    window->answers = { plat::mrOk };
    menu->Items(0)->Click();
    EXPECT_TRUE(window->messages.last().startsWith(u"W:100079:"_s));
    EXPECT_TRUE(window->messages.last().contains(u"格式甲"_s));
    EXPECT_TRUE(menu->Items(0)->Checked());
    // Read back under the upper-cased note, the default is the newly chosen format.
    EXPECT_EQ(TUserDefIni().GetDefaultFormat(u"ZA'MI"_s, u"C01"_s), u"格式甲"_s);

    // A default that cannot be written is no default.
    window->failStore = true;
    window->answers = { plat::mrOk };
    menu->Items(0)->Click();
    // The item is checked even though the default could not be written, and E:000032 reports the
    // failure.
    EXPECT_TRUE(menu->Items(0)->Checked());
    EXPECT_TRUE(window->messages.last().startsWith(u"E:000032:"_s));

    counter->formats.clear();
    // A forced rebuild with no formats leaves one disabled placeholder item.
    window->BuildFormatMenu(menu, true);
    ASSERT_EQ(menu->Count(), 1);
    EXPECT_FALSE(menu->Items(0)->Enabled());
    EXPECT_EQ(menu->Items(0)->Caption(), u"<无格式>"_s);
}

TEST_F(SingleWindowTest, AQueryWithoutAQueryWindowChangesNothing)
{
    open();
    const plat::OleVariant request = server.main.LastRequest;
    // No query-window maker is set here, so there is no window to ask and no request is sent.
    EXPECT_FALSE(window->QueryRecords());
    EXPECT_EQ(server.main.LastRequest.toList(), request.toList());
    EXPECT_EQ(window->EditState, 0);
    EXPECT_TRUE(window->messages.isEmpty());
}

TEST_F(SingleWindowTest, AQueryOpensTheResultWithTheRowLimitAndShowsTheGrid)
{
    auto *query = static_cast<FakeQueryWindow *>(nullptr);
    // The maker keeps the fake it builds, with the window as its owner, so the test can read and
    // steer it.
    TfrmSingle::QueryWindowMaker() = [&](TfrmSingle *owner) {
        query = new FakeQueryWindow(owner);
        return query;
    };
    dm()->MainTable = u"CUSMA"_s;
    // SqlType 1 hides the row limit, passed as 1 in the target's last element.
    window->SqlType = 1;
    window->AfterShow();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(window->QueryForm(), query);
    ASSERT_FALSE(query->targets.isEmpty());
    EXPECT_EQ(query->targets.last(),
              (QStringList { u"cdsMain"_s, u"CUSMA"_s, u"MA001"_s, QString(), u"1"_s }))
        << "the row limit is hidden for another SQL dialect";

    // System value SYS151 supplies the row limit, 200 here, which is handed to SetRowLimit.
    window->Brokers->SetSystemValue(u"SYS151"_s, u"200"_s);
    window->pgHead->SetActivePage(window->tbsHead1);
    ASSERT_TRUE(window->QueryRecords());
    EXPECT_EQ(query->limits, QList<int> { 200 });
    const QList<plat::OleVariant> request = server.main.LastRequest.toList();
    EXPECT_EQ(request.value(0).toString(), u"MA001='C02'"_s);
    EXPECT_EQ(request.value(1).toString(), u"MA001"_s);
    // Release 9 keeps the query's condition as CurrentWhere; release 7 leaves it empty.
    EXPECT_EQ(window->CurrentWhere, isRelease9() ? u"MA001='C02'"_s : QString());
    EXPECT_EQ(window->pgHead->ActivePage(), window->tbsBrowse);
    EXPECT_EQ(window->EditState, 0);

    // Cancelled: nothing is opened again.
    query->confirm = false;
    query->where = u"MA001='C03'"_s;
    EXPECT_FALSE(window->QueryRecords());
    EXPECT_EQ(server.main.LastRequest.toList().value(0).toString(), u"MA001='C02'"_s);
}

TEST_F(SingleWindowTest, TheQueryWindowReopensTheMainDatasetWithItsConditionAndOrder)
{
    TfrmSingle::QueryWindowMaker() = [](TfrmSingle *owner) { return NewQueryWindow(owner); };
    dm()->MainTable = u"CUSMA"_s;
    window->SqlType = 1;
    open();
    window->AfterShow();
    auto *query = dynamic_cast<TQBEForm *>(window->QueryForm());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->Owner(), window.data()) << "the program window owns its query window";
    EXPECT_FALSE(query->Panel2->Visible()) << "no row limit for another SQL dialect";
    ASSERT_EQ(query->sg1->Cells(0, 1), u"MA001"_s) << "the key field's row";

    // A grid condition: the key fields order the result.
    query->sg1->SetCells(1, 1, u"大于"_s);
    query->sg1->SetCells(2, 1, u"C01"_s);
    // The query dialog runs modally inside QueryRecords, so its OK click is queued to run once the
    // dialog's event loop starts.
    QTimer::singleShot(0, query, [query] { query->BBOK->Click(); });
    ASSERT_TRUE(window->QueryRecords());
    QList<plat::OleVariant> request = server.main.LastRequest.toList();
    // The key row's operator and value become a qualified condition with >, and the key field
    // orders the result.
    EXPECT_EQ(request.value(0).toString(), u" (CUSMA.MA001 > 'C01' ) "_s);
    EXPECT_EQ(request.value(1).toString(), u"MA001"_s);
    EXPECT_EQ(window->pgHead->ActivePage(), window->tbsBrowse);

    // The advanced page: its text and its sort fields.
    QTimer::singleShot(0, query, [query] {
        query->ExtPageControl1->SetActivePage(query->TabSheet2);
        query->Memo1->SetText(u"(CUSMA.MA002 like '类别%')"_s);
        // A checked sort entry for MA002 gives a descending order on the qualified field.
        query->ListBox2->AddItem(u"MA002\tMA002"_s);
        query->ListBox2->SetChecked(0, true);
        query->BBOK->Click();
    });
    ASSERT_TRUE(window->QueryRecords());
    request = server.main.LastRequest.toList();
    EXPECT_EQ(request.value(0).toString(), u"(CUSMA.MA002 like '类别%')"_s);
    EXPECT_EQ(request.value(1).toString(), u"CUSMA.MA002 desc"_s);

    // Cancel changes nothing: no new request, the same records.
    const QString before = server.main.LastRequest.toList().value(0).toString();
    const int count = cds()->RecordCount();
    // Provider would answer 1=2 with no rows, so an unchanged record count shows the cancel ran
    // nothing.
    QTimer::singleShot(0, query, [query] {
        query->Memo1->SetText(u"1=2"_s);
        query->BBCancel->Click();
    });
    EXPECT_FALSE(window->QueryRecords());
    EXPECT_EQ(server.main.LastRequest.toList().value(0).toString(), before);
    EXPECT_EQ(cds()->RecordCount(), count);
}

TEST_F(SingleWindowTest, SavedSchemesMakeTheQueryMenuAndRunFromIt)
{
    auto *query = static_cast<FakeQueryWindow *>(nullptr);
    TfrmSingle::QueryWindowMaker() = [&](TfrmSingle *owner) {
        query = new FakeQueryWindow(owner);
        return query;
    };
    plat::TClientDataSet *schemes = dm()->cdsSaveCondition;
    schemes->SetRemoteServer(&server);
    // Two schemes of user A01 for ZAMI04, each given as name, creator, program, page and
    // condition.
    server.schemes.Rows = {
        { plat::OleVariant(u"甲方案"_s), plat::OleVariant(u"A01"_s), plat::OleVariant(u"ZAMI04"_s),
          plat::OleVariant(1), plat::OleVariant(u"MA002 like '甲%'"_s) },
        { plat::OleVariant(u"乙方案"_s), plat::OleVariant(u"A01"_s), plat::OleVariant(u"ZAMI04"_s),
          plat::OleVariant(0), plat::OleVariant(u"MA001='C03'"_s) }
    };
    // FormShow rebuilds the scheme menu from the saved schemes, naming items mnu plus their index,
    // and turns the query button into a drop-down.
    window->FormShow(window);
    plat::TMenuItem *menu = window->mnCondition->Items();
    ASSERT_EQ(menu->Count(), 2);
    EXPECT_EQ(menu->Items(0)->Name(), u"mnu0"_s);
    EXPECT_EQ(menu->Items(1)->Caption(), u"乙方案"_s);
    EXPECT_EQ(window->btnQuery->Style(), plat::tbsDropDown);

    // Running a scheme makes the query window, applies the scheme's page and condition, and opens
    // with the condition that GetCondition then returns.
    menu->Items(0)->Click();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->scheme, u"1|MA002 like '甲%'"_s);
    const QList<plat::OleVariant> request = server.main.LastRequest.toList();
    EXPECT_EQ(request.value(0).toString(), u"SCHEME:1|MA002 like '甲%'"_s);
    EXPECT_EQ(request.value(1).toString(), u"MA002"_s);

    // Without schemes the query button is a plain one again.
    server.schemes.Rows.clear();
    // With the rows cleared, the next FormShow gives an empty menu and a plain button.
    window->FormShow(window);
    EXPECT_EQ(window->mnCondition->Items()->Count(), 0);
    EXPECT_EQ(window->btnQuery->Style(), plat::tbsButton);
}

TEST_F(SingleWindowTest, SchemesOfTheQueryWindowFollowInTheMenuAndRunFromIt)
{
    TfrmSingle::QueryWindowMaker() = [](TfrmSingle *owner) { return NewQueryWindow(owner); };
    dm()->MainTable = u"CUSMA"_s;
    window->SqlType = 1;
    dm()->cdsSaveCondition->SetRemoteServer(&server);
    // Scheme changes go through SchemeAppServer into the same rows that cdsSaveCondition reads.
    dm()->AppServer = plat::OleVariant(
        std::shared_ptr<plat::AutomationObject>(std::make_shared<SchemeAppServer>(server.schemes)));
    open();
    window->AfterShow();
    window->FormShow(window);
    auto *query = dynamic_cast<TQBEForm *>(window->QueryForm());
    ASSERT_NE(query, nullptr);
    plat::TMenuItem *menu = window->mnCondition->Items();
    EXPECT_EQ(menu->Count(), 0);

    // Saved from the query window, the scheme is in the menu at once.
    query->sg1->SetCells(1, 1, u"大于"_s);
    query->sg1->SetCells(2, 1, u"C02"_s);
    // The naming dialog opens inside btnInsertClick, so a timer polls every 5 ms, then fills in
    // the name and confirms once the dialog is visible.
    QTimer namer;
    namer.setInterval(5);
    QObject::connect(&namer, &QTimer::timeout, [query] {
        TfrmDocuCondition *dialog = query->NameDialog();
        if (!dialog || !dialog->widget()->isVisible())
            return;
        dialog->edConName->SetText(u"甲方案"_s);
        dialog->btnOk->Click();
    });
    namer.start();
    query->btnInsertClick(query->btnInsert);
    namer.stop();
    ASSERT_EQ(menu->Count(), 1);
    EXPECT_EQ(menu->Items(0)->Caption(), u"甲方案"_s);
    EXPECT_EQ(window->btnQuery->Style(), plat::tbsDropDown);

    // A new name in the query window is the menu item's new caption.
    ASSERT_EQ(query->lstCondition->Items()->Count(), 1);
    // EditedCaption renames the scheme, and the menu follows it.
    query->lstCondition->EditedCaption(query->lstCondition->Item(0), u"乙方案"_s);
    EXPECT_EQ(menu->Items(0)->Caption(), u"乙方案"_s);

    // Run from the menu, the scheme reopens the main dataset with its
    // condition, whatever the window holds meanwhile.
    query->sg1->SetCells(2, 1, u"C99"_s);
    menu->Items(0)->Click();
    EXPECT_EQ(server.main.LastRequest.toList().value(0).toString(), u" (CUSMA.MA001 > 'C02' ) "_s);
    EXPECT_EQ(query->sg1->Cells(2, 1), u"C02"_s);

    // Deleted in the query window, it leaves the menu.
    query->lstCondition->SetSelected(query->lstCondition->Item(0));
    QTimer yes;
    yes.setInterval(5);
    // The delete asks for confirmation, so this timer presses Return on whichever modal box shows.
    QObject::connect(&yes, &QTimer::timeout, [] {
        QWidget *box = QApplication::activeModalWidget();
        if (box && box->isVisible())
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    });
    yes.start();
    query->btnDeleteClick(query->btnDelete);
    yes.stop();
    EXPECT_EQ(menu->Count(), 0);
    EXPECT_EQ(window->btnQuery->Style(), plat::tbsButton);
}

TEST_F(SingleWindowTest, TheOptionsDialogSetsTheInputHabitsAndNumberDisplay)
{
    open();
    window->miOptionsClick(nullptr); // no dialog: nothing happens
    EXPECT_TRUE(window->KeepOnAdd);
    int runs = 0;
    bool confirm = false;
    // The dialog turns four options off and returns confirm, so the first run plays a cancel.
    TfrmSingle::OptionsDialog() = [&](TfrmSingle *, TSingleOptions &options) {
        ++runs;
        options.KeepOnAdd = false;
        options.FocusPageOne = false;
        options.MoneyThousand = false;
        options.QuantityAutoZero = false;
        return confirm;
    };
    window->miOptionsClick(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(window->KeepOnAdd) << "cancelled: nothing changes";
    confirm = true;
    window->miOptionsClick(nullptr);
    EXPECT_FALSE(window->KeepOnAdd);
    EXPECT_FALSE(window->FocusPageOne);
    EXPECT_FALSE(dm()->MoneyThousand);
    EXPECT_FALSE(dm()->QuantityAutoZero);
    // The dialog did not touch MoneyAutoZero, so it stays on.
    EXPECT_TRUE(dm()->MoneyAutoZero);
    EXPECT_EQ(dm()->dsMain->DataSet(), cds()) << "the data source is attached again";
}

TEST_F(SingleWindowTest, AnAutomaticNumberAsksTheValidatorForTodaysNextKey)
{
    auto validator = std::make_shared<Validator>();
    window->Brokers->Validator
        = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(validator));
    // Date style 1 with a slash separator shapes the date text the validator receives, which is
    // checked through DateToText with the same settings.
    window->DateStyle = 1;
    window->DateSeparator = u"/"_s;
    dm()->MainTable = u"CUSMA"_s;
    open();
    window->AddRecord();
    QString value;
    window->GetAutoNumber(value);
    EXPECT_EQ(value, u"C99"_s);
    ASSERT_EQ(validator->calls.size(), 1);
    // Key fields are passed as a comma-terminated list, MA001, for the one key.
    EXPECT_EQ(
        validator->calls[0],
        (QStringList { u"CUSMA"_s, u"MA001,"_s, DateToText(1, u"/"_s, QDate::currentDate()) }));
}

TEST_F(SingleWindowTest, OutsideAGbSystemComboBoxesMakeTheirFieldsRequired)
{
    // Code page 936 adds nothing. Under 950 the combo over MA004 adds its field, while the
    // user-field combo and the read-only one add none.
    for (const int codePage : { 936, 950 }) {
        SCOPED_TRACE(codePage);
        // The code pages are read when a window is made.
        registry.setAnsiCodePage(codePage);
        // The UI code page is written to OrvaneC.ini in the client directory, matching the ANSI
        // code page set just before.
        client.writeFile(u"OrvaneC.ini"_s,
                         QByteArray("[CodePage]\nUICodePage=") + QByteArray::number(codePage)
                             + "\n");
        // A second window owned by this pass and freed at its end.
        std::unique_ptr<TfrmSingleProbe> other(plat::Create<TfrmSingleProbe>(&server));
        other->build();
        ASSERT_EQ(other->GetUICodePage(), QString::number(codePage));
        auto combo = [&](const char *name, const char *field) {
            auto *box = new plat::TwwDBComboBox(other.get());
            box->SetName(QString::fromLatin1(name));
            box->SetParent(other->tbsHead1);
            box->SetDataSource(other->BaseModule()->dsMain);
            box->SetDataField(QString::fromLatin1(field));
            return box;
        };
        combo("cboMA004", "MA004");
        combo("cboUDF01", "MA002");
        combo("cboReadOnly", "MA003")->SetReadOnly(true);
        other->OpenDataSet(other->BaseModule()->cdsMain, u"All"_s, QString());
        other->RequiredFields = u"cdsMain:MA001"_s;
        other->AddComboRequiredFields();
        EXPECT_EQ(other->RequiredFields,
                  codePage == 936 ? u"cdsMain:MA001"_s : u"cdsMain:MA001,MA004"_s);
    }
}

TEST_F(SingleWindowTest, StartingUpReadsTheInputSettingsAndHidesTheUserFieldPage)
{
    auto counter = std::make_shared<Counter>();
    // Each section holds an XML settings text, looked up by name through GetUserDefine.
    counter->sections = {
        { u"InputSettings002"_s, u"<Settings><IsKeepOnAdd>False</IsKeepOnAdd></Settings>"_s },
        { u"InputSettings003"_s, u"<Settings><IsColorManage>True</IsColorManage></Settings>"_s },
        { u"InputSettings004"_s,
          u"<Settings><FastInputEnabled>False</FastInputEnabled></Settings>"_s },
    };
    window->Brokers->Counter = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(counter));
    window->FastInput = true;
    window->tbsUDF->SetTabVisible(true);
    window->AfterStartUp();
    EXPECT_FALSE(window->KeepOnAdd);
    EXPECT_FALSE(window->tbsUDF->TabVisible());
    // Release 7 has no colour management and no fast input setting.
    EXPECT_EQ(window->ColorManaged, isRelease9());
    EXPECT_EQ(window->FastInput, isRelease7());

    window->LoadClientSettings();
    EXPECT_TRUE(window->TitleSortEnabled);
    EXPECT_FALSE(window->AttachmentsEnabled);
    EXPECT_FALSE(window->gdHead->MultiSelect()) << "the selection column serves instead";
}

TEST_F(SingleWindowTest, TheServerDialectGetsTheRowLimitAndAFailedQueryIsShown)
{
    auto *query = static_cast<FakeQueryWindow *>(nullptr);
    TfrmSingle::QueryWindowMaker() = [&](TfrmSingle *owner) {
        query = new FakeQueryWindow(owner);
        return query;
    };
    // This local server shadows the fixture's member, so the in-memory provider is reached as
    // this->server below.
    auto server = std::make_shared<AppServer>();
    dm()->AppServer = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(server));
    // SqlType 0 shows the row-limit box, and the SYS151 limit, 300, goes to the application server
    // through SetTopRow.
    window->SqlType = 0;
    window->Brokers->SetSystemValue(u"SYS151"_s, u"300"_s);
    window->AfterShow();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->targets.last().last(), u"0"_s) << "the row-limit box shows";
    ASSERT_TRUE(window->QueryRecords());
    EXPECT_EQ(server->topRows, QList<int> { 300 });

    server->fail = true;
    query->where = u"MA001='C03'"_s;
    window->pgHead->SetActivePage(window->tbsHead1);
    // Collects the text of the modal boxes shown while the failing query runs.
    zt::ModalAnswerer answerer;
    window->QueryRecords();
    ASSERT_EQ(answerer.texts().size(), 1);
    EXPECT_TRUE(answerer.texts().first().contains(u"连接已中断"_s)) << answerer.joined();
    EXPECT_EQ(window->messages.last(), u"W:000001"_s);
    // SetTopRow threw before recording, so only the first limit is there, and the main provider
    // saw no new request.
    EXPECT_EQ(server.get()->topRows.size(), 1);
    EXPECT_EQ(this->server.main.LastRequest.toList().value(0).toString(), u"MA001='C02'"_s)
        << "nothing was opened";
    EXPECT_EQ(window->pgHead->ActivePage(), window->tbsBrowse);
}

TEST_F(SingleWindowTest, TheCalculatorWritesItsResultOnlyWhereItMay)
{
    auto calculator = std::make_shared<Calculator>();
    calculator->answer = u"7.5"_s;
    window->Brokers->LookupObject
        = plat::OleVariant(std::shared_ptr<plat::AutomationObject>(calculator));
    // An unbound edit, not tied to any field.
    auto *plain = new plat::TEdit(window);
    plain->SetParent(window->tbsHead1);
    plain->SetText(u"3+4"_s);
    open();
    ASSERT_TRUE(window->EditRecord());

    // In turn, the calls send edMA003's 1, the read-only edMA002's name, the plain edit's text,
    // and the grid's selected MA003 after it is set to 2.
    window->RunCalculator(window->edMA003);
    window->edMA002->SetReadOnly(true);
    window->RunCalculator(window->edMA002);
    window->RunCalculator(plain);
    window->gdHead->SetSelectedField(cds()->FieldByName(u"MA003"_s));
    setText("MA003", u"2"_s);
    window->RunCalculator(window->gdHead);
    if (isRelease7()) {
        EXPECT_TRUE(calculator->expressions.isEmpty()) << "release 7 has no calculator";
        return;
    }
    EXPECT_EQ(calculator->expressions, (QStringList { u"1"_s, u"类别1"_s, u"3+4"_s, u"2"_s }));
    EXPECT_EQ(plain->Text(), u"7.5"_s) << "a plain edit takes the result as its text";
    EXPECT_EQ(text("MA002"), u"类别1"_s) << "a read-only edit keeps its value";
    EXPECT_EQ(text("MA003"), u"2"_s) << "the browse grid is read-only";
    window->RunCalculator(window->edMA003);
    EXPECT_EQ(cds()->FieldByName(u"MA003"_s)->AsFloat(), 7.5);
}

TEST_F(SingleWindowTest, TheExportsRunTheModulesExportsWhenThereIsSomethingToExport)
{
    // The constructor made a ProbeModule, so the downcast holds.
    auto *module = static_cast<ProbeModule *>(dm());
    // An empty dataset disables the export; two rows enable it again.
    server.fill(0);
    open();
    EXPECT_FALSE(window->miTable2Excel->Enabled()) << "nothing to export";
    server.fill(2);
    open();
    EXPECT_TRUE(window->miTable2Excel->Enabled());
    EXPECT_TRUE(window->miTable2Excel2->Enabled());
    // The first item runs the formatted export and the second the file export.
    window->miTable2Excel->Click();
    window->miTable2Excel2->Click();
    EXPECT_EQ(module->exports, (QStringList { u"cdsMain:formatted"_s, u"cdsMain:file"_s }));

    window->EditRecord();
    EXPECT_FALSE(window->miTable2Excel->Enabled()) << "not while editing";
    window->CancelRecord(false);
    window->DetailRights.reset(42); // no print right, no export
    window->LoadRightFlags();
    EXPECT_FALSE(window->miTable2Excel2->Enabled());
}

#include "tst_singlecf.moc"
