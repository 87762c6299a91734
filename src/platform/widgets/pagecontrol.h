#pragma once

#include "platform/components/event.h"
#include "platform/core/guard.h"
#include "platform/widgets/control.h"

class QTabWidget;

namespace plat {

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
    Q_PROPERTY(plat::Method OnChanging READ getOnChanging WRITE setOnChanging)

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
    //! Before such a change, while the old page is still active; clearing
    //! AllowChange keeps it.
    Event<QObject *, bool &> OnChanging;
    PLAT_EVENT_ACCESSORS(OnChange)
    PLAT_EVENT_ACCESSORS(OnChanging)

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
    //! The user chose the tab at index: asks OnChanging, then raises OnChange.
    void userChanged(int index);
    int indexOf(const TTabSheet *sheet) const;
    QTabWidget *tabs() const;
    QList<Page> m_pages;
    Guard m_settingPage;
    //! The tab shown after the last completed change.
    int m_shownTab = -1;
};

} // namespace plat
