// The entries a host finds in the module library: the classes it serves by name.
#include "pellormodule.h"
#include "platform/remote/automationmodule.h"
#include "vemimodule.h"

ORVANE_AUTOMATION_MODULE

extern "C" ORVANE_MODULE_EXPORT plat::AutomationObject *OrvaneCreateObject(const char *progId)
{
    const QString id = QString::fromUtf8(progId ? progId : "");
    if (id.compare(QStringLiteral("Vemi11S.Class1"), Qt::CaseInsensitive) == 0)
        return new zami::server::VemiModule();
    if (id.compare(QStringLiteral("PellorS.Class1"), Qt::CaseInsensitive) == 0)
        return new zami::server::PellorModule();
    return nullptr;
}
