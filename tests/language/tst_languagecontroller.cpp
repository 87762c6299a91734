/*
 * Tests the language controller end to end: how the language folder is chosen from the interface
 * code page, how messages are read from .Lng XML files with fallbacks, how a reader applies XML
 * attributes to components and their owned children, and how activation behaves both in code and
 * from form resources. The fixture points the client path at a temp dir, the server path at its
 * srv subfolder, and writes OrvaneC.ini with the interface code page. Most tests use the same
 * sequence: SetXMLText or a file name, then SetActive(true), then
 * GetActiveReader()->ReadComponent(). A reader is only available after activation.
 */
#include "language/languagecontroller.h"
#include "platform/components/formloader.h"
#include "platform/core/codepage.h"
#include "platform/widgets/form.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/treeview.h"
#include "platform/widgets/wwdbcombo.h"
#include "testenv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zami;

// A window whose form resource binds the controller's load events by name.
class TfrmLangBound : public plat::TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
    // Holds one "objectName=nodeName" entry per load event, in call order, so a test can check
    // which components were matched and in what sequence.
    QStringList loaded;
    // Q_INVOKABLE so that a form resource line "AfterLoadComponent -> kvLangAfterLoad" can bind
    // the controller's event to this method by name.
    Q_INVOKABLE void kvLangAfterLoad(QObject *component, pugi::xml_node node)
    {
        loaded << component->objectName() + QLatin1Char('=') + QString::fromUtf8(node.name());
    }
};

namespace {

// Gives each test its own temp dir and registry scope, so code page and path settings from one
// test do not reach the next.
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Language folders are looked up under ClientPath, so files written by langFile() are
        // found by dtClient lookups.
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        reg.setOrvane(QStringLiteral("ServerPath"), dir.filePath(QStringLiteral("srv")));
        // The default is 936, which maps to the CHS folder; tests that need another folder call
        // interfaceCodePage() again.
        interfaceCodePage(936);
    }
    void interfaceCodePage(int codePage)
    {
        // The ANSI code page follows the interface code page, except that 437 uses 1252; for
        // example 950 sets 950.
        reg.setAnsiCodePage(codePage == 437 ? 1252 : codePage);
        // Rewrites the whole ini on each call, so a later call replaces the earlier code page and
        // changes which folder GetLangFolder() returns.
        dir.writeFile(QStringLiteral("OrvaneC.ini"),
                      "[CodePage]\nUICodePage=" + QByteArray::number(codePage) + "\n");
    }
    QString langFile(const char *code, const QString &name, const QByteArray &bytes)
    {
        // Writes to MultiLanguage/<code>/<name>.Lng in the temp dir and returns the written path,
        // which the last test compares with FileName().
        return dir.writeFile(
            QStringLiteral("MultiLanguage/%1/%2.Lng").arg(QLatin1String(code), name), bytes);
    }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
};

// Returns the message of a LanguageControllerError thrown by f, or "<no error>" if f returns
// normally; other exception types are not caught.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const LanguageControllerError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST_F(LanguageTest, FolderFollowsTheInterfaceCodePage)
{
    // A code page with no language code, such as 65001, gives an empty code.
    EXPECT_EQ(LangCodeOf(QStringLiteral("936")), QStringLiteral("CHS"));
    EXPECT_EQ(LangCodeOf(QStringLiteral("950")), QStringLiteral("CHT"));
    EXPECT_EQ(LangCodeOf(QStringLiteral("437")), QStringLiteral("ENG"));
    EXPECT_EQ(LangCodeOf(QStringLiteral("65001")), QString());

    // This file is what creates the CHT folder; 950 resolves to a folder only because that folder
    // exists.
    langFile("CHT", QStringLiteral("TdmSingle"), "<TdmSingle/>");
    interfaceCodePage(950);
    EXPECT_EQ(GetLangFolder(dtClient), dir.path() + QStringLiteral("/MultiLanguage/CHT/"));
    // No ENG folder: the name stays relative, so defaults are used.
    interfaceCodePage(437);
    // No ENG folder exists, so the lookup returns an empty string rather than a path to a missing
    // folder.
    EXPECT_EQ(GetLangFolder(dtClient), QString());
    // The server side reads its own base folder.
    QDir().mkpath(dir.filePath(QStringLiteral("srv/MultiLanguage/CHS")));
    interfaceCodePage(936);
    EXPECT_EQ(GetLangFolder(dtServer),
              dir.filePath(QStringLiteral("srv")) + QStringLiteral("/MultiLanguage/CHS/"));
}

TEST_F(LanguageTest, MessagesComeFromTheFileOrTheDefault)
{
    interfaceCodePage(950);
    langFile("CHT", QStringLiteral("TdmSingle"),
             R"(<?xml version="1.0" encoding="UTF-8"?>
<TdmSingle><Messages><sFailedSave Msg="存檔失敗！"/><sEmpty/></Messages></TdmSingle>)");
    // The sFailedSave element is never closed, so this document fails to parse.
    langFile("CHT", QStringLiteral("TdmBroken"), "<TdmBroken><sFailedSave Msg='x'></TdmBroken>");
    const QString fallback = QStringLiteral("保存失败！");
    EXPECT_EQ(
        GetLangMsg(dtClient, QStringLiteral("TdmSingle"), QStringLiteral("sFailedSave"), fallback),
        QStringLiteral("存檔失敗！"));
    // Each case must return the fallback: an absent key, a key element without Msg, a key that is
    // not a valid element name, an unparsable file, and a file that does not exist.
    for (const auto &[file, key] :
         { std::pair { "TdmSingle", "sMissing" }, std::pair { "TdmSingle", "sEmpty" },
           std::pair { "TdmSingle", "a[b" }, std::pair { "TdmBroken", "sFailedSave" },
           std::pair { "TdmNoFile", "sFailedSave" } })
        EXPECT_EQ(GetLangMsg(dtClient, QLatin1String(file), QLatin1String(key), fallback), fallback)
            << file << " " << key;

    // Under 437 no folder resolves, so even a key present in the CHT file returns the fallback.
    interfaceCodePage(437);
    EXPECT_EQ(
        GetLangMsg(dtClient, QStringLiteral("TdmSingle"), QStringLiteral("sFailedSave"), fallback),
        fallback);
}

TEST_F(LanguageTest, MessageIsTheFirstElementOfTheKeyThatHasOne)
{
    // A component and a message may share a name; only the message has "Msg".
    langFile(
        "CHS", QStringLiteral("TfrmA"),
        R"(<TfrmA><Labels><sSaved Caption="caption"/></Labels>)"
        R"(<Messages><sSaved/><sSaved Msg="已保存"/><sSaved Msg="second"/></Messages></TfrmA>)");
    // The Labels element has only Caption, and the first Messages element has no Msg, so the
    // result is the first element that has a Msg ("已保存"), not "second".
    EXPECT_EQ(GetLangMsg(dtClient, QStringLiteral("TfrmA"), QStringLiteral("sSaved"),
                         QStringLiteral("default")),
              QStringLiteral("已保存"));
}

TEST_F(LanguageTest, DocumentsDeclaredInChineseCodePagesAreTranscoded)
{
    interfaceCodePage(950);
    // Builds a document whose XML declaration names an encoding and whose Msg bytes are encoded in
    // the matching code page.
    const auto declared = [](const char *encoding, const QString &text, int codePage) {
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding)
            + "\"?>\n<TfrmA><sHello Msg=\"" + plat::encodeToCodePage(text, codePage)
            + "\"/></TfrmA>";
    };
    langFile("CHT", QStringLiteral("TfrmBig5"),
             declared("Big5", QStringLiteral("您好，世界"), 950));
    // A GB-encoded file inside the CHT folder still reads back as the same Unicode text, so
    // decoding follows the declaration and not the folder.
    langFile("CHT", QStringLiteral("TfrmGb"),
             declared("gb2312", QStringLiteral("你好，世界"), 936));
    EXPECT_EQ(GetLangMsg(dtClient, QStringLiteral("TfrmBig5"), QStringLiteral("sHello"), {}),
              QStringLiteral("您好，世界"));
    EXPECT_EQ(GetLangMsg(dtClient, QStringLiteral("TfrmGb"), QStringLiteral("sHello"), {}),
              QStringLiteral("你好，世界"));
}

TEST_F(LanguageTest, ReaderAppliesPathsAndSkipsWhatDoesNotFit)
{
    plat::TForm form;
    form.SetName(QStringLiteral("frmSample"));
    auto *panel = new plat::TPanel(&form);
    panel->SetName(QStringLiteral("pnlTop"));
    panel->SetCaption(QStringLiteral("原标题"));
    // The label's owner is the panel, so the reader reaches it only through pnlTop.
    auto *label = new plat::TLabel(panel); // owned by the panel, not the form
    label->SetName(QStringLiteral("lblName"));
    auto *view = new plat::TListView(&form);
    view->SetName(QStringLiteral("lvList"));
    view->Columns()->Add();
    view->Columns()->Add();
    view->Items()->Add();
    auto *memo = new plat::TMemo(&form);
    memo->SetName(QStringLiteral("moNote"));
    memo->SetLines({ QStringLiteral("one") });
    auto *combo = new plat::TComboBox(&form);
    combo->SetName(QStringLiteral("cboKind"));
    combo->SetItems({ QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙") });
    combo->SetItemIndex(1);

    TLanguageController controller;
    // " PNLTOP " matches pnlTop, so excluded names are compared after trimming and without regard
    // to case.
    controller.SetExcludeControls({ QStringLiteral(" PNLTOP ") });
    // Each line contains something the reader has to skip: Columns_7 past the two columns,
    // NoSuchProperty, and Width="abc"; Style needs trimming and Lines_3 is past the memo's end.
    controller.SetXMLText({
        QStringLiteral(R"(<TfrmSample Caption="Sample" Width="320">)"),
        QStringLiteral(
            R"(  <lvList Columns_1.Caption="Name" Columns_7.Caption="x" Items_0.Caption="A01"/>)"),
        QStringLiteral(R"(  <moNote Lines_3="fourth" NoSuchProperty="1" Color="clRed"/>)"),
        QStringLiteral(R"(  <cboKind Items_1="Beta" Style=" csDropDownList " Width="abc"/>)"),
        QStringLiteral(
            R"(  <pnlTop Caption="Excluded"><lblName Caption="Name:" Font.Name="Tahoma"/></pnlTop>)"),
        QStringLiteral("</TfrmSample>"),
    });
    QStringList loaded;
    // Called once for each component that is matched to a node, with that node.
    controller.AfterLoadComponent = [&](QObject *component, pugi::xml_node node) {
        loaded << component->objectName() + QLatin1Char('=') + QString::fromUtf8(node.name());
    };
    controller.SetActive(true);
    ASSERT_TRUE(controller.Active());
    controller.GetActiveReader()->ReadComponent(&form);

    EXPECT_EQ(form.Caption(), QStringLiteral("Sample"));
    EXPECT_EQ(form.Width(), 320);
    EXPECT_EQ(view->Column(1)->Caption(), QStringLiteral("Name"));
    EXPECT_EQ(view->Item(0)->Caption(), QStringLiteral("A01"));
    // Setting index 3 on a one-line memo pads indexes 1 and 2 with empty lines.
    EXPECT_EQ(memo->Lines(), (QStringList { "one", "", "", "fourth" }));
    EXPECT_EQ(memo->Color(), plat::clRed) << "applied after the missing property";
    EXPECT_EQ(combo->Items().at(1), QStringLiteral("Beta"));
    EXPECT_EQ(combo->ItemIndex(), 1) << "replacing the items keeps the selection";
    EXPECT_EQ(combo->Style(), plat::csDropDownList) << "trimmed";
    EXPECT_EQ(panel->Caption(), QStringLiteral("原标题")) << "excluded";
    // The label's node sits inside the excluded panel's node, but the label is still translated;
    // only the panel itself is skipped.
    EXPECT_EQ(label->Caption(), QStringLiteral("Name:")) << "owned by an excluded component";
    // A dotted attribute sets a sub-property of an object property.
    EXPECT_EQ(label->Font()->Name(), QStringLiteral("Tahoma"));
    // Owned components follow their owner, in creation order.
    EXPECT_EQ(loaded,
              (QStringList { "frmSample=TfrmSample", "lblName=lblName", "lvList=lvList",
                             "moNote=moNote", "cboKind=cboKind" }));
}

// Each case uses a fresh form and controller; only attributes that fail are written to the
// language alert log.
TEST_F(LanguageTest, StringListsGrowOnlyUpToTheLastLineAFileMaySet)
{
    const struct
    {
        const char *attribute;
        // Expected content after reading, starting from the single line "one".
        QStringList lines; // what the memo holds afterwards
    } cases[] = {
        { "Lines_2", { "one", "", "third" } },
        { "Lines_0", { "third" } },
        { "Lines_10000", { "one" } },
        { "Lines_2000000000", { "one" } }, // would grow for ever
        { "Lines_99999999999", { "one" } }, // no index at all: no such property
    };
    // Lines_0 replaces the existing line. Lines_10000 and Lines_2000000000 are past
    // MaxLangListLine and are refused. 99999999999 does not fit an int, so it is treated as an
    // unknown property.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attribute);
        plat::TForm form;
        auto *memo = new plat::TMemo(&form);
        memo->SetName(QStringLiteral("moNote"));
        memo->SetLines({ QStringLiteral("one") });
        TLanguageController controller;
        controller.SetXMLText(
            { QStringLiteral(R"(<TfrmA><moNote %1="third" Color="clRed"/></TfrmA>)")
                  .arg(QLatin1String(c.attribute)) });
        controller.SetActive(true);
        controller.GetActiveReader()->ReadComponent(&form);
        EXPECT_EQ(memo->Lines(), c.lines);
        EXPECT_EQ(memo->Color(), plat::clRed) << "the other attributes still apply";
    }

    // The last line a file may set grows the list; one beyond is refused and logged.
    plat::TMemo memo;
    // This memo has no owning form and is read directly as the top component.
    memo.SetName(QStringLiteral("moNote"));
    TLanguageController controller;
    controller.SetXMLText(
        { QStringLiteral(R"(<TfrmA><moNote Lines_%1="last"/></TfrmA>)").arg(MaxLangListLine) });
    controller.SetActive(true);
    controller.GetActiveReader()->ReadComponent(&memo);
    // Index MaxLangListLine is the last one allowed, so the list grows to MaxLangListLine + 1
    // lines.
    ASSERT_EQ(memo.Lines().size(), MaxLangListLine + 1);
    EXPECT_EQ(memo.Lines().last(), QStringLiteral("last"));
    // Refusals go to Alert_language_* files in the Log folder under the temp dir.
    const QStringList logs = QDir(dir.filePath(QStringLiteral("Log")))
                                 .entryList({ QStringLiteral("Alert_language_*") });
    // Every refusal in this test, from the loop cases as well, ends up in this single file.
    ASSERT_EQ(logs.size(), 1);
    const QString log = QString::fromUtf8(dir.readFile(QStringLiteral("Log/") + logs.first()));
    EXPECT_TRUE(log.contains(QStringLiteral("moNote Lines_10000"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("moNote Lines_2000000000"))) << qPrintable(log);
}

TEST_F(LanguageTest, DataComboBoxesKeepTheirSelectionAndTheirField)
{
    plat::TForm form;
    form.SetName(QStringLiteral("frmSample"));
    plat::TDataSet ds;
    ds.FieldDefs() = { { QStringLiteral("SEX"), plat::ftString, 1 } };
    ds.Open();
    ds.Append();
    ds.FieldByName(QStringLiteral("SEX"))->SetAsString(QStringLiteral("2"));
    ds.Post();
    plat::TDataSource source;
    source.SetDataSet(&ds);
    auto *bound = new plat::TwwDBComboBox(&form);
    bound->SetName(QStringLiteral("cboSex"));
    bound->SetStyle(plat::csDropDownList);
    bound->SetMapList(true);
    // With MapList, each item is "display<TAB>value"; the stored SEX value "2" selects "女".
    bound->SetItems({ QStringLiteral("男\t1"), QStringLiteral("女\t2") });
    bound->SetDataSource(&source);
    bound->SetDataField(QStringLiteral("SEX"));
    auto *unbound = new plat::TwwDBComboBox(&form);
    unbound->SetName(QStringLiteral("cboKind"));
    unbound->SetStyle(plat::csDropDownList);
    unbound->SetItems({ QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙") });
    unbound->SetItemIndex(2);
    auto *plain = new plat::TComboBox(&form);

    // A null node is enough here, because only the reader class chosen by the factory is checked.
    const auto readerOf = [](QObject *component) {
        return TReaderFactory::CreateReader(component, pugi::xml_node());
    };
    // A data-aware combo gets its own reader and not the plain combo reader; a form gets neither.
    EXPECT_TRUE(dynamic_cast<TwwDBCustomComboBoxRead *>(readerOf(bound).get()));
    EXPECT_TRUE(dynamic_cast<TCustomComboBoxRead *>(readerOf(plain).get()));
    EXPECT_FALSE(dynamic_cast<TCustomComboBoxRead *>(readerOf(bound).get()));
    EXPECT_FALSE(dynamic_cast<TwwDBCustomComboBoxRead *>(readerOf(&form).get()));

    TLanguageController controller;
    controller.SetXMLText({
        QStringLiteral("<TfrmSample>"),
        QStringLiteral(R"(  <cboSex Items_0="Male&#9;1" Items_1="Female&#9;2" Hint="Sex"/>)"),
        QStringLiteral(R"(  <cboKind Items_2="Third" Items_3="Fourth"/>)"),
        QStringLiteral("</TfrmSample>"),
    });
    controller.SetActive(true);
    controller.GetActiveReader()->ReadComponent(&form);

    EXPECT_EQ(bound->Items(), (QStringList { "Male\t1", "Female\t2" }));
    // After its items are replaced, the bound combo still selects from the field value: "2" gives
    // index 1, shown as "Female".
    EXPECT_EQ(bound->ItemIndex(), 1);
    EXPECT_EQ(bound->Text(), QStringLiteral("Female"));
    EXPECT_EQ(bound->Hint(), QStringLiteral("Sex"));
    // The dataset must stay in browse state; replacing items must not start an edit or change the
    // field.
    EXPECT_EQ(ds.State(), plat::dsBrowse) << "reading a language file edits no record";
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SEX"))->AsString(), QStringLiteral("2"));
    // Items_2 replaces the third item and Items_3, equal to the current count, appends one; the
    // selection at index 2 now shows "Third".
    EXPECT_EQ(unbound->Items(), (QStringList { "甲", "乙", "Third", "Fourth" }));
    EXPECT_EQ(unbound->ItemIndex(), 2);
    EXPECT_EQ(unbound->Text(), QStringLiteral("Third"));
}

TEST_F(LanguageTest, TreeNodesCountThroughAllLevels)
{
    plat::TForm form;
    auto *tree = new plat::TTreeView(&form);
    tree->SetName(QStringLiteral("tvMenu"));
    plat::TTreeNode *root = tree->Add(nullptr, QStringLiteral("根"));
    tree->Add(root, QStringLiteral("子一"));
    plat::TTreeNode *second = tree->Add(root, QStringLiteral("子二"));
    tree->Add(second, QStringLiteral("孙"));
    tree->Add(nullptr, QStringLiteral("二"));

    TLanguageController controller;
    // Items_N counts every node depth-first across all levels: 根 0, 子一 1, 子二 2, 孙 3, 二 4; Items_9
    // has no node and is skipped.
    controller.SetXMLText({ QStringLiteral(
        R"(<TForm><tvMenu Items_3.Text="Grandchild" Items_4.Text="Two" Items_9.Text="x"/></TForm>)") });
    controller.SetActive(true);
    controller.GetActiveReader()->ReadComponent(&form);
    const QList<plat::TTreeNode *> nodes = tree->AllNodes();
    ASSERT_EQ(nodes.size(), 5);
    EXPECT_EQ(nodes[3]->Text(), QStringLiteral("Grandchild"));
    EXPECT_EQ(nodes[4]->Text(), QStringLiteral("Two"));
    // A node with no attribute keeps its text.
    EXPECT_EQ(nodes[1]->Text(), QStringLiteral("子一"));
}

TEST_F(LanguageTest, LoadEventsBindToHandlersOfTheFormResource)
{
    // Called before any form resource names TKvLangController.
    registerLanguageComponents();
    dir.writeFile(QStringLiteral("forms/TfrmLangBound.form"),
                  "form TfrmLangBound {\n"
                  "  lblName: TLabel { Caption = \"名称\" }\n"
                  "  kvLang: TKvLangController { AfterLoadComponent -> kvLangAfterLoad }\n"
                  "}\n");
    // The folder is registered only for the duration of Create and then removed, so later tests do
    // not load this resource.
    plat::addFormResourceFolder(dir.filePath(QStringLiteral("forms")));
    std::unique_ptr<TfrmLangBound> form(plat::Create<TfrmLangBound>());
    plat::removeFormResourceFolder(dir.filePath(QStringLiteral("forms")));
    auto *controller
        = qobject_cast<TKvLangController *>(form->FindComponent(QStringLiteral("kvLang")));
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->AfterLoadComponent.isAssigned());
    controller->SetXMLText(
        { QStringLiteral(R"(<TfrmLangBound><lblName Caption="Name"/></TfrmLangBound>)") });
    controller->SetActive(true);
    controller->GetActiveReader()->ReadComponent(form.get());
    // Two events fire: the form, whose object name is not checked exactly, and then lblName.
    ASSERT_EQ(form->loaded.size(), 2);
    EXPECT_TRUE(form->loaded[0].endsWith(QStringLiteral("=TfrmLangBound")));
    EXPECT_EQ(form->loaded[1], QStringLiteral("lblName=lblName"));
}

// A resource may name Active before the file: the controller opens once the
// whole resource is read.
TEST_F(LanguageTest, ActiveFromAFormResourceWaitsForTheRestOfTheResource)
{
    registerLanguageComponents();
    langFile("CHS", QStringLiteral("TfrmA"), "<TfrmA Caption='甲'/>");
    // Active may come before or after LangPackageName; the last Active setting wins; with no
    // Active setting the controller stays inactive.
    const struct
    {
        const char *settings;
        bool active;
    } cases[] = {
        { "Active = True; LangPackageName = \"TfrmA\"", true },
        { "LangPackageName = \"TfrmA\"; Active = True", true },
        { "Active = True; LangPackageName = \"TfrmA\"; Active = False", false },
        { "LangPackageName = \"TfrmA\"", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        dir.writeFile(QStringLiteral("forms/TfrmLangBound.form"),
                      "form TfrmLangBound {\n  kvLang: TKvLangController { "
                          + QByteArray(c.settings) + " }\n}\n");
        plat::addFormResourceFolder(dir.filePath(QStringLiteral("forms")));
        std::unique_ptr<TfrmLangBound> form;
        EXPECT_NO_THROW(form.reset(plat::Create<TfrmLangBound>()));
        plat::removeFormResourceFolder(dir.filePath(QStringLiteral("forms")));
        ASSERT_TRUE(form);
        auto *controller
            = qobject_cast<TKvLangController *>(form->FindComponent(QStringLiteral("kvLang")));
        ASSERT_TRUE(controller);
        // Once Create returns, the controller is no longer in its loading state.
        EXPECT_FALSE(controller->IsLoading());
        EXPECT_EQ(controller->Active(), c.active);
        if (c.active) {
            controller->GetActiveReader()->ReadComponent(form.get());
            EXPECT_EQ(form->Caption(), QStringLiteral("甲"));
        }
    }

    // A file that is missing when the resource is read through is still an error.
    dir.writeFile(QStringLiteral("forms/TfrmLangBound.form"),
                  "form TfrmLangBound {\n  kvLang: TKvLangController { Active = True; "
                  "LangPackageName = \"TfrmNone\" }\n}\n");
    plat::addFormResourceFolder(dir.filePath(QStringLiteral("forms")));
    // When Active is set and TfrmNone.Lng does not exist, Create itself throws, so no form is
    // returned to delete.
    EXPECT_THROW(delete plat::Create<TfrmLangBound>(), LanguageControllerError);
    plat::removeFormResourceFolder(dir.filePath(QStringLiteral("forms")));
}

TEST_F(LanguageTest, ActivationErrors)
{
    TLanguageController controller;
    // Without activation there is no reader, so this call throws.
    EXPECT_EQ(errorOf([&] { controller.GetActiveReader(); }),
              QStringLiteral("No active LanguageController!"));
    // With neither a file name nor inline text, activation fails with this exact message.
    EXPECT_EQ(errorOf([&] { controller.SetActive(true); }), QStringLiteral("Cannot Find File !"));

    controller.SetXMLText({ QStringLiteral("<TfrmA><lbl></TfrmA>") });
    // Mismatched tags make activation throw with the parser's reason, and the controller stays
    // inactive.
    const QString reason = errorOf([&] { controller.SetActive(true); });
    EXPECT_TRUE(reason.contains(QStringLiteral("mismatch"), Qt::CaseInsensitive))
        << qPrintable(reason);
    EXPECT_FALSE(controller.Active());

    controller.SetXMLText({ QStringLiteral("<TfrmA/>") });
    controller.SetActive(true);
    EXPECT_TRUE(controller.Active());
    // A new file name drops the inline text and closes the document.
    controller.SetFileName(dir.filePath(QStringLiteral("none.Lng")));
    EXPECT_FALSE(controller.Active());
    EXPECT_TRUE(controller.XMLText().isEmpty());
    EXPECT_TRUE(errorOf([&] {
                    // The message begins with "Cannot Find File " and continues past it, unlike
                    // the fixed message above.
                    controller.SetActive(true);
                }).startsWith(QStringLiteral("Cannot Find File ")));
}

TEST_F(LanguageTest, PackageNameDesignatesTheFileInTheLanguageFolder)
{
    interfaceCodePage(950);
    const QString file = langFile("CHT", QStringLiteral("TfrmA"), "<TfrmA Caption='甲'/>");
    TKvLangController controller;
    int opened = 0, closed = 0;
    controller.AfterOpen = [&](QObject *) { ++opened; };
    controller.AfterClose = [&](QObject *) { ++closed; };
    // The package name resolves to <language folder>/<name>.Lng; under 950 that is the CHT folder.
    controller.SetLangPackageName(QStringLiteral("TfrmA"));
    EXPECT_EQ(controller.FileName(), file);
    controller.SetActive(true);
    EXPECT_EQ(opened, 1);
    // Changing the package name closes the open document and fires AfterClose once.
    controller.SetLangPackageName(QStringLiteral("TfrmB"));
    EXPECT_FALSE(controller.Active());
    EXPECT_EQ(closed, 1);
}

#include "tst_languagecontroller.moc"
