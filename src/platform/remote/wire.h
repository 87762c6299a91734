#pragma once

#include "platform/core/exception.h"
#include "platform/core/olevariant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

// The framed binary protocol between a socket connection and orvane-server.
// Every frame is a little-endian u32 body length followed by the body; the
// body starts with a message type byte. Layouts (all integers little-endian,
// str = u32 count of UTF-16 units + the units, bytes = u32 length + bytes):
//
//   1 Hello    "ORVN" u16 version, str serverName, str serverGuid, bytes secret,
//              bytes ticket (the session ticket; empty for none)
//   2 Welcome  u16 version, u32 rootObjectId
//   3 Call     u8 kind (1 invoke, 2 get, 3 put), u32 objectId, str name,
//              u32 n + n × u32 released object ids, u32 argc + argc × (u8 flags, value)
//              where flags bit 0 marks a by-reference argument
//   4 Result   value result, u32 n + n × value: the by-reference arguments in order
//   5 Fault    str errorClass, str message, i32 code
//
// A value is a tag byte and its payload: 0 Empty, 1 Null, 2 Boolean (u8 0/1),
// 3 Byte (u8), 4 SmallInt (i16), 5 Integer (i32), 6 Word (u16), 7 LongWord
// (u32), 8 Int64, 9 Single (f32 bits), 10 Double (f64 bits), 11 Currency
// (i64 ten-thousandths), 12 Date (f64 OLE date), 13 WideString (str),
// 14 AnsiString (i32 code page, bytes), 15 an object of the sender (u32 id,
// str class name),
// 16 Array (u8 dims 1..64, per dimension i32 low and u32 count, then the
// elements with the first index varying fastest), 17 an object of the
// receiver handed back (u32 id), 18 a repeated text (no payload).
//
// Rows of a packet repeat texts from row to row: both sides keep, per
// nesting depth and element index below 256, the last WideString seen at
// that place of any array; tag 18 there stands for it. A tag 18 with no
// text kept at its place, or outside an array, is malformed.

namespace plat {

class AutomationObject;

//! A frame that is malformed, truncated, too long, too deep or not expected.
class EWireError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EWireError"; }
};

//! Bounds every decoder enforces; the sender checks them too.
struct WireLimits
{
    //! Longest frame body accepted, in bytes.
    qint64 maxFrameSize = qint64(64) << 20;
    //! Deepest nesting of arrays inside arrays (a plain value is depth 1).
    int maxDepth = 32;
    //! Memory one decoded frame may take, in bytes, beyond its body: every
    //! array, text and byte string is counted before it is allocated. One
    //! byte on the wire can stand for a 16-byte variant, so the body limit
    //! alone does not bound what a frame costs.
    qint64 maxDecodedSize = qint64(256) << 20;
};

inline constexpr quint16 WireProtocolVersion = 3;
//! The port application servers listen on and clients call unless configured otherwise.
inline constexpr quint16 DefaultServerPort = 211;

//! An automation object on the wire: one the sender exports, or one of the
//! receiver's own that the sender hands back.
struct WireObjectRef
{
    bool receiverOwned = false;
    quint32 id = 0;
    //! The exported object's class name; empty for one handed back.
    QString className;
};

//! Turns objects into references and back on one side of a connection.
class WireObjectMapper
{
public:
    virtual ~WireObjectMapper() = default;
    //! The reference for an object about to be sent; EWireError when it cannot travel.
    virtual WireObjectRef toWire(const std::shared_ptr<AutomationObject> &object) = 0;
    //! The object for a received reference; EWireError when it is unknown.
    virtual std::shared_ptr<AutomationObject> fromWire(WireObjectRef ref) = 0;
};

enum class WireCallKind : quint8 { Invoke = 1, Get = 2, Put = 3 };

struct WireHello
{
    quint16 version = WireProtocolVersion;
    QString serverName;
    QString serverGuid;
    QByteArray secret;
    //! The session ticket the client logged on with; empty for none.
    QByteArray ticket;
};

struct WireWelcome
{
    quint16 version = WireProtocolVersion;
    quint32 rootObjectId = 0;
};

struct WireCall
{
    WireCallKind kind = WireCallKind::Invoke;
    quint32 objectId = 0;
    QString name;
    //! Objects the caller no longer holds, freed before the call runs.
    QList<quint32> released;
    QList<OleVariant> args;
    //! One flag per argument: whether its value is written back.
    QList<bool> byRef;
};

struct WireResult
{
    OleVariant result;
    //! The final values of the by-reference arguments, in argument order.
    QList<OleVariant> byRefValues;
};

struct WireFault
{
    QString errorClass;
    QString message;
    qint32 code = 0;
};

using WireMessage = std::variant<WireHello, WireWelcome, WireCall, WireResult, WireFault>;

//! Length prefix of a frame.
inline constexpr int WireHeaderSize = 4;

//! The whole frame of a message, length prefix included; Dispatch values go
//! through `objects` (none may appear when it is null). EWireError when the
//! frame would break the limits.
QByteArray encodeFrame(const WireMessage &message, WireObjectMapper *objects,
                       const WireLimits &limits = {});
//! The body length a frame header announces; EWireError when it is 0 or above the limit.
quint32 decodeFrameHeader(QByteArrayView header, const WireLimits &limits = {});
//! The message of a frame body; EWireError for anything but one well-formed
//! message, also for one that would take more memory than the limits allow
//! or than can be had.
WireMessage decodeFrameBody(QByteArrayView body, WireObjectMapper *objects,
                            const WireLimits &limits = {});

//! Name of a message type for error texts ("Call").
QString wireMessageName(const WireMessage &message);

} // namespace plat
