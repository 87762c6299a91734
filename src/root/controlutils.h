#pragma once

#include "platform/widgets/graphics.h"

#include <QString>

namespace plat {
class TCheckListBox;
class TComponent;
class TDBGrid;
} // namespace plat

namespace zami {

//! Colours every owned component bound to one of the listed fields; data
//! combo boxes, radio groups and data check boxes only take RGB(0, 200, 200).
void SetFieldsColor(plat::TComponent *owner, const QString &fields, const QString &separator,
                    plat::TColor color);
//! Enables or disables every owned component bound to one of the listed
//! fields (each element up to its first blank).
void SetFieldsEnabled(plat::TComponent *form, const QString &fields, const QString &separator,
                      bool enabled);
//! Appends the selected items of source that target does not hold yet.
void AddSelectedItems(plat::TCheckListBox *source, plat::TCheckListBox *target);
//! Widens the field columns to fill the grid, or widens the grid's parent
//! to hold them.
void FitGridColumns(plat::TDBGrid *grid);

} // namespace zami
