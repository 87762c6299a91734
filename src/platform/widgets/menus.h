#pragma once

#include "platform/components/component.h"
#include "platform/components/event.h"
#include "platform/data/datasource.h"

#include <QKeySequence>
#include <QPointer>
#include <QRect>

class QAction;
class QMenu;
class QMenuBar;
class QPainter;
class QWidget;

namespace plat {

class TMenu;
class TImageList;

//! Draws one item of an owner-drawn menu: sender, painter, item rectangle, selected.
using TMenuDrawItemEvent = Event<QObject *, QPainter *, QRect, bool>;

//! The shortcut a text such as "F6" or "Ctrl+S" names; empty when it names none.
QKeySequence TextToShortCut(const QString &text);
//! The text of a shortcut ("Ctrl+S"); empty for none.
QString ShortCutToText(const QKeySequence &shortCut);

//! One command of a menu, or a submenu when it holds items. "-" as the
//! caption makes a separator line; "&" marks the accelerator. Parent is the
//! menu or item it belongs to.
class TMenuItem : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(plat::TComponent *Parent READ ParentComponent WRITE SetParentComponent)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool AutoCheck READ AutoCheck WRITE SetAutoCheck)
    Q_PROPERTY(bool RadioItem READ RadioItem WRITE SetRadioItem)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(plat::Method OnClick READ getOnClick WRITE setOnClick)
    Q_PROPERTY(plat::Method OnDrawItem READ getOnDrawItem WRITE setOnDrawItem)

public:
    explicit TMenuItem(TComponent *owner = nullptr);
    ~TMenuItem() override;

    //! The menu or item this one is in; null when in none.
    TComponent *ParentComponent() const { return m_parentComponent; }
    //! Appends this item to a menu (its top items) or to an item; others are refused.
    void SetParentComponent(TComponent *parent);
    //! The item this one is in (a menu's top items are in its Items).
    TMenuItem *Parent() const { return m_parentItem; }
    //! The menu this item belongs to; null when in none.
    TMenu *GetParentMenu() const;

    int Count() const { return int(m_items.size()); }
    TMenuItem *Items(int index) const { return m_items.value(index); }
    int IndexOf(const TMenuItem *item) const { return int(m_items.indexOf(item)); }
    //! Index within its parent item; -1 when in none.
    int MenuIndex() const { return m_parentItem ? m_parentItem->IndexOf(this) : -1; }
    void Add(TMenuItem *item) { Insert(Count(), item); }
    void Insert(int index, TMenuItem *item);
    void Remove(TMenuItem *item);
    //! The item of that caption (ignoring "&" and case); null when none.
    TMenuItem *Find(const QString &caption) const;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    bool IsLine() const { return m_caption == QLatin1String("-"); }
    QString ShortCut() const { return ShortCutToText(m_shortCut); }
    //! A text that names no key leaves the item without a shortcut.
    void SetShortCut(const QString &text);
    bool Checked() const { return m_checked; }
    //! Checking a radio item unchecks the radio items of its group.
    void SetChecked(bool checked);
    bool AutoCheck() const { return m_autoCheck; }
    void SetAutoCheck(bool autoCheck);
    bool RadioItem() const { return m_radioItem; }
    void SetRadioItem(bool radio);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    QString Hint() const { return m_hint; }
    void SetHint(const QString &hint);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);

    //! Runs the command as choosing it does (nothing while disabled).
    Q_INVOKABLE void Click();

    //! The Qt action that shows this item.
    QAction *action() const { return m_action; }
    //! The submenu of an item that holds items; null otherwise.
    QMenu *subMenu() const;

    TNotifyEvent OnClick;
    //! Paints the item when its menu is owner-drawn.
    TMenuDrawItemEvent OnDrawItem;
    PLAT_EVENT_ACCESSORS(OnClick)
    PLAT_EVENT_ACCESSORS(OnDrawItem)

private:
    friend class TMenu;
    friend class TMainMenu;
    friend class TPopupMenu;
    void attach(int index, TMenuItem *item);
    void detach(TMenuItem *item);
    QWidget *container();
    void applyChecked();
    void applyIcon();

    QAction *m_action;
    QPointer<QWidget> m_container; // holds the children's actions
    TMenu *m_menu = nullptr; // set on a menu's root item
    TComponent *m_parentComponent = nullptr;
    TMenuItem *m_parentItem = nullptr;
    QList<TMenuItem *> m_items;
    QString m_caption;
    QString m_hint;
    QKeySequence m_shortCut;
    int m_groupIndex = 0;
    int m_imageIndex = -1;
    bool m_checked = false;
    bool m_autoCheck = false;
    bool m_radioItem = false;
    bool m_enabled = true;
    bool m_visible = true;
};

//! Base of the main and popup menus: a root item holding the top items.
class TMenu : public TComponent
{
    Q_OBJECT
    Q_MOC_INCLUDE("platform/widgets/imagelist.h")
    Q_PROPERTY(bool OwnerDraw READ OwnerDraw WRITE SetOwnerDraw)
    Q_PROPERTY(plat::TImageList *Images READ Images WRITE SetImages)

public:
    ~TMenu() override;
    //! The root item; its items are the top items of the menu.
    TMenuItem *Items() const { return m_items; }
    bool OwnerDraw() const { return m_ownerDraw; }
    //! Owner-drawn items are painted by their OnDrawItem (when set) and
    //! otherwise with the menu font.
    void SetOwnerDraw(bool ownerDraw);
    TImageList *Images() const;
    void SetImages(TImageList *images);
    //! The item whose shortcut is that key sequence; null when none.
    TMenuItem *FindShortCut(const QKeySequence &shortCut) const;
    //! The widgets showing this menu's items (bar or popup, and submenus).
    QList<QWidget *> menuWidgets() const;

protected:
    TMenu(TComponent *owner, QWidget *container);
    //! A menu widget was made; it takes the owner-draw style.
    void styleMenu(QWidget *menu);

private:
    friend class TMenuItem;
    TMenuItem *m_items;
    QPointer<TImageList> m_images;
    bool m_ownerDraw = false;
};

//! The menu bar of a window; becomes the window's Menu when it has none.
class TMainMenu : public TMenu
{
    Q_OBJECT
public:
    explicit TMainMenu(TComponent *owner = nullptr);
    QMenuBar *menuBar() const;
};

//! A context menu shown by Popup.
class TPopupMenu : public TMenu
{
    Q_OBJECT
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)
    Q_PROPERTY(plat::Method OnPopup READ getOnPopup WRITE setOnPopup)

public:
    explicit TPopupMenu(TComponent *owner = nullptr);
    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool autoPopup) { m_autoPopup = autoPopup; }
    //! The component that asked for the menu last.
    TComponent *PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(TComponent *component) { m_popupComponent = component; }
    //! Shows the menu at a screen position (OnPopup first).
    Q_INVOKABLE void Popup(int x, int y);
    QMenu *menu() const;

    TNotifyEvent OnPopup;
    PLAT_EVENT_ACCESSORS(OnPopup)

private:
    QPointer<TComponent> m_popupComponent;
    bool m_autoPopup = true;
};

} // namespace plat
