// HaldenManager.so: "HaldenWorkCenter.Manager" for a process other than
// halden, e.g. a program window started on its own. Each manager has its own
// context: it knows no host window, so ExecWork starts nothing, and it is
// connected through its Connect member.

#include "kernel/orvaneini.h"
#include "manager.h"
#include "platform/remote/automationmodule.h"

ORVANE_AUTOMATION_MODULE

extern "C" ORVANE_MODULE_EXPORT plat::AutomationObject *OrvaneCreateObject(const char *progId)
{
    if (qstricmp(progId, "HaldenWorkCenter.Manager") != 0)
        return nullptr;
    auto context = std::make_shared<halden::THostContext>();
    context->UICodePage = zami::TOrvaneIniC().UICodePage;
    return new halden::THaldenManager(std::move(context));
}
