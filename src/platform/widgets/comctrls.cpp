/*
 * Wraps Qt widgets as owned controls for status bars, list and tree views, tabbed pages, image
 * lists and toolbars. The data lives in the wrapper objects and in TCollection items whose setters
 * emit changed. The views connect those signals to a rebuild that clears the Qt widget and
 * recreates it from that data, so the widget mirrors the data rather than holding it. Flags such
 * as m_settingPage, m_rebuilding and m_arranging keep the code's own changes from raising OnChange
 * or re-entering a layout, and m_updating defers tree rebuilds. Tab sheets and tool buttons find
 * their container through Parent() and call back into it when their own properties change.
 */
#include "platform/widgets/comctrls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace plat {

void TStatusPanel::SetText(const QString &text)
{
    m_text = text;
    emit changed();
}

void TStatusPanel::SetWidth(int width)
{
    m_width = width;
    emit changed();
}

// The collection's factory makes TStatusPanel items, which is what lets Panel downcast each Item.
// No labels exist until the first collection change or SetSimpleText triggers rebuild.
TStatusBar::TStatusBar(TComponent *owner)
    : TWinControl(owner, new QFrame)
    , m_panels(new TCollection(this, [](TCollection *c) { return new TStatusPanel(c); }))
{
    auto *layout = new QHBoxLayout(widget());
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
    connect(m_panels, &TCollection::changed, this, &TStatusBar::rebuild);
}

TStatusPanel *TStatusBar::Panel(int index) const
{
    return static_cast<TStatusPanel *>(m_panels->Item(index));
}

void TStatusBar::SetSimpleText(const QString &text)
{
    m_simpleText = text;
    rebuild();
}

// With no panels, one stretching label shows the simple text. Otherwise there is one label per
// panel: each is fixed to its panel's Width except the last, which stretches. For example, panels
// of width 100, 50 and 80 give labels of 100, 50 and whatever space remains.
void TStatusBar::rebuild()
{
    if (!widget())
        return;
    // std::exchange empties m_labels before the deletion, so the list never holds freed pointers.
    qDeleteAll(std::exchange(m_labels, {}));
    auto *layout = static_cast<QHBoxLayout *>(widget()->layout());
    // This clears whatever the deleted labels left in the layout, so the new labels start from an
    // empty layout.
    while (layout->count() > 0)
        delete layout->takeAt(0);
    const int count = m_panels->Count();
    for (int i = 0; i < std::max(count, 1); ++i) {
        auto *label = new QLabel(widget());
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (count == 0) {
            label->setText(m_simpleText);
            layout->addWidget(label, 1);
        } else {
            label->setText(Panel(i)->Text());
            // The last panel takes the rest, as the platform draws it.
            if (i + 1 < count)
                label->setFixedWidth(Panel(i)->Width());
            layout->addWidget(label, i + 1 < count ? 0 : 1);
        }
        m_labels.append(label);
    }
}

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

// rebuild runs at once, so even an empty view gets its single default column.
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

// The view is recreated from the collections on every change. At least one column always exists so
// that captions have a place to go, and the header shows only in vsReport. Sub-items fill column 1
// onward and are cut at the column count: with 3 columns, sub-items a, b and c put a in column 1
// and b in column 2, and c is dropped.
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

TTabSheet::TTabSheet(TComponent *owner)
    : TWinControl(owner, new QWidget)
{ }

// A sheet belongs to a page control only while its Parent is one. Otherwise its caption and
// visibility are stored without touching any tab, and PageIndex gives -1.
TPageControl *TTabSheet::PageControl() const
{
    return qobject_cast<TPageControl *>(Parent());
}

void TTabSheet::SetCaption(const QString &caption)
{
    m_caption = caption;
    if (PageControl())
        PageControl()->sheetChanged(this);
}

void TTabSheet::SetTabVisible(bool visible)
{
    m_tabVisible = visible;
    if (PageControl())
        PageControl()->sheetChanged(this);
}

int TTabSheet::PageIndex() const
{
    return PageControl() ? PageControl()->indexOf(this) : -1;
}

TPageControl::TPageControl(TComponent *owner)
    : TWinControl(owner, new QTabWidget)
{
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
    // The control's own changes set m_settingPage, so only a tab switch by the user raises
    // OnChange through this handler.
    connect(tabs(), &QTabWidget::currentChanged, this, [this] {
        if (!m_settingPage)
            OnChange(this);
    });
}

QTabWidget *TPageControl::tabs() const
{
    return static_cast<QTabWidget *>(widget());
}

// This is the index in m_pages, which follows the order in which sheets were added and counts
// hidden tabs. TabIndexOf counts only visible ones.
int TPageControl::indexOf(const TTabSheet *sheet) const
{
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i).sheet == sheet)
            return i;
    }
    return -1;
}

void TPageControl::ControlAdded(TControl *control)
{
    auto *sheet = qobject_cast<TTabSheet *>(control);
    // Only tab sheets that have a widget get a page; any other control is ignored here.
    if (!sheet || !tabs() || !sheet->widget())
        return;
    // The tab widget shows and hides its pages itself; the sheet keeps its
    // own Visible inside a holder that fills the page.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet->widget());
    m_pages.append({ sheet, holder });
    // Adding the first tab can make it current; the flag keeps that from raising OnChange.
    m_settingPage = true;
    tabs()->addTab(holder, sheet->Caption());
    tabs()->setTabVisible(tabs()->indexOf(holder), sheet->TabVisible());
    m_settingPage = false;
}

void TPageControl::ControlRemoved(TControl *control)
{
    // The control may be half destroyed: find it by address only.
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i).sheet != control)
            continue;
        // Through its layout, the holder is the parent of the sheet's widget. Detaching the widget
        // first lets deleting the holder remove the tab without destroying the sheet's widget.
        const Page page = m_pages.takeAt(i);
        if (control->widget())
            control->widget()->setParent(nullptr);
        m_settingPage = true;
        delete page.holder;
        m_settingPage = false;
        return;
    }
}

void TPageControl::sheetChanged(TTabSheet *sheet)
{
    const int index = indexOf(sheet);
    if (index < 0 || !tabs())
        return;
    // The tab is found by its holder rather than by position, because hidden tabs and removals
    // change positions.
    const int tab = tabs()->indexOf(m_pages.at(index).holder);
    m_settingPage = true;
    tabs()->setTabText(tab, sheet->Caption());
    tabs()->setTabVisible(tab, sheet->TabVisible());
    m_settingPage = false;
}

TTabSheet *TPageControl::ActivePage() const
{
    if (!tabs())
        return nullptr;
    QWidget *current = tabs()->currentWidget();
    for (const Page &page : m_pages) {
        if (page.holder == current)
            return page.sheet;
    }
    return nullptr;
}

void TPageControl::SetActivePage(TTabSheet *page)
{
    const int index = indexOf(page);
    // Nothing happens for a sheet that is not in this control or whose tab is hidden. No OnChange
    // is raised; SelectNextPage raises it itself.
    if (index < 0 || !page->TabVisible() || !tabs())
        return;
    m_settingPage = true;
    tabs()->setCurrentWidget(m_pages.at(index).holder);
    m_settingPage = false;
}

int TPageControl::ActivePageIndex() const
{
    return indexOf(ActivePage());
}

void TPageControl::SetActivePageIndex(int index)
{
    SetActivePage(Pages(index));
}

// Only visible sheets are counted. For example, with sheets A visible, B hidden and C visible, C
// gives 1 and B gives -1.
int TPageControl::TabIndexOf(const TTabSheet *page) const
{
    int tab = 0;
    for (const Page &p : m_pages) {
        if (p.sheet == page)
            return p.sheet->TabVisible() ? tab : -1;
        if (p.sheet->TabVisible())
            ++tab;
    }
    return -1;
}

// The walk goes circularly from current, skips hidden tabs, and may return current itself if it is
// the only visible page. An unknown current starts the walk at the first page going forward (start
// count - 1) or at the last going back (start 0). The modulo is applied twice to handle negatives:
// from index 0 going back with 4 pages, -1 % 4 is -1, plus 4 gives 3, and % 4 leaves 3.
TTabSheet *TPageControl::FindNextPage(TTabSheet *current, bool goForward) const
{
    const int count = PageCount();
    if (count == 0)
        return nullptr;
    int start = indexOf(current);
    if (start < 0)
        start = goForward ? count - 1 : 0;
    for (int step = 1; step <= count; ++step) {
        const int i = ((start + (goForward ? step : -step)) % count + count) % count;
        if (Pages(i)->TabVisible())
            return Pages(i);
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward)
{
    TTabSheet *next = FindNextPage(ActivePage(), goForward);
    // Staying on the same page raises no OnChange.
    if (!next || next == ActivePage())
        return;
    SetActivePage(next);
    OnChange(this);
}

TImageList::TImageList(TComponent *owner)
    : TComponent(owner)
{ }

void TImageList::SetWidth(int width)
{
    if (width == m_width)
        return;
    // A size change drops every image, since all stored images share one size. Values below 1
    // become 1.
    m_width = std::max(1, width);
    Clear();
}

void TImageList::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = std::max(1, height);
    Clear();
}

int TImageList::Add(const QImage &image)
{
    if (image.isNull())
        return -1;
    // Images are kept as ARGB32 and stretched to exactly Width by Height, ignoring aspect ratio.
    // The return value is the new index, or -1 for a null image.
    QImage scaled = image.convertToFormat(QImage::Format_ARGB32);
    if (scaled.size() != QSize(m_width, m_height))
        scaled = scaled.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(scaled);
    emit changed();
    return Count() - 1;
}

int TImageList::AddMasked(const QImage &image, TColor mask)
{
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    // Pixels are compared on their low 24 bits, so alpha is ignored on both sides. Any pixel whose
    // colour equals the mask colour becomes 0, which is fully transparent.
    const QRgb transparent = toQColor(mask).rgb() & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        for (int x = 0; x < masked.width(); ++x) {
            if ((masked.pixel(x, y) & 0xFFFFFF) == transparent)
                masked.setPixel(x, y, 0);
        }
    }
    return Add(masked);
}

int TImageList::AddStrip(const QImage &strip)
{
    if (strip.isNull() || strip.width() < m_width)
        return -1;
    const int first = Count();
    // The strip is cut into Width-wide cells from the left, and a remainder narrower than Width is
    // dropped: a 50-pixel strip with Width 16 gives 3 images. The cells are not scaled, and the
    // index of the first new image is returned.
    for (int x = 0; x + m_width <= strip.width(); x += m_width)
        m_images.append(strip.copy(x, 0, m_width, m_height).convertToFormat(QImage::Format_ARGB32));
    emit changed();
    return first;
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_images.removeAt(index);
    emit changed();
}

void TImageList::Clear()
{
    if (m_images.isEmpty())
        return;
    m_images.clear();
    emit changed();
}

QIcon TImageList::GetIcon(int index) const
{
    const QImage image = GetImage(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

TTreeNode::TTreeNode(TCollection *collection)
    : TCollectionItem(collection)
    , m_items(new TCollection(this, [](TCollection *c) { return new TTreeNode(c); }))
{
    // The node's changed signal is raised for any change to its child list, as well as for changes
    // to its own fields.
    connect(m_items, &TCollection::changed, this, &TCollectionItem::changed);
}

void TTreeNode::SetText(const QString &text)
{
    m_text = text;
    emit changed();
}
void TTreeNode::SetImageIndex(int index)
{
    m_imageIndex = index;
    emit changed();
}
void TTreeNode::SetSelectedIndex(int index)
{
    m_selectedIndex = index;
    emit changed();
}
void TTreeNode::SetExpanded(bool expanded)
{
    m_expanded = expanded;
    emit changed();
}

TTreeNode *TTreeNode::Item(int index) const
{
    return static_cast<TTreeNode *>(m_items->Item(index));
}

TTreeNode *TTreeNode::AddChild(const QString &text)
{
    auto *node = static_cast<TTreeNode *>(m_items->Add());
    node->SetText(text);
    return node;
}

TTreeNode *TTreeNode::Parent() const
{
    // The parent node is whatever owns the collection that holds this node. Top-level nodes belong
    // to the view's collection, so Parent is null for them and Level is 0.
    return qobject_cast<TTreeNode *>(Collection()->parent());
}

int TTreeNode::Level() const
{
    int level = 0;
    for (TTreeNode *p = Parent(); p; p = p->Parent())
        ++level;
    return level;
}

TTreeView::TTreeView(TComponent *owner)
    : TWinControl(owner, new QTreeWidget)
    , m_items(new TCollection(this, [](TCollection *c) { return new TTreeNode(c); }))
{
    SetTabStop(true);
    tree()->setHeaderHidden(true);
    tree()->setColumnCount(1);
    SetBounds(0, 0, 121, 97);
    connect(m_items, &TCollection::changed, this, &TTreeView::rebuild);
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_rebuilding)
            OnChange(this);
    });
    // Expand and collapse by the user are written straight into m_expanded, bypassing SetExpanded,
    // so they emit no changed and trigger no rebuild. The guard ignores the same signals when they
    // are raised by rebuild.
    connect(tree(), &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (TTreeNode *node = m_nodeOf.value(item); node && !m_rebuilding)
            node->m_expanded = true;
    });
    connect(tree(), &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (TTreeNode *node = m_nodeOf.value(item); node && !m_rebuilding)
            node->m_expanded = false;
    });
}

QTreeWidget *TTreeView::tree() const
{
    return static_cast<QTreeWidget *>(widget());
}

TTreeNode *TTreeView::Item(int index) const
{
    return static_cast<TTreeNode *>(m_items->Item(index));
}

TTreeNode *TTreeView::Add(TTreeNode *parent, const QString &text)
{
    if (parent)
        return parent->AddChild(text);
    auto *node = static_cast<TTreeNode *>(m_items->Add());
    node->SetText(text);
    return node;
}

QList<TTreeNode *> TTreeView::AllNodes() const
{
    QList<TTreeNode *> nodes;
    // The walk is depth-first, with each node listed before its children.
    std::function<void(TCollection *)> walk = [&](TCollection *items) {
        for (int i = 0; i < items->Count(); ++i) {
            auto *node = static_cast<TTreeNode *>(items->Item(i));
            nodes.append(node);
            walk(node->Items());
        }
    };
    walk(m_items);
    return nodes;
}

TTreeNode *TTreeView::Selected() const
{
    return tree() ? m_nodeOf.value(tree()->currentItem()) : nullptr;
}

void TTreeView::SetSelected(TTreeNode *node)
{
    if (!tree())
        return;
    // The map is searched by value. A null node, or one not shown, clears the current item.
    for (auto it = m_nodeOf.cbegin(); it != m_nodeOf.cend(); ++it) {
        if (it.value() == node) {
            tree()->setCurrentItem(it.key());
            return;
        }
    }
    tree()->setCurrentItem(nullptr);
}

void TTreeView::SetImages(TImageList *images)
{
    // The previous list's connections are dropped, so only the current list triggers rebuilds.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = images;
    if (images)
        connect(images, &TImageList::changed, this, &TTreeView::rebuild);
    rebuild();
}

void TTreeView::FullExpand()
{
    // rebuild returns at once while m_updating is above 0, so the many SetExpanded calls below
    // lead to a single rebuild when EndUpdate brings the count back to 0.
    BeginUpdate();
    for (TTreeNode *node : AllNodes())
        node->SetExpanded(true);
    EndUpdate();
}

void TTreeView::EndUpdate()
{
    // An EndUpdate made while the count is already 0 does nothing.
    if (m_updating > 0 && --m_updating == 0)
        rebuild();
}

// Every widget item is recreated from the node tree and m_nodeOf is refilled. The previously
// selected node is then made current again by identity. m_rebuilding keeps the clearing and the
// re-selection from raising OnChange or rewriting the nodes' expanded state.
void TTreeView::rebuild()
{
    if (!tree() || m_updating > 0)
        return;
    m_rebuilding = true;
    // The selected node must be read before clear, because the old items and their mapping
    // disappear.
    TTreeNode *selected = Selected();
    tree()->clear();
    m_nodeOf.clear();
    QTreeWidgetItem *current = nullptr;
    std::function<void(TCollection *, QTreeWidgetItem *)> build
        = [&](TCollection *items, QTreeWidgetItem *parent) {
              for (int i = 0; i < items->Count(); ++i) {
                  auto *node = static_cast<TTreeNode *>(items->Item(i));
                  auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree());
                  item->setText(0, node->Text());
                  if (m_images && node->ImageIndex() >= 0)
                      item->setIcon(0, m_images->GetIcon(node->ImageIndex()));
                  m_nodeOf.insert(item, node);
                  if (node == selected)
                      current = item;
                  build(node->Items(), item);
                  item->setExpanded(node->Expanded());
              }
          };
    build(m_items, nullptr);
    if (current)
        tree()->setCurrentItem(current);
    m_rebuilding = false;
}

TToolButton::TToolButton(TComponent *owner)
    : TControl(owner, new QToolButton)
{
    button()->setAutoRaise(true);
    button()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SetBounds(0, 0, 23, 22);
    // A grouped check button cannot be raised by clicking it: the click checks it again, and
    // SetDown then raises its neighbours.
    connect(button(), &QToolButton::clicked, this, [this] {
        if (m_style == tbsCheck && m_grouped && !button()->isChecked())
            button()->setChecked(true); // a grouped button is raised only by another
        if (m_style == tbsCheck)
            SetDown(button()->isChecked());
        Click();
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
    // Separators and dividers are always disabled, and Click ignores them; other styles follow
    // Enabled.
    const bool separator = style == tbsSeparator || style == tbsDivider;
    button()->setCheckable(style == tbsCheck);
    button()->setEnabled(!separator && Enabled());
    button()->setPopupMode(style == tbsDropDown ? QToolButton::MenuButtonPopup
                                                : QToolButton::DelayedPopup);
    // A menu is attached only for tbsDropDown and only while a dropdown menu is set.
    button()->setMenu(style == tbsDropDown && m_dropdownMenu ? m_dropdownMenu->menu() : nullptr);
    if (separator)
        SetWidth(8);
    // A style change can change widths, so the owning toolbar lays its buttons out again.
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
    // The image list, icon size and caption mode all come from the parent toolbar. A button that
    // is not on a toolbar shows no icon and no caption.
    if (!button())
        return;
    auto *bar = qobject_cast<TToolBar *>(Parent());
    TImageList *images = bar ? bar->Images() : nullptr;
    button()->setIcon(images && m_imageIndex >= 0 ? images->GetIcon(m_imageIndex) : QIcon());
    if (images)
        button()->setIconSize(QSize(images->Width(), images->Height()));
    button()->setToolButtonStyle(bar && bar->ShowCaptions() ? Qt::ToolButtonTextUnderIcon
                                                            : Qt::ToolButtonIconOnly);
}

void TToolButton::SetDropdownMenu(TPopupMenu *menu)
{
    m_dropdownMenu = menu;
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
    // Only check buttons can be down, and Down is read back from the widget's checked state.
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
    // The scan goes left and then right from this button, raising neighbours until a control that
    // is not a grouped check button ends the group on that side. For example, in grouped checks G1
    // and G2, then a plain button, then G3, downing G1 raises only G2.
    for (int step : { -1, 1 }) {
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
    // Caption, hint, enabled state and image index are copied from the item at the time of this
    // call.
    SetCaption(item->Caption());
    SetHint(item->Hint());
    SetEnabled(item->Enabled());
    SetImageIndex(item->ImageIndex());
}

void TToolButton::Click()
{
    if (!Enabled() || m_style == tbsSeparator || m_style == tbsDivider)
        return;
    // The menu item handles the click only when the button has no OnClick handler of its own.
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
        // The index counts tool buttons only, so other controls are skipped when finding the nth
        // button.
        if (auto *b = qobject_cast<TToolButton *>(c); b && index-- == 0)
            return b;
    }
    return nullptr;
}

void TToolBar::ControlAdded(TControl *control)
{
    // Only tool buttons are watched, so that their show and hide events can trigger a new layout.
    if (qobject_cast<TToolButton *>(control) && control->widget())
        control->widget()->installEventFilter(this);
    ArrangeButtons();
}

void TToolBar::ControlRemoved(TControl *control)
{
    if (control->widget())
        control->widget()->removeEventFilter(this);
    // The layout is queued so that it runs after the removal has finished.
    QMetaObject::invokeMethod(this, &TToolBar::ArrangeButtons, Qt::QueuedConnection);
}

bool TToolBar::eventFilter(QObject *watched, QEvent *event)
{
    // Showing or hiding a button changes which buttons take up space.
    if (watched != widget()
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        ArrangeButtons();
    return TWinControl::eventFilter(watched, event);
}

// Visible buttons are laid out left to right from the contents rectangle. Separators keep their
// own width; other buttons get ButtonWidth, widened to fit their caption when captions are shown,
// and dropdown buttons get 13 more. For example, with ButtonWidth 23, a button, a separator of 8
// and a dropdown sit at x 0, 23 and 31, and the dropdown is 36 wide. m_arranging stops the show
// and hide events raised during the layout from re-entering it.
void TToolBar::ArrangeButtons()
{
    if (m_arranging || !widget())
        return;
    m_arranging = true;
    int x = widget()->contentsRect().left();
    const int y = widget()->contentsRect().top();
    for (TControl *c : Controls()) {
        auto *b = qobject_cast<TToolButton *>(c);
        if (!b || !b->Visible())
            continue;
        b->applyImage();
        const bool separator = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        int width = separator ? b->Width() : m_buttonWidth;
        if (!separator && m_showCaptions && b->widget())
            width = std::max(width, b->widget()->sizeHint().width());
        if (b->Style() == tbsDropDown)
            width += 13;
        b->widget()->setGeometry(x, y, width, m_buttonHeight);
        x += width;
    }
    m_arranging = false;
}

} // namespace plat
