#pragma once

#include "platform/core/olevariant.h"

#include <QString>

#include <functional>

// The object the host drives a program window through. Host and plug-in
// compile against this one declaration: the host calls the virtual
// operations by their slot position and reads and writes the public fields
// directly, so neither the order of the virtual operations nor that of the
// fields may change.

class QObject;

namespace zami {

//! What a window's close handler may decide.
enum class TCloseAction : qint32 { caNone, caHide, caFree, caMinimize };

//! Event codes the controller reports to the host.
enum ControllerEvent : qint32 {
    evWindowCreated = 0x100,
    evWindowShown = 0x110,
    evWindowHidden = 0x120,
    evWindowDestroyed = 0x130,
    evWindowClosing = 0x140,
};

class TDLLBaseController;

//! The host's event handler: (Code, Sender); Sender is always the controller.
using TControllerEvent = std::function<void(qint32 Code, TDLLBaseController *Sender)>;

class TDLLBaseController
{
public:
    TDLLBaseController() = default;
    TDLLBaseController(const TDLLBaseController &) = delete;
    TDLLBaseController &operator=(const TDLLBaseController &) = delete;

    // Slots 0 to 10: implemented by the concrete controller.
    virtual void GetVersion(QString &Version) = 0;
    //! All bits set for true.
    virtual qint32 IsVisible() = 0;
    //! Non-zero shows.
    virtual void SetVisible(qint16 Show) = 0;
    virtual quintptr GetHandle() = 0;
    //! 0 success, -1 failure.
    virtual qint32 CreateWindow(const plat::OleVariant &Params) = 0;
    virtual qint32 SetParams(const plat::OleVariant &Params) = 0;
    virtual qint32 SetRightsAndMode(qint32 Mode, qint32 Rights, const plat::OleVariant &ModeParam)
        = 0;
    virtual void ShowModalWindow(plat::OleVariant &ReturnValue) = 0;
    virtual void CloseWindow(bool Silent) = 0;
    virtual qint32 GetConnectionInfo(plat::OleVariant &Info) = 0;
    virtual bool IsWindowFreed() = 0;

    // Slots 11 to 17. Defined here, so that host and plug-in each carry the
    // class's type information without linking each other.
    virtual void DoCreated() { FireEvent(evWindowCreated, nullptr); }
    virtual void DoShow(QObject *) { FireEvent(evWindowShown, nullptr); }
    virtual void DoHide(QObject *) { FireEvent(evWindowHidden, nullptr); }
    virtual void DoDestroy(QObject *) { FireEvent(evWindowDestroyed, nullptr); }
    virtual void DoClose(QObject *, TCloseAction &) { FireEvent(evWindowClosing, nullptr); }
    //! The host always hears from the controller itself, whoever raised the event.
    virtual void FireEvent(qint32 Code, QObject *)
    {
        if (OnEvent)
            OnEvent(Code, this);
    }
    virtual void ReservedSlot() { }

    // After the fixed slots, so that it moves none of them.
    virtual ~TDLLBaseController() = default;

    //! The host's work-center automation object, written before CreateWindow.
    plat::OleVariant HostObject;
    //! The window's result, copied when the window is destroyed.
    qint32 ReturnCode = 0;
    plat::OleVariant ReturnValue;
    //! Written by the host.
    TControllerEvent OnEvent;
};

} // namespace zami

extern "C" {
//! The plug-in's single export: a new controller, owned by the caller.
using GetControllerFunc = zami::TDLLBaseController *(*)();
}
