#pragma once

#include "platform/components/collection.h"
#include "platform/widgets/control.h"
#include "platform/widgets/menus.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QStringList>

class QStatusBar;
class QLabel;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace plat {

//! One text field of a status bar.
class TStatusPanel : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
    using TCollectionItem::TCollectionItem;
    QString Text() const { return m_text; }
    void SetText(const QString &text);
    int Width() const { return m_width; }
    void SetWidth(int width);

private:
    QString m_text;
    int m_width = 50;
};

//! The status bar at the foot of a window, made of panels.
class TStatusBar : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TCollection *Panels READ Panels)
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)

public:
    explicit TStatusBar(TComponent *owner = nullptr);
    TCollection *Panels() const { return m_panels; }
    TStatusPanel *Panel(int index) const;
    QString SimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString &text);

private:
    void rebuild();
    TCollection *m_panels;
    QList<QLabel *> m_labels;
    QString m_simpleText;
};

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

class TPageControl;

//! One page of a page control; its caption is the tab's text.
class TTabSheet : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(int PageIndex READ PageIndex)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)

public:
    explicit TTabSheet(TComponent *owner = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    bool TabVisible() const { return m_tabVisible; }
    //! Hides or shows the tab; the page stays a page of its control.
    void SetTabVisible(bool visible);
    //! Position among the pages of its control; -1 outside one.
    int PageIndex() const;
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    //! The page control this sheet is a page of (its Parent); null otherwise.
    TPageControl *PageControl() const;

private:
    QString m_caption;
    int m_imageIndex = -1;
    bool m_tabVisible = true;
};

//! Pages with tabs; a tab sheet becomes a page by taking the control as Parent.
class TPageControl : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TTabSheet *ActivePage READ ActivePage WRITE SetActivePage)
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(int PageCount READ PageCount)
    Q_PROPERTY(plat::Method OnChange READ getOnChange WRITE setOnChange)

public:
    explicit TPageControl(TComponent *owner = nullptr);
    int PageCount() const { return int(m_pages.size()); }
    TTabSheet *Pages(int index) const { return m_pages.value(index).sheet; }
    TTabSheet *ActivePage() const;
    //! Shows the page; a page of another control or a hidden tab is refused (no change).
    void SetActivePage(TTabSheet *page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    //! Indexes of the tabs shown, in page order, skipping hidden ones.
    int TabIndexOf(const TTabSheet *page) const;
    //! The page after (or before) current among those whose tab shows; wraps round.
    TTabSheet *FindNextPage(TTabSheet *current, bool goForward = true) const;
    void SelectNextPage(bool goForward = true);

    //! The user or SelectNextPage changed the active page.
    TNotifyEvent OnChange;
    PLAT_EVENT_ACCESSORS(OnChange)

protected:
    void ControlAdded(TControl *control) override;
    void ControlRemoved(TControl *control) override;

private:
    friend class TTabSheet;
    struct Page
    {
        TTabSheet *sheet = nullptr;
        QWidget *holder = nullptr;
    };
    void sheetChanged(TTabSheet *sheet);
    int indexOf(const TTabSheet *sheet) const;
    QTabWidget *tabs() const;
    QList<Page> m_pages;
    bool m_settingPage = false;
};

//! Images of one size that tool bars, menus and tree views show by index.
class TImageList : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Count READ Count)

public:
    explicit TImageList(TComponent *owner = nullptr);
    int Width() const { return m_width; }
    //! Changing the size clears the list, as the platform's does.
    void SetWidth(int width);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Count() const { return int(m_images.size()); }
    //! Appends an image, scaled to the list's size; its index.
    int Add(const QImage &image);
    //! Appends an image in which `mask` is transparent; its index.
    int AddMasked(const QImage &image, TColor mask);
    //! Appends each Width-wide part of a strip of images; the first index.
    int AddStrip(const QImage &strip);
    void Delete(int index);
    void Clear();
    //! The image at index; a null image outside the list.
    QImage GetImage(int index) const { return m_images.value(index); }
    QIcon GetIcon(int index) const;

signals:
    void changed();

private:
    QList<QImage> m_images;
    int m_width = 16;
    int m_height = 16;
};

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
    bool m_rebuilding = false;
    bool m_readOnly = false;
};

//! A button of a tool bar: a command, a check button, a drop-down with
//! DropdownMenu, or a separator.
class TToolButton : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(plat::TToolButtonStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(plat::TPopupMenu *DropdownMenu READ DropdownMenu WRITE SetDropdownMenu)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool Grouped READ Grouped WRITE SetGrouped)
    Q_PROPERTY(plat::TMenuItem *MenuItem READ MenuItem WRITE SetMenuItem)

public:
    explicit TToolButton(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TPopupMenu *DropdownMenu() const { return m_dropdownMenu; }
    void SetDropdownMenu(TPopupMenu *menu);
    bool Down() const;
    //! Down of a grouped check button raises the other buttons of its group.
    void SetDown(bool down);
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool grouped) { m_grouped = grouped; }
    //! The menu item whose caption, state and click the button takes.
    TMenuItem *MenuItem() const { return m_menuItem; }
    void SetMenuItem(TMenuItem *item);
    //! Presses the button as a click does.
    Q_INVOKABLE void Click();
    //! Takes the image from the tool bar's image list.
    void applyImage();

private:
    QToolButton *button() const;
    QPointer<TPopupMenu> m_dropdownMenu;
    QPointer<TMenuItem> m_menuItem;
    TToolButtonStyle m_style = tbsButton;
    int m_imageIndex = -1;
    bool m_grouped = false;
};

//! A row of tool buttons laid out in the order they were placed.
class TToolBar : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
    Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)

public:
    explicit TToolBar(TComponent *owner = nullptr);
    TImageList *Images() const { return m_images; }
    void SetImages(TImageList *images);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool show);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    int ButtonCount() const;
    TToolButton *Buttons(int index) const;
    //! Places the buttons left to right; hidden ones take no room.
    void ArrangeButtons();

protected:
    void ControlAdded(TControl *control) override;
    void ControlRemoved(TControl *control) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TImageList> m_images;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_showCaptions = false;
    bool m_flat = false;
    bool m_arranging = false;
};

} // namespace plat
