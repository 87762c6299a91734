/*
 * Tests the multilingual base window TKVForm against a temporary client installation. The
 * registry's ClientPath points at a folder holding the shipped MultiLanguage files, an OrvaneC.ini
 * with the interface code page, and per-class .Lng XML files written by each test. The sample
 * window's layout comes from a .form resource in a second folder. Creating a window clears input
 * methods, prepares button images and picks fonts by code page. Showing it applies the language
 * files of its class and its ancestors. ConvertOnce turns the design texts Traditional.
 */
#include "kernel/release.h"
#include "platform/components/formloader.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "root/kvform.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

using namespace zami;

class TfrmKvSample : public TKVForm
{
    Q_OBJECT
public:
    explicit TfrmKvSample(plat::TComponent *owner = nullptr)
        : TKVForm(owner)
    {
        // A glyph of one image, there before FormCreate runs.
        auto *button = new plat::TSpeedButton(this);
        button->SetName(QStringLiteral("btnFind"));
        QImage glyph(4, 4, QImage::Format_RGB32);
        glyph.fill(qRgb(255, 0, 255));
        glyph.setPixel(1, 1, qRgb(0, 0, 0));
        button->SetGlyph(glyph);
    }
};

// An empty subclass, so a language file can belong to the class beneath its ancestor TfrmKvSample.
class TfrmKvSampleChild : public TfrmKvSample
{
    Q_OBJECT
public:
    using TfrmKvSample::TfrmKvSample;
};

namespace {

// Design-time layout in Simplified Chinese; its texts and ImeName let the tests see translation,
// conversion and the clearing of input methods.
const char *const sampleForm = R"(form TfrmKvSample {
  Caption = "客户资料"
  Font.Name = "WenQuanYi Zen Hei"
  lblName: TLabel { Caption = "名称"; Left = 8; Top = 12 }
  lblCode: TLabel { Caption = "代码"; Left = 8; Top = 40 }
  edName: TEdit { Left = 80; Top = 8; Width = 200; Text = "华东贸易"; ImeName = "Pinyin" }
  sbMain: TStatusBar { Panels = [ { Text = "就绪"; Width = 120 } ] }
}
)";

// A client installation with the shipped language files and the sample
// window's resource.
class KVFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The code page and the shipped language files are in place before any window is created,
        // and the form folder is registered so plat::Create can find TfrmKvSample.form.
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        interfaceCodePage(936);
        const QString shipped = zt::buildDir() + QStringLiteral("/MultiLanguage");
        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile in(file);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            dir.writeFile(QStringLiteral("MultiLanguage/") + QDir(shipped).relativeFilePath(file),
                          in.readAll());
        }
        forms.writeFile(QStringLiteral("TfrmKvSample.form"), sampleForm);
        plat::addFormResourceFolder(forms.path());
    }
    // Unregistering the folder keeps this resource from being found by tests outside the fixture.
    void TearDown() override { plat::removeFormResourceFolder(forms.path()); }

    // Writes the interface code page into OrvaneC.ini and sets the system ANSI code page to match:
    // 1252 for 437, 936 for every other value, 950 included.
    void interfaceCodePage(int codePage)
    {
        reg.setAnsiCodePage(codePage == 437 ? 1252 : 936);
        dir.writeFile(QStringLiteral("OrvaneC.ini"),
                      "[CodePage]\nUICodePage=" + QByteArray::number(codePage) + "\n");
    }
    // Writes MultiLanguage/<code>/<class>.Lng under the client folder; a file of the same name
    // copied in SetUp is overwritten.
    void langFile(const char *code, const char *cls, const QByteArray &xml)
    {
        dir.writeFile(
            QStringLiteral("MultiLanguage/%1/%2.Lng").arg(QLatin1String(code), QLatin1String(cls)),
            xml);
    }
    // Gives nullptr when no component has that name or it isn't of type T.
    template<typename T> static T *find(plat::TForm *form, const char *name)
    {
        return qobject_cast<T *>(form->FindComponent(QLatin1String(name)));
    }

    // dir is the client installation, and forms holds the window resources.
    zt::TempDir dir, forms;
    zt::ScopedRegistry reg;
};

} // namespace

TEST_F(KVFormTest, BaseWindowComesFromItsCompiledResource)
{
    // TKVForm has no .form in the test folder; every value checked here comes from its built-in
    // resource.
    std::unique_ptr<TKVForm> form(plat::Create<TKVForm>());
    EXPECT_EQ(form->Caption(), QStringLiteral("KVForm"));
    EXPECT_EQ(form->ClientWidth(), 400);
    EXPECT_EQ(form->ClientHeight(), 191);
    EXPECT_EQ(form->Font()->Name(), QStringLiteral("宋体"));
    EXPECT_EQ(form->Font()->Height(), -13);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(form->Position(), plat::poScreenCenter);
    EXPECT_FALSE(form->Scaled());
    EXPECT_TRUE(form->ShowHint());

    // Both helpers exist once the form is created, but the language controller starts inactive and
    // nothing is converted yet.
    ASSERT_TRUE(form->KvConverter && form->LangController);
    EXPECT_EQ(form->KvConverter->DesignType(), dtClient);
    EXPECT_FALSE(form->LangController->Active());
    EXPECT_FALSE(form->Converted);
    EXPECT_TRUE(form->LanguageOnShow);
    // SetUp writes 936 for both the system and the interface, so both conversion kinds are 0.
    EXPECT_EQ(form->GetSysCodePage(), QStringLiteral("936"));
    EXPECT_EQ(form->GetUICodePage(), QStringLiteral("936"));
    EXPECT_EQ(form->GetUIConvertKind(), 0);
    EXPECT_EQ(form->GetDataConvertKind(), 0);
}

TEST_F(KVFormTest, FormCreateClearsInputMethodsAndPreparesImages)
{
    std::unique_ptr<TfrmKvSample> form(plat::Create<TfrmKvSample>());
    EXPECT_EQ(find<plat::TEdit>(form.get(), "edName")->ImeName(), QString());
    auto *button = find<plat::TSpeedButton>(form.get(), "btnFind");
    // Under release 7 the glyph keeps one image. Other releases append a disabled copy, which
    // doubles the width from 4 to 8.
    EXPECT_EQ(button->NumGlyphs(), isRelease7() ? 1 : 2);
    EXPECT_EQ(button->Glyph().width(), isRelease7() ? 4 : 8);
    // The interface is Chinese: fonts stay as designed.
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblName")->Font()->Name(),
              QStringLiteral("WenQuanYi Zen Hei"));
}

TEST_F(KVFormTest, EnglishInterfaceUsesTahomaAndTheEnglishFiles)
{
    // Code page 437 makes the interface English. Every control takes Tahoma and charset 134,
    // btnFind too, although the resource never declares it.
    interfaceCodePage(437);
    langFile(
        "ENG", "TfrmKvSample",
        R"(<TfrmKvSample Caption="Customers"><lblName Caption="Name"/><lblCode Caption="Code"/>)"
        R"(<sbMain Panels_0.Text="Ready"/></TfrmKvSample>)");
    std::unique_ptr<TfrmKvSample> form(plat::Create<TfrmKvSample>());
    ASSERT_EQ(form->GetUICodePage(), QStringLiteral("437"));
    for (const char *name : { "lblName", "lblCode", "edName", "sbMain", "btnFind" }) {
        auto *control = find<plat::TControl>(form.get(), name);
        EXPECT_EQ(control->Font()->Name(), QStringLiteral("Tahoma")) << name;
        EXPECT_EQ(control->Font()->Charset(), 134) << name;
    }
    // Language texts are applied on Show, because LanguageOnShow is true after creation.
    form->Show();
    EXPECT_EQ(form->Caption(), QStringLiteral("Customers"));
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblName")->Caption(), QStringLiteral("Name"));
    // Only Items and Columns are indexed in paths; panels keep their design text.
    EXPECT_EQ(find<plat::TStatusBar>(form.get(), "sbMain")->Panel(0)->Text(),
              QStringLiteral("就绪"));
    EXPECT_EQ(form->Font()->Name(), QStringLiteral("Tahoma")) << "the shipped ENG file of TKVForm";
}

TEST_F(KVFormTest, DescendantFilesOverrideTheirAncestors)
{
    // Code page 950 selects the CHT folder and UI conversion kind 2.
    interfaceCodePage(950);
    langFile(
        "CHT", "TfrmKvSample",
        R"(<TfrmKvSample Caption="客戶資料"><lblName Caption="名稱"/><lblCode Caption="代碼"/></TfrmKvSample>)");
    langFile("CHT", "TfrmKvSampleChild",
             R"(<TfrmKvSampleChild><lblName Caption="客戶名稱"/></TfrmKvSampleChild>)");

    // Files apply from ancestor to descendant. TfrmKvSample's file sets the caption and lblCode,
    // the child's file then overrides lblName, and the shipped TKVForm file sets the charset.
    std::unique_ptr<TfrmKvSampleChild> child(plat::Create<TfrmKvSampleChild>());
    EXPECT_EQ(child->GetUIConvertKind(), 2);
    child->Show();
    EXPECT_EQ(find<plat::TLabel>(child.get(), "lblName")->Caption(), QStringLiteral("客戶名稱"));
    EXPECT_EQ(find<plat::TLabel>(child.get(), "lblCode")->Caption(), QStringLiteral("代碼"));
    EXPECT_EQ(child->Caption(), QStringLiteral("客戶資料"));
    EXPECT_EQ(child->Font()->Charset(), 136) << "the shipped CHT file of TKVForm";

    // Without ancestors only the class's own file counts.
    std::unique_ptr<TfrmKvSampleChild> own(plat::Create<TfrmKvSampleChild>());
    // With LanguageOnShow off and LoadWindowLanguage(false), only TfrmKvSampleChild.Lng is read,
    // so lblCode keeps its design text.
    own->LanguageOnShow = false;
    own->LoadWindowLanguage(false);
    EXPECT_EQ(find<plat::TLabel>(own.get(), "lblName")->Caption(), QStringLiteral("客戶名稱"));
    EXPECT_EQ(find<plat::TLabel>(own.get(), "lblCode")->Caption(), QStringLiteral("代码"));
}

TEST_F(KVFormTest, DamagedLanguageFileIsSkippedAndLogged)
{
    interfaceCodePage(950);
    // The ancestor's file is not well-formed XML because lblName is never closed. The whole file
    // is skipped, while the child's file and the shipped TKVForm file still apply.
    langFile("CHT", "TfrmKvSample", R"(<TfrmKvSample><lblName Caption="名稱"></TfrmKvSample>)");
    langFile("CHT", "TfrmKvSampleChild",
             R"(<TfrmKvSampleChild><lblCode Caption="代碼"/></TfrmKvSampleChild>)");
    std::unique_ptr<TfrmKvSampleChild> form(plat::Create<TfrmKvSampleChild>());
    form->Show();
    EXPECT_TRUE(form->widget()->isVisible());
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblName")->Caption(), QStringLiteral("名称"));
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblCode")->Caption(), QStringLiteral("代碼"));
    EXPECT_EQ(form->Font()->Charset(), 136) << "the base window's file still applies";
    // Exactly one Alert_language_ log appears under the client folder, and it names the damaged
    // file.
    QStringList logs = QDir(dir.filePath(QStringLiteral("Log"))).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs.first().startsWith(QStringLiteral("Alert_language_")));
    const QByteArray log = dir.readFile(QStringLiteral("Log/") + logs.first());
    EXPECT_TRUE(log.contains("TfrmKvSample.Lng")) << log.constData();
}

TEST_F(KVFormTest, WindowWithoutLanguageFilesKeepsItsTexts)
{
    interfaceCodePage(950);
    // No CHT file exists for this class, so Show changes no text.
    std::unique_ptr<TfrmKvSample> form(plat::Create<TfrmKvSample>());
    form->Show();
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblName")->Caption(), QStringLiteral("名称"));
    // Converting once turns the design texts Traditional.
    form->ConvertOnce();
    // A second call must leave the texts as one conversion made them.
    form->ConvertOnce();
    EXPECT_TRUE(form->Converted);
    EXPECT_EQ(find<plat::TLabel>(form.get(), "lblName")->Caption(), QStringLiteral("名稱"));
    EXPECT_EQ(find<plat::TEdit>(form.get(), "edName")->Text(), QStringLiteral("華東貿易"));
}

TEST_F(KVFormTest, LanguageTextsFallBackToTheConvertedDefault)
{
    interfaceCodePage(950);
    // Only sNoRows is in the file. Another name falls back to the default, turned Traditional when
    // the third argument is true and given back as is when it is false.
    langFile("CHT", "TQBEForm", R"(<TQBEForm><sNoRows Msg="查無資料"/></TQBEForm>)");
    std::unique_ptr<TKVForm> form(plat::Create<TKVForm>());
    EXPECT_EQ(form->GetLangText(QStringLiteral("TQBEForm"), QStringLiteral("sNoRows"), true,
                                QStringLiteral("没有数据")),
              QStringLiteral("查無資料"));
    EXPECT_EQ(form->GetLangText(QStringLiteral("TQBEForm"), QStringLiteral("sOther"), true,
                                QStringLiteral("没有数据")),
              QStringLiteral("沒有數據"));
    EXPECT_EQ(form->GetLangText(QStringLiteral("TQBEForm"), QStringLiteral("sOther"), false,
                                QStringLiteral("没有数据")),
              QStringLiteral("没有数据"));
}

TEST_F(KVFormTest, WindowShowsItsComponentsOffscreen)
{
    // Each form is rendered offscreen at its design size of 400 by 191, once for a Simplified and
    // once for a Traditional interface.
    for (const int codePage : { 936, 950 }) {
        interfaceCodePage(codePage);
        std::unique_ptr<TfrmKvSample> form(plat::Create<TfrmKvSample>());
        form->Show();
        form->ConvertOnce();
        auto *edit = find<plat::TEdit>(form.get(), "edName");
        ASSERT_TRUE(edit->widget()->isVisible());
        // The shot is saved and loaded again so the check covers the written PNG as well as the
        // grab.
        const QImage shot = form->widget()->grab().toImage();
        const QString png = dir.filePath(QStringLiteral("kvform%1.png").arg(codePage));
        ASSERT_TRUE(shot.save(png));
        const QImage loaded(png);
        ASSERT_FALSE(loaded.isNull());
        EXPECT_EQ(loaded.size(), QSize(400, 191));
        QSet<QRgb> colours;
        // Sampling every third pixel; more than three distinct colours means controls were drawn,
        // not just a plain background.
        for (int y = 0; y < loaded.height(); y += 3)
            for (int x = 0; x < loaded.width(); x += 3)
                colours.insert(loaded.pixel(x, y));
        EXPECT_GT(colours.size(), 3) << codePage;
        // When ZAMI_KEEP_SCREENSHOTS names a folder, each shot is also kept there.
        if (const QByteArray keep = qgetenv("ZAMI_KEEP_SCREENSHOTS"); !keep.isEmpty())
            shot.save(QString::fromLocal8Bit(keep)
                      + QStringLiteral("/TfrmKvSample_%1.png").arg(codePage));
    }
}

#include "tst_kvform.moc"
