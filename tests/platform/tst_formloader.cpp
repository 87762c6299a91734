/*
 * Tests that creating a form class builds it from per-class text resources, applying the
 * ancestor's resource before the descendant's. Each test writes resources named after the class
 * into a temporary folder registered as a resource source. TfrmSample and TfrmSampleChild append
 * to a shared calls list from the methods the resources bind to events, which shows which handlers
 * ran and in what order. TLoadProbe writes to a static log whenever its Note is set or it is told
 * Loaded, recording whether it was loading at that moment. The tests cover inherited properties,
 * owner and parent links, painting offscreen, error messages that name file, line and item, and
 * the order of Loaded calls, including a resource that fails part way.
 */
#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/widgets/form.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "testenv.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace plat;

// The class the base resource designs. Its Q_INVOKABLE methods are the handler names that follow
// '->' in the resources.
class TfrmSample : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
    // Every bound handler appends one entry, so comparing this list shows both which handlers ran
    // and their order.
    QStringList calls;
    // Bound to OnCreate in baseForm. The first test expects exactly one entry after creating the
    // derived form, so the inherited binding fires once and not once per resource.
    Q_INVOKABLE void FormCreate(QObject *sender) { calls << QStringLiteral("FormCreate"); }
    Q_INVOKABLE void btnOkClick(QObject *sender)
    {
        // Appends the sender's object name, e.g. "btnOkClick:btnOk", which shows the button passes
        // itself as sender.
        calls << QStringLiteral("btnOkClick:") + sender->objectName();
    }
};

// Designed by childForm on top of baseForm. Because it derives from TfrmSample, handlers named in
// either resource resolve on it.
class TfrmSampleChild : public TfrmSample
{
    Q_OBJECT
public:
    using TfrmSample::TfrmSample;
    // Bound to cboKind's OnChange. ItemIndex = 1 is applied while loading, yet the first test sees
    // only FormCreate before SetItemIndex(2), so a value set during loading does not raise this
    // event.
    Q_INVOKABLE void cboKindChange(QObject *sender) { calls << QStringLiteral("cboKindChange"); }
};

// Notes whether it was loading when its Note was set, and when it is told Loaded.
class TLoadProbe : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Note READ Note WRITE SetNote)
public:
    using TComponent::TComponent;
    // Shared by every probe and kept across tests, so each check clears it just before applying a
    // resource.
    static inline QStringList log;
    QString Note() const { return m_note; }
    void SetNote(const QString &note)
    {
        m_note = note;
        // The resource sets properties through Note's WRITE accessor, so a component that is
        // loading logs " set while loading". A component made in code before loading logs plain "
        // set", which shows it is never put into the loading state.
        log << Name()
                + (IsLoading() ? QStringLiteral(" set while loading") : QStringLiteral(" set"));
    }

protected:
    void Loaded() override
    {
        // The expected logs only ever contain " Loaded", so the loading flag is already off when
        // Loaded is called.
        log << Name()
                + (IsLoading() ? QStringLiteral(" Loaded while loading")
                               : QStringLiteral(" Loaded"));
    }

private:
    QString m_note;
};

namespace {

// Base resource. Root properties include a dotted path into the Font sub-object, and semicolons
// separate several properties on one line. "name: Class { }" creates a component; pnlTop nests two
// children; OnClick -> btnOkClick binds an event; Panels is a collection written as a list of
// blocks.
const char *const baseForm = R"(form TfrmSample {
  Caption = "样本"
  Width = 400
  Height = 191
  Font.Name = "WenQuanYi Zen Hei"
  Font.Height = -13
  KeyPreview = True
  Position = poScreenCenter
  OnCreate -> FormCreate
  pnlTop: TPanel {
    Align = alTop
    Height = 41
    lblName: TLabel { Caption = "名称"; Left = 8; Top = 12 }
    edName: TEdit { Left = 60; Top = 8; Text = "甲乙" }
  }
  btnOk: TSpeedButton {
    Left = 8; Top = 60; Width = 75; Height = 25; Caption = "确定"
    OnClick -> btnOkClick
  }
  sbMain: TStatusBar {
    Panels = [ { Text = "就绪"; Width = 80 }, { Text = "1/10" } ]
  }
}
)";

// Child resource. A name with no class (pnlTop { }) changes the inherited component. Parent =
// pnlTop puts the new combo inside the inherited panel while its owner stays the form.
const char *const childForm = R"(form TfrmSampleChild {
  Caption = "派生"
  pnlTop { Color = clRed }
  cboKind: TComboBox {
    Parent = pnlTop
    Left = 200; Top = 8
    Items = [ "甲", "乙", "丙" ]
    ItemIndex = 1
    OnChange -> cboKindChange
  }
  lvList: TListView {
    Left = 8; Top = 90; Width = 300; Height = 60
    ViewStyle = vsReport
    Columns = [ { Caption = "代码"; Width = 60 }, { Caption = "名称"; Width = 120 } ]
    Items = [ { Caption = "A01"; SubItems = [ "一" ] } ]
  }
}
)";

// Registers its own temporary folder as a resource source and unregisters it on destruction, so
// each test or case sees only the files it wrote. dir is declared as a member, so it outlives the
// destructor body and the folder is unregistered before it is deleted.
struct FormFolder
{
    zt::TempDir dir;
    FormFolder() { addFormResourceFolder(dir.path()); }
    ~FormFolder() { removeFormResourceFolder(dir.path()); }
    void write(const QString &cls, const char *text) const
    {
        // Files are named class + ".form". The error messages below begin with that file name,
        // which matches how the loader finds a class's resource.
        dir.writeFile(cls + QStringLiteral(".form"), QByteArray(text));
    }
};

} // namespace

TEST(FormLoader, BuildsTheClassChainAncestorsFirst)
{
    FormFolder folder;
    folder.write(QStringLiteral("TfrmSample"), baseForm);
    folder.write(QStringLiteral("TfrmSampleChild"), childForm);
    // Create applies TfrmSample's resource, then TfrmSampleChild's. The child's Caption wins,
    // while Width, Position and KeyPreview come only from the base.
    std::unique_ptr<TfrmSampleChild> form(Create<TfrmSampleChild>());

    EXPECT_EQ(form->Caption(), QStringLiteral("派生"));
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(form->calls, QStringList { QStringLiteral("FormCreate") });

    // Owner: everything in creation order; visual parent: the nesting.
    QStringList names;
    // Components() lists every component the form owns in creation order: the base's five, nested
    // ones included, then the child's two.
    for (TComponent *c : form->Components())
        names << c->Name();
    EXPECT_EQ(
        names,
        (QStringList { "pnlTop", "lblName", "edName", "btnOk", "sbMain", "cboKind", "lvList" }));
    // qobject_cast yields null when the name is missing or the class differs, so the ASSERT that
    // follows checks both.
    auto *panel = qobject_cast<TPanel *>(form->FindComponent(QStringLiteral("pnlTop")));
    auto *label = qobject_cast<TLabel *>(form->FindComponent(QStringLiteral("lblName")));
    auto *combo = qobject_cast<TComboBox *>(form->FindComponent(QStringLiteral("cboKind")));
    ASSERT_TRUE(panel && label && combo);
    EXPECT_EQ(label->Owner(), form.get());
    EXPECT_EQ(label->Parent(), panel);
    EXPECT_EQ(combo->Parent(), panel);
    // clRed comes from the child's pnlTop block and lands on the same inherited object the base
    // created.
    EXPECT_EQ(panel->Color(), clRed);
    // The resource gives the panel only a Height. With alTop it is stretched to the form's width,
    // 400.
    EXPECT_EQ(panel->Width(), 400) << "aligned to the top";
    // The label sets no Font, so it takes the form's Font.Height of -13 through its parent.
    EXPECT_EQ(label->Font()->Height(), -13) << "parent font";
    EXPECT_EQ(combo->ItemIndex(), 1);
    auto *list = qobject_cast<TListView *>(form->FindComponent(QStringLiteral("lvList")));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Column(1)->Caption(), QStringLiteral("名称"));
    EXPECT_EQ(list->Item(0)->SubItems(), QStringList { QStringLiteral("一") });

    // Bound handlers run; an event can be read, cleared and put back.
    auto *button = qobject_cast<TSpeedButton *>(form->FindComponent(QStringLiteral("btnOk")));
    ASSERT_TRUE(button);
    button->Click();
    combo->SetItemIndex(2);
    // mid(1) skips the FormCreate entry from creation.
    EXPECT_EQ(form->calls.mid(1), (QStringList { "btnOkClick:btnOk", "cboKindChange" }));
    // Putting an empty Method unbinds the event, so Click adds nothing and the size stays 3.
    // Restoring the saved Method rebinds the same handler, and the next Click brings the size to
    // 4.
    const Method saved = button->getOnClick();
    button->setOnClick(Method());
    button->Click();
    EXPECT_EQ(form->calls.size(), 3);
    button->setOnClick(saved);
    button->Click();
    EXPECT_EQ(form->calls.size(), 4);
}

TEST(FormLoader, WindowShowsItsComponentsOffscreen)
{
    FormFolder folder;
    folder.write(QStringLiteral("TfrmSample"), baseForm);
    folder.write(QStringLiteral("TfrmSampleChild"), childForm);
    std::unique_ptr<TfrmSampleChild> form(Create<TfrmSampleChild>());
    // Show makes the child controls visible. The grab then paints the form with the size from the
    // base resource, 400 by 191.
    form->Show();
    auto *edit = qobject_cast<TEdit *>(form->FindComponent(QStringLiteral("edName")));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->widget()->isVisible());
    const QImage shot = form->widget()->grab().toImage();
    zt::TempDir out;
    const QString png = out.filePath(QStringLiteral("sample.png"));
    // Saving and reloading the image as PNG checks the pixels survive a real file, not only the
    // in-memory image.
    ASSERT_TRUE(shot.save(png));
    const QImage loaded(png);
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(400, 191));
    // Not one flat colour: the designed components were painted.
    QSet<QRgb> colours;
    // Samples every third pixel in both directions. More than three distinct colours means more
    // than a flat background was drawn.
    for (int y = 0; y < loaded.height(); y += 3)
        for (int x = 0; x < loaded.width(); x += 3)
            colours.insert(loaded.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    // Only when the variable names a folder is the grab also saved there for inspection. Otherwise
    // the test writes nothing more.
    if (const QByteArray keep = qgetenv("ZAMI_KEEP_SCREENSHOTS"); !keep.isEmpty())
        shot.save(QString::fromLocal8Bit(keep) + QStringLiteral("/TfrmSampleChild.png"));
}

TEST(FormLoader, BadResourcesNameFileLineAndItem)
{
    struct Case
    {
        const char *child;
        const char *message;
    };
    const Case cases[] = {
        { "form TfrmSampleChild {\n  x: TPanl {}\n}",
          "TfrmSampleChild.form:2: x: unknown class TPanl" },
        { "form TfrmSampleChild {\n\n  btnOk { OnClick -> btnNoSuchClick }\n}",
          "TfrmSampleChild.form:3: btnOk: unknown handler btnNoSuchClick" },
        { "form TfrmSampleChild {\n  btnOk { Captoin = \"x\" }\n}",
          "TfrmSampleChild.form:2: btnOk: unknown property Captoin" },
        { "form TfrmSampleChild {\n  pnlTop { Align = alMiddle }\n}",
          "TfrmSampleChild.form:2: pnlTop: Invalid property value for Align: alMiddle" },
        { "form TfrmSampleChild {\n  nothere { Left = 1 }\n}",
          "TfrmSampleChild.form:2: nothere: no inherited component of that name" },
        { "form TfrmSampleChild {\n  pnlTop: TPanel {}\n}",
          "TfrmSampleChild.form:2: pnlTop: a component of that name exists" },
        { "form TfrmOther {\n}",
          "TfrmSampleChild.form:1: TfrmOther: the resource of "
          "TfrmSampleChild designs TfrmOther" },
        { "form TfrmSampleChild {\n  Left = [\n}",
          "TfrmSampleChild.form:3: TfrmSampleChild: "
          "expected a value, found '}'" },
    };
    for (const Case &c : cases) {
        // A new folder per case, so each case has its own registration and its own files.
        FormFolder folder;
        folder.write(QStringLiteral("TfrmSample"), baseForm);
        folder.write(QStringLiteral("TfrmSampleChild"), c.child);
        try {
            // delete frees the form if Create wrongly succeeds, and ADD_FAILURE then records the
            // missing error.
            delete Create<TfrmSampleChild>();
            ADD_FAILURE() << "no error for " << c.child;
        } catch (const EFormResourceError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.child;
        }
    }
}

// Registering TLoadProbe lets "a: TLoadProbe" create an instance by class name. The expected log
// shows properties being set while loading for root and for a, and byCode (made in code) being set
// outside loading. Loaded then runs after the whole resource for root, a and b (b has no
// properties), but not for byCode, which the resource only changed.
TEST(FormLoader, LoadedFollowsTheWholeResourceAndOnlyWhatItRead)
{
    registerComponentClass<TLoadProbe>();
    TLoadProbe root;
    root.SetName(QStringLiteral("root"));
    auto *byCode = new TLoadProbe(&root);
    byCode->SetName(QStringLiteral("byCode"));
    TLoadProbe::log.clear();
    applyFormResource(&root,
                      parseFormResource(QStringLiteral("form TLoadProbe {\n"
                                                       "  Note = \"r\"\n"
                                                       "  a: TLoadProbe { Note = \"a\" }\n"
                                                       "  b: TLoadProbe {}\n"
                                                       "  byCode { Note = \"c\" }\n"
                                                       "}\n"),
                                        QStringLiteral("TLoadProbe.form")));
    EXPECT_EQ(TLoadProbe::log,
              (QStringList { "root set while loading", "a set while loading", "byCode set",
                             "root Loaded", "a Loaded", "b Loaded" }));
    for (const TComponent *c : root.Components())
        EXPECT_FALSE(c->IsLoading()) << qPrintable(c->Name());
    EXPECT_FALSE(root.IsLoading());

    // A resource that fails half way tells nothing and leaves nothing loading.
    TLoadProbe other;
    TLoadProbe::log.clear();
    EXPECT_THROW(
        applyFormResource(&other,
                          parseFormResource(QStringLiteral("form TLoadProbe {\n"
                                                           "  d: TLoadProbe { Note = \"d\" }\n"
                                                           "  e: TLoadProbe { Nope = 1 }\n"
                                                           "}\n"),
                                            QStringLiteral("TLoadProbe.form"))),
        EFormResourceError);
    EXPECT_EQ(TLoadProbe::log, QStringList { "d set while loading" });
    EXPECT_FALSE(other.IsLoading());
    for (const TComponent *c : other.Components())
        EXPECT_FALSE(c->IsLoading()) << qPrintable(c->Name());
}

#include "tst_formloader.moc"
