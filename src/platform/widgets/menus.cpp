/*
 * Builds menus out of Qt actions. Each TMenuItem owns a QAction, and an item that gets children
 * creates a QMenu on first use and inserts the children's actions into it. A TMenu owns a root
 * item whose container is the menu bar or popup its subclass passes in. attach and detach keep
 * three things in step: the item list, the container's actions and, for a main menu, the actions
 * of the owning form's widget. The checked state lives in the item rather than the action, and
 * owner drawing goes through a proxy style installed on each QMenu that calls the item's
 * OnDrawItem.
 */
#include "platform/widgets/menus.h"

#include "platform/widgets/dialogs.h"
#include "platform/widgets/form.h"
#include "platform/widgets/imagelist.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace plat {

QKeySequence TextToShortCut(const QString &text)
{
    // Strings with several keys are refused: "Ctrl+S, Ctrl+Q" parses to a count of 2 and so gives
    // an empty sequence.
    const QKeySequence sequence
        = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // One key with its modifiers, as menus take; anything else names none.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return {};
    return sequence;
}

QString ShortCutToText(const QKeySequence &shortCut)
{
    // PortableText is the same format TextToShortCut parses, so the text reads back into the same
    // shortcut.
    return shortCut.toString(QKeySequence::PortableText);
}

namespace {

// Hands the painting of owner-drawn menu items to their OnDrawItem.
class OwnerDrawStyle : public QProxyStyle
{
public:
    explicit OwnerDrawStyle(TMenu *menu)
        : m_menu(menu)
    { }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // m_menu is a QPointer, so once the menu is gone this falls back to default painting
        // instead of using a dangling pointer.
        if (element == CE_MenuItem && m_menu && m_menu->OwnerDraw()) {
            if (auto *menu = qobject_cast<const QMenu *>(widget)) {
                // The item is found from the action under the centre of the rectangle being
                // painted; the action's parent is the TMenuItem because each item creates its
                // action with itself as parent. Items without OnDrawItem get the default painting.
                if (TMenuItem *item = itemOf(menu->actionAt(option->rect.center()));
                    item && item->OnDrawItem) {
                    // Saving and restoring keeps pen, brush or font changes made by the handler
                    // from leaking into the painting of the following items.
                    painter->save();
                    item->OnDrawItem(item, painter, option->rect,
                                     option->state.testFlag(State_Selected));
                    painter->restore();
                    return;
                }
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    TMenuItem *itemOf(QAction *action) const
    {
        return action ? qobject_cast<TMenuItem *>(action->parent()) : nullptr;
    }
    QPointer<TMenu> m_menu;
};

// A doubled "&&" stands for a literal ampersand, so it is swapped for a placeholder, the single
// markers are removed, and the placeholder turns back into one "&": "Save && &Close" becomes "Save
// & Close".
QString withoutAccelerator(QString caption)
{
    return caption.replace(QLatin1String("&&"), QLatin1String("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

} // namespace

TMenuItem::TMenuItem(TComponent *owner)
    : TComponent(owner)
    , m_action(new QAction(this))
{
    connect(m_action, &QAction::triggered, this, [this] {
        // The platform checks an item only by AutoCheck or by code.
        m_action->setChecked(m_checked);
        if (m_autoCheck)
            SetChecked(m_radioItem || !m_checked);
        // Click runs after the check update, so OnClick sees the new Checked.
        RunGuarded([this] { Click(); });
    });
}

TMenuItem::~TMenuItem()
{
    // Children are released, not deleted. Their parent links are cleared so that they never call
    // detach on this dying item.
    for (TMenuItem *item : std::exchange(m_items, {}))
        item->m_parentItem = nullptr, item->m_parentComponent = nullptr;
    if (m_parentItem)
        m_parentItem->detach(this);
    // On a menu's root item this is the bar or popup handed to TMenu, so that widget dies here
    // too.
    delete m_container.data();
}

void TMenuItem::SetParentComponent(TComponent *parent)
{
    if (parent == m_parentComponent)
        return;
    // Only a menu (whose root item takes the item), a menu item or null is accepted; null just
    // detaches.
    TMenuItem *target = nullptr;
    if (auto *menu = qobject_cast<TMenu *>(parent))
        target = menu->Items();
    else if (auto *item = qobject_cast<TMenuItem *>(parent))
        target = item;
    else if (parent)
        throw EPropertyError(QStringLiteral("A menu item belongs to a menu or a menu item"));
    // Walking up from the new parent refuses a target that is this item or one of its descendants,
    // which would make a cycle.
    for (TMenuItem *p = target; p; p = p->m_parentItem) {
        if (p == this)
            throw EPropertyError(QStringLiteral("A menu item cannot hold itself"));
    }
    if (m_parentItem)
        m_parentItem->detach(this);
    if (target)
        target->attach(target->Count(), this);
    m_parentComponent = parent;
}

TMenu *TMenuItem::GetParentMenu() const
{
    const TMenuItem *item = this;
    // Only a root item has m_menu set, so an item in a tree not yet attached to a menu gets null.
    while (item->m_parentItem)
        item = item->m_parentItem;
    return item->m_menu;
}

void TMenuItem::Insert(int index, TMenuItem *item)
{
    if (!item || item == this)
        return;
    for (TMenuItem *p = this; p; p = p->m_parentItem) {
        if (p == item)
            throw EPropertyError(QStringLiteral("A menu item cannot hold itself"));
    }
    if (item->m_parentItem)
        item->m_parentItem->detach(item);
    // The index is clamped, so -1 inserts first and any index past the end appends.
    attach(std::clamp(index, 0, Count()), item);
    // Items inserted into a root report the menu as their ParentComponent, as SetParentComponent
    // records it.
    item->m_parentComponent = m_menu ? static_cast<TComponent *>(m_menu) : this;
}

void TMenuItem::Remove(TMenuItem *item)
{
    // Only direct children are removed, and the item is not deleted.
    if (item && item->m_parentItem == this) {
        detach(item);
        item->m_parentComponent = nullptr;
    }
}

void TMenuItem::attach(int index, TMenuItem *item)
{
    QWidget *box = container();
    // The following action must be read before the list insert shifts it. At the end there is
    // none, and insertAction with null appends.
    QAction *before = index < Count() ? m_items.at(index)->m_action : nullptr;
    m_items.insert(index, item);
    item->m_parentItem = this;
    box->insertAction(before, item->m_action);
    TMenu *menu = GetParentMenu();
    if (!menu)
        return;
    // A main menu's shortcuts work wherever its window has the focus.
    auto *form = qobject_cast<TMainMenu *>(menu) ? qobject_cast<TForm *>(menu->Owner()) : nullptr;
    // The whole joined subtree is walked, because items added while it was outside any menu were
    // never registered with the form, styled or given icons.
    std::function<void(TMenuItem *)> join = [&](TMenuItem *joined) {
        if (form && form->widget())
            form->widget()->addAction(joined->m_action);
        if (joined->m_container)
            menu->styleMenu(joined->m_container);
        joined->applyIcon();
        for (TMenuItem *child : joined->m_items)
            join(child);
    };
    join(item);
}

void TMenuItem::detach(TMenuItem *item)
{
    m_items.removeOne(item);
    item->m_parentItem = nullptr;
    if (m_container)
        m_container->removeAction(item->m_action);
    TMenu *menu = GetParentMenu();
    auto *form = menu ? qobject_cast<TForm *>(menu->Owner()) : nullptr;
    // Mirrors join: the subtree's actions leave the form widget. Its containers are kept for a
    // later re-attach.
    std::function<void(TMenuItem *)> leave = [&](TMenuItem *left) {
        if (form && form->widget())
            form->widget()->removeAction(left->m_action);
        for (TMenuItem *child : left->m_items)
            leave(child);
    };
    leave(item);
}

QWidget *TMenuItem::container()
{
    if (!m_container) {
        // The submenu has no QObject parent; the item's destructor deletes it.
        auto *menu = new QMenu;
        m_container = menu;
        m_action->setMenu(menu);
        // An item with sub-items is clicked as it opens, so that its handler
        // can prepare them.
        connect(menu, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { Click(); }); });
        if (TMenu *parentMenu = GetParentMenu())
            parentMenu->styleMenu(menu);
    }
    return m_container;
}

QMenu *TMenuItem::subMenu() const
{
    // A container left empty after its children were removed still reports no submenu.
    return m_items.isEmpty() ? nullptr : qobject_cast<QMenu *>(m_container.data());
}

TMenuItem *TMenuItem::Find(const QString &caption) const
{
    const QString wanted = withoutAccelerator(caption);
    for (TMenuItem *item : m_items) {
        // Only direct children are searched: "&File" matches an item captioned "file".
        if (withoutAccelerator(item->m_caption).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

void TMenuItem::SetCaption(const QString &caption)
{
    m_caption = caption;
    m_action->setSeparator(IsLine());
    // A "-" caption turns the action into a separator with no text.
    m_action->setText(IsLine() ? QString() : caption);
}

void TMenuItem::SetShortCut(const QString &text)
{
    m_shortCut = TextToShortCut(text);
    m_action->setShortcut(m_shortCut);
}

void TMenuItem::SetChecked(bool checked)
{
    m_checked = checked;
    applyChecked();
    // Unchecking, or checking a non-radio or parentless item, affects nothing else.
    if (!checked || !m_radioItem || !m_parentItem)
        return;
    for (TMenuItem *sibling : m_parentItem->m_items) {
        if (sibling != this && sibling->m_radioItem && sibling->m_groupIndex == m_groupIndex
            && sibling->m_checked) {
            // Siblings are cleared directly instead of through SetChecked to avoid re-entering the
            // group loop.
            sibling->m_checked = false;
            sibling->applyChecked();
        }
    }
}

void TMenuItem::applyChecked()
{
    // The action is checkable only when it can show a mark, so plain items have no check box.
    m_action->setCheckable(m_checked || m_autoCheck || m_radioItem);
    m_action->setChecked(m_checked);
}

void TMenuItem::SetAutoCheck(bool autoCheck)
{
    m_autoCheck = autoCheck;
    applyChecked();
}

void TMenuItem::SetRadioItem(bool radio)
{
    m_radioItem = radio;
    applyChecked();
}

void TMenuItem::SetGroupIndex(int index)
{
    // Takes effect at the next SetChecked; items already checked in the new group stay checked.
    m_groupIndex = index;
}

void TMenuItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_action->setEnabled(enabled);
}

void TMenuItem::SetVisible(bool visible)
{
    m_visible = visible;
    m_action->setVisible(visible);
}

void TMenuItem::SetHint(const QString &hint)
{
    m_hint = hint;
    m_action->setStatusTip(hint);
}

void TMenuItem::SetImageIndex(int index)
{
    m_imageIndex = index;
    applyIcon();
}

void TMenuItem::applyIcon()
{
    TMenu *menu = GetParentMenu();
    TImageList *images = menu ? menu->Images() : nullptr;
    // No image list, or an index of -1, leaves the item without an icon.
    m_action->setIcon(images && m_imageIndex >= 0 ? images->GetIcon(m_imageIndex) : QIcon());
}

void TMenuItem::Click()
{
    if (m_enabled)
        OnClick(this);
}

TMenu::TMenu(TComponent *owner, QWidget *container)
    : TComponent(owner)
    , m_items(new TMenuItem)
{
    // The root item has no owner and no visible action; its container is the bar or popup itself.
    m_items->m_menu = this;
    m_items->m_container = container;
    styleMenu(container);
}

TMenu::~TMenu()
{
    delete m_items;
}

void TMenu::styleMenu(QWidget *menu)
{
    // Only QMenus get the style, so a menu bar is left alone. A menu already styled is skipped, so
    // re-attaching does not stack styles, and parenting the style to the menu frees it with the
    // menu.
    if (qobject_cast<QMenu *>(menu) && !dynamic_cast<OwnerDrawStyle *>(menu->style())) {
        auto *style = new OwnerDrawStyle(this);
        style->setParent(menu);
        menu->setStyle(style);
    }
}

void TMenu::SetOwnerDraw(bool ownerDraw)
{
    m_ownerDraw = ownerDraw;
    // Open menus repaint at once with the new drawing mode.
    for (QWidget *menu : menuWidgets())
        menu->update();
}

TImageList *TMenu::Images() const
{
    return m_images;
}

void TMenu::SetImages(TImageList *images)
{
    m_images = images;
    // applyIcon reads Images when called, so every item below the root is refreshed; the root has
    // no icon of its own.
    std::function<void(TMenuItem *)> apply = [&](TMenuItem *item) {
        for (int i = 0; i < item->Count(); ++i) {
            item->Items(i)->applyIcon();
            apply(item->Items(i));
        }
    };
    apply(m_items);
}

TMenuItem *TMenu::FindShortCut(const QKeySequence &shortCut) const
{
    std::function<TMenuItem *(TMenuItem *)> find = [&](TMenuItem *item) -> TMenuItem * {
        for (int i = 0; i < item->Count(); ++i) {
            TMenuItem *child = item->Items(i);
            // Depth-first in menu order, the first match wins; an empty sequence never matches, so
            // items with no shortcut are not found.
            if (!shortCut.isEmpty() && child->m_shortCut == shortCut)
                return child;
            if (TMenuItem *found = find(child))
                return found;
        }
        return nullptr;
    };
    return find(m_items);
}

QList<QWidget *> TMenu::menuWidgets() const
{
    QList<QWidget *> widgets;
    // The root's bar or popup comes first, then submenus depth-first.
    std::function<void(TMenuItem *)> collect = [&](TMenuItem *item) {
        if (item->m_container)
            widgets.append(item->m_container);
        for (TMenuItem *child : item->m_items)
            collect(child);
    };
    collect(m_items);
    return widgets;
}

TMainMenu::TMainMenu(TComponent *owner)
    : TMenu(owner, new QMenuBar)
{
    // A second main menu on a form that already has one stays unattached.
    if (auto *form = qobject_cast<TForm *>(owner); form && !form->Menu())
        form->SetMenu(this);
}

QMenuBar *TMainMenu::menuBar() const
{
    return qobject_cast<QMenuBar *>(Items()->m_container.data());
}

TPopupMenu::TPopupMenu(TComponent *owner)
    : TMenu(owner, new QMenu)
{ }

QMenu *TPopupMenu::menu() const
{
    return qobject_cast<QMenu *>(Items()->m_container.data());
}

void TPopupMenu::Popup(int x, int y)
{
    // OnPopup runs before showing, so its handler can change the items.
    OnPopup(this);
    if (menu())
        menu()->popup(QPoint(x, y));
}

} // namespace plat
