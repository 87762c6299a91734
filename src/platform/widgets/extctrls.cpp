/*
 * Implements five controls on Qt widgets: a radio group on a group box, a bevel painted by a
 * private widget, a splitter that resizes its aligned neighbour while it is dragged, a scroll box
 * whose client widget grows to hold its controls, and a gauge on a progress bar. Each class keeps
 * only the state its widget lacks, such as the selected index, the shape and style, the drag
 * start, the auto-scroll flag and the gauge kind. Everything else is read and written straight
 * through to the widget, after checking that the widget still exists. The radio group rebuilds all
 * of its buttons whenever the items or the column count change, then reapplies the selection.
 */
#include "platform/widgets/extctrls.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

namespace plat {

// The grid layout is created once here and reused by rebuild; the button group, parented to this
// object, maps each button to an id equal to its item index.
TRadioGroup::TRadioGroup(TComponent *owner)
    : TWinControl(owner, new QGroupBox)
    , m_group(new QButtonGroup(this))
{
    new QGridLayout(box());
    SetTabStop(true);
    SetBounds(0, 0, 185, 105);
    // idClicked delivers the item index; clicking the already selected button does not call
    // ItemPicked again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == m_itemIndex)
            return;
        m_itemIndex = id;
        ItemPicked();
    });
}

QGroupBox *TRadioGroup::box() const
{
    return static_cast<QGroupBox *>(widget());
}
QString TRadioGroup::Caption() const
{
    return box() ? box()->title() : QString();
}
void TRadioGroup::SetCaption(const QString &caption)
{
    if (box())
        box()->setTitle(caption);
}

void TRadioGroup::SetItems(const QStringList &items)
{
    m_items = items;
    // Example: with index 3, a new two-item list resets it to -1; with index 1, it stays, and
    // rebuild checks the new button 1.
    if (m_itemIndex >= m_items.size())
        m_itemIndex = -1;
    rebuild();
}

void TRadioGroup::SetItemIndex(int index)
{
    // Any out-of-range index, including -1, means no selection and leaves every button unchecked.
    m_itemIndex = index >= 0 && index < m_items.size() ? index : -1;
    // An exclusive group never lets its last checked button go.
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(m_group->id(button) == m_itemIndex);
    m_group->setExclusive(true);
}

void TRadioGroup::SetColumns(int columns)
{
    m_columns = std::clamp(columns, 1, 16);
    rebuild();
}

void TRadioGroup::rebuild()
{
    if (!box())
        return;
    // Each old button leaves the group before it is deleted, so the group never holds a dangling
    // pointer.
    for (QAbstractButton *button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    auto *grid = static_cast<QGridLayout *>(box()->layout());
    // Filled column by column, as many rows as the first column needs.
    const int rows = int((m_items.size() + m_columns - 1) / m_columns);
    for (int i = 0; i < m_items.size(); ++i) {
        auto *button = new QRadioButton(m_items.at(i), box());
        m_group->addButton(button, i);
        // Example: 5 items in 2 columns give 3 rows: items 0 to 2 go down column 0, and items 3
        // and 4 go down column 1.
        grid->addWidget(button, i % std::max(rows, 1), i / std::max(rows, 1));
    }
    // Reapplies the current index to the fresh buttons, which start unchecked.
    SetItemIndex(m_itemIndex);
}

// Paints its owning TBevel through a back pointer that TBevel's constructor sets; while the
// pointer is null, or the shape is a spacer, nothing is drawn.
class BevelWidget : public QWidget
{
public:
    TBevel *bevel = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!bevel || bevel->Shape() == bsSpacer)
            return;
        QPainter painter(this);
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        // Lowered draws the shadow colour on the top and left lines and the light colour on the
        // bottom and right lines; any other style swaps the two.
        const QColor first = bevel->Style() == bsLowered ? shadow : light;
        const QColor second = bevel->Style() == bsLowered ? light : shadow;
        // Shrunk by one pixel so that right() and bottom() name the last pixel column and row
        // inside the widget.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        const auto line = [&](const QColor &c, QPoint a, QPoint b) {
            painter.setPen(c);
            painter.drawLine(a, b);
        };
        switch (bevel->Shape()) {
        case bsBox:
            line(first, r.topLeft(), r.topRight());
            line(first, r.topLeft(), r.bottomLeft());
            line(second, r.bottomLeft(), r.bottomRight());
            line(second, r.topRight(), r.bottomRight());
            break;
        case bsFrame:
            painter.setPen(first);
            // Two rectangles one pixel apart in the two colours give an etched edge.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.setPen(second);
            painter.drawRect(r.adjusted(1, 1, 0, 0));
            break;
        case bsTopLine:
            line(first, r.topLeft(), r.topRight());
            line(second, r.topLeft() + QPoint(0, 1), r.topRight() + QPoint(0, 1));
            break;
        case bsBottomLine:
            line(first, r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1));
            line(second, r.bottomLeft(), r.bottomRight());
            break;
        case bsLeftLine:
            line(first, r.topLeft(), r.bottomLeft());
            line(second, r.topLeft() + QPoint(1, 0), r.bottomLeft() + QPoint(1, 0));
            break;
        case bsRightLine:
            line(first, r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0));
            line(second, r.topRight(), r.bottomRight());
            break;
        case bsSpacer:
            break;
        }
    }
};

TBevel::TBevel(TComponent *owner)
    : TControl(owner, new BevelWidget)
{
    static_cast<BevelWidget *>(widget())->bevel = this;
    // The bevel lets mouse events pass through to whatever lies beneath it.
    widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape shape)
{
    m_shape = shape;
    if (widget())
        widget()->update();
}

void TBevel::SetStyle(TBevelStyle style)
{
    m_style = style;
    if (widget())
        widget()->update();
}

TSplitter::TSplitter(TComponent *owner)
    : TControl(owner, new QWidget)
{
    // The splitter filters its own widget's events to set the cursor and run the drag.
    widget()->installEventFilter(this);
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
}

TControl *TSplitter::ResizedControl() const
{
    if (!Parent() || !widget())
        return nullptr;
    // Finds a visible sibling with the same alignment whose facing edge is exactly adjacent to the
    // splitter. Example: with the splitter at x = 100, a left-aligned panel spanning 0 to 99
    // matches.
    const QRect me = widget()->geometry();
    for (TControl *c : Parent()->Controls()) {
        if (c == this || c->Align() != Align() || !c->Visible() || !c->widget())
            continue;
        const QRect r = c->widget()->geometry();
        const bool touches = (Align() == alLeft && r.right() + 1 == me.left())
            || (Align() == alRight && r.left() == me.right() + 1)
            || (Align() == alTop && r.bottom() + 1 == me.top())
            || (Align() == alBottom && r.top() == me.bottom() + 1);
        if (touches)
            return c;
    }
    return nullptr;
}

bool TSplitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != widget())
        return false;
    const bool horizontal = Align() == alLeft || Align() == alRight;
    if (event->type() == QEvent::Enter)
        widget()->setCursor(horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove
        && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    TControl *target = nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        target = ResizedControl();
        // Only a left press with a neighbour starts a drag; the start point is kept in global
        // coordinates because the splitter itself moves while it is dragged.
        if (mouse->button() != Qt::LeftButton || !target)
            return false;
        m_dragging = true;
        m_start = mouse->globalPosition().toPoint();
        m_startSize = horizontal ? target->Width() : target->Height();
        return true;
    case QEvent::MouseMove: {
        // The neighbour is looked up again on each move; if none touches the splitter any more,
        // the move is not consumed.
        if (!m_dragging || !(target = ResizedControl()))
            return false;
        const QPoint delta = mouse->globalPosition().toPoint() - m_start;
        int d = horizontal ? delta.x() : delta.y();
        // For right and bottom alignment, moving inward grows the target. Example: start width 200
        // and the mouse 30 pixels left on an alRight splitter give d = 30 and a new width of 230.
        if (Align() == alRight || Align() == alBottom)
            d = -d;
        // The size never goes below MinSize, and the parent is realigned after every move.
        const int size = std::max(m_minSize, m_startSize + d);
        if (horizontal)
            target->SetWidth(size);
        else
            target->SetHeight(size);
        Parent()->Realign();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        // OnMoved fires once per drag, on release.
        OnMoved(this);
        return true;
    default:
        return false;
    }
}

// The area shows m_client, which holds the child controls; since the area does not resize it,
// fitClient alone sets its size.
TScrollBox::TScrollBox(TComponent *owner)
    : TWinControl(owner, new QScrollArea)
    , m_client(new QWidget)
{
    area()->setWidget(m_client);
    area()->setWidgetResizable(false);
    // Viewport resizes come through eventFilter and refit the client.
    area()->viewport()->installEventFilter(this);
    SetBounds(0, 0, 185, 41);
}

QScrollArea *TScrollBox::area() const
{
    return static_cast<QScrollArea *>(widget());
}

QWidget *TScrollBox::ClientWidget() const
{
    return m_client;
}

void TScrollBox::SetAutoScroll(bool autoScroll)
{
    m_autoScroll = autoScroll;
    if (!area())
        return;
    const Qt::ScrollBarPolicy policy = autoScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    area()->setHorizontalScrollBarPolicy(policy);
    area()->setVerticalScrollBarPolicy(policy);
    fitClient();
}

void TScrollBox::ScrollInView(TControl *control)
{
    // Only direct children with a widget are scrolled to, with zero extra margin.
    if (area() && control && control->widget() && control->Parent() == this)
        area()->ensureWidgetVisible(control->widget(), 0, 0);
}

void TScrollBox::ControlAdded(TControl *control)
{
    // Child moves and resizes then reach eventFilter and refit the client.
    if (control->widget())
        control->widget()->installEventFilter(this);
    fitClient();
}

bool TScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    if (area() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        && (watched == area()->viewport() || watched->parent() == m_client))
        fitClient();
    return TWinControl::eventFilter(watched, event);
}

void TScrollBox::fitClient()
{
    if (!area())
        return;
    // The client is the viewport, grown to hold the unaligned controls.
    QSize size = area()->viewport()->size();
    // Example: a 200x100 viewport and a 100x50 control at (150, 80) give a 250x130 client, so both
    // scroll bars may appear; aligned controls are skipped, and with AutoScroll off the client
    // matches the viewport.
    if (m_autoScroll) {
        for (TControl *c : Controls()) {
            if (c->widget() && c->Visible() && c->Align() == alNone) {
                size = size.expandedTo(QSize(c->widget()->geometry().right() + 1,
                                             c->widget()->geometry().bottom() + 1));
            }
        }
    }
    // Realigning only on a real change ends the chain, because the children moved by Realign send
    // Move and Resize events that call fitClient again.
    if (m_client->size() != size) {
        m_client->resize(size);
        Realign();
    }
}

TGauge::TGauge(TComponent *owner)
    : TControl(owner, new QProgressBar)
{
    // The default range is 0 to 100, starting empty.
    bar()->setRange(0, 100);
    bar()->setValue(0);
    bar()->setAlignment(Qt::AlignCenter);
    SetBounds(0, 0, 100, 100);
}

QProgressBar *TGauge::bar() const
{
    return static_cast<QProgressBar *>(widget());
}
int TGauge::MinValue() const
{
    return bar() ? bar()->minimum() : 0;
}
void TGauge::SetMinValue(int value)
{
    if (bar())
        bar()->setMinimum(value);
}
int TGauge::MaxValue() const
{
    return bar() ? bar()->maximum() : 0;
}
void TGauge::SetMaxValue(int value)
{
    if (bar())
        bar()->setMaximum(value);
}
int TGauge::Progress() const
{
    return bar() ? bar()->value() : 0;
}
void TGauge::SetProgress(int value)
{
    if (bar())
        bar()->setValue(std::clamp(value, bar()->minimum(), bar()->maximum()));
}

int TGauge::PercentDone() const
{
    // 64-bit arithmetic keeps extreme int ranges from overflowing, and a span of zero or less
    // gives 0. Example: min 10, max 60, progress 35 give 25 * 100 / 50 = 50.
    const qint64 span = qint64(MaxValue()) - MinValue();
    return span <= 0 ? 0 : int((qint64(Progress()) - MinValue()) * 100 / span);
}

void TGauge::SetKind(TGaugeKind kind)
{
    m_kind = kind;
    if (bar())
        bar()->setOrientation(kind == gkVerticalBar ? Qt::Vertical : Qt::Horizontal);
}

bool TGauge::ShowText() const
{
    return bar() && bar()->isTextVisible();
}
void TGauge::SetShowText(bool show)
{
    if (bar())
        bar()->setTextVisible(show);
}

} // namespace plat
