#include "platform/remote/sessionticket.h"

#include <QMutex>

namespace plat {

namespace {

QMutex ticketMutex;
QByteArray processTicket;

} // namespace

void setSessionTicket(const QByteArray &ticket)
{
    QMutexLocker lock(&ticketMutex);
    // Overwrites the bytes in place when no copy shares them any more.
    if (!processTicket.isDetached())
        processTicket = QByteArray();
    processTicket.fill('\0');
    processTicket = ticket;
}

QByteArray sessionTicket()
{
    QMutexLocker lock(&ticketMutex);
    return processTicket;
}

} // namespace plat
