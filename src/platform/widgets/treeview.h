#pragma once

#include "platform/components/collection.h"
#include "platform/components/event.h"
#include "platform/core/guard.h"
#include "platform/widgets/control.h"
#include "platform/widgets/imagelist.h"

#include <QHash>
#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;

namespace plat {

//! A node of a tree view: its text, images and the nodes below it.
class TTreeNode : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex)
    Q_PROPERTY(qint64 Data READ Data WRITE SetData)
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
    Q_PROPERTY(plat::TCollection *Items READ Items)

public:
    explicit TTreeNode(TCollection *collection);
    QString Text() const { return m_text; }
    void SetText(const QString &text);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);
    qint64 Data() const { return m_data; }
    void SetData(qint64 data) { m_data = data; }
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool expanded);
    //! The child nodes.
    TCollection *Items() const { return m_items; }
    int Count() const { return m_items->Count(); }
    TTreeNode *Item(int index) const;
    //! Appends a child node with that text.
    TTreeNode *AddChild(const QString &text);
    //! The node above; null for a top node.
    TTreeNode *Parent() const;
    //! 0 for a top node.
    int Level() const;

private:
    friend class TTreeView;
    TCollection *m_items;
    QString m_text;
    qint64 m_data = 0;
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
    bool m_expanded = false;
};

//! A tree of nodes; Items holds the top nodes.
class TTreeView : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TCollection *Items READ Items)
    Q_PROPERTY(plat::TImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(plat::Method OnChange READ getOnChange WRITE setOnChange)

public:
    explicit TTreeView(TComponent *owner = nullptr);
    TCollection *Items() const { return m_items; }
    TTreeNode *Item(int index) const;
    //! Appends a top node, or a child of parent.
    TTreeNode *Add(TTreeNode *parent, const QString &text);
    //! Every node, depth first, as the platform's Items[i] counts them.
    QList<TTreeNode *> AllNodes() const;
    TTreeNode *Selected() const;
    void SetSelected(TTreeNode *node);
    TImageList *Images() const { return m_images; }
    void SetImages(TImageList *images);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void FullExpand();
    //! Holds repainting back while many nodes are added.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();

    //! The selected node changed.
    TNotifyEvent OnChange;
    PLAT_EVENT_ACCESSORS(OnChange)

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void rebuild();
    QTreeWidget *tree() const;
    TCollection *m_items;
    QPointer<TImageList> m_images;
    QHash<QTreeWidgetItem *, TTreeNode *> m_nodeOf;
    int m_updating = 0;
    Guard m_rebuilding;
    bool m_readOnly = false;
};

} // namespace plat
