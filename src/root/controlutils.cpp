/*
 * Helpers for the components a window owns, plus a check-list copy and a grid column fit.
 * SetFieldsColor and SetFieldsEnabled split a field list on a separator and pass each name to
 * forBoundComponents. That helper matches the name against each owned component's DataField
 * property, ignoring case, so every control bound to that field is reached. Colour is withheld
 * from the listed combo, radio and check classes and their subclasses unless it is RGB(0, 200,
 * 200).
 */
#include "root/controlutils.h"

#include "kernel/proputils.h"
#include "platform/components/formloader.h"
#include "platform/widgets/dbgrids.h"
#include "platform/widgets/stdcontrols.h"

#include <QApplication>
#include <QStyle>

namespace zami {

namespace {

// The bound controls that keep their own colour unless it is the marking one.
bool keepsColour(const QObject *component)
{
    static const QStringList classes = {
        QStringLiteral("TDBComboBox"), QStringLiteral("TwwDBComboBox"),
        QStringLiteral("TRadioGroup"), QStringLiteral("TDBRadioGroup"),
        QStringLiteral("TDBCheckBox"), QStringLiteral("TFDbCheckBox"),
    };
    // Walks the whole superclass chain by short class name, so a subclass of a listed class also
    // keeps its colour.
    for (const QMetaObject *mo = component->metaObject(); mo; mo = mo->superClass()) {
        if (classes.contains(plat::shortClassName(mo)))
            return true;
    }
    return false;
}

template<typename F>
void forBoundComponents(plat::TComponent *owner, const QString &name, F &&apply)
{
    // Only directly owned components are visited; one without a DataField property is skipped, and
    // the match ignores case, so "Qty" reaches a control bound to "QTY".
    for (plat::TComponent *c : owner->Components()) {
        if (HasProp(c, QStringLiteral("DataField"))
            && GetStrPropByName(c, QStringLiteral("DataField")).compare(name, Qt::CaseInsensitive)
                == 0)
            apply(c);
    }
}

} // namespace

void SetFieldsColor(plat::TComponent *owner, const QString &fields, const QString &separator,
                    plat::TColor color)
{
    // An empty separator returns at once, since QString::split on it would cut the list into
    // single characters.
    if (!owner || separator.isEmpty())
        return;
    // Names are not trimmed: "A, B" split on "," gives " B", which matches no field.
    for (const QString &name : fields.split(separator)) {
        forBoundComponents(owner, name, [&](plat::TComponent *c) {
            // Example: a TDBCheckBox keeps its colour when given clRed but takes RGB(0, 200, 200);
            // a plain bound edit takes either.
            if (!keepsColour(c) || color == plat::RGB(0, 200, 200))
                SetOrdPropByName(c, QStringLiteral("Color"), color);
        });
    }
}

void SetFieldsEnabled(plat::TComponent *form, const QString &fields, const QString &separator,
                      bool enabled)
{
    if (!form || separator.isEmpty())
        return;
    for (const QString &element : fields.split(separator)) {
        // Each element is cut at its first blank, so "PRICE desc" acts on the control bound to
        // PRICE.
        const QString name = element.section(QLatin1Char(' '), 0, 0);
        forBoundComponents(form, name, [&](plat::TComponent *c) {
            SetOrdPropByName(c, QStringLiteral("Enabled"), enabled);
        });
    }
}

void AddSelectedItems(plat::TCheckListBox *source, plat::TCheckListBox *target)
{
    if (!source || !target)
        return;
    const QStringList items = source->Items();
    for (int i = 0; i < items.size(); ++i) {
        // Target items are reread on every pass, so an item appearing twice among the selected
        // source items is added once.
        if (source->Selected(i) && !target->Items().contains(items.at(i)))
            target->AddItem(items.at(i));
    }
}

void FitGridColumns(plat::TDBGrid *grid)
{
    plat::TDataSet *ds = grid ? grid->DataSet() : nullptr;
    // Returns early for no grid, no data set, an inactive one or no columns; the column check also
    // keeps the division below from dividing by zero.
    if (!ds || !ds->Active() || grid->ColumnCount() == 0)
        return;
    const bool wasEnabled = grid->Enabled();
    grid->SetEnabled(false);
    struct Restore
    {
        plat::TDBGrid *grid;
        bool enabled;
        // Restores the earlier enabled state on every exit from the function, exceptions included.
        ~Restore() { grid->SetEnabled(enabled); }
    } restore { grid, wasEnabled };

    const int scrollBar = grid->widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Example: indicator 11 and scroll bar 17 with columns of 64 and 80 give 11+1+17+2+65+81 =
    // 177.
    int sum = grid->IndicatorWidth() + 1 + scrollBar + 2;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        sum += grid->ColumnWidth(i) + 1;
    const int client = grid->ClientWidth();
    if (sum < client) {
        // Integer division: client 200 and sum 177 give each of two columns 11 more pixels, and
        // the leftover pixel stays unused.
        const int extra = (client - sum) / grid->ColumnCount();
        for (int i = 0; i < grid->ColumnCount(); ++i)
            grid->SetColumnWidth(i, grid->ColumnWidth(i) + extra);
    } else if (grid->Parent()) {
        // The parent becomes sum plus its own frame (outer width minus content width), so its
        // client area holds every column at its present width.
        grid->Parent()->SetWidth(sum + grid->Parent()->Width()
                                 - grid->Parent()->ClientWidget()->contentsRect().width());
    }
}

} // namespace zami
