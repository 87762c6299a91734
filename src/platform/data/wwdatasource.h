#pragma once

#include "platform/data/datasource.h"

namespace plat {

//! The grid pack's data source; its windows tell it from other data
//! sources by class only.
class TwwDataSource : public TDataSource
{
    Q_OBJECT

public:
    explicit TwwDataSource(TComponent *owner = nullptr);
};

} // namespace plat
