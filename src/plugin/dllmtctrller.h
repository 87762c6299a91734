#pragma once

#include "plugin/modulewindow.h"

#include <memory>

namespace zami {

//! The controller of one program window: creates, hooks, starts, shows, runs
//! modally and frees it, and reports its life to the host.
class TDLLMTCtrller : public TDLLBaseController
{
public:
    //! Closes a remaining window first, with the close event.
    ~TDLLMTCtrller() override;

    void GetVersion(QString &Version) override;
    qint32 IsVisible() override;
    void SetVisible(qint16 Show) override;
    quintptr GetHandle() override;
    qint32 CreateWindow(const plat::OleVariant &Params) override;
    qint32 SetParams(const plat::OleVariant &Params) override;
    qint32 SetRightsAndMode(qint32 Mode, qint32 Rights, const plat::OleVariant &ModeParam) override;
    void ShowModalWindow(plat::OleVariant &ReturnValue) override;
    void CloseWindow(bool Silent) override;
    qint32 GetConnectionInfo(plat::OleVariant &Info) override;
    bool IsWindowFreed() override;

    void DoShow(QObject *Sender) override;
    void DoHide(QObject *Sender) override;
    void DoDestroy(QObject *Sender) override;
    void DoClose(QObject *Sender, TCloseAction &Action) override;

    //! The module window; null when there is none.
    TModuleWindowContract *Window = nullptr;

private:
    void HookWindow();

    TNotifyEvent m_savedOnShow;
    TNotifyEvent m_savedOnHide;
    TNotifyEvent m_savedOnDestroy;
    TCloseEvent m_savedOnClose;
    bool m_hooked = false;
    // The window passed the host check, holds the host object and was announced.
    bool m_announced = false;
    // The close event is out: a destructor the host runs from it frees the
    // window without announcing the close twice.
    bool m_closing = false;
    // Expires with the controller: code that raised an event learns whether
    // the host freed the controller in its handler.
    std::shared_ptr<int> m_life = std::make_shared<int>();
};

//! The window's open mode for a host mode (0 when the host's is unknown),
//! and whether the mode parameter is kept.
std::pair<quint8, bool> OpenModeOfHostMode(qint32 Mode);

//! The window rights left after the host's rights bits took some away.
TRights RightsAfterHostBits(TRights Rights, qint32 HostBits);

//! Checks the host's DependencyVersion against this build; throws
//! plat::Exception after telling the user when they do not fit. Release 7
//! checks nothing.
void CheckHostVersion(const plat::OleVariant &HostObject);
//! Takes the host's session ticket (its SessionTicket member) as this
//! library's, so that the connections the library opens itself present it
//! to application servers; a host without one leaves it as it is.
void AdoptHostSessionTicket(const plat::OleVariant &HostObject);

//! Full path of the plug-in library file this code runs in.
QString ModuleFilePath();

} // namespace zami
