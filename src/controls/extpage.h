#pragma once

#include "platform/widgets/pagecontrol.h"

#include <QStringList>

namespace plat {
class TWinControl;
}

namespace zami {

//! The page control of the program windows: it tells which control ends
//! each page, so that Enter there can move on to the next page.
class TExtPageControl : public plat::TPageControl
{
    Q_OBJECT

public:
    explicit TExtPageControl(plat::TComponent *owner = nullptr);

    //! For each of the first 16 pages the visible, enabled windowed control
    //! placed directly on it with the highest tab order (the first of equal
    //! ones). Names come in page order, without a last page named
    //! "TbsBrowse" and then a last page named "TbsUDF"; Last is the control
    //! of the last page listed (null when none is).
    void GetLastControls(QStringList &Names, plat::TWinControl *&Last) const;
};

//! Makes the controls of this folder known to form resources; runs once.
void registerExtControls();

} // namespace zami
