#pragma once

#include "platform/components/collection.h"
#include "platform/widgets/control.h"
#include "platform/widgets/graphics.h"

#include <QStringList>

class QTreeWidget;

namespace plat {

//! A column of a list view in report style.
class TListColumn : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
    using TCollectionItem::TCollectionItem;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    int Width() const { return m_width; }
    void SetWidth(int width);

private:
    QString m_caption;
    int m_width = 50;
};

//! A row of a list view: its caption and the texts of the further columns.
class TListItem : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QStringList SubItems READ SubItems WRITE SetSubItems)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

public:
    using TCollectionItem::TCollectionItem;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    QStringList SubItems() const { return m_subItems; }
    void SetSubItems(const QStringList &items);
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);

private:
    QString m_caption;
    QStringList m_subItems;
    bool m_checked = false;
};

//! A list of items; in report style with columns.
class TListView : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TCollection *Columns READ Columns)
    Q_PROPERTY(plat::TCollection *Items READ Items)
    Q_PROPERTY(plat::TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
    Q_PROPERTY(bool Checkboxes READ Checkboxes WRITE SetCheckboxes)

public:
    explicit TListView(TComponent *owner = nullptr);
    TCollection *Columns() const { return m_columns; }
    TCollection *Items() const { return m_items; }
    TListColumn *Column(int index) const;
    TListItem *Item(int index) const;
    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle style);
    bool Checkboxes() const { return m_checkboxes; }
    void SetCheckboxes(bool on);

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void rebuild();
    QTreeWidget *tree() const;
    TCollection *m_columns;
    TCollection *m_items;
    TViewStyle m_viewStyle = vsIcon;
    bool m_checkboxes = false;
};

} // namespace plat
