#include "kernel/fixwidecharcodepage.h"
#include "module/zami04cf.h"
#include "plugin/modulewindow.h"
#include "query/qbeform.h"

// What the plug-in does when the host loads and unloads it, before and after
// any call: the program window class and its query window are stored; on a Traditional Chinese
// system the extended Big5 codes get their code-page hook (release 9), and it
// goes away with the library.

namespace {

struct LibraryLifetime
{
    LibraryLifetime()
    {
        zami::MainWindowClass = &zami::TfrmZami04::NewWindow;
        zami::TfrmSingle::QueryWindowMaker()
            = [](zami::TfrmSingle *owner) { return zami::NewQueryWindow(owner); };
        zami::InstallFixWideCharHook();
    }
    ~LibraryLifetime() { zami::RemoveFixWideCharHook(); }
};

const LibraryLifetime g_lifetime;

} // namespace

//! The plug-in's single export: a new controller, owned by the host.
extern "C" __attribute__((visibility("default"))) zami::TDLLBaseController *GetController()
{
    return zami::NewController();
}
