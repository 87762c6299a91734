/*
 * Constructs the grid pack's data source and passes the owner on.
 */
#include "platform/data/wwdatasource.h"

namespace plat {

TwwDataSource::TwwDataSource(TComponent *owner)
    : TDataSource(owner)
{ }

} // namespace plat
