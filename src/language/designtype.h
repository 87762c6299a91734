#pragma once

#include <QObject>

// Published enumerations of the plug-in's own components.

namespace zami {
Q_NAMESPACE

//! Which configuration a component reads: the client's or the server's.
enum TDesignType { dtClient, dtServer };
Q_ENUM_NS(TDesignType)

} // namespace zami
