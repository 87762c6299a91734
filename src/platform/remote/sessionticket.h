#pragma once

#include <QByteArray>

namespace plat {

// The session ticket of this process: what the application server handed
// out when the process's user logged on. Socket connections without a
// ticket of their own present it in their greeting. It lives in memory
// only; it is never written to the environment, a file or a log.

//! Sets (or, with an empty ticket, clears) the process's ticket.
void setSessionTicket(const QByteArray &ticket);
//! The process's ticket; empty before a logon.
QByteArray sessionTicket();

} // namespace plat
