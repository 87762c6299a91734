#pragma once

#include <QDateTime>

#include <functional>

namespace zami::Internal {

using LogClock = std::function<QDateTime()>;

//! Makes both logs read the time from clock; an empty clock restores the system clock.
void setLogClock(LogClock clock);

} // namespace zami::Internal
