#include "kernel/fixwidecharcodepage.h"

// Release 7 has no code-page hook: extended Big5 codes take the system path.

bool zami::InstallFixWideCharHook()
{
    return false;
}

void zami::RemoveFixWideCharHook() { }

bool zami::IsFixWideCharHookInstalled()
{
    return false;
}
