#pragma once

#include "platform/components/component.h"
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "platform/widgets/stringaligngrid.h"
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
    //! Fills a condition row (added when missing): field, operator, value, logic.
    static void setRow(plat::TStringAlignGrid *grid, int row, const QString &field,
                       const QString &op, const QString &value,
                       const QString &logic = QStringLiteral("AND"))
    {
        while (grid->RowCount() <= row)
            grid->InsertRow(grid->RowCount());
        grid->SetCells(0, row, field);
        grid->SetCells(1, row, op);
        grid->SetCells(2, row, value);
        grid->SetCells(3, row, logic);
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
