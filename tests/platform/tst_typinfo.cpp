/*
 * Checks the runtime type information kept for published properties of standard controls. It
 * covers the type kind and type name each property name maps to, and how writeProperty converts
 * strings, numbers and string lists to a property's type or throws EPropertyError. It also checks
 * which declaration a redeclared property resolves to. Every test calls registerStandardControls
 * before its first lookup.
 */
#include "platform/components/typinfo.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/stdcontrols.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(TypInfo, KindsAndTypeNamesOfPublishedProperties)
{
    registerStandardControls();
    TComboBox combo;
    struct Case
    {
        const char *name;
        TTypeKind kind;
        const char *typeName;
    };
    // Lookup ignores case, since "text" finds Text. Qt's own objectName is not published, so it
    // reads as tkUnknown with an empty type name, the same as an unknown or empty name. Color is
    // an integer kind that still reports the type name TColor.
    const Case cases[] = {
        { "Text", TTypeKind::tkLString, "String" },
        { "text", TTypeKind::tkLString, "String" },
        { "Left", TTypeKind::tkInteger, "Integer" },
        { "Tag", TTypeKind::tkInt64, "qlonglong" },
        { "Enabled", TTypeKind::tkEnumeration, "Boolean" },
        { "Style", TTypeKind::tkEnumeration, "TComboBoxStyle" },
        { "Color", TTypeKind::tkInteger, "TColor" },
        { "Font", TTypeKind::tkClass, "TFont" },
        { "Items", TTypeKind::tkClass, "TStrings" },
        { "OnChange", TTypeKind::tkMethod, "Method" },
        { "objectName", TTypeKind::tkUnknown, "" },
        { "NoSuch", TTypeKind::tkUnknown, "" },
        { "", TTypeKind::tkUnknown, "" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(propertyKind(&combo, QString::fromUtf8(c.name)), c.kind) << c.name;
        EXPECT_EQ(propertyTypeName(&combo, QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.typeName))
            << c.name;
    }
    TFont font;
    // Font Style is a set, and a null object gives tkUnknown instead of failing.
    EXPECT_EQ(propertyKind(&font, QStringLiteral("Style")), TTypeKind::tkSet);
    EXPECT_EQ(propertyKind(nullptr, QStringLiteral("Text")), TTypeKind::tkUnknown);
}

TEST(TypInfo, WritesConvertValuesOrRefuseThem)
{
    registerStandardControls();
    TComboBox combo;
    // Color takes an identifier or a number. The number's low byte is red, so 0x00C8C800 gives red
    // 0, green 200 (0xC8) and blue 200 (0xC8), which is RGB(0, 200, 200).
    writeProperty(&combo, QStringLiteral("Color"), QStringLiteral("clRed"));
    EXPECT_EQ(combo.Color(), clRed);
    writeProperty(&combo, QStringLiteral("Color"), 0x00C8C800);
    EXPECT_EQ(combo.Color(), RGB(0, 200, 200));
    // Surrounding blanks around an enumeration name are trimmed, and a set is written from a list
    // of member names.
    writeProperty(&combo, QStringLiteral("Style"), QStringLiteral("  csDropDownList "));
    EXPECT_EQ(combo.Style(), csDropDownList);
    writeProperty(&combo, QStringLiteral("Left"), QStringLiteral("12"));
    EXPECT_EQ(combo.Left(), 12);
    writeProperty(&combo, QStringLiteral("Enabled"), QStringLiteral("False"));
    EXPECT_FALSE(combo.Enabled());
    writeProperty(combo.Font(), QStringLiteral("Style"), QStringList { "fsBold", "fsItalic" });
    EXPECT_EQ(combo.Font()->Style(), TFontStyles(fsBold | fsItalic));

    // This case list covers an unknown enumeration name, an integer given for an enumeration,
    // non-numeric text for an Integer, an unknown Boolean word, an unknown property and text given
    // for a method property.
    const struct
    {
        const char *name;
        QVariant value;
    } refused[] = {
        { "Style", QStringLiteral("csNoSuch") },
        { "Style", 42 },
        { "Left", QStringLiteral("twelve") },
        { "Enabled", QStringLiteral("maybe") },
        { "NoSuch", 1 },
        { "OnChange", QStringLiteral("handler") },
    };
    for (const auto &r : refused)
        EXPECT_THROW(writeProperty(&combo, QString::fromUtf8(r.name), r.value), EPropertyError)
            << r.name;
    // A refused write leaves the value from the last good write in place.
    EXPECT_EQ(combo.Style(), csDropDownList);
    EXPECT_EQ(combo.Left(), 12);
}

TEST(TypInfo, APropertyPublishedAgainIsTheDerivedClasssOwn)
{
    registerStandardControls();
    // The data-aware edit publishes ReadOnly again over the plain edit's.
    TDBEdit edit;
    writeProperty(&edit, QStringLiteral("ReadOnly"), true);
    EXPECT_TRUE(edit.ReadOnly());
    // The lower-case lookup and its read reach the same declaration that writeProperty set.
    EXPECT_TRUE(publishedProperty(&edit, QStringLiteral("readonly"))->read(&edit).toBool());
}
