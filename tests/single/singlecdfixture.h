/*
 * Records what a single-table data module asks of its window, so tests can set the answers and
 * check the calls afterwards. The answers come from the public fields state, titleSort,
 * colorManaged, paramText, grid and codePage, while the where and order texts are fixed. Each
 * colour call appends a tag to colourCalls in call order. The paint tag carries whatever colourKey
 * returns at that moment. Message dialogs append their text and type to shown and types and always
 * answer OK.
 */
#pragma once

#include "../browse/basecdfixture.h"
#include "single/singlecd.h"

#include <functional>

namespace zt {

using zami::TSingleDataOwner;

// The window side of a single-table module: edit state, posts, sorting
// switch, messages and the colour calls it receives.
class FakeSingleOwner : public plat::TComponent, public TBaseDataOwner, public TSingleDataOwner
{
public:
    int OwnerEditState() const override { return state; }
    bool CheckRequiredFields(plat::TDataSet *) override { return true; }
    void RecordChanged(plat::TDataSet *) override { }

    bool OwnerTitleSortEnabled() const override { return titleSort; }
    bool OwnerColorManaged() const override { return colorManaged; }
    QString OwnerParamText() const override { return paramText; }
    QString OwnerCurrentWhere() const override { return QStringLiteral("MA001 > '00'"); }
    QString OwnerCurrentOrder() const override { return QStringLiteral("MA001"); }
    bool OwnerOpenColorData(const QString &where, const QString &order) override
    {
        colourCalls << QStringLiteral("open:") + where + u'|' + order;
        return true;
    }
    bool OwnerOpenColorDataForKey() override
    {
        colourCalls << QStringLiteral("openForKey");
        return true;
    }
    void OwnerRestoreControlColors() override { colourCalls << QStringLiteral("restore"); }
    void OwnerPaintControls() override { colourCalls << QStringLiteral("paint:") + colourKey(); }
    plat::TwwDBGrid *OwnerBrowseGrid() const override { return grid; }
    // Counts each call and overwrites MODIFIER with DEF when the dataset has that field, so a test
    // can tell from the field's final value whether this ran last.
    void OwnerApplyDefaultTexts(plat::TDataSet *dataSet) override
    {
        ++defaultTexts;
        if (plat::TField *field = dataSet->FindField(QStringLiteral("MODIFIER")))
            field->SetAsString(QStringLiteral("DEF"));
    }
    QString OwnerConvertUIText(const QString &text) const override { return text; }
    QString OwnerUICodePage() const override { return codePage; }
    int OwnerMessageDlg(const QString &text, plat::TMsgDlgType type,
                        const plat::TMsgDlgButtons &) override
    {
        shown << text;
        types << type;
        return plat::mrOk;
    }

    //! The key of the colour record current when the window paints.
    std::function<QString()> colourKey = [] { return QString(); };

    // The value OwnerEditState reports; the tests use 0 while browsing, 1 for editing and 2 for
    // inserting.
    int state = 0;
    bool titleSort = true;
    bool colorManaged = false;
    QString paramText;
    plat::TwwDBGrid *grid = nullptr;
    int defaultTexts = 0;
    QStringList colourCalls;
    QString codePage = QStringLiteral("936");
    QStringList shown;
    QList<plat::TMsgDlgType> types;
};

} // namespace zt
