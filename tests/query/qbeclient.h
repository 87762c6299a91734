#pragma once

#include "platform/components/component.h"
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "testenv.h"

namespace zt {

//! What the query window's tests stand on: a client installation speaking
//! Simplified Chinese, and a dataset whose fields the tests add.
struct QbeClient
{
    ScopedRegistry registry;
    TempDir client;
    plat::TComponent owner;
    plat::TClientDataSet *ds = new plat::TClientDataSet(&owner);

    //! False when the built language files are missing.
    bool install()
    {
        registry.setOrvane(QStringLiteral("ClientPath"), client.path());
        registry.setAnsiCodePage(936);
        client.writeFile(QStringLiteral("OrvaneC.ini"), "[CodePage]\nUICodePage=936\n");
        return shipLanguageFiles(client, QStringLiteral("CHS"));
    }
    plat::TField *add(const QString &name, plat::TFieldType type, const QString &label,
                      bool visible = true)
    {
        plat::TField *field = plat::TField::create(type, &owner);
        field->SetFieldName(name);
        field->SetDisplayLabel(label);
        field->SetVisible(visible);
        field->SetDataSet(ds);
        return field;
    }
};

} // namespace zt
