#include "platform/widgets/listview.h"

#include <QHeaderView>
#include <QTreeWidget>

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
    SetBounds(0, 0, 250, 150);
    connect(m_columns, &TCollection::changed, this, &TListView::rebuild);
    connect(m_items, &TCollection::changed, this, &TListView::rebuild);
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
    if (!tree())
        return;
    tree()->clear();
    const int columns = std::max(1, m_columns->Count());
    tree()->setColumnCount(columns);
    tree()->setHeaderHidden(m_viewStyle != vsReport);
    QStringList captions;
    for (int i = 0; i < m_columns->Count(); ++i)
        captions.append(Column(i)->Caption());
    tree()->setHeaderLabels(captions);
    for (int i = 0; i < m_columns->Count(); ++i)
        tree()->header()->resizeSection(i, Column(i)->Width());
    for (int i = 0; i < m_items->Count(); ++i) {
        auto *row = new QTreeWidgetItem(tree());
        row->setText(0, Item(i)->Caption());
        const QStringList sub = Item(i)->SubItems();
        for (int c = 0; c < sub.size() && c + 1 < columns; ++c)
            row->setText(c + 1, sub.at(c));
        if (m_checkboxes)
            row->setCheckState(0, Item(i)->Checked() ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace plat
