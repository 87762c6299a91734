/*
 * Exercises the wire codec between the two sides of a remote automation connection. encodeFrame
 * turns a greeting, call, result or fault into a length header plus a body. decodeFrameHeader
 * checks that length against WireLimits, and decodeFrameBody rebuilds the message, resolving
 * objects through a WireObjectMapper. The tests round-trip every value kind, array bounds,
 * repeated texts and call fields. They then feed hand-built, truncated, oversized and randomly
 * mutated bodies to show that each refusal surfaces as EWireError.
 */
#include "platform/core/codepage.h"
#include "platform/remote/automation.h"
#include "platform/remote/wire.h"

#include <QtEndian>

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <random>

using plat::EWireError;
using plat::OleVariant;
using plat::WireCall;
using plat::WireLimits;
using plat::WireMessage;

namespace {

// Exports objects by their index in a table, as one side of a connection does.
class TableMapper : public plat::WireObjectMapper
{
public:
    // Each export appends the object and hands out its 1-based position as the id, so exporting
    // the same object twice yields two ids.
    plat::WireObjectRef toWire(const std::shared_ptr<plat::AutomationObject> &object) override
    {
        objects.push_back(object);
        return { false, quint32(objects.size()), object->className() };
    }
    std::shared_ptr<plat::AutomationObject> fromWire(plat::WireObjectRef ref) override
    {
        // Refuses receiver-owned references, id 0 and ids past the end of the table, and remembers
        // the class name that arrived so tests can inspect it.
        if (ref.receiverOwned || ref.id == 0 || ref.id > objects.size())
            throw EWireError(QStringLiteral("Unknown object %1").arg(ref.id));
        lastClassName = ref.className;
        return objects[ref.id - 1];
    }
    std::vector<std::shared_ptr<plat::AutomationObject>> objects;
    QString lastClassName;
};

class Named : public plat::AutomationBase
{
public:
    // A minimal automation object whose class name lets a test see the name cross the wire.
    Named()
        : AutomationBase(QStringLiteral("Test.Named"))
    { }
};

QByteArray bodyOf(const QByteArray &frame)
{
    // Strips the length header, leaving the body that decodeFrameBody takes.
    return frame.mid(plat::WireHeaderSize);
}

WireMessage roundTrip(const WireMessage &message, plat::WireObjectMapper *objects = nullptr,
                      const WireLimits &limits = {})
{
    const QByteArray frame = plat::encodeFrame(message, objects, limits);
    // The header must announce exactly the bytes that follow it.
    EXPECT_EQ(plat::decodeFrameHeader(QByteArrayView(frame).first(4), limits),
              quint32(frame.size() - 4));
    // Decoding uses the same mapper and limits as encoding.
    return plat::decodeFrameBody(bodyOf(frame), objects, limits);
}

OleVariant roundTripValue(const OleVariant &value, plat::WireObjectMapper *objects = nullptr)
{
    // A bare value cannot be sent, so it rides inside a result message.
    plat::WireResult result;
    result.result = value;
    const WireMessage back = roundTrip(result, objects);
    return std::get<plat::WireResult>(back).result;
}

OleVariant nested(int depth)
{
    // Depth 1 is the bare integer, and each further level wraps it in a one-element array, so
    // nested(3) is [[1]].
    OleVariant v = 1;
    for (int i = 1; i < depth; ++i)
        v = OleVariant::arrayOf({ v });
    return v;
}

TEST(Wire, EveryValueKindCrossesUnchanged)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
    const OleVariant values[] = {
        OleVariant(),
        OleVariant::null(),
        true,
        false,
        quint8(200),
        qint16(-12345),
        qint32(-2000000000),
        quint16(65535),
        quint32(4000000000u),
        qint64(-9000000000000000000LL),
        1.5f,
        0.1,
        OleVariant::currency(plat::Currency::fromRaw(-123456789)),
        OleVariant(when),
        QStringLiteral("客户 CUSMA"),
        QString(QChar(0xD800)), // a lone surrogate survives: UTF-16 on the wire
        OleVariant::fromAnsi(QByteArray("\xBF\xCD\xBB\xA7", 4), plat::CodePage::Gbk),
        OleVariant::fromAnsi(QByteArray("\xAB\xC8\xA4\xE1", 4), plat::CodePage::Big5),
        QString(),
    };
    for (const OleVariant &v : values) {
        const OleVariant back = roundTripValue(v);
        // Kinds are compared as well as values, so a quint16 that came back widened would fail
        // here.
        EXPECT_EQ(back.kind(), v.kind()) << v.kindName().toStdString();
        EXPECT_EQ(back, v) << v.kindName().toStdString();
        EXPECT_EQ(back.ansiCodePage(), v.ansiCodePage());
        if (v.kind() == OleVariant::Kind::AnsiString) {
            // Ansi texts must keep both their code page and their exact bytes.
            EXPECT_EQ(back.toAnsi(v.ansiCodePage()), v.toAnsi(v.ansiCodePage()));
        }
    }
    // Converting back to QDateTime keeps the milliseconds.
    EXPECT_EQ(roundTripValue(OleVariant(when)).toDateTime(), when);
}

TEST(Wire, ArraysKeepTheirBoundsShapeAndNesting)
{
    // Bounds -1..1 by 5..6 make a 3 by 2 grid of 6 elements, each holding its own indexes as text.
    OleVariant grid = OleVariant::createArray({ { -1, 1 }, { 5, 6 } });
    for (int i = -1; i <= 1; ++i) {
        for (int j = 5; j <= 6; ++j)
            grid.setElement(i, j, QStringLiteral("%1,%2").arg(i).arg(j));
    }
    const OleVariant rows
        = OleVariant::arrayOf({ OleVariant::arrayOf({ 1, QStringLiteral("a"), OleVariant::null() }),
                                OleVariant::arrayOf({}), grid });
    const OleVariant back = roundTripValue(rows);
    EXPECT_EQ(back, rows);
    // Inside the returned array the grid is element 2, and its lower bounds survive instead of
    // being shifted to zero.
    const OleVariant backGrid = back.element(2);
    EXPECT_EQ(backGrid.dimCount(), 2);
    EXPECT_EQ(backGrid.lowBound(1), -1);
    EXPECT_EQ(backGrid.highBound(2), 6);
    EXPECT_EQ(backGrid.element(1, 5).toString(), QStringLiteral("1,5"));
    EXPECT_EQ(back.element(1).elementCount(), 0);

    // A 2 by 3 by 2 cube of 12 elements with a lower bound of 1 in its third dimension, mostly
    // left Empty.
    OleVariant cube = OleVariant::createArray({ { 0, 1 }, { 0, 2 }, { 1, 2 } });
    cube.setElement({ 1, 2, 2 }, 42);
    cube.setElement({ 0, 1, 1 }, 7);
    const OleVariant cubeBack = roundTripValue(cube);
    EXPECT_EQ(cubeBack, cube);
    EXPECT_EQ(cubeBack.element({ 1, 2, 2 }).toInt(), 42);
}

TEST(Wire, TextsRepeatedOrChangedFromRowToRowCrossUnchanged)
{
    // Column by column down the rows: runs of one text broken by other
    // kinds, empty texts, texts equal in length only, and a nested row whose
    // columns line up with those of the outer rows.
    const QList<QList<OleVariant>> rows {
        { "华东区", "ab", "", 1, "x" },
        { "华东区", "ac", "", "1", "x" },
        { OleVariant::null(), "ac", "e", "1", "xy" },
        { "华东区", "ab", "", 2.5, "x" },
        { "华东区北", "ab", OleVariant::arrayOf({ "华东区", "ab" }), "", "x" },
        { "华东区", "ab", OleVariant::arrayOf({ "华东区", "ba" }), QString(), "x" },
    };
    QList<OleVariant> list;
    for (const QList<OleVariant> &r : rows)
        list.append(OleVariant::fromList(r));
    const OleVariant back = roundTripValue(OleVariant::fromList(list));
    ASSERT_EQ(back.elementCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        for (int j = 0; j < rows[i].size(); ++j) {
            SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
            const OleVariant got = back.element(i).element(j);
            const OleVariant &sent = rows[i][j];
            // Kinds are checked first, so a text cannot come back as a number or as null.
            ASSERT_EQ(got.kind(), sent.kind());
            if (sent.isArray()) {
                EXPECT_EQ(got.toList(), sent.toList());
                EXPECT_EQ(got.element(1).toString(), sent.element(1).toString());
            } else {
                EXPECT_EQ(got.toString(), sent.toString());
            }
        }
    }
}

TEST(Wire, TextsRepeatedDownTheRowsTakeOneByteEach)
{
    QList<OleVariant> rows;
    for (int i = 0; i < 1000; ++i)
        rows.append(OleVariant::arrayOf({ "DEMO", QStringLiteral("华东区"), i }));
    plat::WireResult result;
    result.result = OleVariant::fromList(rows);
    // The frame is encoded with no mapper and default limits.
    const QByteArray frame = plat::encodeFrame(result, nullptr);
    // Per row: the array header, one byte per repeated text, the number.
    EXPECT_LT(frame.size(), 1000 * 20);
    const OleVariant back
        = std::get<plat::WireResult>(plat::decodeFrameBody(bodyOf(frame), nullptr)).result;
    ASSERT_EQ(back.elementCount(), 1000);
    // The last row still decodes to its own texts and number, so the sharing ran across all 1000
    // rows.
    EXPECT_EQ(back.element(999).toList(),
              (QList<OleVariant> { "DEMO", QStringLiteral("华东区"), 999 }));
}

TEST(Wire, CallsCarryByReferenceFlagsAndReleasedObjects)
{
    OleVariant target = 5;
    WireCall call;
    call.kind = plat::WireCallKind::Invoke;
    call.objectId = 7;
    call.name = QStringLiteral("GetRecCount");
    call.released = { 3, 9 };
    // The reference is marked in byRef while the argument itself travels as a plain value.
    call.args = { QStringLiteral("pvdMain"), OleVariant::byRef(target) };
    call.byRef = { false, true };
    const auto back = std::get<WireCall>(roundTrip(call));
    EXPECT_EQ(back.kind, plat::WireCallKind::Invoke);
    EXPECT_EQ(back.objectId, 7u);
    EXPECT_EQ(back.name, QStringLiteral("GetRecCount"));
    EXPECT_EQ(back.released, QList<quint32>({ 3, 9 }));
    EXPECT_EQ(back.byRef, QList<bool>({ false, true }));
    ASSERT_EQ(back.args.size(), 2);
    // The by-reference argument arrives as the plain value 5, not as a reference.
    EXPECT_FALSE(back.args[1].isByRef());
    EXPECT_EQ(back.args[1].toInt(), 5);

    // The secret and the ticket hold NUL bytes, so their lengths have to travel with them.
    plat::WireHello hello { plat::WireProtocolVersion, QStringLiteral("Vemi11S.Class1"),
                            QStringLiteral("{GUID}"), QByteArray("s3cr\0t", 6),
                            QByteArray("DEMO/tick\0et", 12) };
    const auto helloBack = std::get<plat::WireHello>(roundTrip(hello));
    EXPECT_EQ(helloBack.serverName, hello.serverName);
    EXPECT_EQ(helloBack.secret, hello.secret);
    EXPECT_EQ(helloBack.ticket, hello.ticket);

    plat::WireFault fault { QStringLiteral("EDBEngineError"), QStringLiteral("重复"), 3 };
    const auto faultBack = std::get<plat::WireFault>(roundTrip(fault));
    EXPECT_EQ(faultBack.errorClass, fault.errorClass);
    EXPECT_EQ(faultBack.message, fault.message);
    EXPECT_EQ(faultBack.code, 3);
}

// A greeting of version 2 ends after the secret; it still decodes, so that
// the server can tell the client which version it needs.
TEST(Wire, AGreetingBeforeTicketsEndsAfterTheSecret)
{
    for (const quint16 version : { quint16(2), plat::WireProtocolVersion }) {
        QByteArray body = bodyOf(plat::encodeFrame(
            plat::WireHello { version, QStringLiteral("A.B"), {}, "k", {} }, nullptr));
        // Without the ticket's length the body ends after the secret. Version 2 accepts that with
        // an empty ticket, while any version of 3 or more refuses it.
        body.chop(4); // the empty ticket's length
        if (version < 3) {
            const auto hello = std::get<plat::WireHello>(plat::decodeFrameBody(body, nullptr));
            EXPECT_EQ(hello.version, 2);
            EXPECT_EQ(hello.secret, QByteArray("k"));
            EXPECT_TRUE(hello.ticket.isEmpty());
        } else {
            EXPECT_THROW(plat::decodeFrameBody(body, nullptr), EWireError);
        }
    }
}

TEST(Wire, ObjectsTravelAsReferencesThroughTheMapper)
{
    TableMapper mapper;
    auto object = std::make_shared<Named>();
    // The object leaves as table id 1, and fromWire hands back the same shared pointer, so pointer
    // equality holds.
    const OleVariant back = roundTripValue(OleVariant::arrayOf({ OleVariant(object), 1 }), &mapper);
    EXPECT_EQ(back.element(0).toObject(), object);
    EXPECT_EQ(mapper.lastClassName, QStringLiteral("Test.Named"));
    // Without a mapper the sender already refuses to encode an object.
    EXPECT_THROW(roundTripValue(OleVariant(object)), EWireError); // no mapper, no objects
}

TEST(Wire, SenderRefusesFramesTheReceiverWouldRefuse)
{
    WireLimits limits;
    limits.maxFrameSize = 1000;
    plat::WireResult big;
    // 600 characters in UTF-16 are 1200 bytes, which is over the 1000-byte limit before any
    // headers.
    big.result = QString(600, QLatin1Char('x'));
    EXPECT_THROW(plat::encodeFrame(big, nullptr, limits), EWireError);

    plat::WireResult deep;
    deep.result = nested(limits.maxDepth);
    // nested(d) has d levels counting the scalar, so maxDepth levels pass and one more fails.
    EXPECT_NO_THROW(plat::encodeFrame(deep, nullptr, limits));
    deep.result = nested(limits.maxDepth + 1);
    EXPECT_THROW(plat::encodeFrame(deep, nullptr, limits), EWireError);
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    // Writes the value as 4 little-endian bytes.
    qToLittleEndian(v, b.data());
    return b;
}

// A Result body holding `value` (raw value bytes) and no by-reference values.
QByteArray resultBody(const QByteArray &value)
{
    // One byte of message type, the value's bytes, and a zero count of by-reference values.
    return QByteArray(1, '\x04') + value + le32(0);
}

TEST(Wire, MalformedFramesGiveWireErrors)
{
    const QByteArray arrayHeader = QByteArray("\x10\x01", 2) + le32(0);
    const struct
    {
        const char *what;
        QByteArray body;
    } cases[] = {
        { "empty body", QByteArray() },
        { "unknown message type", QByteArray(1, '\x09') },
        { "bad value kind", resultBody(QByteArray(1, '\x63')) },
        { "bad Boolean", resultBody(QByteArray("\x02\x07", 2)) },
        { "truncated integer", QByteArray("\x04\x05\x01\x02", 4) },
        { "string longer than the frame", resultBody(QByteArray(1, '\x0d') + le32(1000)) },
        { "unknown code page", resultBody(QByteArray(1, '\x0e') + le32(4242) + le32(0)) },
        { "array without dimensions", resultBody(QByteArray("\x10\x00", 2)) },
        { "array of more elements than bytes", resultBody(arrayHeader + le32(0x7fffffff)) },
        { "empty array whose high bound falls below the integer range",
          resultBody(QByteArray("\x10\x01", 2) + le32(0x80000000) + le32(0)) },
        { "dimensions multiplying past the integer range",
          resultBody(QByteArray("\x10\x02", 2) + le32(0) + le32(0x10000) + le32(0)
                     + le32(0x10000)) },
        { "array bounds past the integer range",
          resultBody(QByteArray("\x10\x01", 2) + le32(0x7ffffff0) + le32(100)) },
        { "trailing bytes", resultBody(QByteArray(1, '\0')) + "x" },
        { "bad greeting", QByteArray("\x01XXXX", 5) },
        { "unknown call kind", QByteArray("\x03\x09", 2) + le32(1) },
        { "bad argument flags",
          QByteArray("\x03\x01", 2) + le32(1) + le32(0) + le32(0) + le32(1) + "\x05" + "\0" },
        { "property write without value",
          QByteArray("\x03\x03", 2) + le32(1) + le32(0) + le32(0) + le32(0) },
        { "object without mapper", resultBody(QByteArray(1, '\x11') + le32(1)) },
        { "repeated text with no text before",
          resultBody(QByteArray("\x10\x01", 2) + le32(0) + le32(1) + "\x12") },
        { "repeated text outside an array", resultBody(QByteArray(1, '\x12')) },
        { "repeated text of another depth",
          resultBody(QByteArray("\x10\x01", 2) + le32(0) + le32(2) + "\x0d" + le32(1)
                     + QByteArray("a\0", 2) + QByteArray("\x10\x01", 2) + le32(0) + le32(1)
                     + "\x12") },
    };
    // Every case is decoded without a mapper, so the object case fails for lacking one.
    for (const auto &c : cases)
        EXPECT_THROW(plat::decodeFrameBody(c.body, nullptr), EWireError) << c.what;
    // The last case with the text written out is a good frame.
    EXPECT_NO_THROW(plat::decodeFrameBody(resultBody(QByteArray("\x10\x01", 2) + le32(0) + le32(2)
                                                     + "\x0d" + le32(1) + QByteArray("a\0", 2)
                                                     + QByteArray("\x10\x01", 2) + le32(0) + le32(1)
                                                     + "\x0d" + le32(1) + QByteArray("a\0", 2)),
                                          nullptr));

    // Too deep: an Empty inside 32 nested arrays is at level 33.
    QByteArray deep;
    // Each wrapper is 2 + 4 + 4 = 10 bytes. 32 wrappers put the Empty at level 33, and dropping
    // the first 10 bytes leaves 31 wrappers, so the Empty sits at level 32, which the default
    // limits accept.
    for (int i = 0; i < 32; ++i)
        deep += QByteArray("\x10\x01", 2) + le32(0) + le32(1);
    deep += '\0';
    EXPECT_THROW(plat::decodeFrameBody(resultBody(deep), nullptr), EWireError);
    EXPECT_NO_THROW(plat::decodeFrameBody(resultBody(deep.mid(10)), nullptr));
}

// Frames under the body limit whose values would cost far more once decoded:
// a variant is 16 bytes, an Empty on the wire one.
TEST(Wire, FramesThatWouldExhaustMemoryAreRefusedBeforeAllocating)
{
    // Builds a one-dimensional array of count copies of element. Reserving first avoids regrowing
    // the buffer across tens of millions of appends.
    auto arrayOf = [](quint32 count, const QByteArray &element) {
        QByteArray body = QByteArray("\x10\x01", 2) + le32(0) + le32(count);
        body.reserve(body.size() + qsizetype(count) * element.size());
        for (quint32 i = 0; i < count; ++i)
            body += element;
        return body;
    };
    // A call declaring argc arguments, with two zero bytes written for each.
    auto callWith = [](quint32 argc) {
        QByteArray body = QByteArray("\x03\x01", 2) + le32(1) + le32(0) + le32(0) + le32(argc);
        body += QByteArray(qsizetype(argc) * 2, '\0');
        return body;
    };
    const QByteArray emptyText = QByteArray(1, '\x0d') + le32(0);
    const QByteArray oneEmpty = QByteArray("\x10\x01", 2) + le32(0) + le32(1) + '\0';
    // Made one at a time: together they would be a quarter of a gigabyte.
    const struct
    {
        const char *what;
        std::function<QByteArray()> body;
    } cases[] = {
        { "60 Mi Empty elements",
          [&] { return resultBody(arrayOf(60u << 20, QByteArray(1, '\0'))); } },
        { "4 Mi arrays of one element", [&] { return resultBody(arrayOf(4u << 20, oneEmpty)); } },
        // Texts past the first 256 elements are never shared.
        { "8 Mi empty texts", [&] { return resultBody(arrayOf(8u << 20, emptyText)); } },
        { "30 Mi arguments", [&] { return callWith(30u << 20); } },
    };
    const WireLimits limits;
    for (const auto &c : cases) {
        const QByteArray body = c.body();
        // Each body fits the default frame limit, so any refusal must come from the decoded-size
        // budget. 60 Mi one-byte Empties take 60 MiB on the wire, but at 16 bytes a variant they
        // would cost 960 MiB decoded.
        ASSERT_LE(body.size(), limits.maxFrameSize) << c.what;
        try {
            plat::decodeFrameBody(body, nullptr, limits);
            ADD_FAILURE() << c.what << " decoded";
        } catch (const EWireError &e) {
            // The message has to speak of memory, which sets this refusal apart from a malformed
            // frame.
            EXPECT_TRUE(e.message().contains(QStringLiteral("memory")))
                << e.message().toStdString();
        }
    }

    // The budget is the limit's: a smaller one refuses a smaller frame, and
    // a frame within it decodes.
    WireLimits small;
    // At 16 bytes a variant, 30000 elements cost 480000 bytes, under the 1048576-byte budget.
    // 70000 elements cost 1120000 bytes, over it, yet they decode under the default limits.
    small.maxDecodedSize = 1 << 20;
    const QByteArray fits = resultBody(arrayOf(30000, QByteArray(1, '\0')));
    const QByteArray exceeds = resultBody(arrayOf(70000, QByteArray(1, '\0')));
    EXPECT_NO_THROW(plat::decodeFrameBody(fits, nullptr, small));
    EXPECT_THROW(plat::decodeFrameBody(exceeds, nullptr, small), EWireError);
    EXPECT_NO_THROW(plat::decodeFrameBody(exceeds, nullptr));
}

// Knows one object, but finding it takes memory that is not there.
class ExhaustedMapper : public TableMapper
{
public:
    std::shared_ptr<plat::AutomationObject> fromWire(plat::WireObjectRef) override
    {
        // Throws std::bad_alloc for any reference, while the toWire it inherits still lets the
        // frame be encoded.
        throw std::bad_alloc();
    }
};

TEST(Wire, MemoryRunningOutWhileDecodingIsAWireError)
{
    ExhaustedMapper mapper;
    mapper.objects.push_back(std::make_shared<Named>());
    plat::WireResult result;
    result.result = OleVariant::arrayOf({ 1, OleVariant(mapper.objects[0]) });
    const QByteArray body = bodyOf(plat::encodeFrame(result, &mapper));
    try {
        // The std::bad_alloc from the mapper has to come out as an EWireError; any other exception
        // would escape the catch and fail the test.
        plat::decodeFrameBody(body, &mapper);
        ADD_FAILURE() << "decoded";
    } catch (const EWireError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Not enough memory")))
            << e.message().toStdString();
    }
}

TEST(Wire, HeadersAnnouncingNothingOrTooMuchAreRefused)
{
    WireLimits limits;
    limits.maxFrameSize = 4096;
    // The header is read little-endian, and a length equal to maxFrameSize is accepted.
    EXPECT_EQ(plat::decodeFrameHeader(le32(4096), limits), 4096u);
    // A zero length, a length one past the limit and the largest 32-bit value are all refused, as
    // is a header of only 3 bytes.
    for (quint32 length : { 0u, 4097u, 0xffffffffu })
        EXPECT_THROW(plat::decodeFrameHeader(le32(length), limits), EWireError) << length;
    EXPECT_THROW(plat::decodeFrameHeader(QByteArray(3, '\1'), limits), EWireError);
}

TEST(Wire, EveryTruncationOfAValidFrameIsRefused)
{
    plat::WireResult result;
    result.result = OleVariant::arrayOf(
        { 1, QStringLiteral("x"), OleVariant::fromAnsi("ab", 936), OleVariant::arrayOf({ 2.5 }) });
    result.byRefValues = { QStringLiteral("back") };
    const QByteArray body = bodyOf(plat::encodeFrame(result, nullptr));
    // Every proper prefix, including the empty one, must be refused, even where the cut falls
    // between whole values, such as just before the by-reference values.
    for (qsizetype n = 0; n < body.size(); ++n)
        EXPECT_THROW(plat::decodeFrameBody(body.first(n), nullptr), EWireError) << n;
}

// Random and mutated frames, seeded so every run feeds the same inputs: the
// decoder answers with a message or an EWireError and nothing else.
TEST(Wire, MutatedFramesNeverEscapeAsAnythingButWireErrors)
{
    TableMapper mapper;
    // One exported object lets the call's object reference resolve while decoding.
    mapper.objects.push_back(std::make_shared<Named>());
    OleVariant grid = OleVariant::createArray({ { 0, 2 }, { 1, 2 } });
    grid.setElement(1, 1, OleVariant::currency(plat::Currency::fromRaw(5)));
    WireCall call;
    call.name = QStringLiteral("SvrData");
    call.args = { grid, OleVariant::arrayOf({ OleVariant::arrayOf({ true, 1.0f }), OleVariant() }),
                  OleVariant(mapper.objects[0]), OleVariant::fromAnsi("abc", 950) };
    call.byRef = { true, false, false, true };
    call.released = { 4 };
    const QList<QByteArray> seeds = {
        bodyOf(plat::encodeFrame(call, &mapper)),
        bodyOf(
            plat::encodeFrame(plat::WireHello { 1, QStringLiteral("A.B"), {}, "k", {} }, nullptr)),
        bodyOf(plat::encodeFrame(plat::WireFault { QStringLiteral("E"), QStringLiteral("m"), 1 },
                                 nullptr)),
    };

    WireLimits limits;
    // A lower depth limit makes deep mutations hit the depth check more often.
    limits.maxDepth = 8;
    // A fixed seed makes every run feed the same inputs.
    std::mt19937 rng(20240229);
    int decoded = 0;
    for (int round = 0; round < 6000; ++round) {
        // The rounds take the three seed bodies in turn.
        QByteArray body = seeds[round % seeds.size()];
        // Each round applies 1 to 4 random edits.
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const int at = body.isEmpty() ? 0 : int(rng() % body.size());
            switch (rng() % 5) {
            case 0:
                // Overwrites one byte, which needs at least one byte to be there.
                if (!body.isEmpty())
                    body[at] = char(rng());
                break;
            case 1:
                body.insert(at, char(rng()));
                break;
            case 2:
                // Removes 1 to 3 bytes starting at the chosen position.
                body.remove(at, 1 + int(rng() % 3));
                break;
            case 3: // a random count where a length or bound might be
                if (body.size() >= at + 4)
                    qToLittleEndian(quint32(rng()), body.data() + at);
                break;
            default:
                // Replaces the whole body with 0 to 63 random bytes.
                body = QByteArray(int(rng() % 64), Qt::Uninitialized);
                for (char &c : body)
                    c = char(rng());
            }
        }
        try {
            const WireMessage m = plat::decodeFrameBody(body, &mapper, limits);
            // A decoded message is encoded again under the same limits. An EWireError from either
            // step is caught, and anything else fails the test.
            plat::encodeFrame(m, &mapper, limits);
            ++decoded;
        } catch (const EWireError &) { }
    }
    EXPECT_GT(decoded, 0); // some mutations stay well-formed; the check is not vacuous
}

} // namespace
