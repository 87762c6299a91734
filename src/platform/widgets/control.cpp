/*
 * Binds each TControl to one Qt widget: most setters store a value and push it to the widget.
 * SetParent keeps the parent's child list, the widget's Qt parent and the layout in step, and
 * calls the parent's ControlAdded and ControlRemoved hooks around the list change. A child with
 * ParentFont copies its parent's font, and each font change is re-applied to such children.
 * TWinControl lays out its aligned children in Realign, which runs again on each resize of its
 * widget through an event filter.
 */
#include "platform/widgets/control.h"

#include "platform/widgets/menus.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace plat {

TControl::TControl(TComponent *owner, QWidget *widget)
    : TComponent(owner)
    , m_widget(widget)
    , m_font(new TFont(this))
{
    m_widget->setFont(m_font->toQFont());
    // The guard separates a copy made by SetParentFont from a direct font change; only a direct
    // change clears ParentFont, so an inherited font stays linked to the parent.
    connect(m_font, &TFont::changed, this, [this] {
        if (!m_applyingParentFont.isLocked())
            m_parentFont = false;
        applyFont();
    });
}

void TControl::SetCursor(TCursor cursor)
{
    m_cursor = cursor;
    if (cursor == crDefault)
        m_widget->unsetCursor();
    else
        m_widget->setCursor(toQtCursor(cursor));
}

TPopupMenu *TControl::PopupMenu() const
{
    return m_popupMenu;
}

void TControl::SetPopupMenu(TPopupMenu *menu)
{
    // UniqueConnection stops repeated calls from connecting popUp twice; setting the menu to null
    // later keeps the connection, and popUp then returns early.
    if (menu)
        connect(m_widget, &QWidget::customContextMenuRequested, this, &TControl::popUp,
                Qt::UniqueConnection);
    m_popupMenu = menu;
    m_widget->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

void TControl::popUp(const QPoint &pos)
{
    if (!m_popupMenu || !m_popupMenu->AutoPopup())
        return;
    // Scroll areas report the position in their viewport.
    const QWidget *origin = m_widget;
    if (const auto *area = qobject_cast<QAbstractScrollArea *>(m_widget.data()))
        origin = area->viewport();
    const QPoint global = origin->mapToGlobal(pos);
    m_popupMenu->SetPopupComponent(this);
    m_popupMenu->Popup(global.x(), global.y());
}

TControl::~TControl()
{
    // Detaching first runs the parent's ControlRemoved and drops this control from its list before
    // the widget is deleted.
    SetParent(nullptr);
    // m_widget is a QPointer, so it is null if a parent widget already deleted it, and deleting
    // null does nothing.
    delete m_widget.data();
}

void TControl::SetParent(TWinControl *parent)
{
    // Setting the same parent again returns early, so a control never appears twice in Controls().
    if (parent == m_parent)
        return;
    if (m_parent) {
        m_parent->ControlRemoved(this);
        m_parent->m_controls.removeOne(this);
    }
    m_parent = parent;
    if (m_widget)
        m_widget->setParent(parent ? parent->ClientWidget() : nullptr);
    if (parent) {
        parent->m_controls.append(this);
        parent->ControlAdded(this);
        // A ParentFont control copies the new parent's font when it arrives.
        if (m_parentFont)
            SetParentFont(true);
        // applyVisible acts only when there is a parent, so a Visible value set while parentless
        // takes effect here.
        applyVisible();
        parent->Realign();
    }
}

int TControl::Left() const
{
    return m_widget ? m_widget->x() : 0;
}
void TControl::SetLeft(int left)
{
    SetBounds(left, Top(), Width(), Height());
}
int TControl::Top() const
{
    return m_widget ? m_widget->y() : 0;
}
void TControl::SetTop(int top)
{
    SetBounds(Left(), top, Width(), Height());
}
int TControl::Width() const
{
    return m_widget ? m_widget->width() : 0;
}
void TControl::SetWidth(int width)
{
    SetBounds(Left(), Top(), width, Height());
}
int TControl::Height() const
{
    return m_widget ? m_widget->height() : 0;
}
void TControl::SetHeight(int height)
{
    SetBounds(Left(), Top(), Width(), height);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (!m_widget)
        return;
    // Negative sizes become 0. An aligned control is then placed by Realign, which can override
    // the bounds given here.
    m_widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
    if (m_parent && m_align != alNone)
        m_parent->Realign();
}

void TControl::SetVisible(bool visible)
{
    m_visible = visible;
    applyVisible();
}

void TControl::applyVisible()
{
    // A control without a parent would become a window of its own.
    if (m_widget && m_parent)
        m_widget->setVisible(m_visible);
}

void TControl::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_widget)
        m_widget->setEnabled(enabled);
}

void TControl::SetHint(const QString &hint)
{
    m_hint = hint;
    if (m_widget)
        m_widget->setToolTip(m_showHint ? hint : QString());
}

void TControl::SetShowHint(bool show)
{
    m_showHint = show;
    SetHint(m_hint);
}

void TControl::SetColor(TColor color)
{
    m_color = color;
    applyColor();
}

void TControl::applyColor()
{
    if (!m_widget)
        return;
    QPalette palette = m_widget->palette();
    palette.setColor(colorRole(), toQColor(m_color));
    m_widget->setPalette(palette);
    // Background autofill is on only for the Window role; controls that report another role, such
    // as Base, turn it off.
    m_widget->setAutoFillBackground(colorRole() == QPalette::Window);
}

void TControl::SetFont(TFont *font)
{
    m_font->Assign(font);
}

void TControl::SetParentFont(bool parentFont)
{
    m_parentFont = parentFont;
    if (parentFont && m_parent) {
        const GuardLocker locker(m_applyingParentFont);
        m_font->Assign(m_parent->Font());
    }
}

void TControl::SetAlign(TAlign align)
{
    m_align = align;
    if (m_parent)
        m_parent->Realign();
}

void TControl::Click()
{
    OnClick(this);
}

void TControl::applyFont()
{
    if (m_widget) {
        m_widget->setFont(m_font->toQFont());
        QPalette palette = m_widget->palette();
        palette.setColor(QPalette::WindowText, toQColor(m_font->Color()));
        palette.setColor(QPalette::Text, toQColor(m_font->Color()));
        m_widget->setPalette(palette);
    }
    // Children with ParentFont copy this font again, which recurses through their own applyFont
    // down the tree.
    if (auto *win = qobject_cast<TWinControl *>(this)) {
        for (TControl *child : win->Controls()) {
            if (child->m_parentFont)
                child->SetParentFont(true);
        }
    }
}

TWinControl::TWinControl(TComponent *owner, QWidget *widget)
    : TControl(owner, widget)
{
    widget->installEventFilter(this);
}

TWinControl::~TWinControl()
{
    // The list is emptied before the loop, so each child is only unlinked; with m_parent null, a
    // child's later SetParent(nullptr) skips ControlRemoved.
    for (TControl *child : std::exchange(m_controls, {}))
        child->m_parent = nullptr;
}

void TWinControl::SetTabStop(bool stop)
{
    m_tabStop = stop;
    if (widget())
        widget()->setFocusPolicy(stop ? Qt::StrongFocus : Qt::NoFocus);
}

void TWinControl::SetFocus()
{
    if (widget())
        widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::Resize)
        Realign();
    // Returning false lets the resize reach the widget as usual.
    return false;
}

void TWinControl::Realign()
{
    if (!ClientWidget())
        return;
    QRect client = ClientWidget()->contentsRect();
    // Edges are taken in this order and alClient fills what remains. For a 200x100 client at 0,0
    // with a 20-high alTop and a 30-wide alLeft: top gets 0,0,200,20; left gets 0,20,30,80; client
    // gets 30,20,170,80.
    for (TAlign pass : { alTop, alBottom, alLeft, alRight, alClient }) {
        for (TControl *c : m_controls) {
            QWidget *w = c->widget();
            // Hidden controls take no room.
            if (c->Align() != pass || !w || !c->Visible())
                continue;
            switch (pass) {
            case alTop:
                w->setGeometry(client.left(), client.top(), client.width(), w->height());
                client.setTop(client.top() + w->height());
                break;
            case alBottom:
                // QRect's bottom() is inclusive, hence the +1: with bottom 99 and height 20, the
                // control starts at y 80.
                w->setGeometry(client.left(), client.bottom() - w->height() + 1, client.width(),
                               w->height());
                client.setBottom(client.bottom() - w->height());
                break;
            case alLeft:
                w->setGeometry(client.left(), client.top(), w->width(), client.height());
                client.setLeft(client.left() + w->width());
                break;
            case alRight:
                w->setGeometry(client.right() - w->width() + 1, client.top(), w->width(),
                               client.height());
                client.setRight(client.right() - w->width());
                break;
            default:
                w->setGeometry(client);
                break;
            }
        }
    }
}

} // namespace plat
