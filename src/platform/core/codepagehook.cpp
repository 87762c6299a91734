/*
 * Holds the process-wide CodePageHook pointer atomically, so installing or reading it needs no
 * lock.
 */
#include "platform/core/codepagehook.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<const CodePageHook *> g_hook { nullptr };
}

const CodePageHook *setCodePageHook(const CodePageHook *hook)
{
    return g_hook.exchange(hook);
}

const CodePageHook *codePageHook()
{
    return g_hook.load(std::memory_order_acquire);
}

} // namespace plat
