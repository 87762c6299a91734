/*
 * Shows TTabSheet children as the pages of a QTabWidget. Each sheet is wrapped in a holder widget
 * that becomes the tab page, and m_pages keeps the sheet–holder pairs in tab order. Sheets report
 * caption and tab-visibility changes through sheetChanged. Tab switches made by the code run under
 * m_settingPage, so the currentChanged handler only records the shown tab; switches made by the
 * user go through userChanged, where OnChanging may veto before OnChange.
 */
#include "platform/widgets/pagecontrol.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace plat {

TTabSheet::TTabSheet(TComponent *owner)
    : TWinControl(owner, new QWidget)
{ }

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
    connect(tabs(), &QTabWidget::currentChanged, this, [this](int index) {
        if (m_settingPage.isLocked())
            m_shownTab = index;
        else
            userChanged(index);
    });
}

void TPageControl::userChanged(int index)
{
    // Without an OnChanging handler, a known earlier tab that is still in range and differs from
    // the new one, the change is simply accepted.
    if (OnChanging && m_shownTab >= 0 && m_shownTab != index && m_shownTab < tabs()->count()) {
        // The tab widget has already switched: the handler must see the old page.
        const int target = index;
        {
            const GuardLocker locker(m_settingPage);
            // The guard keeps this revert from re-entering userChanged.
            tabs()->setCurrentIndex(m_shownTab);
        }
        bool allow = true;
        OnChanging(this, allow);
        // On refusal the old tab stays shown and OnChange is not called.
        if (!allow)
            return;
        const GuardLocker locker(m_settingPage);
        tabs()->setCurrentIndex(target);
    }
    // Records the tab actually shown, so the next user change compares against it.
    m_shownTab = tabs()->currentIndex();
    OnChange(this);
}

QTabWidget *TPageControl::tabs() const
{
    return static_cast<QTabWidget *>(widget());
}

int TPageControl::indexOf(const TTabSheet *sheet) const
{
    // Counts hidden pages too; this matches the tab widget's index because tabs are added and
    // removed together with m_pages.
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i).sheet == sheet)
            return i;
    }
    return -1;
}

void TPageControl::ControlAdded(TControl *control)
{
    auto *sheet = qobject_cast<TTabSheet *>(control);
    if (!sheet || !tabs() || !sheet->widget())
        return;
    // The tab widget shows and hides its pages itself; the sheet keeps its
    // own Visible inside a holder that fills the page.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet->widget());
    m_pages.append({ sheet, holder });
    // Adding the first tab makes it current and emits currentChanged. Under the guard that only
    // records m_shownTab and fires no events.
    const GuardLocker locker(m_settingPage);
    tabs()->addTab(holder, sheet->Caption());
    tabs()->setTabVisible(tabs()->indexOf(holder), sheet->TabVisible());
}

void TPageControl::ControlRemoved(TControl *control)
{
    // The control may be half destroyed: find it by address only.
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i).sheet != control)
            continue;
        const Page page = m_pages.takeAt(i);
        // The sheet's widget is taken out first, so deleting the holder does not delete it as a
        // child.
        if (control->widget())
            control->widget()->setParent(nullptr);
        // Deleting a holder can move the current tab; the guard keeps that from firing events.
        const GuardLocker locker(m_settingPage);
        delete page.holder;
        return;
    }
}

void TPageControl::sheetChanged(TTabSheet *sheet)
{
    const int index = indexOf(sheet);
    if (index < 0 || !tabs())
        return;
    const int tab = tabs()->indexOf(m_pages.at(index).holder);
    const GuardLocker locker(m_settingPage);
    tabs()->setTabText(tab, sheet->Caption());
    tabs()->setTabVisible(tab, sheet->TabVisible());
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
    // Foreign or hidden sheets are ignored. This switch fires neither OnChanging nor OnChange.
    if (index < 0 || !page->TabVisible() || !tabs())
        return;
    const GuardLocker locker(m_settingPage);
    tabs()->setCurrentWidget(m_pages.at(index).holder);
}

int TPageControl::ActivePageIndex() const
{
    return indexOf(ActivePage());
}

void TPageControl::SetActivePageIndex(int index)
{
    SetActivePage(Pages(index));
}

int TPageControl::TabIndexOf(const TTabSheet *page) const
{
    // Only visible tabs are counted. With A visible, B hidden and C visible, C is tab 1 and B gets
    // -1.
    int tab = 0;
    for (const Page &p : m_pages) {
        if (p.sheet == page)
            return p.sheet->TabVisible() ? tab : -1;
        if (p.sheet->TabVisible())
            ++tab;
    }
    return -1;
}

TTabSheet *TPageControl::FindNextPage(TTabSheet *current, bool goForward) const
{
    const int count = PageCount();
    if (count == 0)
        return nullptr;
    int start = indexOf(current);
    // With no current page, forward starts from the last index, so the search begins at 0;
    // backward starts at 0, so it begins at the last page.
    if (start < 0)
        start = goForward ? count - 1 : 0;
    for (int step = 1; step <= count; ++step) {
        // Adding count before the second modulo wraps negatives: with start 0, backward step 1 and
        // count 3, (-1 % 3 + 3) % 3 gives 2.
        const int i = ((start + (goForward ? step : -step)) % count + count) % count;
        if (Pages(i)->TabVisible())
            return Pages(i);
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward)
{
    TTabSheet *next = FindNextPage(ActivePage(), goForward);
    // The only visible page may be the current one; then there is nothing to switch to.
    if (!next || next == ActivePage())
        return;
    bool allow = true;
    OnChanging(this, allow);
    if (!allow)
        return;
    // Runs under the guard, so the handler only records the tab and these explicit events are not
    // fired twice.
    SetActivePage(next);
    OnChange(this);
}

} // namespace plat
