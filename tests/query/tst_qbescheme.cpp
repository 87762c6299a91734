/*
 * Tests the query window's scheme panel: listing, saving, opening, deleting and renaming stored
 * query schemes. An in-memory SchemeStore stands behind three parts: the client data set reaches
 * it through RemoteServer's provider, and a scripted SchemeServer edits its rows and records every
 * call. A Validator answers name-existence checks from the same rows. SchemePanel wires these into
 * a TdmRadical module, a broker and a SchemeWindow before each case. Modal boxes and name dialogs
 * are answered by a ModalScript that polls on a timer, so each case builds its script before
 * pressing the button that opens the first window.
 */
#include "controls/extpage.h"
#include "kernel/release.h"
#include "memoryprovider.h"
#include "modalanswerer.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/automation.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/stringaligngrid.h"
#include "platform/widgets/toolbar.h"
#include "qbeclient.h"
#include "query/docucondition.h"
#include "query/qbeform.h"
#include "root/brokers.h"
#include "root/radicalcd.h"
#include "testenv.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;
using plat::OleVariant;

namespace {

// These characters separate the parts of a scheme text. Bel ends the row limit. In a grid row,
// CrLf separates the four cells and Bs ends the row. On the advanced page, Etx ends the memo, the
// sort list and the body flag; each sort entry is caption, Tab, field, then Bs, its descending
// flag and Tab.
const QString Bel = QString(QChar(7)), Bs = QString(QChar(8)), Etx = QString(QChar(3)),
              Tab = QString(QChar(9)), CrLf = u"\r\n"_s;

// Indexes into a store row, in the order of the provider's six fields: Name is NCONDITION through
// Text, which is VCONDITION.
enum Column { Name, Creator, Program, Date, Page, Text };

// The stored schemes; the provider hands out those of the user and program
// the last LoadTable named.
struct SchemeStore : zt::MemoryProvider
{
    // The second list is the key: name, creator and program. find compares rows on the same three
    // fields.
    SchemeStore()
        : zt::MemoryProvider({ { u"NCONDITION"_s, plat::ftString, 40 },
                               { u"CREATOR"_s, plat::ftString, 10 },
                               { u"PROGRAMME"_s, plat::ftString, 20 },
                               { u"CREATE_DATE"_s, plat::ftString, 8 },
                               { u"ActivePage"_s, plat::ftInteger },
                               { u"VCONDITION"_s, plat::ftString, 2000 } },
                             { u"NCONDITION"_s, u"CREATOR"_s, u"PROGRAMME"_s })
    { }
    // Set by LoadTable. GetRecords hands out only the rows whose creator and program equal these
    // two.
    QString user, program;
    // Narrows Rows only for the duration of the base call, then restores the full list, so find,
    // add and the server members still see every user's rows. For example, with rows for A01 and
    // B02 and user A01, the packet holds only A01's rows.
    plat::TDataPacket GetRecords(int count, const OleVariant &request, bool restart) override
    {
        QList<QList<OleVariant>> all = Rows;
        Rows.removeIf([this](const QList<OleVariant> &row) {
            return row.value(Creator).toString() != user
                || row.value(Program).toString() != program;
        });
        plat::TDataPacket packet = zt::MemoryProvider::GetRecords(count, request, restart);
        Rows = all;
        return packet;
    }
    // Linear search that compares the three key fields as strings and returns the first matching
    // index, or -1. A short key compares its missing entries as empty strings, because value()
    // fills them in.
    int find(const QList<OleVariant> &key) const
    {
        for (int i = 0; i < Rows.size(); ++i) {
            if (Rows[i].value(Name).toString() == key.value(0).toString()
                && Rows[i].value(Creator).toString() == key.value(1).toString()
                && Rows[i].value(Program).toString() == key.value(2).toString())
                return i;
        }
        return -1;
    }
    // Always uses program ZAMI04 and date 20260105. The list case expects that date shown in the
    // locale's short format.
    void add(const QString &name, int page, const QString &text, const QString &user = u"A01"_s)
    {
        Rows.append({ OleVariant(name), OleVariant(user), OleVariant(u"ZAMI04"_s),
                      OleVariant(u"20260105"_s), OleVariant(page), OleVariant(text) });
    }
};

// Serves the store for the provider name pvdConSave, in any letter case; any other name gets null.
struct RemoteServer : plat::IRemoteServer
{
    SchemeStore store;
    plat::IAppServerProvider *GetProvider(const QString &name) override
    {
        return name.compare(u"pvdConSave"_s, Qt::CaseInsensitive) == 0 ? &store : nullptr;
    }
};

// The application server's four scheme members over the store; each call
// is kept with its arguments.
class SchemeServer : public plat::AutomationBase
{
public:
    // Each member records its call before anything else, so count and lastArgs also see refused
    // calls.
    explicit SchemeServer(SchemeStore &store)
        : AutomationBase(u"Test.SchemeServer"_s)
    {
        addMethod(u"LoadTable"_s, 1, [this, &store](QList<OleVariant> &a) {
            record(u"LoadTable"_s, a);
            // The argument array holds the user, then the program; these narrow what the next
            // GetRecords returns.
            const QList<OleVariant> p = a[0].toList();
            store.user = p.value(0).toString();
            store.program = p.value(1).toString();
            return OleVariant();
        });
        // The insert array holds name, user, date, program, text, page and the overwrite flag at
        // indexes 0 to 6, as the save case checks. The key is built from indexes 0, 1 and 3.
        addMethod(u"InsertConTable"_s, 1, [this, &store](QList<OleVariant> &a) {
            record(u"InsertConTable"_s, a);
            if (!answer.isEmpty())
                return OleVariant(answer);
            const QList<OleVariant> p = a[0].toList();
            const int at = store.find({ p.value(0), p.value(1), p.value(3) });
            // An existing key without the overwrite flag is refused with a non-empty text. With
            // the flag, the old row is removed before the new one is appended, so the store keeps
            // one row per key.
            if (at >= 0 && !p.value(6).toBool())
                return OleVariant(u"exists"_s);
            if (at >= 0)
                store.Rows.removeAt(at);
            // Reorders the insert array into Column order: name, creator, program, date, page,
            // text.
            store.Rows.append(
                { p.value(0), p.value(1), p.value(3), p.value(2), p.value(5), p.value(4) });
            // An empty string means success for every member; any non-empty answer is read as the
            // failure text.
            return OleVariant(QString());
        });
        addMethod(u"DeleteConTable"_s, 1, [this, &store](QList<OleVariant> &a) {
            record(u"DeleteConTable"_s, a);
            if (!answer.isEmpty())
                return OleVariant(answer);
            // The delete argument is the key array itself, with name, creator and program.
            const int at = store.find(a[0].toList());
            if (at < 0)
                return OleVariant(u"missing"_s);
            store.Rows.removeAt(at);
            return OleVariant(QString());
        });
        // The first array is the old key and the second the new key. Only the new name is written;
        // creator and program stay as they were.
        addMethod(u"ChangeConName"_s, 2, [this, &store](QList<OleVariant> &a) {
            record(u"ChangeConName"_s, a);
            if (!answer.isEmpty())
                return OleVariant(answer);
            const int at = store.find(a[0].toList());
            if (at < 0)
                return OleVariant(u"missing"_s);
            store.Rows[at][Name] = a[1].toList().value(0);
            return OleVariant(QString());
        });
    }
    //! What every member answers instead, when not empty.
    QString answer;
    // members and arguments grow together, so the same index in each describes the same call.
    QStringList members;
    QList<QList<OleVariant>> arguments;
    int count(const QString &member) const { return int(members.count(member)); }

private:
    void record(const QString &member, const QList<OleVariant> &a)
    {
        members << member;
        arguments << a;
    }
};

// The validator: a scheme name exists when the store holds it.
class Validator : public plat::AutomationBase
{
public:
    explicit Validator(SchemeStore &store)
        : AutomationBase(u"Test.Validator"_s)
    {
        // The first two of the five arguments are kept as a pair, and the fourth is dereferenced
        // to the key list. The answer is whether the store holds that key.
        addMethod(u"CheckValue"_s, 5, [this, &store](QList<OleVariant> &a) {
            checks << QStringList { a[0].toString(), a[1].toString() };
            keys << a[3].deref().toList();
            return OleVariant(store.find(a[3].deref().toList()) >= 0);
        });
    }
    QList<QStringList> checks;
    QList<QList<OleVariant>> keys;
};

class SchemeModule : public TdmRadical
{
public:
    using TdmRadical::TdmRadical;
    bool IsLocalServer() override { return true; }
};

// The query window over the test's module and broker instead of an owner window's.
class SchemeWindow : public TQBEForm
{
public:
    using TQBEForm::TQBEForm;
    // Must be set before the window calls SchemeDataSet or SchemeServer, because both dereference
    // it.
    TdmRadical *module = nullptr;
    TBrokers *brokers = nullptr;

protected:
    plat::TClientDataSet *SchemeDataSet() const override { return module->cdsSaveCondition; }
    OleVariant SchemeServer() const override { return module->AppServer; }
    TBrokers *SchemeBrokers() const override { return brokers; }
};

// Answers the modal windows that come up, one step each, in order. A step
// gets the window; the next step waits for a window to come up again.
class ModalScript
{
public:
    using Step = std::function<void(QWidget *, QStringList &)>;
    // Each step runs once, in the order given; leftover steps simply never run.
    explicit ModalScript(std::initializer_list<Step> steps)
        : m_steps(steps)
    {
        // Polls every 5 ms from construction. Polls only happen while an event loop turns, such as
        // the one inside a modal window, so a script must exist before that window opens.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    // False while any step is still waiting, for example when an expected window never came up.
    bool done() const { return m_steps.empty(); }
    //! The texts of every message box answered.
    QStringList messages;

    //! A message box answered by its default (Return) or cancel (Escape) button.
    static Step message(Qt::Key key)
    {
        // Collects the texts of every label in the box and joins them with spaces, then sends the
        // key to the focused widget, or to the box itself when nothing has focus.
        return [key](QWidget *dialog, QStringList &messages) {
            QStringList shown;
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                shown << label->text();
            messages << shown.join(u' ').simplified();
            QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(target, key);
        };
    }

private:
    void poll()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        // Nothing to do without a visible modal window, or once every step has run.
        if (!dialog || !dialog->isVisible() || m_steps.empty())
            return;
        // After a step the same window waits until another one was on top
        // or it went away.
        if (dialog == m_last)
            return;
        // Marks this window as answered before its step runs.
        m_last = dialog;
        // The step is copied and dequeued before it runs, so done() already counts it as taken
        // while it runs.
        const Step step = m_steps.front();
        m_steps.pop_front();
        step(dialog, messages);
        // If the step closed the window or put another one on top, the mark is cleared. The same
        // window then gets the next step once it is on top again. For example, the name dialog is
        // answered a second time after the question box above it closes.
        if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog)
            m_last = nullptr;
    }

    std::deque<Step> m_steps;
    QTimer m_timer;
    // A QPointer reads as null once the window is deleted, so the comparison above never meets a
    // dangling address.
    QPointer<QWidget> m_last;
};

// Gets install, add, ds, owner and setRow from zt::QbeClient.
struct SchemePanel : ::testing::Test, zt::QbeClient
{
    RemoteServer remote;
    // The server and the validator are built over remote's store, which exists first because
    // remote is declared earlier. A row added to remote.store is seen by the data set, the server
    // and the validator alike.
    std::shared_ptr<SchemeServer> server = std::make_shared<SchemeServer>(remote.store);
    std::shared_ptr<Validator> validator = std::make_shared<Validator>(remote.store);
    std::unique_ptr<TBrokers> brokers;
    SchemeModule *dm = nullptr;
    std::unique_ptr<SchemeWindow> form;
    int changes = 0;
    QStringList renames;

    void SetUp() override
    {
        // Registers four fields with their captions. MA006 gets a check-box control with values Y
        // and N, which gives its value cell a Y and N pick list in the grid.
        ASSERT_TRUE(install());
        add(u"MA001"_s, plat::ftString, u"类别代号"_s);
        add(u"MA002"_s, plat::ftString, u"类别名称"_s);
        add(u"MA003"_s, plat::ftInteger, u"数量"_s);
        add(u"MA006"_s, plat::ftString, u"有效"_s);
        ds->SetControlType(u"MA006"_s, u"CheckBox"_s, u"Y;N"_s);

        dm = plat::Create<SchemeModule>(&owner);
        // Detaches the data set from any server component and points it at the fixture's
        // RemoteServer, whose pvdConSave provider is the store.
        dm->cdsSaveCondition->SetRemoteServerComponent(nullptr);
        dm->cdsSaveCondition->SetRemoteServer(&remote);
        // Wraps the scripted server. The list case clears AppServer to make server calls fail.
        dm->AppServer = OleVariant(std::shared_ptr<plat::AutomationObject>(server));
        brokers = std::make_unique<TBrokers>(nullptr);
        // These become the creator and program of every key the window sends, and of the LoadTable
        // arguments.
        brokers->UserID = u"A01"_s;
        brokers->ProgramID = u"ZAMI04"_s;
        brokers->Validator = OleVariant(std::shared_ptr<plat::AutomationObject>(validator));

        form.reset(plat::Create<SchemeWindow>());
        form->module = dm;
        form->brokers = brokers.get();
        // changes counts SchemesChanged calls. renames records each rename as "old>new".
        form->SchemesChanged = [this] { ++changes; };
        form->SchemeRenamed
            = [this](const QString &from, const QString &to) { renames << from + u'>' + to; };
    }
    // The window is destroyed first, while the module and broker it points at still exist.
    void TearDown() override { form.reset(); }

    // Points the window at ds for CUSMA, keyed by MA001. The list case shows that this also loads
    // the scheme list through LoadTable.
    void target() { form->SetQueryTarget(ds, u"CUSMA"_s, u"MA001"_s, QString(), 0); }
    plat::TStringAlignGrid *grid() const { return form->sg1; }
    plat::TListView *list() const { return form->lstCondition; }
    // Captions in the list's item order.
    QStringList captions() const
    {
        QStringList names;
        for (int i = 0; i < list()->Items()->Count(); ++i)
            names << list()->Item(i)->Caption();
        return names;
    }
    // The first item with exactly this caption, or null; rename cases rely on an exact match,
    // including blanks.
    plat::TListItem *item(const QString &caption) const
    {
        for (int i = 0; i < list()->Items()->Count(); ++i) {
            if (list()->Item(i)->Caption() == caption)
                return list()->Item(i);
        }
        return nullptr;
    }
    void setRow(int row, const QString &field, const QString &op, const QString &value,
                const QString &logic = u"AND"_s)
    {
        QbeClient::setRow(grid(), row, field, op, value, logic);
    }
    // A name dialog step: types the name and presses OK (or Cancel).
    ModalScript::Step name(const QString &text, bool ok = true)
    {
        return [this, text, ok](QWidget *, QStringList &) {
            TfrmDocuCondition *dialog = form->NameDialog();
            // A failed ASSERT inside the lambda only leaves the step; the case itself goes on.
            ASSERT_NE(dialog, nullptr);
            dialog->edConName->SetText(text);
            plat::TBitBtn *button = ok ? dialog->btnOk : dialog->btnCancel;
            // Later than this step: OK may bring up a box of its own.
            QTimer::singleShot(0, button, [button] { button->Click(); });
        };
    }
    // The arguments of the latest call to the member, or an empty list if it was never called.
    QList<OleVariant> lastArgs(const QString &member) const
    {
        const int at = int(server->members.lastIndexOf(member));
        return at < 0 ? QList<OleVariant>() : server->arguments.at(at);
    }
};

// For example, gridRow("a", "b", "c", "AND") gives a CrLf b CrLf c CrLf AND, followed by Bs.
QString gridRow(const QString &field, const QString &op, const QString &value, const QString &logic)
{
    return QStringList { field, op, value, logic }.join(CrLf) + Bs;
}

} // namespace

TEST_F(SchemePanel, TheListShowsTheUsersSchemesOfTheProgramWithTheirDates)
{
    // Two schemes belong to A01 and one to B02. Only A01's two may appear after loading.
    remote.store.add(u"乙方案"_s, 0, u"500"_s + Bel);
    remote.store.add(u"甲方案较长的方案名称"_s, 1, u"500"_s + Bel);
    remote.store.add(u"别人的"_s, 0, u"500"_s + Bel, u"B02"_s);
    target();
    // LoadTable gets the broker's user and program as a single array argument.
    EXPECT_EQ(lastArgs(u"LoadTable"_s).value(0).toList(),
              (QList<OleVariant> { OleVariant(u"A01"_s), OleVariant(u"ZAMI04"_s) }));
    ASSERT_EQ(captions().size(), 2) << captions().join(u',').toStdString();
    EXPECT_TRUE(captions().contains(u"甲方案较长的方案名称"_s));
    EXPECT_FALSE(captions().contains(u"别人的"_s));
    EXPECT_EQ(item(u"甲方案较长的方案名称"_s)->SubItems(),
              QStringList { QLocale().toString(QDate(2026, 1, 5), QLocale::ShortFormat) });
    EXPECT_EQ(list()->Column(0)->Caption(), form->MessageLine(2));
    EXPECT_EQ(list()->Column(1)->Caption(), form->MessageLine(3));
    // The columns are as wide as their widest text.
    const QFontMetrics metrics(list()->widget()->font());
    // The first column must be at least as wide as the longest name in pixels.
    EXPECT_GE(list()->Column(0)->Width(), metrics.horizontalAdvance(u"甲方案较长的方案名称"_s));
    // Shown ordered by name; loading leaves the view style as it was.
    EXPECT_LT(list()->DisplayRow(item(u"乙方案"_s)), 2);
    EXPECT_EQ(list()->SortType(), plat::stText);
    EXPECT_EQ(list()->ViewStyle(), plat::vsReport);

    // A failing server reaches the caller of the list as a plain exception.
    server->answer.clear();
    // With AppServer cleared, loading throws plat::Exception and the list is left empty.
    dm->AppServer = OleVariant();
    EXPECT_THROW(form->LoadSchemeList(), plat::Exception);
    EXPECT_TRUE(captions().isEmpty());
}

TEST_F(SchemePanel, SavingAGridSchemeStoresItAndReloadsTheList)
{
    target();
    // The row limit field is saved in front of Bel.
    form->cbTopRow->SetText(u"200"_s);
    setRow(1, u"类别代号"_s, u"等于"_s, u"C01"_s);
    // Row 2 has neither a field nor a value, so the expected text holds only rows 1 and 3.
    setRow(2, QString(), QString(), QString()); // neither field nor value: left out
    setRow(3, u"数量"_s, u"大于"_s, u"5"_s, u"OR"_s);
    ModalScript script { name(u"甲方案"_s) };
    form->btnInsertClick(form->btnInsert);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(server->count(u"InsertConTable"_s), 1);
    const QList<OleVariant> p = lastArgs(u"InsertConTable"_s).value(0).toList();
    ASSERT_EQ(p.size(), 7);
    EXPECT_EQ(p[0].toString(), u"甲方案"_s);
    EXPECT_EQ(p[1].toString(), u"A01"_s);
    // The save date is today's date in the form yyyyMMdd, not the date of an existing row.
    EXPECT_EQ(p[2].toString(), QDate::currentDate().toString(u"yyyyMMdd"_s));
    EXPECT_EQ(p[3].toString(), u"ZAMI04"_s);
    EXPECT_EQ(p[4].toString(),
              u"200"_s + Bel + gridRow(u"类别代号"_s, u"等于"_s, u"C01"_s, u"AND"_s)
                  + gridRow(u"数量"_s, u"大于"_s, u"5"_s, u"OR"_s));
    // Page 0 is the grid page. A false overwrite flag means the first try never replaces a stored
    // scheme.
    EXPECT_EQ(p[5].toInt(), 0);
    EXPECT_FALSE(p[6].toBool());
    EXPECT_EQ(captions(), QStringList { u"甲方案"_s });
    EXPECT_EQ(changes, 1) << "the owner rebuilds its scheme menu";

    // The advanced page is saved as page 1 with its text and sort fields.
    form->ExtPageControl1->SetActivePage(form->TabSheet2);
    form->Memo1->SetText(u"MA001 = 'C01'"_s);
    form->ListBox2->SetItems({ u"类别代号\tMA001"_s });
    form->ListBox2->SetChecked(0, true);
    ModalScript second { name(u"乙方案"_s) };
    form->btnInsertClick(form->btnInsert);
    const QList<OleVariant> q = lastArgs(u"InsertConTable"_s).value(0).toList();
    EXPECT_EQ(q.value(5).toInt(), 1);
    EXPECT_EQ(q.value(4).toString(),
              u"200"_s + Bel + u"MA001 = 'C01'"_s + Etx + u"类别代号\tMA001"_s + Bs + u"1"_s + Tab
                  + Etx + u"0"_s + Etx);
    EXPECT_EQ(captions().size(), 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(SchemePanel, AFailedSaveShowsMessageLineOneAndKeepsTheMenu)
{
    target();
    // A non-empty answer makes InsertConTable fail with that text.
    server->answer = u"磁盘已满"_s;
    ModalScript script { name(u"甲方案"_s), ModalScript::message(Qt::Key_Return) };
    form->btnInsertClick(form->btnInsert);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.messages.size(), 1);
    // The failure box shows MessageLine(1); neither the list nor the changes count moves.
    EXPECT_TRUE(script.messages.first().contains(form->MessageLine(1)))
        << script.messages.first().toStdString();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(captions().isEmpty());
    // SaveScheme with false fails while the answer is set. After clearing, the first save
    // succeeds, and a second save under the same name is refused by the store.
    EXPECT_FALSE(form->SaveScheme(u"甲方案"_s, false));
    server->answer.clear();
    EXPECT_TRUE(form->SaveScheme(u"甲方案"_s, false));
    EXPECT_FALSE(form->SaveScheme(u"甲方案"_s, false)) << "the server refuses a second one";
}

TEST_F(SchemePanel, AnExistingNameIsReplacedOnlyWhenTheUserAgrees)
{
    // A stored page-1 scheme with the same name and text "old".
    remote.store.add(u"甲方案"_s, 1, u"500"_s + Bel + u"old"_s);
    target();
    setRow(1, u"类别代号"_s, u"等于"_s, u"C09"_s);
    bool openAfterCancel = false;
    // The steps are: type the name; cancel the "exists" question; back in the name dialog, note
    // that it is open and type again; confirm the question.
    ModalScript script { name(u"甲方案"_s), ModalScript::message(Qt::Key_Escape),
                         [&](QWidget *dialog, QStringList &messages) {
                             // Cancel in the question leaves the name dialog open.
                             openAfterCancel = dialog->isVisible() && form->NameDialog();
                             name(u"甲方案"_s)(dialog, messages);
                         },
                         ModalScript::message(Qt::Key_Return) };
    form->btnInsertClick(form->btnInsert);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(openAfterCancel);
    ASSERT_EQ(script.messages.size(), 2);
    EXPECT_TRUE(script.messages.at(0).contains(u"此方案名已存在"_s))
        << script.messages.at(0).toStdString();
    // The refused first question sends nothing, so the single insert carries the overwrite flag.
    ASSERT_EQ(server->count(u"InsertConTable"_s), 1) << "nothing saved before the answer OK";
    EXPECT_TRUE(lastArgs(u"InsertConTable"_s).value(0).toList().value(6).toBool());
    ASSERT_EQ(remote.store.Rows.size(), 1);
    EXPECT_TRUE(remote.store.Rows[0][Text].toString().contains(u"C09"_s));
    // The replaced row now holds the grid page and the new C09 condition.
    EXPECT_EQ(remote.store.Rows[0][Page].toInt(), 0);
    // The existence check asks the validator for the user's scheme of the program.
    ASSERT_FALSE(validator->checks.isEmpty());
    EXPECT_EQ(validator->checks.first(), (QStringList { u"DOCUS"_s, u"01"_s }));
    EXPECT_EQ(validator->keys.first(),
              (QList<OleVariant> { OleVariant(u"甲方案"_s), OleVariant(u"A01"_s),
                                   OleVariant(u"ZAMI04"_s) }));
    EXPECT_EQ(form->NameDialog(), nullptr) << "the dialog is gone afterwards";
}

TEST_F(SchemePanel, TheNameDialogRefusesABlankNameAndCancelSavesNothing)
{
    target();
    bool stillOpen = false;
    // The steps are: a name of blanks; the refusal box; then Cancel in the still-open dialog.
    ModalScript script { name(u"   "_s), ModalScript::message(Qt::Key_Return),
                         [&](QWidget *dialog, QStringList &messages) {
                             stillOpen = dialog->isVisible();
                             name(QString(), false)(dialog, messages);
                         } };
    form->btnInsertClick(form->btnInsert);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages.first().contains(u"方案名不可空白"_s));
    // A blank name never reaches the server, and cancelling saves nothing.
    EXPECT_EQ(server->count(u"InsertConTable"_s), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(SchemePanel, TheNameDialogTakesTwentyCharactersAndTheOwnersCaption)
{
    std::unique_ptr<TfrmDocuCondition> dialog(plat::Create<TfrmDocuCondition>(form.get()));
    EXPECT_EQ(dialog->Caption(), form->Caption());
    EXPECT_EQ(dialog->edConName->MaxLength(), 20);
    auto *edit = qobject_cast<QLineEdit *>(dialog->edConName->widget());
    ASSERT_NE(edit, nullptr);
    // Twenty-one characters are typed; the edit keeps the first twenty.
    QTest::keyClicks(edit, u"abcdefghijklmnopqrstu"_s);
    EXPECT_EQ(dialog->edConName->Text(), u"abcdefghijklmnopqrst"_s);
    // Without a broker no name exists yet; Escape answers an empty array.
    EXPECT_FALSE(dialog->SchemeExists(u"x"_s));
    // Escape closes the dialog, and Execute then returns an empty array.
    ModalScript script { [](QWidget *w, QStringList &) { QTest::keyClick(w, Qt::Key_Escape); } };
    const OleVariant answer = dialog->Execute();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(answer.toList().isEmpty());
}

TEST_F(SchemePanel, TheNameDialogSpeaksEachInterfaceAndEnterMovesOn)
{
    struct Case
    {
        int codePage;
        int ansi;
        const char *folder;
        QString label, empty;
    };
    // Each case pairs a UI code page and an ANSI code page with a language folder, and gives the
    // label and empty-name text expected from it.
    const Case cases[]
        = { { 936, 936, "CHS", u"方案名"_s, u"方案名不可空白!"_s },
            { 950, 950, "CHT", u"方案名"_s, u"方案名不可空白!"_s },
            { 437, 1252, "ENG", u"Scheme name"_s, u"The scheme name must not be empty."_s } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        // Registry and folder are scoped to one case. ClientPath points at the temporary folder,
        // which gets an OrvaneC.ini naming the UI code page and the shipped language files.
        zt::ScopedRegistry reg;
        zt::TempDir folder;
        reg.setOrvane(u"ClientPath"_s, folder.path());
        reg.setAnsiCodePage(c.ansi);
        folder.writeFile(u"OrvaneC.ini"_s,
                         "[CodePage]\nUICodePage=" + QByteArray::number(c.codePage) + "\n");
        ASSERT_TRUE(zt::shipLanguageFiles(folder, QLatin1String(c.folder)));
        std::unique_ptr<TfrmDocuCondition> dialog(plat::Create<TfrmDocuCondition>());
        dialog->Show(); // the window's language comes with its showing
        EXPECT_EQ(dialog->Label1->Caption(), c.label);
        zt::ModalAnswerer answerer;
        // OK with an empty name shows one box, whose text comes from the chosen language.
        dialog->btnOkClick(dialog->btnOk);
        ASSERT_EQ(answerer.texts().size(), 1);
        EXPECT_TRUE(answerer.texts().first().contains(c.empty)) << answerer.joined();
    }

    // Enter moves from the name to the next control; Escape cancels.
    std::unique_ptr<TfrmDocuCondition> dialog(plat::Create<TfrmDocuCondition>(form.get()));
    bool movedOn = false;
    // The only step: Return in the name edit must move focus to OK without closing the dialog, and
    // Escape then cancels it.
    ModalScript script { [&](QWidget *w, QStringList &) {
        dialog->edConName->SetFocus();
        QTest::keyClick(dialog->edConName->widget(), Qt::Key_Return);
        movedOn = w->focusWidget() == dialog->btnOk->widget() && w->isVisible();
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
    } };
    EXPECT_TRUE(dialog->Execute().toList().isEmpty());
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(movedOn);
}

TEST_F(SchemePanel, AGridSchemeFillsTheRowsAndLeavesEmptyValuesEmpty)
{
    target();
    // Rows: C01 with AND; the check-box field with an empty value and OR; the integer field with a
    // value of three blanks. A trailing "  " entry adds no row, so the grid has a header and three
    // rows.
    const QString text = u"200"_s + Bel + gridRow(u"类别代号"_s, u"等于"_s, u"C01"_s, u"AND"_s)
        + gridRow(u"有效"_s, u"等于"_s, QString(), u"OR"_s)
        + gridRow(u"数量"_s, u"大于"_s, u"   "_s, u"AND"_s) + u"  "_s + Bs;
    // Starting on the advanced page checks that applying page 0 switches back to the grid page.
    form->ExtPageControl1->SetActivePage(form->TabSheet2);
    ASSERT_TRUE(form->ApplyScheme(0, text));
    EXPECT_EQ(form->ExtPageControl1->ActivePage(), form->TabSheet1);
    EXPECT_EQ(form->cbTopRow->Text(), u"200"_s);
    ASSERT_EQ(grid()->RowCount(), 4);
    EXPECT_EQ(grid()->Rows(1), (QStringList { u"类别代号"_s, u"等于"_s, u"C01"_s, u"AND"_s }));
    // A check-box field's cell would start at "N": the stored empty value wins.
    EXPECT_EQ(grid()->Rows(2), (QStringList { u"有效"_s, u"等于"_s, QString(), u"OR"_s }));
    // Column 2, row 2 is the check-box field's value cell, which gets Y and N choices. Column 2,
    // row 3 is the integer field's value cell, which takes numbers only.
    EXPECT_EQ(grid()->CellPickList(2, 2), (QStringList { u"Y"_s, u"N"_s }));
    EXPECT_TRUE(grid()->CellNumberOnly(2, 3)) << "the value cell is set up for its field";
    // Blanks are emptied; release 7 leaves them as stored.
    EXPECT_EQ(grid()->Cells(2, 3), isRelease9() ? QString() : u"   "_s);

    // What is saved from the grid comes back the same.
    const QString saved = form->SchemeText();
    setRow(1, u"类别名称"_s, u"包含"_s, u"x"_s);
    ASSERT_TRUE(form->ApplyScheme(0, saved));
    EXPECT_EQ(form->SchemeText(), saved);
}

TEST_F(SchemePanel, AnAdvancedSchemeFillsTextSortFieldsAndBodyFlag)
{
    target();
    // The row limit is 100, followed by the memo and two sort entries: the first descending, the
    // second not. Body flag 1 comes next and the body condition last.
    const QString text = u"100"_s + Bel + u"MA001 = 'C01'"_s + Etx + u"类别代号\tMA001"_s + Bs
        + u"1"_s + Tab + u"数量\tMA003"_s + Bs + u"0"_s + Tab + Etx + u"1"_s + Etx
        + u"B.MB001 = 'X'"_s;
    // This preset sort entry must be replaced, not kept, by the scheme's list.
    form->ListBox2->SetItems({ u"类别名称\tMA002"_s });
    ASSERT_TRUE(form->ApplyScheme(1, text));
    EXPECT_EQ(form->ExtPageControl1->ActivePage(), form->TabSheet2);
    EXPECT_EQ(form->cbTopRow->Text(), u"100"_s);
    EXPECT_EQ(form->Memo1->Text(), u"MA001 = 'C01'"_s);
    ASSERT_EQ(form->ListBox2->Items(), (QStringList { u"类别代号\tMA001"_s, u"数量\tMA003"_s }));
    EXPECT_TRUE(form->ListBox2->Checked(0)) << "descending";
    EXPECT_FALSE(form->ListBox2->Checked(1));
    EXPECT_TRUE(form->chkBody->Checked());
    EXPECT_TRUE(form->TabSheet3->TabVisible());
    EXPECT_EQ(form->Memo2->Text(), u"B.MB001 = 'X'"_s);
    EXPECT_EQ(form->SchemeText(), text) << "saved again it is the same text";

    // Body flag off hides the body page.
    const QString plain = u"100"_s + Bel + u"1=1"_s + Etx + Etx + u"0"_s + Etx;
    ASSERT_TRUE(form->ApplyScheme(1, plain));
    EXPECT_FALSE(form->chkBody->Checked());
    EXPECT_FALSE(form->TabSheet3->TabVisible());
    EXPECT_TRUE(form->ListBox2->Items().isEmpty());
}

TEST_F(SchemePanel, ATextThatDoesNotFitFailsAndKeepsWhatWasFilled)
{
    target();
    // Page 3 is refused. A page-0 text without Bel is refused. A page-1 text without Etx is
    // refused, yet the row limit and memo read before the failure stay filled.
    EXPECT_FALSE(form->ApplyScheme(3, u"500"_s + Bel));
    EXPECT_FALSE(form->ApplyScheme(0, u"no row limit"_s));
    EXPECT_FALSE(form->ApplyScheme(1, u"300"_s + Bel + u"MA001 = 'C05'"_s));
    EXPECT_EQ(form->cbTopRow->Text(), u"300"_s);
    EXPECT_EQ(form->Memo1->Text(), u"MA001 = 'C05'"_s);
}

TEST_F(SchemePanel, OpeningASchemeAppliesItsPageAndAFailureShowsLineFour)
{
    // One page-1 scheme opens normally. The "cut" scheme has no Bel, so opening it fails.
    remote.store.add(u"甲方案"_s, 1,
                     u"100"_s + Bel + u"MA002 like '甲%'"_s + Etx + Etx + u"0"_s + Etx);
    remote.store.add(u"坏方案"_s, 1, u"cut"_s);
    target();
    EXPECT_TRUE(list()->OnDblClick.isAssigned()) << "a double click opens too";
    // Without a selected item, Open leaves the grid page active.
    form->btnOpenClick(form->btnOpen); // nothing selected: nothing happens
    EXPECT_EQ(form->ExtPageControl1->ActivePage(), form->TabSheet1);

    list()->SetSelected(item(u"甲方案"_s));
    form->btnOpenClick(form->btnOpen);
    EXPECT_EQ(form->ExtPageControl1->ActivePage(), form->TabSheet2);
    EXPECT_EQ(form->Memo1->Text(), u"MA002 like '甲%'"_s);

    list()->SetSelected(item(u"坏方案"_s));
    ModalScript script { ModalScript::message(Qt::Key_Return) };
    form->btnOpenClick(form->btnOpen);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(script.messages.size(), 1);
    // Opening a scheme that does not fit shows MessageLine(4).
    EXPECT_TRUE(script.messages.first().contains(form->MessageLine(4)));
}

TEST_F(SchemePanel, DeletingAsksFirstAndOnlyYesDeletes)
{
    remote.store.add(u"甲方案"_s, 0, u"500"_s + Bel);
    remote.store.add(u"乙方案"_s, 0, u"500"_s + Bel);
    target();
    list()->SetSelected(item(u"甲方案"_s));
    {
        // Escape declines the question, which shows MessageLine(5) followed by the name; nothing
        // is deleted.
        ModalScript script { ModalScript::message(Qt::Key_Escape) };
        form->btnDeleteClick(form->btnDelete);
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.messages.size(), 1);
        EXPECT_TRUE(script.messages.first().contains(form->MessageLine(5) + u"甲方案"_s))
            << script.messages.first().toStdString();
    }
    EXPECT_EQ(server->count(u"DeleteConTable"_s), 0);
    EXPECT_EQ(captions().size(), 2);
    {
        ModalScript script { ModalScript::message(Qt::Key_Return) };
        form->btnDeleteClick(form->btnDelete);
        EXPECT_TRUE(script.done());
    }
    // Yes deletes by the full key, reloads the list and reports one change.
    EXPECT_EQ(lastArgs(u"DeleteConTable"_s).value(0).toList(),
              (QList<OleVariant> { OleVariant(u"甲方案"_s), OleVariant(u"A01"_s),
                                   OleVariant(u"ZAMI04"_s) }));
    EXPECT_EQ(captions(), QStringList { u"乙方案"_s });
    EXPECT_EQ(changes, 1);

    // The server's refusal is raised with its text.
    server->answer = u"不可删除"_s;
    list()->SetSelected(item(u"乙方案"_s));
    ModalScript script { ModalScript::message(Qt::Key_Return) };
    try {
        form->btnDeleteClick(form->btnDelete);
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.message(), u"不可删除"_s);
    }
    EXPECT_EQ(captions(), QStringList { u"乙方案"_s });
    EXPECT_EQ(changes, 1);
}

TEST_F(SchemePanel, RenamingChecksTheNameBeforeAskingTheServer)
{
    remote.store.add(u"甲方案"_s, 0, u"500"_s + Bel);
    remote.store.add(u"乙方案"_s, 0, u"500"_s + Bel);
    target();
    EXPECT_TRUE(list()->OnEdited.isAssigned());
    struct Case
    {
        QString typed;
        int line; // -1: no message
    };
    const Case refused[] = { { QString(), 8 },
                             { u"   "_s, 8 },
                             { u"123456789012345678901"_s, 9 },
                             { u"乙方案"_s, 10 },
                             { u"甲方案"_s, -1 } };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        zt::ModalAnswerer answerer;
        list()->EditedCaption(item(u"甲方案"_s), c.typed);
        if (c.line < 0) {
            EXPECT_TRUE(answerer.texts().isEmpty()) << answerer.joined();
        } else {
            ASSERT_EQ(answerer.texts().size(), 1);
            EXPECT_TRUE(answerer.texts().first().contains(form->MessageLine(c.line)))
                << answerer.joined();
        }
        EXPECT_NE(item(u"甲方案"_s), nullptr) << "the old caption stays";
        EXPECT_EQ(server->count(u"ChangeConName"_s), 0);
    }
    EXPECT_EQ(renames, QStringList());

    // Blanks around a new name are sent and kept as typed.
    list()->EditedCaption(item(u"甲方案"_s), u" 丙方案 "_s);
    ASSERT_EQ(server->count(u"ChangeConName"_s), 1);
    const QList<OleVariant> a = lastArgs(u"ChangeConName"_s);
    EXPECT_EQ(a.value(0).toList(),
              (QList<OleVariant> { OleVariant(u"甲方案"_s), OleVariant(u"A01"_s),
                                   OleVariant(u"ZAMI04"_s) }));
    EXPECT_EQ(a.value(1).toList(),
              (QList<OleVariant> { OleVariant(u" 丙方案 "_s), OleVariant(u"A01"_s),
                                   OleVariant(u"ZAMI04"_s) }));
    EXPECT_NE(item(u" 丙方案 "_s), nullptr);
    EXPECT_EQ(renames, QStringList { u"甲方案> 丙方案 "_s });
    // The local data set row is rekeyed as well, so the old key is no longer found.
    plat::TClientDataSet *schemes = dm->cdsSaveCondition;
    EXPECT_TRUE(schemes->FindKey(
        { OleVariant(u" 丙方案 "_s), OleVariant(u"A01"_s), OleVariant(u"ZAMI04"_s) }))
        << "the local row carries the new name";
    EXPECT_FALSE(schemes->FindKey(
        { OleVariant(u"甲方案"_s), OleVariant(u"A01"_s), OleVariant(u"ZAMI04"_s) }));

    // The server's refusal: line 11, the old caption back, and its text raised.
    server->answer = u"已被占用"_s;
    zt::ModalAnswerer answerer;
    try {
        list()->EditedCaption(item(u"乙方案"_s), u"丁方案"_s);
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.message(), u"已被占用"_s);
    }
    ASSERT_EQ(answerer.texts().size(), 1);
    EXPECT_TRUE(answerer.texts().first().contains(form->MessageLine(11)));
    EXPECT_NE(item(u"乙方案"_s), nullptr);
    EXPECT_EQ(item(u"丁方案"_s), nullptr);
    EXPECT_EQ(renames.size(), 1);
}
