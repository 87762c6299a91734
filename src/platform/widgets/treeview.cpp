/*
 * Mirrors a tree of collection items into a QTreeWidget. Each TTreeNode owns a TCollection of
 * child nodes and forwards that collection's changed signal as its own, while the view rebuilds
 * every widget item whenever its top collection reports a change. A rebuild records which widget
 * item shows which node in m_nodeOf, and selection lookups and the expand and collapse handlers
 * rely on that map. BeginUpdate and EndUpdate hold rebuilds back, and the m_rebuilding guard stops
 * the widget's own signals during a rebuild from firing OnChange or rewriting Expanded.
 */
#include "platform/widgets/treeview.h"

#include <QTreeWidget>

#include <functional>

namespace plat {

TTreeNode::TTreeNode(TCollection *collection)
    : TCollectionItem(collection)
    , m_items(new TCollection(this, [](TCollection *c) { return new TTreeNode(c); }))
{
    // A change among the children counts as a change of this node, so it can travel up towards the
    // view instead of stopping at the child collection.
    connect(m_items, &TCollection::changed, this, &TCollectionItem::changed);
}

void TTreeNode::SetText(const QString &text)
{
    m_text = text;
    // Every setter emits changed even when the value is the same, and each emission can cost a
    // full rebuild unless the view is between BeginUpdate and EndUpdate.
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
    // Child collections are parented by the node that owns them and the top collection by the
    // view, so qobject_cast gives null for a top node.
    return qobject_cast<TTreeNode *>(Collection()->parent());
}

int TTreeNode::Level() const
{
    int level = 0;
    // Counts ancestors: a child of a child of a top node has two, so its Level is 2.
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
        // A rebuild clears the widget and sets the current item again, both of which emit
        // currentItemChanged; the guard keeps that from reporting OnChange.
        if (!m_rebuilding.isLocked())
            OnChange(this);
    });
    connect(tree(), &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // Writes the field directly rather than calling SetExpanded, so a user's click emits no
        // changed signal and starts no rebuild; the guard ignores the expansions a rebuild makes
        // itself.
        if (TTreeNode *node = m_nodeOf.value(item); node && !m_rebuilding.isLocked())
            node->m_expanded = true;
    });
    connect(tree(), &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (TTreeNode *node = m_nodeOf.value(item); node && !m_rebuilding.isLocked())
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
    // With no parent the node goes into the top collection.
    if (parent)
        return parent->AddChild(text);
    auto *node = static_cast<TTreeNode *>(m_items->Add());
    node->SetText(text);
    return node;
}

QList<TTreeNode *> TTreeView::AllNodes() const
{
    QList<TTreeNode *> nodes;
    // std::function lets the lambda call itself; nodes come before their children, so A with child
    // B followed by C gives A, B, C.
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
    // A null current item, or one missing from the map, yields a null node.
    return tree() ? m_nodeOf.value(tree()->currentItem()) : nullptr;
}

void TTreeView::SetSelected(TTreeNode *node)
{
    if (!tree())
        return;
    // Linear search over the map; a node with no widget item, null included, clears the current
    // item.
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
    // Stops the previous image list from rebuilding this tree when it changes.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = images;
    if (images)
        connect(images, &TImageList::changed, this, &TTreeView::rebuild);
    rebuild();
}

void TTreeView::FullExpand()
{
    // Each SetExpanded emits changed, and BeginUpdate makes those rebuilds return early, so
    // EndUpdate rebuilds once.
    BeginUpdate();
    for (TTreeNode *node : AllNodes())
        node->SetExpanded(true);
    EndUpdate();
}

void TTreeView::EndUpdate()
{
    // An EndUpdate at zero does nothing, and only the outermost one rebuilds: after two
    // BeginUpdate calls the count goes 2 to 1 with no rebuild, then 1 to 0 with one.
    if (m_updating > 0 && --m_updating == 0)
        rebuild();
}

void TTreeView::rebuild()
{
    if (!tree() || m_updating > 0)
        return;
    // The guard is held until the function returns, so every signal emitted by clear, setExpanded
    // and setCurrentItem is ignored by the handlers.
    const GuardLocker locker(m_rebuilding);
    // Read before clear, which deletes the widget items that m_nodeOf maps from.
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
                  // An icon is set only with an image list and a non-negative index; SelectedIndex
                  // plays no part here.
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
    // If the selected node is gone, the tree is left with no current item, and the guard keeps
    // OnChange from firing for that loss.
    if (current)
        tree()->setCurrentItem(current);
}

} // namespace plat
