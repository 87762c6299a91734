/*
 * Provides auto-raised tool buttons and a bar that lays them out. Each button's style sets whether
 * it is checkable, whether it has a drop-down menu, or whether it is a disabled separator; its
 * icon and caption mode come from the TToolBar it sits on. The bar places its visible buttons left
 * to right in ArrangeButtons, wrapping to new lines when Wrapable. It re-runs the layout when a
 * setting changes, when a button is added, removed, shown or hidden, and when the bar is resized
 * while wrapping. Adjacent grouped check buttons act as one group: pressing one releases the
 * others.
 */
#include "platform/widgets/toolbar.h"

#include "platform/widgets/dialogs.h"

#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace plat {

TToolButton::TToolButton(TComponent *owner)
    : TControl(owner, new QToolButton)
{
    button()->setAutoRaise(true);
    button()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SetBounds(0, 0, 23, 22);
    connect(button(), &QToolButton::clicked, this, [this] {
        // Clicking a pressed grouped button would release it, so it is checked again.
        if (m_style == tbsCheck && m_grouped && !button()->isChecked())
            button()->setChecked(true); // a grouped button is raised only by another
        if (m_style == tbsCheck)
            SetDown(button()->isChecked());
        RunGuarded([this] { Click(); });
    });
}

QToolButton *TToolButton::button() const
{
    return static_cast<QToolButton *>(widget());
}

QString TToolButton::Caption() const
{
    return button() ? button()->text() : QString();
}

void TToolButton::SetCaption(const QString &caption)
{
    if (button())
        button()->setText(caption);
}

void TToolButton::SetStyle(TToolButtonStyle style)
{
    m_style = style;
    if (!button())
        return;
    // Separators and dividers are disabled and 8 pixels wide, so the bar lays out again.
    const bool separator = style == tbsSeparator || style == tbsDivider;
    button()->setCheckable(style == tbsCheck);
    button()->setEnabled(!separator && Enabled());
    button()->setPopupMode(style == tbsDropDown ? QToolButton::MenuButtonPopup
                                                : QToolButton::DelayedPopup);
    // The menu is attached only to drop-down buttons that have one.
    button()->setMenu(style == tbsDropDown && m_dropdownMenu ? m_dropdownMenu->menu() : nullptr);
    if (separator)
        SetWidth(8);
    if (auto *bar = qobject_cast<TToolBar *>(Parent()))
        bar->ArrangeButtons();
}

void TToolButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    applyImage();
}

void TToolButton::applyImage()
{
    if (!button())
        return;
    auto *bar = qobject_cast<TToolBar *>(Parent());
    TImageList *images = bar ? bar->Images() : nullptr;
    // With no image list or a negative index the button gets an empty icon.
    button()->setIcon(images && m_imageIndex >= 0 ? images->GetIcon(m_imageIndex) : QIcon());
    if (images)
        button()->setIconSize(QSize(images->Width(), images->Height()));
    button()->setToolButtonStyle(bar && bar->ShowCaptions() ? Qt::ToolButtonTextUnderIcon
                                                            : Qt::ToolButtonIconOnly);
}

void TToolButton::SetDropdownMenu(TPopupMenu *menu)
{
    m_dropdownMenu = menu;
    // The style is applied again so the menu is attached or removed.
    SetStyle(m_style);
}

bool TToolButton::Down() const
{
    return button() && button()->isChecked();
}

void TToolButton::SetDown(bool down)
{
    if (!button())
        return;
    // A button that is not a check button never stays down.
    button()->setChecked(down && m_style == tbsCheck);
    if (!down || !m_grouped || !Parent())
        return;
    // A group is the run of grouped check buttons around this one.
    const QList<TControl *> &siblings = Parent()->Controls();
    const int at = int(siblings.indexOf(this));
    const auto inGroup = [](TControl *c) {
        auto *b = qobject_cast<TToolButton *>(c);
        return b && b->m_grouped && b->m_style == tbsCheck ? b : nullptr;
    };
    for (int step : { -1, 1 }) {
        // Each direction stops at the first sibling that is not a grouped check button. For
        // siblings A, B, separator, C, all grouped, pressing B releases only A.
        for (int i = at + step; i >= 0 && i < siblings.size(); i += step) {
            TToolButton *other = inGroup(siblings.at(i));
            if (!other)
                break;
            other->button()->setChecked(false);
        }
    }
}

void TToolButton::SetMenuItem(TMenuItem *item)
{
    m_menuItem = item;
    if (!item)
        return;
    SetCaption(item->Caption());
    SetHint(item->Hint());
    SetEnabled(item->Enabled());
    SetImageIndex(item->ImageIndex());
}

void TToolButton::Click()
{
    if (!Enabled() || m_style == tbsSeparator || m_style == tbsDivider)
        return;
    // The linked menu item runs only when no OnClick handler is set.
    if (m_menuItem && !OnClick)
        m_menuItem->Click();
    else
        TControl::Click();
}

TToolBar::TToolBar(TComponent *owner)
    : TWinControl(owner, new QFrame)
{
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

void TToolBar::SetImages(TImageList *images)
{
    // The old image list's connections to the bar are dropped.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = images;
    if (images)
        connect(images, &TImageList::changed, this, [this] { ArrangeButtons(); });
    ArrangeButtons();
}

void TToolBar::SetButtonWidth(int width)
{
    m_buttonWidth = std::max(1, width);
    ArrangeButtons();
}

void TToolBar::SetButtonHeight(int height)
{
    m_buttonHeight = std::max(1, height);
    ArrangeButtons();
}

void TToolBar::SetShowCaptions(bool show)
{
    m_showCaptions = show;
    ArrangeButtons();
}

void TToolBar::SetWrapable(bool wrapable)
{
    // The height before wrapping was turned on becomes the lowest height the bar takes.
    if (wrapable && !m_wrapable)
        m_unwrappedHeight = Height();
    m_wrapable = wrapable;
    ArrangeButtons();
}

void TToolBar::SetFlat(bool flat)
{
    m_flat = flat;
    if (auto *frame = qobject_cast<QFrame *>(widget()))
        frame->setFrameStyle(flat ? QFrame::NoFrame : QFrame::StyledPanel | QFrame::Raised);
}

int TToolBar::ButtonCount() const
{
    int count = 0;
    for (TControl *c : Controls())
        count += qobject_cast<TToolButton *>(c) ? 1 : 0;
    return count;
}

TToolButton *TToolBar::Buttons(int index) const
{
    for (TControl *c : Controls()) {
        // The index counts only buttons, skipping other controls; an index past the last button
        // gives null.
        if (auto *b = qobject_cast<TToolButton *>(c); b && index-- == 0)
            return b;
    }
    return nullptr;
}

void TToolBar::ControlAdded(TControl *control)
{
    if (qobject_cast<TToolButton *>(control) && control->widget())
        control->widget()->installEventFilter(this);
    ArrangeButtons();
}

void TToolBar::ControlRemoved(TControl *control)
{
    if (control->widget())
        control->widget()->removeEventFilter(this);
    // Queued, so the layout runs after the removal has finished.
    QMetaObject::invokeMethod(this, &TToolBar::ArrangeButtons, Qt::QueuedConnection);
}

bool TToolBar::eventFilter(QObject *watched, QEvent *event)
{
    // A button being shown or hidden changes the layout; the bar's own resize matters only when
    // wrapping.
    if (watched != widget()
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        ArrangeButtons();
    else if (watched == widget() && m_wrapable && event->type() == QEvent::Resize)
        ArrangeButtons();
    return TWinControl::eventFilter(watched, event);
}

void TToolBar::ArrangeButtons()
{
    // The lock stops re-entry, for example from the Resize that SetHeight below causes.
    if (m_arranging.isLocked() || !widget())
        return;
    const GuardLocker locker(m_arranging);
    const QRect area = widget()->contentsRect();
    int x = area.left();
    int y = area.top();
    for (TControl *c : Controls()) {
        auto *b = qobject_cast<TToolButton *>(c);
        if (!b || !b->Visible())
            continue;
        b->applyImage();
        const bool separator = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        // Separators keep their own width. Buttons get m_buttonWidth, or more when a caption needs
        // it, and drop-down buttons get 13 more.
        int width = separator ? b->Width() : m_buttonWidth;
        if (!separator && m_showCaptions && b->widget())
            width = std::max(width, b->widget()->sizeHint().width());
        if (b->Style() == tbsDropDown)
            width += 13;
        // A button wraps only when it is not first on its line. For example, with a 100-pixel area
        // and 23-pixel buttons, the fifth starts at 92, would end at 115, and so goes to a new
        // line.
        if (m_wrapable && x > area.left() && x + width > area.left() + area.width()) {
            x = area.left();
            y += m_buttonHeight;
        }
        b->widget()->setGeometry(x, y, width, m_buttonHeight);
        x += width;
    }
    if (m_wrapable) {
        const int frame = widget()->height() - area.height();
        // Never lower than designed, so a bar whose buttons fit looks as before.
        const int needed = std::max(y + m_buttonHeight - area.top() + frame, m_unwrappedHeight);
        if (needed != Height())
            SetHeight(needed);
    }
}

} // namespace plat
