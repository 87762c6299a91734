/*
 * Tests the TdmZami04 data module: its connection settings, the fields of cdsMain as designed, and
 * the key check that runs when MA001 is set. FakeService, an automation object, serves as both
 * host and validator in TBrokers, while Remote serves pvdMain from an in-memory provider with one
 * record. Dialogs closes each modal message box on a zero-interval timer and records its text, so
 * code that shows a message does not block the test.
 */
#include "kernel/release.h"
#include "memoryprovider.h"
#include "module/zami04cd.h"
#include "platform/core/exception.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "root/brokers.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;
using plat::OleVariant;

namespace {

// The validator and host of a test: CheckValue answers whether the code is
// one of `existing`; the message text of a code is "<code> %s".
class FakeService : public plat::AutomationBase
{
public:
    FakeService()
        : plat::AutomationBase(u"Test.Fake"_s)
    {
        // CheckValue records arguments 0 and 1 and the first element of the array that argument 3
        // refers to, as a/b/c. For example, "CUSMA", "01" and an array starting with "08" give
        // CUSMA/01/08. It answers true only when that element is in `existing`.
        addMethod(u"CheckValue"_s, 5, [this](QList<OleVariant> &a) {
            asked << a[0].toString() + u'/' + a[1].toString() + u'/'
                    + a[3].deref().element(0).toString();
            return OleVariant(existing.contains(a[3].deref().element(0).toString()));
        });
        // Returns argument 1 followed by " %s", so message 000002 with the field label filled in
        // reads "000002 <label>".
        addMethod(u"GetMessage"_s, 2,
                  [this](QList<OleVariant> &a) { return OleVariant(a[1].toString() + u" %s"_s); });
        addProperty(
            u"ProductID"_s, [] { return OleVariant(); }, [](const OleVariant &) {});
        addProperty(
            u"BaseLimited"_s, [] { return OleVariant(); }, [](const OleVariant &) {});
    }
    QStringList existing;
    QStringList asked;
};

// Closes each message box as it comes up, keeping its text.
struct Dialogs
{
    Dialogs()
    {
        // Interval 0 fires on every pass of the event loop, including the nested loop of a modal
        // dialog, so each box closes soon after it opens.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // With no modal widget open the tick does nothing.
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                QStringList parts;
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    parts << label->text();
                // Label texts are joined and their whitespace collapsed, so the check does not
                // depend on how the box splits its lines.
                texts << parts.join(u' ').simplified();
                dialog->close();
            }
        });
        timer.start();
    }
    QTimer timer;
    QStringList texts;
};

// The main provider of a test: the category table, one record "09".
struct Remote : plat::IRemoteServer
{
    plat::IAppServerProvider *GetProvider(const QString &name) override
    {
        // Only pvdMain is served; any other name gives null.
        return name == u"pvdMain" ? &provider : nullptr;
    }
    zt::MemoryProvider provider { {}, { u"MA001"_s } };
};

// The width is listed for each field but checked below for only a few of them.
struct FieldDesign
{
    const char *name;
    bool text;
    int size;
    const char *label;
    int width;
    bool visible;
};

} // namespace

TEST(Zami04Module, FieldsAsDesigned)
{
    plat::TComponent owner;
    TdmZami04 *dm = plat::Create<TdmZami04>(&owner);

    // The module's design-time connection settings.
    EXPECT_EQ(dm->MIDAS->ServerName(), u"Vemi11S.Class1"_s);
    EXPECT_EQ(dm->MIDAS->ServerGUID(), u"{5D2A9C14-3E7B-4F60-A1C8-72E9B04D6F31}"_s);
    EXPECT_EQ(dm->MIDAS->Address(), u"127.0.0.1"_s);
    EXPECT_EQ(dm->cdsMain->ProviderName(), u"pvdMain"_s);

    QList<FieldDesign> design = {
        { "MA001", true, 6, "合同品号类别编号", 6, true },
        { "MA002", true, 20, "合同品号类别名称", 20, true },
        { "FLAG", false, 0, "FLAG", 10, false },
        { "MODI_DATE", true, 17, "MODI_DATE", 23, false },
        { "MODIFIER", true, 10, "MODIFIER", 10, false },
        { "CREATE_DATE", true, 17, "CREATE_DATE", 23, false },
        { "USR_GROUP", true, 10, "USR_GROUP", 10, false },
        { "CREATOR", true, 10, "CREATOR", 10, false },
        { "COMPANY", true, 10, "COMPANY", 10, false },
    };
    // UDF names in field order: text UDF01 to UDF06, number UDF51 to UDF56, then text UDF07 to
    // UDF12 and number UDF57 to UDF62. The zero padding turns i = 7 into "UDF07" and leaves i = 10
    // as "UDF10".
    static const QByteArrayList udfNames = [] {
        QByteArrayList names;
        for (int i = 1; i <= 6; ++i)
            names << QByteArray("UDF0") + QByteArray::number(i);
        for (int i = 51; i <= 56; ++i)
            names << QByteArray("UDF") + QByteArray::number(i);
        for (int i = 7; i <= 12; ++i)
            names << QByteArray("UDF") + (i < 10 ? "0" : "") + QByteArray::number(i);
        for (int i = 57; i <= 62; ++i)
            names << QByteArray("UDF") + QByteArray::number(i);
        return names;
    }();
    // Release 7 has only the first 12 UDF fields; otherwise there are all 24.
    const int udfs = isRelease7() ? 12 : 24;
    for (int i = 0; i < udfs; ++i) {
        // Blocks of six alternate between text and number: i 0-5 text, 6-11 number, 12-17 text,
        // 18-23 number. Text UDFs are 255 long, with width 20 for the first six and 255 for later
        // ones; number UDFs are 10 wide.
        const bool text = (i / 6) % 2 == 0;
        design.append({ udfNames[i].constData(), text, text ? 255 : 0, udfNames[i].constData(),
                        text ? (i < 6 ? 20 : 255) : 10, false });
    }

    const QList<plat::TField *> fields = dm->cdsMain->Fields();
    // Fields are compared by position, so a field added or moved in the module fails here.
    ASSERT_EQ(fields.size(), design.size());
    for (int i = 0; i < design.size(); ++i) {
        const FieldDesign &d = design[i];
        const plat::TField *f = fields[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(f->FieldName(), QLatin1String(d.name));
        EXPECT_EQ(f->Name(), u"cdsMain"_s + QLatin1String(d.name));
        EXPECT_EQ(qobject_cast<const plat::TStringField *>(f) != nullptr, d.text);
        EXPECT_EQ(qobject_cast<const plat::TFloatField *>(f) != nullptr, !d.text);
        // Size is checked for string fields only; the design gives float fields size 0.
        if (d.text) {
            EXPECT_EQ(f->Size(), d.size);
        }
        EXPECT_EQ(f->DisplayLabel(), QString::fromUtf8(d.label));
        EXPECT_EQ(f->Visible(), d.visible);
    }
    // Display width is checked only on these members.
    EXPECT_EQ(dm->cdsMainMA002->DisplayWidth(), 20);
    EXPECT_EQ(dm->cdsMainMODI_DATE->DisplayWidth(), 23);
    EXPECT_EQ(dm->cdsMainCREATE_DATE->DisplayWidth(), 23);
    EXPECT_EQ(dm->cdsMainUDFText[0]->DisplayWidth(), 20);

    // The published members are the fields of those names.
    EXPECT_EQ(dm->cdsMainMA001, dm->cdsMain->FindField(u"MA001"_s));
    EXPECT_EQ(dm->cdsMainCOMPANY, dm->cdsMain->FindField(u"COMPANY"_s));
    EXPECT_EQ(dm->cdsMainFLAG, dm->cdsMain->FindField(u"FLAG"_s));
    EXPECT_EQ(dm->cdsMainUDFNumber[5], dm->cdsMain->FindField(u"UDF56"_s));
    // The text and number UDF arrays hold null for the fields release 7 lacks: text index 6 is
    // UDF07, and number index 11 is UDF62.
    EXPECT_EQ(dm->cdsMainUDFText[6] != nullptr, !isRelease7());
    EXPECT_EQ(dm->cdsMainUDFNumber[11] != nullptr, !isRelease7());
}

class Zami04KeyCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = plat::Create<TdmZami04>(&owner);
        // Only code 01 exists, so 01 is refused and any other code passes.
        service->existing = { u"01"_s };
        // The same automation object serves as both host and validator.
        brokers.HostObject = OleVariant(std::static_pointer_cast<plat::AutomationObject>(service));
        brokers.Validator = brokers.HostObject;
        brokers.DBName = u"DEMO"_s;
        dm->Brokers = &brokers;
        // The provider serves the columns of the module's fields.
        QList<OleVariant> row;
        // The provider's columns copy the module's fields so that Open matches them; the one row
        // holds 09 in MA001 and nulls elsewhere.
        for (const plat::TField *f : dm->cdsMain->Fields()) {
            remote.provider.Fields.append(
                plat::TFieldDef(f->FieldName(), f->DataType(), f->Size()));
            row.append(f->FieldName() == u"MA001" ? OleVariant(u"09"_s) : OleVariant());
        }
        remote.provider.Rows = { row };
        plat::TClientDataSet *cds = dm->cdsMain;
        cds->SetRemoteServer(&remote);
        cds->Open();
        // The record is left in edit mode, so each test can set MA001 directly and trigger the key
        // check.
        cds->Edit();
    }

    plat::TComponent owner;
    TdmZami04 *dm = nullptr;
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    TBrokers brokers { nullptr };
    Remote remote;
};

// An existing code is refused with message 000002 naming the field, and
// the field keeps what it held; a new code passes; a blank one is not asked.
TEST_F(Zami04KeyCheck, AnExistingCodeIsRefusedWithItsLabel)
{
    // Created before any set, so its timer is already running when a message box opens.
    Dialogs dialogs;
    plat::TField *code = dm->cdsMainMA001;
    code->SetAsString(u"08"_s);
    // One check is made, with the new value 08.
    EXPECT_EQ(service->asked, QStringList { u"CUSMA/01/08"_s });
    EXPECT_TRUE(dialogs.texts.isEmpty());

    // A refused code shows the box and then aborts the assignment with EAbort, so the field still
    // holds 08.
    EXPECT_THROW(code->SetAsString(u"01"_s), plat::EAbort);
    ASSERT_EQ(dialogs.texts.size(), 1);
    EXPECT_EQ(dialogs.texts[0], u"000002 合同品号类别编号"_s);
    EXPECT_EQ(code->AsString(), u"08"_s);

    service->asked.clear();
    // An empty code skips the validator call and shows no message.
    code->SetAsString(QString());
    EXPECT_TRUE(service->asked.isEmpty());
    EXPECT_EQ(dialogs.texts.size(), 1);
}
