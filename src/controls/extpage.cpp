/*
 * A page control for program windows that reports, page by page, the last control a user reaches.
 * GetLastControls scans each of the first 16 pages' directly placed windowed controls for the
 * highest tab order, then drops trailing browse and UDF pages. registerExtControls uses
 * std::call_once so the class is registered for form loading only once.
 */
#include "controls/extpage.h"

#include "platform/components/formloader.h"

#include <mutex>

namespace zami {

void registerExtControls()
{
    static std::once_flag once;
    std::call_once(once, [] { plat::registerComponentClass<TExtPageControl>(); });
}

TExtPageControl::TExtPageControl(plat::TComponent *owner)
    : plat::TPageControl(owner)
{ }

void TExtPageControl::GetLastControls(QStringList &Names, plat::TWinControl *&Last) const
{
    struct PageEnd
    {
        QString pageName;
        plat::TWinControl *control = nullptr;
    };
    QList<PageEnd> ends;
    for (int i = 0; i < qMin(PageCount(), 16); ++i) {
        plat::TTabSheet *page = Pages(i);
        PageEnd end { page->Name(), nullptr };
        int best = 0;
        int position = 0;
        for (plat::TControl *child : page->Controls()) {
            auto *control = qobject_cast<plat::TWinControl *>(child);
            if (!control)
                continue;
            // Controls without a designed tab order take the order they were placed in.
            const int order = control->TabOrder() >= 0 ? control->TabOrder() : position;
            ++position;
            if (!control->Visible() || !control->Enabled())
                continue;
            // The first eligible control is always taken and only a strictly higher order replaces
            // it, so the earliest of equal orders wins.
            if (!end.control || order > best) {
                end.control = control;
                best = order;
            }
        }
        ends.append(end);
    }
    // TbsBrowse is dropped only when it is last, then TbsUDF only when it is last after that;
    // pages "TbsBrowse, TbsUDF" lose only TbsUDF.
    if (!ends.isEmpty() && ends.last().pageName.compare(u"TbsBrowse", Qt::CaseInsensitive) == 0)
        ends.removeLast();
    if (!ends.isEmpty() && ends.last().pageName.compare(u"TbsUDF", Qt::CaseInsensitive) == 0)
        ends.removeLast();
    Names.clear();
    Last = nullptr;
    for (const PageEnd &end : ends) {
        // A page with no eligible control adds an empty name, and leaves Last null when it is the
        // last page listed.
        Names << (end.control ? end.control->Name() : QString());
        Last = end.control;
    }
}

} // namespace zami
