/*
 * Tests the root program window through a small subclass loaded from an embedded form, with a fake
 * host automation object that formats messages as "[kind code]" and records help requests. Each
 * test's fixture stores a client path and code page, writes the form file, creates the window
 * inside a hosted-creation scope, gives it a library-style module name and attaches the host to
 * its broker. The tests then check program-ID parsing, hosted detection, keyboard handling, help
 * topics, tool bar packing, data source relinking, start-up parameters, rights and the lookup
 * hand-shake. Several expectations differ between release 7 and release 9, chosen through
 * isRelease7().
 */
#include "kernel/release.h"
#include "modalanswerer.h"
#include "platform/components/formloader.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "platform/remote/automation.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/toolbar.h"
#include "root/ff2openparam.h"
#include "root/radicalcf.h"
#include "testenv.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace zami;
using plat::OleVariant;

// A program window of the tests: two edits, a string grid, a tool bar, and
// an F2 handler that asks the broker for a lookup as a lookup edit's owner does.
class TfrmRadicalSample : public TfrmRadical
{
    Q_OBJECT
public:
    using TfrmRadical::TfrmRadical;

    // Runs the base handling first, then records the control and always opens the same lookup, so
    // tests can count how often and for which control the F2 path ran.
    void HandleF2Key(int &Key, plat::TWinControl *Control) override
    {
        TfrmRadical::HandleF2Key(Key, Control);
        // A null entry here means the base window passed on no control.
        f2Controls << Control;
        OleVariant result;
        // The answer lands in result; the lookup hand-shake test reads it back to see what
        // SetReturn delivered.
        Brokers->OpenLookupWindow(QStringLiteral("CUSMA"), QStringLiteral("01"),
                                  OleVariant::arrayOf({ "02" }), QString(), false, false, QString(),
                                  0, QString(), QString(), QString(), result);
        lookupResults << result;
    }

    // Controls passed to the F2 handler, in the order of the calls.
    QList<plat::TWinControl *> f2Controls;
    QList<OleVariant> lookupResults;
};

namespace {

// Gives three buttons of different widths, 23, 30 and 25, so the tool bar test can tell each
// packed position apart.
const char *const sampleForm = R"(form TfrmRadicalSample {
  edFirst: TEdit { Left = 8; Top = 8; TabOrder = 0 }
  edSecond: TEdit { Left = 8; Top = 40; TabOrder = 1 }
  sgList: TStringGrid { Left = 8; Top = 72; TabOrder = 2 }
  tbMain: TToolBar {
    btnA: TToolButton { Width = 23 }
    btnB: TToolButton { Width = 30 }
    btnC: TToolButton { Width = 25 }
  }
}
)";

// The host's work-center object as far as the root window asks it: its
// messages are "[kind code]", and it records the help it was asked for.
class FakeHost : public plat::AutomationBase
{
public:
    // Answers only the properties and methods the root window calls on its host.
    FakeHost()
        : plat::AutomationBase(QStringLiteral("HaldenWorkCenter.Manager"))
    {
        addProperty(QStringLiteral("VersionType"), [] { return OleVariant(1); });
        addProperty(QStringLiteral("ProductID"), [] { return OleVariant(3); });
        // Joins both arguments in brackets, so "E" and "000038" give "[E 000038]"; the tests
        // search dialog texts for that pattern.
        addMethod(QStringLiteral("GetMessage"), 2, [](QList<OleVariant> &a) {
            return OleVariant(u'[' + a[0].toString() + u' ' + a[1].toString() + u']');
        });
        // Expects an array argument and records its first two elements as "first/second", for
        // example "ZAM/11040000".
        addMethod(QStringLiteral("CallHelp"), 1, [this](QList<OleVariant> &a) {
            help << a[0].element(0).toString() + u'/' + a[0].element(1).toString();
            return OleVariant();
        });
    }
    QStringList help;
};

class RadicalWindowTest : public ::testing::Test
{
protected:
    // Settings and the form file must exist before Create, since the window reads them while it is
    // built.
    void SetUp() override
    {
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        reg.setAnsiCodePage(936);
        dir.writeFile(QStringLiteral("OrvaneC.ini"), "[CodePage]\nUICodePage=936\n");
        forms.writeFile(QStringLiteral("TfrmRadicalSample.form"), sampleForm);
        plat::addFormResourceFolder(forms.path());
        // Kept alive across Create, so the new window counts as created by a controller and is
        // hosted.
        const THostedCreation hosted;
        window.reset(plat::Create<TfrmRadicalSample>());
        // Set after creation so that every test starts from the same library path and program ID
        // "ZAMI04".
        window->ModuleFileName = QStringLiteral("/opt/client/C_PKG/Zami04C.so");
        window->Brokers->HostObject = OleVariant(host);
    }
    // The window is destroyed while its form folder is still registered; the folder is removed
    // only after that.
    void TearDown() override
    {
        window.reset();
        plat::removeFormResourceFolder(forms.path());
    }

    // Returns null when the name is missing or the component is of another type.
    template<typename T> T *find(const char *name)
    {
        return qobject_cast<T *>(window->FindComponent(QString::fromLatin1(name)));
    }
    // The window is made active first because keyboard focus only lands in the active window;
    // processEvents then delivers the focus events before the test sends keys.
    void showAndFocus(const char *name)
    {
        window->Show();
        window->widget()->activateWindow();
        QApplication::setActiveWindow(window->widget());
        find<plat::TWinControl>(name)->SetFocus();
        QCoreApplication::processEvents();
    }

    zt::TempDir dir, forms;
    zt::ScopedRegistry reg;
    // Shared with the broker through an OleVariant, so tests can inspect the help it recorded.
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::unique_ptr<TfrmRadicalSample> window;
};

} // namespace

TEST_F(RadicalWindowTest, CreationSetsTheStartingValues)
{
    EXPECT_TRUE(window->IsHosted());
    EXPECT_NE(window->Brokers, nullptr);
    EXPECT_FALSE(window->LanguageOnShow);
    // 511 is bits 0 to 8 set, the full starting rights.
    EXPECT_EQ(window->Rights.to_ulong(), 511u);
    EXPECT_EQ(window->DetailRights, InitialDetailRights());
    EXPECT_EQ(window->LookupState, 0);
    EXPECT_EQ(window->Caption(), QStringLiteral("frmRadical"));
}

TEST_F(RadicalWindowTest, ProgramIDComesFromTheLibraryName)
{
    // The module name runs from a Linux library path through Windows paths to names with no digits
    // or no extension; each case expects the upper-cased ID.
    const struct
    {
        const char *file;
        const char *id;
    } cases[] = {
        { "/opt/client/C_PKG/Zami04C.so", "ZAMI04" },
        { "C:\\KVR\\Abc12d.dll", "ABC12" },
        { "Cop05A.dll", "COP05" },
        { "zami04c.tar.gz", "ZAMI04" },
        { "a1b.c2.so", "A1" },
        { "NoDigits.so", "" },
        { "Zami04", "" },
        { "", "" },
    };
    for (const auto &c : cases) {
        window->ModuleFileName = QString::fromUtf8(c.file);
        // Seeded with a value so that the empty cases prove GetProgramID overwrites it rather than
        // leaving it alone.
        QString id = QStringLiteral("stale");
        window->GetProgramID(id);
        EXPECT_EQ(id, QString::fromUtf8(c.id)) << c.file;
    }
}

TEST_F(RadicalWindowTest, HostedByLibraryPathByHostNameOrController)
{
    // A library path counts as hosted, while the same name with an executable extension does not.
    window->ModuleFileName = QStringLiteral("/x/Zami04C.so");
    EXPECT_TRUE(window->IsHosted());
    window->ModuleFileName = QStringLiteral("/x/Zami04C.EXE");
    EXPECT_FALSE(window->IsHosted());
    // Empty: this test program is not named like the host, so only a
    // controller's creation makes it hosted; otherwise the name is kept.
    window->ModuleFileName.clear();
    {
        const THostedCreation hosted;
        EXPECT_TRUE(window->IsHosted());
        EXPECT_TRUE(window->ModuleFileName.isEmpty());
    }
    // Leaving the scope ends the controller's creation; this query then stores the test program's
    // own file name in ModuleFileName.
    EXPECT_FALSE(window->IsHosted());
    EXPECT_EQ(window->ModuleFileName,
              QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // The name kept still tells a stand-alone start, also in a full path.
    EXPECT_FALSE(window->IsHosted());
    window->ModuleFileName = QCoreApplication::applicationFilePath();
    EXPECT_FALSE(window->IsHosted());
}

// Only Ctrl+Alt+V, without Shift, shows the library file.
TEST_F(RadicalWindowTest, CtrlAltVShowsTheLibraryFile)
{
    QStringList shown;
    // Replaced so the test records the file instead of opening a properties dialog.
    window->ShowFileProperties = [&shown](const QString &file) {
        shown << file;
        return true;
    };
    showAndFocus("edFirst");
    QWidget *edit = find<plat::TWinControl>("edFirst")->widget();
    // These three combinations, with Shift added or Ctrl or Alt missing, must all be ignored.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::AltModifier);
    EXPECT_TRUE(shown.isEmpty());
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shown, QStringList { window->ModuleFileName });
}

TEST_F(RadicalWindowTest, EnterMovesOnFromAnEditButNotFromAGrid)
{
    showAndFocus("edFirst");
    // Return in the first edit moves focus to the next control in tab order.
    QTest::keyClick(find<plat::TWinControl>("edFirst")->widget(), Qt::Key_Return);
    EXPECT_EQ(window->ActiveControl(), find<plat::TWinControl>("edSecond"));

    auto *grid = find<plat::TStringGrid>("sgList");
    showAndFocus("sgList");
    ASSERT_EQ(window->ActiveControl(), grid);
    // Sent to whichever widget holds focus after the grid was focused, so the key reaches the grid
    // the way a user's would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window->ActiveControl(), grid);
}

TEST_F(RadicalWindowTest, HelpTopicsByProgramKind)
{
    // Topic numbers differ between releases, so each case keeps one expected value per release.
    const bool r7 = isRelease7();
    const struct
    {
        const char *file;
        const char *help; // empty: no help at all
    } cases[] = {
        { "Zami04C.so", "ZAM/11040000" },
        { "Copa12.so", r7 ? "COP/61120000" : "COP/64120000" },
        { "Invm07.so", r7 ? "INV/81070000" : "INV/84070000" },
        { "Purq33.so", r7 ? "" : "PUR/14330000" },
        { "Zamx04C.so", "" },
        { "Ab1.so", "" },
    };
    // The host's record is cleared before every case, so each comparison sees only the help asked
    // for by that ShowHelp call.
    for (const auto &c : cases) {
        host->help.clear();
        window->ModuleFileName = QString::fromLatin1(c.file);
        window->ShowHelp();
        EXPECT_EQ(host->help.join(u','), QString::fromLatin1(c.help)) << c.file;
    }
    // F1 asks for it from any control.
    host->help.clear();
    showAndFocus("edFirst");
    window->ModuleFileName = QStringLiteral("Zami04C.so");
    // F1 is pressed in an edit, which shows that help also comes from a control's key press and
    // not only from ShowHelp.
    QTest::keyClick(find<plat::TWinControl>("edFirst")->widget(), Qt::Key_F1);
    EXPECT_EQ(host->help, QStringList { QStringLiteral("ZAM/11040000") });
}

// A data-aware edit on cdsMain names its field in the topic: third
// character a digit in release 9, any field in release 7.
TEST_F(RadicalWindowTest, HelpTopicOfADataAwareEdit)
{
    // Builds cdsMain, a data source and a data-aware edit at run time, because the sample form has
    // no data controls.
    auto *cds = new plat::TClientDataSet(window.get());
    cds->SetName(QStringLiteral("cdsMain"));
    auto *source = new plat::TDataSource(window.get());
    source->SetDataSet(cds);
    auto *edit = new plat::TDBEdit(window.get());
    edit->SetName(QStringLiteral("edMA001"));
    edit->SetParent(window.get());
    edit->SetDataSource(source);
    // The expectations fit this pattern: topic 1104, then 1, then the field from its third
    // character, so MA001 gives 11041001. In release 9, NAME falls back to 11040000.
    const struct
    {
        const char *field;
        const char *topic9, *topic7;
    } cases[] = {
        { "MA001", "11041001", "11041001" },
        { "NAME", "11040000", "11041ME" },
    };
    window->Show();
    QApplication::setActiveWindow(window->widget());
    edit->SetFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->ActiveControl(), edit);
    for (const auto &c : cases) {
        edit->SetDataField(QString::fromLatin1(c.field));
        QString topic;
        window->GetHelpTopic(QStringLiteral("1104"), topic);
        EXPECT_EQ(topic, QString::fromLatin1(isRelease7() ? c.topic7 : c.topic9)) << c.field;
    }
    // Another dataset than cdsMain keeps the program's topic.
    cds->SetName(QStringLiteral("cdsDetail"));
    // The field is the one that gave 11041001 above, so the unchanged program topic comes from the
    // dataset's new name alone.
    edit->SetDataField(QStringLiteral("MA001"));
    QString topic;
    window->GetHelpTopic(QStringLiteral("1104"), topic);
    EXPECT_EQ(topic, QStringLiteral("11040000"));
}

TEST_F(RadicalWindowTest, PackToolBarClosesTheGapsOfHiddenButtons)
{
    auto *bar = find<plat::TToolBar>("tbMain");
    ASSERT_EQ(bar->ButtonCount(), 3);
    // Moves the buttons to 7, 107 and 207 before each pack, so every expected position is one that
    // PackToolBar set.
    const auto scatter = [bar] {
        const int widths[] = { 23, 30, 25 };
        for (int i = 0; i < 3; ++i)
            bar->Buttons(i)->SetBounds(100 * i + 7, 0, widths[i], 22);
    };
    bar->Buttons(0)->SetVisible(false);
    scatter();
    // With button 0 hidden, button 1 starts at 0 and button 2 follows at its width, 30.
    window->PackToolBar(bar);
    EXPECT_EQ(bar->Buttons(1)->Left(), 0);
    EXPECT_EQ(bar->Buttons(2)->Left(), 30);
    bar->Buttons(0)->SetVisible(true);
    scatter();
    window->PackToolBar(bar);
    EXPECT_EQ(bar->Buttons(0)->Left(), 0);
    EXPECT_EQ(bar->Buttons(1)->Left(), 23);
    // All three are visible, so the positions are 0, 23 and 23 + 30 = 53.
    EXPECT_EQ(bar->Buttons(2)->Left(), 53);
}

TEST_F(RadicalWindowTest, RelinkDataSourcesFollowsTheName)
{
    // Two sources live on the window; only the one named like the run-time source should be
    // replaced.
    auto *designed = new plat::TDataSource(window.get());
    designed->SetName(QStringLiteral("dsMain"));
    auto *other = new plat::TDataSource(window.get());
    other->SetName(QStringLiteral("dsOther"));
    auto *edMain = new plat::TDBEdit(window.get());
    edMain->SetDataSource(designed);
    auto *edOther = new plat::TDBEdit(window.get());
    edOther->SetDataSource(other);
    // The run-time source lives in a separate data module and shares only its name, dsMain, with
    // the window's source.
    plat::TDataModule module;
    auto *runtime = new plat::TDataSource(&module);
    runtime->SetName(QStringLiteral("dsMain"));
    window->RelinkDataSources(runtime);
    EXPECT_EQ(edMain->DataSource(), runtime);
    // A control bound to a source of another name keeps that source.
    EXPECT_EQ(edOther->DataSource(), other);
}

// Four elements: the user hears "000038" and the window closes, but the
// start-up steps run to their end first.
TEST_F(RadicalWindowTest, AHostedStartWithoutRightsDataClosesTheWindow)
{
    window->Show();
    zt::ModalAnswerer dialogs;
    // Four elements count as valid input: the call returns true while the user is told of the
    // missing rights.
    EXPECT_TRUE(window->StartUp(OleVariant::arrayOf({ "DS", "DEMO", "DEMODB", 77 })));
    // ModalAnswerer collects every dialog shown while it lives, so exactly one message is
    // expected.
    ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.joined();
    EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("[E 000038]"))) << dialogs.joined();
    EXPECT_FALSE(window->IsWindowVisible());
    // The user, program, database and handle are all set even though the window then closes.
    EXPECT_EQ(window->Brokers->UserID, QStringLiteral("DS"));
    EXPECT_EQ(window->Brokers->ProgramID, QStringLiteral("ZAMI04"));
    EXPECT_EQ(window->DatabaseName, QStringLiteral("DEMODB"));
    EXPECT_EQ(window->HostHandle, 77u);
    EXPECT_EQ(window->DateStyle, 1);

    bool closed = false;
    // A close posted during start-up must reach OnClose on the next Show; caNone keeps the window
    // alive so TearDown can destroy it.
    window->TModuleWindowContract::OnClose = [&closed](QObject *, TCloseAction &action) {
        closed = true;
        action = TCloseAction::caNone;
    };
    window->Show();
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_TRUE(closed);
}

// Parameters of the wrong shape or types are refused before anything
// is shown or connected; a handle that is no number counts as none.
TEST_F(RadicalWindowTest, BadParameterArraysAreRefused)
{
    // Empty, null, scalar, too short, a nested array in the second slot, an object in the first
    // slot, and a two-dimensional array.
    const OleVariant bad[] = {
        OleVariant(),
        OleVariant::null(),
        OleVariant(QStringLiteral("DS")),
        OleVariant::arrayOf({ "DS", "DEMO" }),
        OleVariant::arrayOf({ "DS", OleVariant::arrayOf({ "x" }), "DEMO", 0, "" }),
        OleVariant::arrayOf({ OleVariant(host), "DEMO", "DEMO", 0, "" }),
        OleVariant::createArray({ { 0, 4 }, { 0, 1 } }),
    };
    zt::ModalAnswerer dialogs;
    for (const OleVariant &params : bad)
        EXPECT_THROW(window->StartUp(params), plat::Exception) << params.kindName().toStdString();
    // A throw from StartUp must come before any message dialog is shown.
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.joined();

    // Five elements whose fourth is text: the call still passes, and the handle falls back to 0.
    EXPECT_TRUE(window->StartUp(OleVariant::arrayOf({ "DS", "DEMO", "DEMO", "handle", "" })));
    EXPECT_EQ(window->HostHandle, 0u);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.joined();
}

TEST_F(RadicalWindowTest, EmptyPowerDataTellsTheUserAndGrantsNothingAbove29)
{
    zt::ModalAnswerer dialogs;
    // Empty power data produces message 000004, but the group list and component rights are still
    // stored.
    window->BuildRights(QString(), QStringLiteral("G1,G2"), QStringLiteral("btnAdd=N"));
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("[E 000004]")));
    EXPECT_EQ(window->DetailRights, DetailRightsOfPowerData(QString()));
    EXPECT_EQ(window->GroupList, QStringLiteral("G1,G2"));
    EXPECT_EQ(window->ComponentRights, QStringLiteral("btnAdd=N"));

    // Dialogs accumulate, so the count staying at 1 shows that non-empty power data adds no
    // message.
    window->BuildRights(QStringLiteral(",Y,,XYYNNYYRYNNN"), QString(), QString());
    EXPECT_EQ(dialogs.texts().size(), 1);
    EXPECT_EQ(window->DetailRights, DetailRightsOfPowerData(QStringLiteral(",Y,,XYYNNYYRYNNN")));
}

// Posted F-key messages run the key hooks on the control they name; the
// F2 message also ends a hand-shake left half-way.
TEST_F(RadicalWindowTest, PostedKeyMessagesRunTheHooks)
{
    auto *second = find<plat::TWinControl>("edSecond");
    // Simulates a hand-shake stopped midway; the F2 message must reset it to 0.
    window->LookupState = 2;
    // The control travels in the message's last parameter as a pointer value.
    plat::PostMessage(window.get(), WM_F2KEY, 0, qint64(quintptr(second)));
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_EQ(window->LookupState, 0);
    ASSERT_EQ(window->f2Controls.size(), 1);
    EXPECT_EQ(window->f2Controls[0], second);
    // A control that is not the window's is not handed on.
    plat::TEdit stranger;
    plat::PostMessage(window.get(), WM_F2KEY, 0, qint64(quintptr(&stranger)));
    QCoreApplication::sendPostedEvents(window.get());
    ASSERT_EQ(window->f2Controls.size(), 2);
    EXPECT_EQ(window->f2Controls[1], nullptr);
}

// The lookup edit first collects what to open, then delivers the choice;
// release 7 has no hand-shake.
TEST_F(RadicalWindowTest, LookupHandShake)
{
    // Sets values that should reappear in the open parameters, so each field of param can be
    // traced back to its source.
    window->DateStyle = 3;
    window->DateSeparator = QStringLiteral("-");
    window->FastInput = true;
    window->DetailRights.reset();
    // Only bit 34 set; the expected flags below are RightsFlag1 true and RightsFlag2 false.
    window->DetailRights.set(34);
    window->SetCaption(QStringLiteral("合同品号类别[示范]"));
    auto *edit = find<plat::TWinControl>("edFirst");
    TFF2OpenParam param;
    // Runs the F2 handler on the edit and captures the lookup it opens instead of showing a
    // window.
    window->GetBaseClassParam(edit, &param);
    EXPECT_EQ(window->LookupState, 0);
    if (isRelease7()) {
        EXPECT_TRUE(window->f2Controls.isEmpty());
        EXPECT_TRUE(param.OpenParam.isEmpty());
        return;
    }
    ASSERT_EQ(window->f2Controls.size(), 1);
    EXPECT_EQ(window->f2Controls[0], edit);
    ASSERT_TRUE(param.OpenParam.isArray());
    EXPECT_EQ(param.OpenParam.element(0).toString(), QStringLiteral("CUSMA"));
    EXPECT_EQ(param.DateStyle, 3);
    EXPECT_EQ(param.DateSeparator, QStringLiteral("-"));
    EXPECT_TRUE(param.RightsFlag1);
    EXPECT_FALSE(param.RightsFlag2);
    EXPECT_TRUE(param.FastInput);
    EXPECT_EQ(param.Caption, QStringLiteral("合同品号类别[示范]"));
    // The code page saved in the fixture's settings, 936, comes back as text.
    EXPECT_EQ(param.CodePage, QStringLiteral("936"));
    ASSERT_TRUE(param.ConvertUIText);
    OleVariant text = QStringLiteral("资料");
    // Converting UI text in place leaves this string unchanged.
    param.ConvertUIText(text);
    EXPECT_EQ(text.toString(), QStringLiteral("资料"));

    param.ResultValue = OleVariant::arrayOf({ OleVariant::arrayOf({ "02", "机械零部件" }) });
    // Hands the chosen row back through the F2 handler, which records it as its second lookup
    // result.
    window->SetReturn(edit, &param);
    EXPECT_EQ(window->LookupState, 0);
    ASSERT_EQ(window->lookupResults.size(), 2);
    EXPECT_EQ(window->lookupResults[1].element(0).element(1).toString(),
              QStringLiteral("机械零部件"));
    // An empty answer reaches the handler as it is, without harm.
    param.ResultValue = OleVariant::createArray({ { 0, -1 } });
    window->SetReturn(edit, &param);
    ASSERT_EQ(window->lookupResults.size(), 3);
    EXPECT_EQ(window->lookupResults[2].elementCount(), 0);
}

#include "tst_radicalcf.moc"
