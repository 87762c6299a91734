/*
 * Tests the name-based property helpers on a data source: reading and writing string, ordinal and
 * event properties, asking a property's kind, and setting a value through a path. Unknown or empty
 * names and a null object give empty or zero results, setters then do nothing, and SetPropByPath
 * returns false. A value of the wrong kind throws EPropertyError from the direct setters, but
 * SetPropByPath only returns false.
 */
#include "kernel/proputils.h"
#include "platform/data/datasource.h"

#include <gtest/gtest.h>

using namespace zami;
using plat::TTypeKind;

TEST(PropUtils, MissingPropertiesAreNeverAnError)
{
    plat::TDataSource source;
    // Each helper is tried on a real object lacking the property and on null, with both an
    // ordinary and an empty name.
    for (QObject *object : { static_cast<QObject *>(&source), static_cast<QObject *>(nullptr) }) {
        for (const QString &name : { QStringLiteral("Caption"), QString() }) {
            EXPECT_FALSE(HasProp(object, name));
            EXPECT_EQ(GetPropKind(object, name), TTypeKind::tkUnknown);
            EXPECT_EQ(GetStrPropByName(object, name), QString());
            EXPECT_EQ(GetOrdPropByName(object, name), 0);
            EXPECT_TRUE(GetMethodPropByName(object, name).isEmpty());
            SetStrPropByName(object, name, QStringLiteral("x"));
            SetOrdPropByName(object, name, 1);
            SetMethodPropByName(object, name, plat::Method());
            EXPECT_FALSE(SetPropByPath(object, name, 1));
        }
    }
}

TEST(PropUtils, ReadsAndWritesByNameAndRefusesWrongKinds)
{
    plat::TComponent owner;
    auto *source = new plat::TDataSource(&owner);
    // Property names match regardless of case, so "name" sets Name.
    SetStrPropByName(source, QStringLiteral("name"), QStringLiteral("dsMain"));
    EXPECT_EQ(GetStrPropByName(source, QStringLiteral("Name")), QStringLiteral("dsMain"));
    SetOrdPropByName(source, QStringLiteral("Tag"), 7);
    EXPECT_EQ(GetOrdPropByName(source, QStringLiteral("Tag")), 7);
    SetOrdPropByName(source, QStringLiteral("Enabled"), 0);
    EXPECT_EQ(GetOrdPropByName(source, QStringLiteral("Enabled")), 0);
    EXPECT_EQ(GetPropKind(source, QStringLiteral("Enabled")), TTypeKind::tkEnumeration);
    EXPECT_THROW(SetStrPropByName(source, QStringLiteral("Tag"), QStringLiteral("seven")),
                 plat::EPropertyError);
    EXPECT_FALSE(SetPropByPath(source, QStringLiteral("Tag"), QStringLiteral("seven")));
    // SetPropByPath trims the spaces around the name and converts the text "9" to the ordinal
    // value.
    EXPECT_TRUE(SetPropByPath(source, QStringLiteral(" Tag "), QStringLiteral("9")));
    EXPECT_EQ(source->Tag(), 9);
    // The dotted path into Font gives false here.
    EXPECT_FALSE(SetPropByPath(source, QStringLiteral("Font.Name"), QStringLiteral("Tahoma")));

    // Events: read, save, clear and put back.
    int calls = 0;
    source->OnStateChange = [&](QObject *) { ++calls; };
    const plat::Method saved = GetMethodPropByName(source, QStringLiteral("OnStateChange"));
    EXPECT_FALSE(saved.isEmpty());
    // An empty Method clears the handler, so the event then does nothing; putting the saved Method
    // back restores the same handler.
    SetMethodPropByName(source, QStringLiteral("OnStateChange"), plat::Method());
    source->OnStateChange(source);
    EXPECT_EQ(calls, 0);
    SetMethodPropByName(source, QStringLiteral("OnStateChange"), saved);
    source->OnStateChange(source);
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(SetMethodPropByName(source, QStringLiteral("OnDataChange"), saved),
                 plat::EPropertyError)
        << "another signature";
}
