/*
 * Tests the automation services the host gives plug-ins through its manager object after a demo
 * login: message texts, value checks, system values, the lookup, phrase, character and calculator
 * dialogs, and ExecWork's result codes. Fixture tests log in as DS in SetUp, read each service as
 * a property of the manager and call its members by name with OleVariant arguments; by-reference
 * arguments carry results back to the caller. A test that opens a modal dialog first queues a
 * driver with whenShown, because the call that opens the dialog does not return until the dialog
 * closes. The message table and the calculator functions are also tested directly, without a
 * login.
 */
#include "hostenv.h"
#include "hostwindow.h"
#include "lookupwindows.h"
#include "modalanswerer.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace halden;
using plat::OleVariant;

namespace {

// Runs `drive` on the modal dialog once it is up.
template<typename Dialog> void whenShown(std::function<void(Dialog *)> drive)
{
    // A zero-delay timer fires only once an event loop runs, which here is the modal dialog's own
    // loop started by the call that follows. The driver therefore finds the dialog as the active
    // modal widget. A failed ASSERT returns only from this lambda.
    QTimer::singleShot(0, [drive] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        drive(dialog);
    });
}

class ServicesTest : public ::testing::Test
{
protected:
    // Errors are collected before the login so a failed login can print them. The manager is the
    // host object of the logged-in window.
    void SetUp() override
    {
        window.ReportError = [this](const QString &text) { errors << text; };
        ASSERT_TRUE(window.Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword))
            << errors.join(u'\n').toStdString();
        manager = window.HostObject().toObject();
    }
    // Arguments are taken by value; by-reference OleVariants inside them still let the member
    // write results back to the caller's variables.
    OleVariant call(const std::shared_ptr<plat::AutomationObject> &object, const char *member,
                    QList<OleVariant> args)
    {
        return object->invoke(QString::fromLatin1(member), args);
    }
    std::shared_ptr<plat::AutomationObject> service(const char *name)
    {
        return manager->getProperty(QString::fromLatin1(name)).toObject();
    }

    // env is declared first so it is built before the window and destroyed after it; the window is
    // constructed with the shared context declared just before it.
    zt::HostEnv env;
    std::shared_ptr<THostContext> context = std::make_shared<THostContext>();
    THostWindow window { context };
    QStringList errors;
    std::shared_ptr<plat::AutomationObject> manager;
};

} // namespace

TEST_F(ServicesTest, ManagerAnswersTheMembersProgramsUse)
{
    EXPECT_EQ(manager->getProperty(QStringLiteral("DependencyVersion")).toInt(), 8000);
    EXPECT_EQ(manager->getProperty(QStringLiteral("ProductID")).toInt(), 3);
    EXPECT_EQ(call(manager, "GetMessage", { "E", "000002" }).toString(),
              QStringLiteral("%s已经存在!"));
    // Kind "T" shows the "E" text; an unknown code still says something.
    EXPECT_EQ(call(manager, "GetMessage", { "T", "000008" }).toString(),
              QStringLiteral("资料保存失败!"));
    // An unknown code returns text that still contains its kind and code, so a program's message
    // is never blank.
    EXPECT_TRUE(call(manager, "GetMessage", { "E", "999999" }).toString().contains(u"E;999999"));
    // Reading the property twice yields the same object, so the validator is one shared instance
    // rather than a new one per read.
    EXPECT_EQ(manager->getProperty(QStringLiteral("Com_Validator")).toObject(),
              manager->getProperty(QStringLiteral("Com_Validator")).toObject());
    // ExecWork for a program no work-library folder holds.
    OleVariant result;
    // Arguments are: user, company, program and a number as one array, then an empty string, an
    // empty variant, 2, and the result by reference.
    EXPECT_EQ(call(manager, "ExecWork",
                   { OleVariant::arrayOf({ "DS", "DEMO", "ZAMI99", 0 }), "", OleVariant(), 2,
                     OleVariant::byRef(result) })
                  .toInt(),
              ewNoProgramFile);
}

// Every kind and code a program window shows has a text in three languages.
TEST(MessageTable, HoldsEveryCodeInThreeLanguages)
{
    // Keys are "kind;code"; left(1) takes the kind and mid(2) the code after the semicolon.
    const char *const used[]
        = { "C;000001", "C;000002", "C;000004", "D;000001", "D;000002", "E;000002", "E;000003",
            "E;000004", "E;000005", "E;000007", "E;000008", "E;000015", "E;000016", "E;000032",
            "E;000033", "E;000038", "E;100002", "E;100187", "E;100280", "E;100288", "E;200570",
            "E;200571", "E;200820", "W;000001", "W;000005", "W;100079" };
    const TMessageTable &table = TMessageTable::Shipped();
    for (const char *key : used) {
        const QString k = QString::fromLatin1(key);
        ASSERT_TRUE(table.Contains(k.left(1), k.mid(2))) << key;
        for (auto language : { TMessageLanguage::Simplified, TMessageLanguage::Traditional,
                               TMessageLanguage::English })
            EXPECT_FALSE(table.Text(k.left(1), k.mid(2), language).isEmpty()) << key;
    }
    EXPECT_EQ(table.Text("E", "000003", TMessageLanguage::Traditional), u"%s不能為空!");
    EXPECT_EQ(table.Text("E", "000003", TMessageLanguage::English), u"%s must not be empty!");
}

TEST_F(ServicesTest, ValidatorAndCounterReadTheServer)
{
    auto validator = service("Com_Validator");
    OleVariant db = "DEMO", data;
    // The key array goes in and the found record comes back through `data`, whose element 1 is the
    // name; a key that is not in the table returns false.
    EXPECT_TRUE(call(validator, "CheckValue",
                     { "CUSMA", "01", OleVariant::byRef(db),
                       OleVariant::arrayOf({ "02", OleVariant() }), OleVariant::byRef(data) })
                    .toBool());
    EXPECT_EQ(data.element(1).toString(), QStringLiteral("机械零部件"));
    EXPECT_FALSE(call(validator, "CheckValue",
                      { "CUSMA", "01", OleVariant::byRef(db), OleVariant::arrayOf({ "99" }),
                        OleVariant::byRef(data) })
                     .toBool());
    auto counter = service("Com_Counter");
    // The system values come back as a two-dimensional array whose first cell holds a value's key.
    const OleVariant info = call(counter, "GetSysInfo", { "DEMO" });
    ASSERT_EQ(info.dimCount(), 2);
    EXPECT_EQ(info.element(0, 0).toString(), QStringLiteral("KVR002"));
}

TEST_F(ServicesTest, LookupWindowReturnsTheChosenRows)
{
    auto pellor = service("Com_Pellor");
    // Single choice: filter, then Enter.
    whenShown<TLookupDialog>([](TLookupDialog *d) {
        d->Filter()->setText(QStringLiteral("五金"));
        QTest::keyClick(d->Filter(), Qt::Key_Return);
    });
    OleVariant request
        = OleVariant::arrayOf({ "CUSMA", "01", OleVariant(), false, "", "DEMO", "DEMO", 0 });
    // The request is passed by reference and is replaced by the chosen rows, as the equality below
    // checks.
    OleVariant rows = call(pellor, "F2GetData", { OleVariant::byRef(request) });
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.elementCount(), 1);
    EXPECT_EQ(rows.element(0).element(0).toString(), QStringLiteral("03"));
    EXPECT_EQ(request, rows);

    // Multiple choice: two checked rows.
    whenShown<TLookupDialog>([](TLookupDialog *d) {
        // Rows 0 and 4 are checked, so two rows come back, the second with code 05; the fourth
        // request element true turns on multiple choice.
        d->Table()->item(0, 0)->setCheckState(Qt::Checked);
        d->Table()->item(4, 0)->setCheckState(Qt::Checked);
        d->accept();
    });
    request = OleVariant::arrayOf({ "CUSMA", "01", OleVariant(), true, "", "DEMO", "DEMO", 0 });
    rows = call(pellor, "F2GetData", { OleVariant::byRef(request) });
    ASSERT_EQ(rows.elementCount(), 2);
    EXPECT_EQ(rows.element(1).element(0).toString(), QStringLiteral("05"));

    // Cancel gives nothing.
    whenShown<TLookupDialog>([](TLookupDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
    request = OleVariant::arrayOf({ "CUSMA", "01", OleVariant(), false, "", "DEMO", "DEMO", 0 });
    // Escape cancels the dialog, and a cancelled lookup returns an empty variant.
    EXPECT_TRUE(call(pellor, "F2GetData", { OleVariant::byRef(request) }).isEmpty());
}

TEST_F(ServicesTest, PhraseCharacterAndCalculatorWindowsAnswer)
{
    auto pellor = service("Com_Pellor");
    // A new phrase is added, chosen, and kept on the server for next time.
    whenShown<TPhraseDialog>([](TPhraseDialog *d) {
        d->Edit()->setText(QStringLiteral("请尽快处理"));
        d->AddPhrase();
        d->accept();
    });
    OleVariant text = "";
    // Result 0 means a phrase was chosen and written into `text`. The second call reopens the
    // dialog with the phrase already listed, so it was saved; there reject gives -1.
    EXPECT_EQ(call(pellor, "GetPhrase2", { "DS", "DEMO", 0, OleVariant::byRef(text) }).toInt(), 0);
    EXPECT_EQ(text.toString(), QStringLiteral("请尽快处理"));
    whenShown<TPhraseDialog>([](TPhraseDialog *d) {
        EXPECT_EQ(d->Phrases(), QStringList { QStringLiteral("请尽快处理") });
        d->reject();
    });
    EXPECT_EQ(call(pellor, "GetPhrase2", { "DS", "DEMO", 0, OleVariant::byRef(text) }).toInt(), -1);

    whenShown<TCharacterDialog>([](TCharacterDialog *d) { d->Pick(QStringLiteral("②")); });
    EXPECT_EQ(call(pellor, "ShowCharaters", { "DS", "DEMO", 1, false, 0 }).toString(),
              QStringLiteral("②"));

    // The calculator computes with keys; Enter shows the result, OK returns it.
    whenShown<TCalculatorDialog>([](TCalculatorDialog *d) {
        // The calculator starts from the passed expression (10+2.5), which is 12.5. Typing "*2"
        // gives 12.5*2; the first Enter shows 25 and the second accepts it as the return value.
        QTest::keyClicks(d->Display(), QStringLiteral("*2"));
        QTest::keyClick(d->Display(), Qt::Key_Return);
        EXPECT_EQ(d->Display()->text(), QStringLiteral("25"));
        QTest::keyClick(d->Display(), Qt::Key_Return);
    });
    EXPECT_EQ(call(pellor, "GetCalcValue", { "(10+2.5)", 0 }).toString(), QStringLiteral("25"));
}

TEST(Calculator, EvaluatesAndRefusesBadExpressions)
{
    // Worked values: multiplication binds first, so 1+2*3 is 7. -(4-10)/4 is 6/4, which is 1.5.
    // 50% is 0.5, times 8 is 4. Division by zero, a dangling operator, an unclosed bracket,
    // letters and an empty string all throw EHostError.
    EXPECT_EQ(FormatCalcValue(EvaluateExpression(QStringLiteral("1+2*3"))), u"7");
    EXPECT_EQ(FormatCalcValue(EvaluateExpression(QStringLiteral("-(4-10)/4"))), u"1.5");
    EXPECT_EQ(FormatCalcValue(EvaluateExpression(QStringLiteral("50%*8"))), u"4");
    for (const char *bad : { "1/0", "2+", "(3", "abc", "" })
        EXPECT_THROW(EvaluateExpression(QString::fromLatin1(bad)), EHostError) << bad;
}

// ExecWork answers each way a start can fail with its own code; a started
// program answers the number of programs the host had open before it.
TEST_F(ServicesTest, ExecWorkTellsWhyAProgramDidNotStart)
{
    // Adds the real plug-in, a copy of it under a file name the server has no program for, a file
    // that is not a library, and the translator library, which lacks GetController.
    env.addProgram(QStringLiteral("C_PKG"), zt::HostEnv::pluginPath(9));
    // A program the server does not know: its window cannot start.
    env.addProgram(QStringLiteral("C_PKG"), zt::HostEnv::pluginPath(9),
                   QStringLiteral("Zami07C.so"));
    const zt::TempDir dir;
    env.addProgram(QStringLiteral("C_PKG"), dir.writeFile(QStringLiteral("t.so"), "no library"),
                   QStringLiteral("Zami05C.so"));
    env.addProgram(QStringLiteral("C_PKG"), zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"),
                   QStringLiteral("Zami06C.so"));
    // Rescans the folders so the files just added are known before ExecWork looks programs up.
    window.RefreshPrograms();
    const struct
    {
        const char *user;
        OleVariant program;
        int rc;
    } cases[] = {
        { "DS", "ZAMI99", ewNoProgramFile }, { "DS", "", ewNoProgramFile },
        { "DS", "ZAMI05", ewLoadFailed },    { "DS", "ZAMI06", ewNoComponent },
        { "WANG", "ZAMI04", ewNoRights },    { "NOBODY", "ZAMI04", ewNoRights },
        { "DS", "ZAMI07", ewStartFailed },
    };
    // The window that cannot start tells the user why.
    const zt::ModalAnswerer dialogs;
    for (const auto &c : cases) {
        // The context's user follows each case, so the rights check runs for WANG and NOBODY, who
        // get ewNoRights.
        context->Login.UserID = QString::fromLatin1(c.user);
        OleVariant result;
        EXPECT_EQ(call(manager, "ExecWork",
                       { OleVariant::arrayOf({ c.user, "DEMO", c.program, 0 }), "", OleVariant(), 2,
                         OleVariant::byRef(result) })
                      .toInt(),
                  c.rc)
            << c.user << " " << c.program.toString().toStdString();
    }
    // Of all the cases, only the program the server does not know gets as far as showing a window;
    // its refused login is the single dialog.
    ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.joined();
    EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("应用服务器拒绝了登录")))
        << dialogs.joined();
    // The rights cannot be read when the server cannot be reached.
    const auto server = std::exchange(
        context->Server, std::make_shared<THostServer>(QStringLiteral("127.0.0.2"), 1));
    OleVariant result;
    EXPECT_EQ(call(manager, "ExecWork",
                   { OleVariant::arrayOf({ "DS", "DEMO", "zami04", 0 }), "", OleVariant(), 2,
                     OleVariant::byRef(result) })
                  .toInt(),
              ewRightsError);
    context->Server = server;

    // Neither a malformed request nor a manager without a host window starts anything.
    EXPECT_EQ(
        call(manager, "ExecWork", { 5, "", OleVariant(), 2, OleVariant::byRef(result) }).toInt(),
        ewUnexpected);
    // A manager built on a fresh context, with no host window behind it, also answers
    // ewUnexpected.
    THaldenManager alone(std::make_shared<THostContext>());
    QList<OleVariant> args { OleVariant::arrayOf({ "DS", "DEMO", "ZAMI04", 0 }), "", OleVariant(),
                             2, OleVariant::byRef(result) };
    EXPECT_EQ(alone.invoke(QStringLiteral("ExecWork"), args).toInt(), ewUnexpected);

    // A user with the program's rights starts it; the failed start above
    // left its controller with the host.
    context->Login = { "DS", "DEMO", "DEMO" };
    // The result 1 counts the one program already open with the host: the controller left by the
    // failed start of ZAMI07.
    EXPECT_EQ(call(manager, "ExecWork",
                   { OleVariant::arrayOf({ "DS", "DEMO", "ZAMI04", 0 }), "", OleVariant(), 2,
                     OleVariant::byRef(result) })
                  .toInt(),
              1);
    // The host's current program is now the one just started, visible and connected as ZAMI04.
    ASSERT_NE(window.Current(), nullptr);
    EXPECT_TRUE(window.Current()->IsVisible());
    OleVariant info;
    ASSERT_EQ(window.Current()->GetConnectionInfo(info), 0);
    EXPECT_EQ(info.element(2).toString(), u"ZAMI04");
}
