#pragma once

#include "plugin/dllbasectrller.h"

#include <QString>

#include <bitset>
#include <functional>

// The host contract header is header-only and depends on the platform alone,
// so the root layer may use its close action without depending on the
// plug-in layer's implementation.

namespace zami {

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;

//! Rights elements 0..15: 0 add, 1 edit, 2 query, 3 delete, 4 print.
using TRights = std::bitset<16>;

//! What the controller knows of a program window. The root window offers it
//! and every program window inherits it; freeing the window must raise its
//! OnDestroy.
class TModuleWindowContract
{
public:
    virtual ~TModuleWindowContract() = default;

    //! Starts the window from the host's parameter array.
    virtual bool StartUp(const plat::OleVariant &Params) = 0;
    //! Applies `Rights` again after the host took some away.
    virtual void ApplyRights() = 0;

    // The server broker's facts (user, company, program) and host object.
    virtual QString BrokerUserID() const = 0;
    virtual QString BrokerCompanyID() const = 0;
    virtual QString BrokerProgramID() const = 0;
    virtual QString BrokerProgramName() const = 0;
    virtual void SetBrokerHostObject(const plat::OleVariant &HostObject) = 0;

    // Standard window behaviour.
    //! The window as the Sender of its events.
    virtual QObject *AsObject() = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual void SetWindowVisible(bool Visible) = 0;
    //! Back from minimised to normal, and to the top of the z-order.
    virtual void RestoreAndBringToFront() = 0;
    //! The native handle, created on demand.
    virtual quintptr WindowHandle() = 0;
    //! Runs the window modally; returns its modal result.
    virtual int ShowModal() = 0;
    //! True once the window is being freed.
    virtual bool IsDestroying() const = 0;

    TRights Rights = TRights(0x1FF); // elements 0..8
    quint8 OpenMode = 0;
    plat::OleVariant ModeParam;
    QString ParamText;
    plat::OleVariant ParamValue;
    qint32 ReturnCode = 0;
    plat::OleVariant ReturnValue;
    QString Version;
    QString ModuleFileName;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
};

} // namespace zami
