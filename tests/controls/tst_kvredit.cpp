/*
 * Tests TKvDBEdit, a data-aware edit with an attached label. The fixture binds it to the
 * six-character MA001 field of an appended record, and input is typed one character at a time. The
 * checks cover the byte limit in the data code page, label placement, the label following the
 * editor's state, and creation from a form resource.
 */
#include "controls/kvredit.h"
#include "platform/components/formloader.h"
#include "platform/components/formresource.h"
#include "platform/core/exception.h"
#include "platform/data/datasource.h"
#include "platform/widgets/form.h"
#include "platform/widgets/stdcontrols.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

struct KvEditFixture : ::testing::Test
{
    plat::TForm form;
    plat::TDataSet ds;
    plat::TDataSource src;
    TKvDBEdit *edit = new TKvDBEdit(&form);

    void SetUp() override
    {
        // MA001's size of 6 becomes the edit's byte limit. QTY, an integer field, gives a limit of
        // 0.
        ds.FieldDefs() = { { u"MA001"_s, plat::ftString, 6 }, { u"QTY"_s, plat::ftInteger, 0 } };
        ds.Open();
        ds.Append();
        src.SetDataSet(&ds);
        edit->SetParent(&form);
        edit->SetDataSource(&src);
        edit->SetDataField(u"MA001"_s);
    }
    QLineEdit *line() const { return static_cast<QLineEdit *>(edit->widget()); }
};

// Types each character as a key of its own, as a user's input method does.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// The stored value is counted in bytes of the data code page: a GB
// character takes two of the field's six.
TEST_F(KvEditFixture, TakesNoMoreThanTheFieldHoldsInItsCodePage)
{
    // With ASCII at one byte and these characters at two, "A合同品B" keeps A, 合 and 同 for 5 bytes. It
    // refuses 品, which would make 7, then takes B to reach exactly 6.
    const struct
    {
        QString typed;
        QString kept;
    } cases[] = {
        { u"ABCDEFGH"_s, u"ABCDEF"_s },
        { u"合同品号类别"_s, u"合同品"_s },
        { u"A合同品B"_s, u"A合同B"_s },
        { u"合同品"_s, u"合同品"_s },
    };
    EXPECT_EQ(edit->ByteLimit(), 6);
    for (const auto &c : cases) {
        // Cleared so each case starts from an empty edit.
        line()->clear();
        typeText(line(), c.typed);
        EXPECT_EQ(line()->text(), c.kept) << c.typed.toStdString();
    }
    // What the edit keeps fits the field without a conversion error.
    QTest::keyClick(line(), Qt::Key_Return);
    // Return posts the text to the field. The last case left 合同品, which is exactly six bytes.
    EXPECT_EQ(ds.FieldByName(u"MA001"_s)->AsString(), u"合同品"_s);

    edit->SetDataField(u"QTY"_s);
    EXPECT_EQ(edit->ByteLimit(), 0);
}

TEST_F(KvEditFixture, LabelFollowsTheEditor)
{
    form.widget()->show();
    edit->SetBounds(121, 21, 74, 21);
    edit->SetCaption(u"合同品号类别编号"_s);
    plat::TLabel *label = edit->EditLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), u"EditLabel"_s);
    EXPECT_EQ(label->Parent(), edit->Parent());
    label->SetHeight(13);
    // The label's width depends on its caption and font, so it is read instead of fixed.
    const int w = label->Width();

    // Left and right place the label 4 pixels from the editor's sides with its top at 25. Above
    // and below place it 4 pixels from the editor's top or bottom edge, keeping the left at 121.
    const struct
    {
        int position, left, top;
    } cases[] = {
        { lpLeft, 121 - w - 4, 21 + 4 },
        { lpRight, 121 + 74 + 4, 21 + 4 },
        { lpAbove, 121, 21 - 13 - 4 },
        { lpBelow, 121, 21 + 21 + 4 },
    };
    for (const auto &c : cases) {
        edit->SetLabelPosition(c.position);
        EXPECT_EQ(label->Left(), c.left) << c.position;
        EXPECT_EQ(label->Top(), c.top) << c.position;
    }
    edit->SetLabelPosition(lpLeft);
    edit->SetLabelSpacing(10);
    EXPECT_EQ(label->Left(), 121 - w - 10);
    // A negative spacing throws and leaves the earlier 10 in place.
    EXPECT_THROW(edit->SetLabelSpacing(-1), plat::Exception);
    EXPECT_EQ(edit->LabelSpacing(), 10);

    // Moving, disabling and hiding the editor carries the label along.
    edit->SetTop(60);
    // The label keeps the same offset of 4 from the editor's new top.
    EXPECT_EQ(label->Top(), 60 + 4);
    edit->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
    edit->SetVisible(false);
    EXPECT_FALSE(label->Visible());
    edit->SetVisible(true);
    EXPECT_TRUE(label->Visible());
}

TEST(KvEditResource, IsPlacedByAFormResource)
{
    // The resource gives no label settings, so lpLeft and a spacing of 4 are the defaults. The
    // widget takes the component's name.
    registerKvEditControls();
    plat::TForm form;
    plat::applyFormResource(&form,
                            plat::parseFormResource(uR"(
form TForm {
  edMA001: TKvDBEdit { Left = 121; Top = 21; Width = 74; Caption = "合同品号类别编号"; TabOrder = 0 }
}
)"_s,
                                                    u"test.form"_s));
    auto *edit = qobject_cast<TKvDBEdit *>(form.FindComponent(u"edMA001"_s));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Caption(), u"合同品号类别编号"_s);
    EXPECT_EQ(edit->LabelPosition(), lpLeft);
    EXPECT_EQ(edit->LabelSpacing(), 4);
    EXPECT_EQ(edit->widget()->objectName(), u"edMA001"_s);
}
