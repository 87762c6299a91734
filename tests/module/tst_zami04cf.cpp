/*
 * Checks that the window built by TfrmZami04::NewWindow has its expected layout, its data module
 * and data bindings, its edit focus order, and language files that match its components. Each test
 * gets a new fixture, so a new window. Settings are compared against literal values, and the
 * language files are read from ZAMI_SOURCE_DIR. The language test reads the XML of each file and
 * resolves every element against the window or its data module.
 */
#include "controls/kvredit.h"
#include "kernel/release.h"
#include "module/zami04cd.h"
#include "module/zami04cf.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/wwdbgrid.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

// Members are built in declaration order, so hosted exists before NewWindow runs. Members are
// destroyed in reverse order, so hosted also outlives the window.
struct WindowFixture : ::testing::Test
{
    THostedCreation hosted;
    // NewWindow returns a base pointer, and the static_cast assumes it is a TfrmZami04. The
    // unique_ptr deletes the window when each test ends.
    std::unique_ptr<TfrmZami04> window { static_cast<TfrmZami04 *>(TfrmZami04::NewWindow()) };
};

} // namespace

TEST_F(WindowFixture, DesignedAsTheProgramNeedsIt)
{
    // The expected width depends on isRelease7(): 441 when it returns true, 504 otherwise.
    EXPECT_EQ(window->Width(), isRelease7() ? 441 : 504);
    EXPECT_EQ(window->DataModuleClass(), &TdmZami04::staticMetaObject);
    ASSERT_NE(window->dmZami04, nullptr);
    EXPECT_EQ(window->DataModule, window->dmZami04);
    EXPECT_EQ(window->dmZami04->Name(), u"dmZami04"_s);
    EXPECT_EQ(window->Version, u"20020708-3.1.0.0"_s);

    // Each row holds one edit's expected name, geometry, tab order, field and caption.
    // SCOPED_TRACE tags any failure with that row's name.
    const struct
    {
        TKvDBEdit *edit;
        const char *name;
        int left, top, width, tabOrder;
        const char *field, *caption;
    } edits[] = {
        { window->edMA001, "edMA001", 121, 21, 74, 0, "MA001", "合同品号类别编号" },
        { window->edMA002, "edMA002", 121, 66, 195, 1, "MA002", "合同品号类别名称" },
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.edit, nullptr);
        EXPECT_EQ(e.edit->Name(), QLatin1String(e.name));
        EXPECT_EQ(e.edit->Parent(), window->tbsHead1);
        EXPECT_EQ(e.edit->Left(), e.left);
        EXPECT_EQ(e.edit->Top(), e.top);
        EXPECT_EQ(e.edit->Width(), e.width);
        EXPECT_EQ(e.edit->TabOrder(), e.tabOrder);
        EXPECT_EQ(e.edit->DataField(), QLatin1String(e.field));
        EXPECT_EQ(e.edit->Caption(), QString::fromUtf8(e.caption));
        // Bound to the module's records through the window's data source.
        ASSERT_NE(e.edit->DataSource(), nullptr);
        // cdsMain is cast to the base TDataSet so that the two pointers compare as the same type.
        EXPECT_EQ(e.edit->DataSource()->DataSet(),
                  static_cast<plat::TDataSet *>(window->dmZami04->cdsMain));
    }
}

// A new record starts in the code, a change in the name.
TEST_F(WindowFixture, CodeFirstOnAddNameFirstOnEdit)
{
    // Both controls are cleared first, so the checks below prove that LoadClientSettings assigns
    // them itself.
    window->FirstEditControl = nullptr;
    window->SecondEditControl = nullptr;
    window->LoadClientSettings();
    EXPECT_EQ(window->FirstEditControl, window->edMA001);
    EXPECT_EQ(window->SecondEditControl, window->edMA002);
}

// Every language file of the program names components that exist and
// properties they have, in each interface; the captions are the language's own.
TEST_F(WindowFixture, LanguageFilesNameWhatExists)
{
    // Each language row is checked against both class files. For example, CHS with TfrmZami04
    // reads MultiLanguage/CHS/TfrmZami04.Lng.
    const struct
    {
        const char *language, *code, *name;
    } captions[] = {
        { "CHS", "合同品号类别编号", "合同品号类别名称" },
        { "CHT", "合同品號類別編號", "合同品號類別名稱" },
        { "ENG", "Category code", "Category name" },
    };
    for (const auto &c : captions) {
        for (const char *cls : { "TfrmZami04", "TdmZami04" }) {
            const QString path = QStringLiteral(ZAMI_SOURCE_DIR "/MultiLanguage/%1/%2.Lng")
                                     .arg(QLatin1String(c.language), QLatin1String(cls));
            SCOPED_TRACE(path.toStdString());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Element names are looked up under this root: the window for its own file, the data
            // module for the module's file.
            const plat::TComponent *root = QLatin1String(cls) == u"TfrmZami04"
                ? static_cast<plat::TComponent *>(window.get())
                : window->dmZami04;
            QXmlStreamReader xml(&file);
            int elements = 0;
            QHash<QString, QString> texts;
            // Only start elements are counted, and the root element named after the class is
            // skipped. Every other element must name a component under root.
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement
                    || xml.name() == QLatin1String(cls))
                    continue;
                ++elements;
                const plat::TComponent *component = root->FindComponent(xml.name().toString());
                ASSERT_NE(component, nullptr) << xml.name().toString().toStdString();
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    // indexOfProperty returns -1 for a property the component's meta-object lacks,
                    // so any unknown attribute fails here.
                    EXPECT_GE(component->metaObject()->indexOfProperty(a.name().toLatin1()), 0)
                        << a.name().toString().toStdString();
                    // If an element has several attributes, the value of the last one is the one
                    // kept for its component.
                    texts[xml.name().toString()] = a.value().toString();
                }
            }
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            EXPECT_EQ(elements, 2);
            // The window file keys its captions on the edit names, and the module file keys them
            // on the field components.
            const QString code
                = QLatin1String(cls) == u"TfrmZami04" ? u"edMA001"_s : u"cdsMainMA001"_s;
            const QString name
                = QLatin1String(cls) == u"TfrmZami04" ? u"edMA002"_s : u"cdsMainMA002"_s;
            EXPECT_EQ(texts.value(code), QString::fromUtf8(c.code));
            EXPECT_EQ(texts.value(name), QString::fromUtf8(c.name));
        }
    }
}
