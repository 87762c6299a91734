// libFuzzer target for the frame decoder (scripts/fuzz-frames builds and runs
// it). Input: a whole frame, header included. Anything but a decoded message
// or an EWireError is a finding; a decoded message must encode again.

#include "platform/remote/automation.h"
#include "platform/remote/wire.h"

#include <cstddef>
#include <cstdint>

namespace {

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FewObjects objects;
    plat::WireLimits limits;
    limits.maxFrameSize = 1 << 20;
    limits.maxDepth = 16;
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const quint32 length
            = plat::decodeFrameHeader(input.first(qMin<qsizetype>(4, size)), limits);
        const QByteArrayView body = input.sliced(4);
        if (qsizetype(length) != body.size())
            return 0;
        const plat::WireMessage message = plat::decodeFrameBody(body, &objects, limits);
        plat::encodeFrame(message, &objects, limits);
    } catch (const plat::EWireError &) { }
    return 0;
}
