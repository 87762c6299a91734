/*
 * Defines the base controller's window notifications: each reports one fixed event code to the
 * host through FireEvent, which forwards it to OnEvent only once the host has written a handler.
 */
#include "plugin/dllbasectrller.h"

namespace zami {

TDLLBaseController::~TDLLBaseController() = default;

void TDLLBaseController::DoCreated()
{
    FireEvent(evWindowCreated, nullptr);
}

void TDLLBaseController::DoShow(QObject *)
{
    FireEvent(evWindowShown, nullptr);
}

void TDLLBaseController::DoHide(QObject *)
{
    FireEvent(evWindowHidden, nullptr);
}

void TDLLBaseController::DoDestroy(QObject *)
{
    FireEvent(evWindowDestroyed, nullptr);
}

// The close action is left unchanged, so the caller's decision stands.
void TDLLBaseController::DoClose(QObject *, TCloseAction &)
{
    FireEvent(evWindowClosing, nullptr);
}

// The host always hears from the controller itself, whoever raised the event.
void TDLLBaseController::FireEvent(qint32 Code, QObject *)
{
    // With no handler set, the event is dropped.
    if (OnEvent)
        OnEvent(Code, this);
}

void TDLLBaseController::ReservedSlot() { }

} // namespace zami
