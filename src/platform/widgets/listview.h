#pragma once

#include "platform/components/collection.h"
#include "platform/components/event.h"
#include "platform/widgets/control.h"
#include "platform/widgets/graphics.h"

#include <QPointer>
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

//! A caption edited in place: the item still has its old caption and the
//! handler may change the new one (give the old back to refuse it).
using TLVEditedEvent = Event<QObject *, TListItem *, QString &>;

//! A list of items; in report style with columns. Unless read-only, the
//! user edits an item's caption in place.
class TListView : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TCollection *Columns READ Columns)
    Q_PROPERTY(plat::TCollection *Items READ Items)
    Q_PROPERTY(plat::TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
    Q_PROPERTY(bool Checkboxes READ Checkboxes WRITE SetCheckboxes)
    Q_PROPERTY(plat::TSortType SortType READ SortType WRITE SetSortType)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(plat::Method OnDblClick READ getOnDblClick WRITE setOnDblClick)
    Q_PROPERTY(plat::Method OnEdited READ getOnEdited WRITE setOnEdited)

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
    //! stText and stBoth show the items ordered by caption.
    TSortType SortType() const { return m_sortType; }
    void SetSortType(TSortType type);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    //! The selected item; null when none.
    TListItem *Selected() const;
    void SetSelected(TListItem *item);
    //! Where the item is shown (sorting may differ from its index); -1 when it is not.
    int DisplayRow(const TListItem *item) const;
    //! Ends an in-place edit of the item's caption with `text`: OnEdited
    //! may change it, then the item takes it.
    void EditedCaption(TListItem *item, const QString &text);
    //! Changes made between the two are shown once, at the end.
    void BeginUpdate();
    void EndUpdate();

    TNotifyEvent OnDblClick;
    PLAT_EVENT_ACCESSORS(OnDblClick)
    TLVEditedEvent OnEdited;
    PLAT_EVENT_ACCESSORS(OnEdited)

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void rebuild();
    QTreeWidget *tree() const;
    TCollection *m_columns;
    TCollection *m_items;
    TViewStyle m_viewStyle = vsIcon;
    TSortType m_sortType = stNone;
    bool m_checkboxes = false;
    bool m_readOnly = false;
    bool m_rebuilding = false;
    int m_updating = 0;
    QPointer<TListItem> m_selected;
};

} // namespace plat
