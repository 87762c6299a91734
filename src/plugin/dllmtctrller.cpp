#include "plugin/dllmtctrller.h"

#include "kernel/release.h"
#include "platform/core/exception.h"
#include "platform/remote/automation.h"
#include "platform/remote/sessionticket.h"
#include "root/radicalcf.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace zami {

namespace {

TDLLBaseController *makeMTController()
{
    return new TDLLMTCtrller;
}

// Host rights bit -> window rights element it guards.
constexpr int kRightsOfHostBit[8] = { 0, 3, 2, 1, 4, 5, 6, 7 };

} // namespace

TControllerClass ControllerClass = &makeMTController;
TModuleWindowClass MainWindowClass = nullptr;

void AdoptHostSessionTicket(const plat::OleVariant &HostObject)
{
    if (!HostObject.isObject())
        return;
    try {
        const QString ticket
            = HostObject.toObject()->getProperty(QStringLiteral("SessionTicket")).toString();
        if (!ticket.isEmpty())
            plat::setSessionTicket(ticket.toLatin1());
    } catch (const std::exception &) {
        // An older host logs in without tickets.
    }
}

TDLLBaseController *NewController()
{
    if (!ControllerClass)
        throw plat::Exception(
            QStringLiteral("KVR DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible"));
    return ControllerClass();
}

std::pair<quint8, bool> OpenModeOfHostMode(qint32 Mode)
{
    switch (Mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return { quint8(Mode), false };
    case 7:
    case 8:
        return { quint8(Mode), true };
    case 10:
        return { 9, true };
    case 12:
        return { 10, false };
    case 13:
        return { isRelease7() ? 0 : 11, false };
    default:
        return { 0, false };
    }
}

TRights RightsAfterHostBits(TRights Rights, qint32 HostBits)
{
    for (int bit = 0; bit < 8; ++bit) {
        if (!(HostBits & (1 << bit)))
            Rights.reset(size_t(kRightsOfHostBit[bit]));
    }
    return Rights;
}

QString ModuleFilePath()
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void *>(&ModuleFilePath), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

TDLLMTCtrller::~TDLLMTCtrller()
{
    if (Window)
        CloseWindow(false);
}

void TDLLMTCtrller::GetVersion(QString &Version)
{
    if (Window)
        Version = Window->Version;
}

qint32 TDLLMTCtrller::IsVisible()
{
    return Window && Window->IsWindowVisible() ? -1 : 0;
}

void TDLLMTCtrller::SetVisible(qint16 Show)
{
    if (!Window)
        return;
    Window->SetWindowVisible(Show != 0);
    if (Show != 0)
        Window->RestoreAndBringToFront();
}

quintptr TDLLMTCtrller::GetHandle()
{
    return Window ? Window->WindowHandle() : 0;
}

qint32 TDLLMTCtrller::CreateWindow(const plat::OleVariant &Params)
{
    if (!Window) {
        if (!MainWindowClass)
            throw plat::Exception(
                QStringLiteral("KVR DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible"));
        {
            // A program that drives the window through a controller hosts it.
            const THostedCreation hosted;
            Window = MainWindowClass();
        }
        Window->ModuleFileName = ModuleFilePath();
    }
    // A failed check leaves the window created but neither hooked nor
    // started; a later call checks it again, so no window ever starts without
    // the check, its host object and its announcement.
    if (!m_announced) {
        CheckHostVersion(HostObject);
        AdoptHostSessionTicket(HostObject);
        Window->SetBrokerHostObject(HostObject);
        m_announced = true;
        const std::weak_ptr<int> alive = m_life;
        DoCreated();
        if (alive.expired() || !Window)
            return -1;
    }
    HookWindow();
    return Window->StartUp(Params) ? 0 : -1;
}

// A second CreateWindow must not save the controller's own hooks as the
// window's handlers, so the window is hooked once.
void TDLLMTCtrller::HookWindow()
{
    if (m_hooked)
        return;
    m_savedOnShow = std::exchange(Window->OnShow, [this](QObject *s) { DoShow(s); });
    m_savedOnHide = std::exchange(Window->OnHide, [this](QObject *s) { DoHide(s); });
    m_savedOnDestroy = std::exchange(Window->OnDestroy, [this](QObject *s) { DoDestroy(s); });
    m_savedOnClose
        = std::exchange(Window->OnClose, [this](QObject *s, TCloseAction &a) { DoClose(s, a); });
    m_hooked = true;
}

qint32 TDLLMTCtrller::SetParams(const plat::OleVariant &Params)
{
    if (!Window || !Params.isArray())
        return -1;
    try {
        const plat::OleVariant item = Params.element(1);
        if (item.isArray()) {
            const QString text = item.element(0).toString();
            const plat::OleVariant value = item.element(1);
            Window->ParamText = text;
            Window->ParamValue = value;
        } else {
            Window->ParamText = item.toString();
        }
        return 0;
    } catch (const std::exception &) {
        return -1;
    }
}

qint32 TDLLMTCtrller::SetRightsAndMode(qint32 Mode, qint32 Rights,
                                       const plat::OleVariant &ModeParam)
{
    if (!Window)
        return -1;
    Window->Rights = RightsAfterHostBits(Window->Rights, Rights);
    Window->ApplyRights();
    const auto [openMode, keepParam] = OpenModeOfHostMode(Mode);
    Window->OpenMode = openMode;
    if (keepParam)
        Window->ModeParam = ModeParam;
    return 0;
}

void TDLLMTCtrller::ShowModalWindow(plat::OleVariant &ReturnValue)
{
    if (!Window)
        return;
    const std::weak_ptr<int> alive = m_life;
    Window->ShowModal();
    if (alive.expired())
        return;
    // The window may have freed itself on closing; its result is then ours.
    ReturnValue = Window ? Window->ReturnValue : this->ReturnValue;
    CloseWindow(false);
}

void TDLLMTCtrller::CloseWindow(bool Silent)
{
    if (!Window || Window->IsDestroying())
        return;
    if (!Silent && !m_closing) {
        const std::weak_ptr<int> alive = m_life;
        TCloseAction action = TCloseAction::caNone;
        DoClose(Window->AsObject(), action);
        // A host that freed the controller on hearing of the close has had
        // the window freed by the destructor already.
        if (alive.expired() || !Window || Window->IsDestroying())
            return;
    }
    // Freeing a hooked window raises OnDestroy, and DoDestroy lets go of it
    // before the host hears of it; one that was never hooked is let go here.
    delete (m_hooked ? Window : std::exchange(Window, nullptr));
}

qint32 TDLLMTCtrller::GetConnectionInfo(plat::OleVariant &Info)
{
    if (!Window)
        return -1;
    Info = plat::OleVariant::arrayOf({ Window->BrokerUserID(), Window->BrokerCompanyID(),
                                       Window->BrokerProgramID(), Window->BrokerProgramName() });
    return 0;
}

bool TDLLMTCtrller::IsWindowFreed()
{
    return Window == nullptr;
}

void TDLLMTCtrller::DoShow(QObject *Sender)
{
    if (m_savedOnShow)
        m_savedOnShow(Sender);
    TDLLBaseController::DoShow(Sender);
}

void TDLLMTCtrller::DoHide(QObject *Sender)
{
    if (m_savedOnHide)
        m_savedOnHide(Sender);
    TDLLBaseController::DoHide(Sender);
}

// The host may free the controller when it hears of the destruction: every
// field is settled before the event goes out, and nothing is touched after.
void TDLLMTCtrller::DoDestroy(QObject *Sender)
{
    TModuleWindowContract *window = std::exchange(Window, nullptr);
    m_hooked = false;
    m_announced = false;
    if (!window)
        return;
    ReturnCode = window->ReturnCode;
    ReturnValue = window->ReturnValue;
    const TNotifyEvent savedOnDestroy = std::exchange(m_savedOnDestroy, nullptr);
    if (savedOnDestroy)
        savedOnDestroy(Sender);
    TDLLBaseController::DoDestroy(Sender);
}

void TDLLMTCtrller::DoClose(QObject *Sender, TCloseAction &Action)
{
    if (m_savedOnClose)
        m_savedOnClose(Sender, Action);
    const bool wasClosing = std::exchange(m_closing, true);
    const std::weak_ptr<int> alive = m_life;
    TDLLBaseController::DoClose(Sender, Action);
    if (!alive.expired())
        m_closing = wasClosing;
}

} // namespace zami
