// libFuzzer target for the frame decoder (scripts/fuzz-frames builds and runs
// it). Input: a whole frame, header included. Anything but a decoded message
// or an EWireError is a finding; a decoded message must encode again; and
// decoding must never hold more memory than the limits' budget allows.

#include "platform/remote/automation.h"
#include "platform/remote/wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sanitizer/allocator_interface.h>

namespace {

// Bytes live on the decoding thread while `counting`, and their peak.
thread_local bool counting = false;
thread_local qint64 liveBytes = 0;
thread_local qint64 peakBytes = 0;

// Hooks of the sanitizer's allocator: every allocation, new or malloc.
void onMalloc(const volatile void *, size_t size)
{
    if (counting) {
        liveBytes += qint64(size);
        peakBytes = std::max(peakBytes, liveBytes);
    }
}

void onFree(const volatile void *p)
{
    if (counting && p)
        liveBytes -= qint64(__sanitizer_get_allocated_size(const_cast<const void *>(p)));
}

void checkPeak(qint64 allowed)
{
    if (peakBytes <= allowed)
        return;
    std::fprintf(stderr, "decoding held %lld bytes, more than the %lld allowed\n",
                 static_cast<long long>(peakBytes), static_cast<long long>(allowed));
    std::abort();
}

class Stub : public plat::AutomationBase
{
public:
    Stub()
        : AutomationBase(QStringLiteral("Fuzz.Stub"))
    { }
};

// Knows a few objects, as a session early in its life does.
class FewObjects : public plat::WireObjectMapper
{
public:
    plat::WireObjectRef toWire(const std::shared_ptr<plat::AutomationObject> &object) override
    {
        return { false, 1, object->className() };
    }
    std::shared_ptr<plat::AutomationObject> fromWire(plat::WireObjectRef ref) override
    {
        if (ref.id == 0 || ref.id > 4)
            throw plat::EWireError(QStringLiteral("Unknown object %1").arg(ref.id));
        return m_stub;
    }

private:
    std::shared_ptr<plat::AutomationObject> m_stub = std::make_shared<Stub>();
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FewObjects objects;
    plat::WireLimits limits;
    limits.maxFrameSize = 1 << 20;
    limits.maxDepth = 16;
    // Small enough that inputs of a few kilobytes reach it.
    limits.maxDecodedSize = 16 << 10;
    // Exception objects and the allocator's rounding of small blocks.
    constexpr qint64 Slack = 4 << 10;
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const quint32 length
            = plat::decodeFrameHeader(input.first(qMin<qsizetype>(4, size)), limits);
        const QByteArrayView body = input.sliced(4);
        if (qsizetype(length) != body.size())
            return 0;
        liveBytes = peakBytes = 0;
        counting = true;
        std::optional<plat::WireMessage> message;
        try {
            message = plat::decodeFrameBody(body, &objects, limits);
        } catch (...) {
            counting = false;
            checkPeak(limits.maxDecodedSize + Slack);
            throw;
        }
        counting = false;
        checkPeak(limits.maxDecodedSize + Slack);
        plat::encodeFrame(*message, &objects, limits);
    } catch (const plat::EWireError &) { }
    return 0;
}
