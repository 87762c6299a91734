#include "plugin/dllmtctrller.h"

// Release 7 takes any host.
void zami::CheckHostVersion(const plat::OleVariant &) { }
