/*
 * Shows a collection of list columns and a collection of list items in a QTreeWidget and rebuilds
 * every row after any change that the view watches. Each row stores its item's index under
 * Qt::UserRole, and the handlers map rows back to items through it, because sorting can change the
 * display order. m_rebuilding mutes those handlers while a rebuild is running. BeginUpdate and
 * EndUpdate hold off rebuilds so that many changes cost a single rebuild.
 */
#include "platform/widgets/listview.h"

#include "platform/widgets/dialogs.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace plat {

void TListColumn::SetCaption(const QString &caption)
{
    m_caption = caption;
    emit changed();
}

void TListColumn::SetWidth(int width)
{
    m_width = width;
    emit changed();
}

void TListItem::SetCaption(const QString &caption)
{
    m_caption = caption;
    emit changed();
}

void TListItem::SetSubItems(const QStringList &items)
{
    m_subItems = items;
    emit changed();
}

void TListItem::SetChecked(bool checked)
{
    m_checked = checked;
    emit changed();
}

TListView::TListView(TComponent *owner)
    : TWinControl(owner, new QTreeWidget)
    , m_columns(new TCollection(this, [](TCollection *c) { return new TListColumn(c); }))
    , m_items(new TCollection(this, [](TCollection *c) { return new TListItem(c); }))
{
    SetTabStop(true);
    tree()->setRootIsDecorated(false);
    // As the platform's list views: a click on the selected item or F2 edits
    // its caption; a double click is the view's own.
    tree()->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    SetBounds(0, 0, 250, 150);
    connect(m_columns, &TCollection::changed, this, &TListView::rebuild);
    connect(m_items, &TCollection::changed, this, &TListView::rebuild);
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *row) {
        // Ignored during rebuild, so that clearing and refilling the tree does not replace the
        // selection; rebuild restores it itself.
        if (!m_rebuilding)
            m_selected = row ? Item(row->data(0, Qt::UserRole).toInt()) : nullptr;
    });
    connect(tree(), &QTreeWidget::itemDoubleClicked, this,
            [this] { RunGuarded([this] { OnDblClick(this); }); });
    connect(tree(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
        if (m_rebuilding || column != 0)
            return;
        // The tree is rebuilt when the caption changes: not while it is
        // still committing the editor's text.
        QPointer<TListItem> item = Item(row->data(0, Qt::UserRole).toInt());
        const QString text = row->text(0);
        QTimer::singleShot(0, this, [this, item, text] {
            if (item)
                RunGuarded([this, item, text] { EditedCaption(item, text); });
        });
    });
    rebuild();
}

void TListView::SetSortType(TSortType type)
{
    m_sortType = type;
    rebuild();
}

void TListView::SetReadOnly(bool on)
{
    m_readOnly = on;
    rebuild();
}

TListItem *TListView::Selected() const
{
    return m_selected;
}

void TListView::SetSelected(TListItem *item)
{
    m_selected = item;
    // Rebuilt so that the row of the new item becomes current.
    rebuild();
}

int TListView::DisplayRow(const TListItem *item) const
{
    // Searched by stored index, because sorting can move the row. Null, or an item that is not
    // shown (for example during BeginUpdate), gives -1.
    for (int row = 0; item && row < tree()->topLevelItemCount(); ++row) {
        if (tree()->topLevelItem(row)->data(0, Qt::UserRole).toInt() == item->Index())
            return row;
    }
    return -1;
}

void TListView::EditedCaption(TListItem *item, const QString &text)
{
    if (!item)
        return;
    QString caption = text;
    // Handlers of OnEdited may change the text before it is stored.
    OnEdited(this, item, caption);
    item->SetCaption(caption);
}

void TListView::BeginUpdate()
{
    ++m_updating;
}

void TListView::EndUpdate()
{
    // Counts nest: only the outermost EndUpdate rebuilds, and an unmatched EndUpdate is ignored.
    if (m_updating > 0 && --m_updating == 0)
        rebuild();
}

QTreeWidget *TListView::tree() const
{
    return static_cast<QTreeWidget *>(widget());
}

TListColumn *TListView::Column(int index) const
{
    return static_cast<TListColumn *>(m_columns->Item(index));
}

TListItem *TListView::Item(int index) const
{
    return static_cast<TListItem *>(m_items->Item(index));
}

void TListView::SetViewStyle(TViewStyle style)
{
    m_viewStyle = style;
    rebuild();
}

void TListView::SetCheckboxes(bool on)
{
    m_checkboxes = on;
    rebuild();
}

void TListView::rebuild()
{
    if (!tree() || m_updating > 0)
        return;
    // Restores the flag on every path out of the function, including an exception.
    const QScopedValueRollback<bool> rebuilding(m_rebuilding, true);
    tree()->clear();
    // At least one column, so item captions still show when no columns are defined.
    const int columns = std::max(1, m_columns->Count());
    tree()->setColumnCount(columns);
    tree()->setHeaderHidden(m_viewStyle != vsReport);
    QStringList captions;
    for (int i = 0; i < m_columns->Count(); ++i)
        captions.append(Column(i)->Caption());
    tree()->setHeaderLabels(captions);
    for (int i = 0; i < m_columns->Count(); ++i)
        tree()->header()->resizeSection(i, Column(i)->Width());
    QList<int> order;
    for (int i = 0; i < m_items->Count(); ++i)
        order.append(i);
    // Only stText and stBoth sort, case-insensitively and stably, so "b", "A", "a" shows as "A",
    // "a", "b". stData keeps the collection order.
    if (m_sortType == stText || m_sortType == stBoth)
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return Item(a)->Caption().compare(Item(b)->Caption(), Qt::CaseInsensitive) < 0;
        });
    for (const int i : std::as_const(order)) {
        auto *row = new QTreeWidgetItem(tree());
        row->setData(0, Qt::UserRole, i);
        row->setText(0, Item(i)->Caption());
        if (!m_readOnly)
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        const QStringList sub = Item(i)->SubItems();
        // Sub items fill columns 1 onward: with 3 columns, at most 2 are shown.
        for (int c = 0; c < sub.size() && c + 1 < columns; ++c)
            row->setText(c + 1, sub.at(c));
        if (m_checkboxes)
            row->setCheckState(0, Item(i)->Checked() ? Qt::Checked : Qt::Unchecked);
        if (Item(i) == m_selected)
            tree()->setCurrentItem(row);
    }
}

} // namespace plat
