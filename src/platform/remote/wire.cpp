/*
 * Encodes and decodes the framed messages of the remote automation protocol. encodeFrame runs an
 * Encoder visitor over a message, which drives a Writer that appends little-endian fields after a
 * reserved four-byte header and fills in the body length at finish. decodeFrameHeader checks an
 * announced length, and decodeFrameBody hands the body to a Reader whose decoders consume it field
 * by field and reject any byte left over. Writer and Reader both keep, per array depth and element
 * index, the last full text seen there, so a repeated text travels as one tag byte; both sides
 * must update those slots in the same order. The Reader charges every allocation against a memory
 * budget before it makes it.
 */
#include "platform/remote/wire.h"

#include "platform/core/codepage.h"
#include "platform/remote/automation.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace plat {

namespace {

using Kind = OleVariant::Kind;

// Wire values of the type byte that opens every body; they start at 1 and count up, so their order
// is part of the format.
enum MessageType : quint8 { MsgHello = 1, MsgWelcome, MsgCall, MsgResult, MsgFault };

// Wire values of the tag byte before each value, numbered from 0 in declaration order; inserting
// or reordering an enumerator changes the format, so new tags can only go at the end.
enum Tag : quint8 {
    TagEmpty,
    TagNull,
    TagBoolean,
    TagByte,
    TagSmallInt,
    TagInteger,
    TagWord,
    TagLongWord,
    TagInt64,
    TagSingle,
    TagDouble,
    TagCurrency,
    TagDate,
    TagWideString,
    TagAnsiString,
    TagSenderObject,
    TagArray,
    TagReceiverObject,
    // The text of the element at the same place of the array before.
    TagRepeatText,
};

// Four bytes that follow the Hello type byte; the reader compares them one by one and refuses the
// frame at the first mismatch.
constexpr char HelloMagic[4] = { 'O', 'R', 'V', 'N' };
// Upper bound on the dimension byte the reader accepts for an array; zero dimensions are refused
// as well.
constexpr int MaxDimensions = 64;
// Elements of an array, counted from its start, whose texts may be shared.
constexpr qint64 MaxSharedTexts = 256;
// What a decoded array, text or byte string costs beside its elements or
// characters: its box, the allocator's headers, the bounds.
constexpr qint64 ArrayCost = 128;
constexpr qint64 TextCost = 96;

// ---- writing ---------------------------------------------------------------

class Writer
{
public:
    // Builds one frame in a byte buffer that grows by doubling. The first WireHeaderSize bytes are
    // left for the length prefix, which finish writes once the body length is known. A Writer
    // serves one message, since its shared-text slots carry over from value to value.
    Writer(WireObjectMapper *objects, const WireLimits &limits)
        : m_objects(objects)
        , m_limits(limits)
    {
        m_out.resize(256);
        m_length = WireHeaderSize;
    }

    // Writes the little-endian bytes of an integer into room taken from grow, so the byte order on
    // the wire does not depend on the host.
    template<typename T> void put(T value) { qToLittleEndian(value, grow(sizeof(T))); }
    void putF32(float value)
    {
        // Floats travel as their raw bit pattern; copying through an integer keeps every bit, NaN
        // payloads and signed zeros included.
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits);
    }
    void putF64(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits);
    }
    void putCount(qsizetype count)
    {
        // Counts travel as u32; a count of 4294967296 or more would wrap, so it is refused
        // instead.
        if (count > qsizetype(std::numeric_limits<quint32>::max()))
            throw EWireError(QStringLiteral("Too many items for one frame: %1").arg(count));
        put(quint32(count));
    }
    void putString(const QString &text)
    {
        putCount(text.size());
        // Converts the UTF-16 units straight into the grown buffer, two bytes each: a 3-unit text
        // gives 4 count bytes, then 6 unit bytes.
        qToLittleEndian<quint16>(text.utf16(), text.size(), grow(text.size() * 2));
    }
    void putBytes(QByteArrayView bytes)
    {
        putCount(bytes.size());
        // An empty byte string writes only its zero count; no room is grown and nothing is copied.
        if (!bytes.isEmpty())
            std::memcpy(grow(bytes.size()), bytes.data(), size_t(bytes.size()));
    }

    void putValue(const OleVariant &value, int depth)
    {
        // Depth is 1 for a top-level value and rises by one per array level, the same numbering
        // the Reader checks, so a frame the Writer accepts is not refused for depth on the other
        // side.
        if (depth > m_limits.maxDepth)
            throw EWireError(QStringLiteral("Arrays nested deeper than %1 levels cannot be sent")
                                 .arg(m_limits.maxDepth));
        const OleVariant &v = value.deref();
        switch (v.kind()) {
        case Kind::Empty:
            put(quint8(TagEmpty));
            break;
        case Kind::Null:
            put(quint8(TagNull));
            break;
        case Kind::Boolean:
            put(quint8(TagBoolean));
            put(quint8(v.toBool() ? 1 : 0));
            break;
        case Kind::Byte:
            put(quint8(TagByte));
            put(quint8(v.toInt()));
            break;
        case Kind::SmallInt:
            put(quint8(TagSmallInt));
            put(qint16(v.toInt()));
            break;
        case Kind::Integer:
            put(quint8(TagInteger));
            put(qint32(v.toInt()));
            break;
        case Kind::Word:
            put(quint8(TagWord));
            put(quint16(v.toInt()));
            break;
        case Kind::LongWord:
            put(quint8(TagLongWord));
            put(quint32(v.toInt64()));
            break;
        case Kind::Int64:
            put(quint8(TagInt64));
            put(qint64(v.toInt64()));
            break;
        case Kind::Single:
            put(quint8(TagSingle));
            putF32(float(v.toDouble()));
            break;
        case Kind::Double:
            put(quint8(TagDouble));
            putF64(v.toDouble());
            break;
        case Kind::Currency:
            put(quint8(TagCurrency));
            // Currency goes as its raw 64-bit integer, so it never rounds through a floating type.
            put(qint64(v.toCurrency().raw()));
            break;
        case Kind::Date:
            put(quint8(TagDate));
            putF64(v.toOleDate());
            break;
        case Kind::WideString:
            put(quint8(TagWideString));
            putString(v.toString());
            break;
        case Kind::AnsiString: {
            // The code page is written before the bytes because the Reader checks that it is
            // supported before it reads or charges the bytes.
            const int codePage = v.ansiCodePage();
            put(quint8(TagAnsiString));
            put(qint32(codePage));
            putBytes(v.toAnsi(codePage));
            break;
        }
        case Kind::Dispatch: {
            // Without a mapper no object can be given an id, so the whole frame fails rather than
            // carry a value the receiver cannot resolve.
            if (!m_objects)
                throw EWireError(QStringLiteral("An automation object cannot be sent here"));
            const WireObjectRef ref = m_objects->toWire(v.toObject());
            // An object handed back to its owner needs only its id; an exported one also carries
            // its class name, and the Reader reads a name only after TagSenderObject.
            put(quint8(ref.receiverOwned ? TagReceiverObject : TagSenderObject));
            put(ref.id);
            if (!ref.receiverOwned)
                putString(ref.className);
            break;
        }
        case Kind::Array:
            putArray(v, depth);
            break;
        }
        // Checked after every value, nested ones included, so building stops as soon as the body
        // passes maxFrameSize rather than after the whole message.
        checkSize();
    }

    void putArray(const OleVariant &v, int depth)
    {
        const int dims = v.dimCount();
        put(quint8(TagArray));
        put(quint8(dims));
        for (int d = 0; d < dims; ++d) {
            const int low = v.lowBound(d + 1);
            put(qint32(low));
            // Each dimension goes as its low bound and element count, computed in 64 bits so high
            // minus low plus one cannot overflow int: bounds 1..3 give low 1 and count 3, and high
            // 0 with low 1 gives count 0.
            put(quint32(qint64(v.highBound(d + 1)) - low + 1));
        }
        // Stored in the order the wire sends them.
        qsizetype n = 0;
        // Only the first MaxSharedTexts positions of an array may use shared texts, the same test
        // the Reader applies to the same positions.
        for (const OleVariant &element : v.elements()) {
            if (n < MaxSharedTexts && element.deref().kind() == Kind::WideString)
                putSharedText(element.deref().toString(), depth, n);
            else
                putValue(element, depth + 1);
            ++n;
        }
    }

    // Rows of a packet mostly repeat some texts of the row before: a text
    // equal to the one written last at the same place of an array at this
    // depth goes as one byte. The reader keeps the same places.
    void putSharedText(const QString &text, int depth, qsizetype index)
    {
        // Shared texts bypass putValue, so the depth check it would make for an element at depth +
        // 1 is repeated here.
        if (depth + 1 > m_limits.maxDepth)
            throw EWireError(QStringLiteral("Arrays nested deeper than %1 levels cannot be sent")
                                 .arg(m_limits.maxDepth));
        // Slots grow on demand per depth and per index; a slot with no value means nothing was
        // written there yet, so the first text at any place always goes in full.
        if (m_shared.size() <= size_t(depth))
            m_shared.resize(size_t(depth) + 1);
        std::vector<std::optional<QString>> &texts = m_shared[size_t(depth)];
        if (texts.size() <= size_t(index))
            texts.resize(size_t(index) + 1);
        std::optional<QString> &last = texts[size_t(index)];
        // Equal sizes first, then the same data pointer as a cheap hit for texts sharing storage,
        // and only then a full comparison. Example: element 0 is "EUR" in two consecutive rows, so
        // the second row writes the single byte 18 instead of 1 + 4 + 6 bytes.
        if (last && last->size() == text.size()
            && (last->constData() == text.constData() || *last == text)) {
            put(quint8(TagRepeatText));
        } else {
            put(quint8(TagWideString));
            putString(text);
            // Only a fully written text updates the slot; elements of other kinds leave it as it
            // was, exactly as the Reader does, so both sides keep equal slots.
            last = text;
        }
        checkSize();
    }

    QByteArray finish()
    {
        // Checked once more for messages whose last fields are not values and so never passed the
        // per-value check.
        checkSize();
        const qint64 body = m_length - WireHeaderSize;
        m_out.truncate(m_length);
        // The length prefix counts only the body, not its own four bytes.
        qToLittleEndian(quint32(body), m_out.data());
        return std::move(m_out);
    }

private:
    void checkSize() const
    {
        const qint64 body = m_length - WireHeaderSize;
        if (body > m_limits.maxFrameSize)
            throw EWireError(QStringLiteral("The frame exceeds the limit of %1 bytes")
                                 .arg(m_limits.maxFrameSize));
    }

    // Room for `bytes` more at the end of what is written so far. Appending
    // to the byte array value by value costs more than the values.
    char *grow(qsizetype bytes)
    {
        // Doubling keeps appends amortized constant; a request bigger than double the buffer, such
        // as a long text, grows it to exactly what is needed.
        if (m_length + bytes > m_out.size())
            m_out.resize(std::max(m_out.size() * 2, m_length + bytes));
        char *at = m_out.data() + m_length;
        m_length += bytes;
        return at;
    }

    QByteArray m_out;
    // Bytes written so far, header included; m_out is usually larger, and finish trims the unused
    // tail.
    qsizetype m_length = 0;
    WireObjectMapper *m_objects;
    // Held by reference, so the limits given to the constructor must outlive the Writer.
    const WireLimits &m_limits;
    // The last full text per array depth and element index; see putSharedText.
    std::vector<std::vector<std::optional<QString>>> m_shared;
};

// ---- reading ---------------------------------------------------------------

class Reader
{
public:
    // Walks a body with a cursor from start to end; every read first checks that enough bytes
    // remain, so a short body ends in EWireError instead of a read past the end.
    Reader(QByteArrayView body, WireObjectMapper *objects, const WireLimits &limits)
        : m_pos(body.data())
        , m_end(body.data() + body.size())
        , m_objects(objects)
        , m_limits(limits)
        , m_budget(limits.maxDecodedSize)
    { }

    //! Counts `bytes` the message is about to allocate against the budget.
    void charge(qint64 bytes)
    {
        // Comparing before subtracting keeps the budget from going negative: with 100 left, a
        // charge of 101 throws and one of 100 leaves 0.
        if (bytes > m_budget)
            throw EWireError(
                QStringLiteral("The frame would take more than %1 bytes of memory once decoded")
                    .arg(m_limits.maxDecodedSize));
        m_budget -= bytes;
    }

    qsizetype remaining() const { return m_end - m_pos; }

    void need(qsizetype bytes, const char *what) const
    {
        if (remaining() < bytes)
            throw EWireError(QStringLiteral("Truncated frame: %1 needs %2 bytes, %3 left")
                                 .arg(QLatin1String(what))
                                 .arg(bytes)
                                 .arg(remaining()));
    }

    template<typename T> T get(const char *what)
    {
        need(sizeof(T), what);
        // qFromLittleEndian reads through a byte pointer, so a field may start at any offset of
        // the body.
        const T value = qFromLittleEndian<T>(m_pos);
        m_pos += sizeof(T);
        return value;
    }
    float getF32(const char *what)
    {
        const quint32 bits = get<quint32>(what);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double getF64(const char *what)
    {
        const quint64 bits = get<quint64>(what);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    //! A count of items each at least `itemSize` bytes long, checked against what is left.
    qsizetype getCount(const char *what, qsizetype itemSize)
    {
        const quint32 count = get<quint32>(what);
        // The product is taken in 64 bits: 4294967295 units of 2 bytes compare as 8589934590
        // against what is left. itemSize is the least each item can take, so impossible counts
        // fail before anything is allocated by them.
        if (qint64(count) * itemSize > remaining())
            throw EWireError(QStringLiteral("Truncated frame: %1 announces %2 items, %3 bytes left")
                                 .arg(QLatin1String(what))
                                 .arg(count)
                                 .arg(remaining()));
        return qsizetype(count);
    }
    QString getString(const char *what)
    {
        const qsizetype units = getCount(what, 2);
        // The fixed TextCost plus two bytes per unit is charged before the QString is allocated.
        charge(TextCost + units * 2);
        QString text(units, Qt::Uninitialized);
        qFromLittleEndian<quint16>(m_pos, units, text.data());
        m_pos += units * 2;
        return text;
    }
    QByteArray getBytes(const char *what)
    {
        const qsizetype length = getCount(what, 1);
        charge(TextCost + length);
        QByteArray bytes(m_pos, length);
        m_pos += length;
        return bytes;
    }

    OleVariant getValue(int depth)
    {
        if (depth > m_limits.maxDepth)
            throw EWireError(
                QStringLiteral("Arrays nested deeper than %1 levels").arg(m_limits.maxDepth));
        const quint8 tag = get<quint8>("value kind");
        switch (tag) {
        case TagEmpty:
            return {};
        case TagNull:
            return OleVariant::null();
        case TagBoolean: {
            const quint8 b = get<quint8>("Boolean");
            // Only 0 and 1 are valid; any other byte fails the frame rather than being taken as
            // true.
            if (b > 1)
                throw EWireError(QStringLiteral("Bad Boolean value %1").arg(b));
            return OleVariant(b == 1);
        }
        case TagByte:
            return OleVariant(get<quint8>("Byte"));
        case TagSmallInt:
            return OleVariant(get<qint16>("SmallInt"));
        case TagInteger:
            return OleVariant(get<qint32>("Integer"));
        case TagWord:
            return OleVariant(get<quint16>("Word"));
        case TagLongWord:
            return OleVariant(get<quint32>("LongWord"));
        case TagInt64:
            return OleVariant(get<qint64>("Int64"));
        case TagSingle:
            return OleVariant(getF32("Single"));
        case TagDouble:
            return OleVariant(getF64("Double"));
        case TagCurrency:
            return OleVariant::currency(Currency::fromRaw(get<qint64>("Currency")));
        case TagDate:
            return OleVariant::fromOleDate(getF64("Date"));
        case TagWideString:
            return OleVariant(getString("WideString"));
        case TagAnsiString: {
            const qint32 codePage = get<qint32>("code page");
            // The code page is checked before the bytes are read or charged, so an unknown one
            // fails without allocating.
            if (!isCodePageSupported(codePage))
                throw EWireError(QStringLiteral("Unknown code page %1").arg(codePage));
            return OleVariant::fromAnsi(getBytes("AnsiString"), codePage);
        }
        case TagSenderObject:
        case TagReceiverObject: {
            // The class name is read before the mapper check, following the wire layout; with no
            // mapper the frame is refused either way.
            WireObjectRef ref { tag == TagReceiverObject, get<quint32>("object id"), {} };
            if (!ref.receiverOwned)
                ref.className = getString("class name");
            if (!m_objects)
                throw EWireError(QStringLiteral("Unexpected automation object in the frame"));
            return OleVariant(m_objects->fromWire(ref));
        }
        case TagArray:
            return getArray(depth);
        // TagRepeatText also ends here when it appears outside an array, where no place for it
        // exists.
        default:
            throw EWireError(QStringLiteral("Unknown value kind %1").arg(tag));
        }
    }

    OleVariant getArray(int depth)
    {
        const quint8 dims = get<quint8>("array dimensions");
        // The count comes from a single byte, so only 0 and 65..255 fall outside.
        if (dims == 0 || dims > MaxDimensions)
            throw EWireError(QStringLiteral("Bad number of array dimensions %1").arg(dims));
        // The bounds are held twice: here and in the array.
        charge(ArrayCost + 2 * dims * qint64(sizeof(OleVariant::Bounds)));
        QList<OleVariant::Bounds> bounds(dims);
        qint64 total = 1;
        for (int d = 0; d < dims; ++d) {
            const qint32 low = get<qint32>("array bounds");
            const quint32 count = get<quint32>("array bounds");
            // high is computed in 64 bits: low 2147483647 with count 2 gives 2147483648, above
            // int, and fails; count 0 gives high = low - 1, an empty dimension.
            const qint64 high = qint64(low) + count - 1;
            if (high > std::numeric_limits<int>::max() || high < std::numeric_limits<int>::min())
                throw EWireError(
                    QStringLiteral("Bad array bounds %1, %2 elements").arg(low).arg(count));
            bounds[d] = { low, int(high) };
            // In the order the variant counts them, so that an empty
            // dimension cannot hide an oversized one from this check.
            total *= count;
            // Example: counts 50000 and 50000 give 2500000000, past int's maximum, so the frame
            // fails before any element is allocated.
            if (total > std::numeric_limits<int>::max())
                throw EWireError(QStringLiteral("Array of too many elements"));
        }
        // Every element takes at least one byte: a count beyond what is left
        // is a lie, and allocating for it would be the attack.
        if (total > remaining())
            throw EWireError(
                QStringLiteral("Truncated frame: array of more elements than bytes left"));
        // The whole vector is charged before reserve, so the reservation below is covered by the
        // budget.
        charge(total * qint64(sizeof(OleVariant)));
        std::vector<OleVariant> elements;
        elements.reserve(size_t(total));
        for (qint64 n = 0; n < total; ++n) {
            // The tag is peeked, not consumed: shared texts are handled here, while any other tag,
            // or an empty remainder, falls to getValue, which reads the tag itself and reports the
            // truncation.
            const quint8 tag = remaining() > 0 ? quint8(*m_pos) : quint8(TagEmpty);
            if (n < MaxSharedTexts && (tag == TagWideString || tag == TagRepeatText)) {
                // Repeats the depth check getValue(depth + 1) would make, since this branch
                // bypasses it.
                if (depth + 1 > m_limits.maxDepth)
                    throw EWireError(QStringLiteral("Arrays nested deeper than %1 levels")
                                         .arg(m_limits.maxDepth));
                // Consumes the tag byte that was only peeked.
                ++m_pos;
                // n is below MaxSharedTexts here, so narrowing it to int loses nothing.
                elements.push_back(tag == TagWideString ? getSharedText(depth, int(n))
                                                        : repeatedText(depth, int(n)));
            } else {
                elements.push_back(getValue(depth + 1));
            }
        }
        return OleVariant::createArray(bounds, std::move(elements));
    }

    // Rows of a packet mostly repeat some texts of the row before: element n
    // of an array shares the text of element n of the array read before it at
    // the same depth when both are equal, instead of allocating it again.
    OleVariant getSharedText(int depth, int index)
    {
        // The count is read and checked first; the units stay in the body until it is known
        // whether they match the kept text.
        const qsizetype units = getCount("WideString", 2);
        if (m_shared.size() <= size_t(depth)) {
            // On first use the outer vector reserves room for every depth a shared text can occur
            // at, charged once; depth + 1 never exceeds maxDepth here, so later resizes stay
            // inside that reservation.
            if (m_shared.capacity() == 0) {
                charge(qint64(m_limits.maxDepth + 1) * qint64(sizeof(m_shared[0])));
                m_shared.reserve(size_t(m_limits.maxDepth) + 1);
            }
            m_shared.resize(size_t(depth) + 1);
        }
        std::vector<SharedText> &texts = m_shared[size_t(depth)];
        if (texts.size() <= size_t(index)) {
            // Each depth likewise reserves MaxSharedTexts slots once; the index is always below
            // that, so this one charge covers all later growth at that depth.
            if (texts.capacity() == 0) {
                charge(MaxSharedTexts * qint64(sizeof(SharedText)));
                texts.reserve(size_t(MaxSharedTexts));
            }
            texts.resize(size_t(index) + 1);
        }
        SharedText &slot = texts[size_t(index)];
        // A slot whose value is still empty holds no text. On a match the raw wire units equal the
        // kept text, so nothing is decoded or charged again and the kept variant is returned.
        if (!slot.value.isEmpty() && slot.text.size() == units
            && sameUnits(slot.text, m_pos, units)) {
            m_pos += units * 2;
            return slot.value;
        }
        charge(TextCost + units * 2);
        QString text(units, Qt::Uninitialized);
        qFromLittleEndian<quint16>(m_pos, units, text.data());
        m_pos += units * 2;
        // The slot takes the new text even when a different one was kept, so the next array at
        // this depth compares against this one.
        slot.text = text;
        slot.value = OleVariant(text);
        return slot.value;
    }

    OleVariant repeatedText(int depth, int index) const
    {
        // Each of the three cases means tag 18 arrived where no text was read before, so the frame
        // is malformed.
        if (m_shared.size() <= size_t(depth) || m_shared[size_t(depth)].size() <= size_t(index)
            || m_shared[size_t(depth)][size_t(index)].value.isEmpty())
            throw EWireError(QStringLiteral("A repeated text without a text before it"));
        return m_shared[size_t(depth)][size_t(index)].value;
    }

    void finish() const
    {
        // A message must consume its body exactly; any trailing byte fails the frame.
        if (remaining() != 0)
            throw EWireError(QStringLiteral("Unexpected %1 bytes after the end of the message")
                                 .arg(remaining()));
    }

private:
    // The decoded text to compare against, and the variant handed out when the same text comes
    // again.
    struct SharedText
    {
        QString text;
        OleVariant value;
    };

    // Compares kept UTF-16 units with units still encoded little-endian in the body. On a
    // little-endian host the bytes are identical, so one memcmp suffices; otherwise each unit is
    // decoded and compared.
    static bool sameUnits(const QString &text, const char *wire, qsizetype units)
    {
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            return std::memcmp(text.utf16(), wire, size_t(units) * 2) == 0;
        for (qsizetype i = 0; i < units; ++i) {
            if (text.utf16()[i] != qFromLittleEndian<quint16>(wire + i * 2))
                return false;
        }
        return true;
    }

    const char *m_pos;
    const char *m_end;
    WireObjectMapper *m_objects;
    const WireLimits &m_limits;
    // Bytes of decoded memory still allowed for this frame; charge subtracts from it and never
    // lets it drop below zero.
    qint64 m_budget;
    // Per depth and per element index below MaxSharedTexts, the last full text read there.
    std::vector<std::vector<SharedText>> m_shared;
};

// Visitor used by encodeFrame: for each message kind it writes the type byte, then the fields in
// exactly the order the matching decoder reads them.
struct Encoder
{
    Writer &w;

    void operator()(const WireHello &m)
    {
        w.put(quint8(MsgHello));
        for (char c : HelloMagic)
            w.put(quint8(c));
        w.put(m.version);
        w.putString(m.serverName);
        w.putString(m.serverGuid);
        w.putBytes(m.secret);
        w.putBytes(m.ticket);
    }
    void operator()(const WireWelcome &m)
    {
        w.put(quint8(MsgWelcome));
        w.put(m.version);
        w.put(m.rootObjectId);
    }
    void operator()(const WireCall &m)
    {
        w.put(quint8(MsgCall));
        w.put(quint8(m.kind));
        w.put(m.objectId);
        w.putString(m.name);
        w.putCount(m.released.size());
        for (quint32 id : m.released)
            w.put(id);
        w.putCount(m.args.size());
        for (qsizetype i = 0; i < m.args.size(); ++i) {
            // An argument without a flag, because byRef is shorter than args, goes as by-value.
            w.put(quint8(i < m.byRef.size() && m.byRef[i] ? 1 : 0));
            // Arguments start at depth 1, as getValue(1) does on the reading side.
            w.putValue(m.args[i], 1);
        }
    }
    void operator()(const WireResult &m)
    {
        w.put(quint8(MsgResult));
        w.putValue(m.result, 1);
        w.putCount(m.byRefValues.size());
        for (const OleVariant &v : m.byRefValues)
            w.putValue(v, 1);
    }
    void operator()(const WireFault &m)
    {
        w.put(quint8(MsgFault));
        w.putString(m.errorClass);
        w.putString(m.message);
        w.put(m.code);
    }
};

// Reads a Hello after its type byte: the greeting bytes, then the version, which decides whether
// the last byte string is present.
WireMessage decodeHello(Reader &r)
{
    for (char c : HelloMagic) {
        if (r.get<quint8>("greeting") != quint8(c))
            throw EWireError(QStringLiteral("Not a greeting of this protocol"));
    }
    WireHello m;
    m.version = r.get<quint16>("protocol version");
    m.serverName = r.getString("server name");
    m.serverGuid = r.getString("class identifier");
    m.secret = r.getBytes("secret");
    // An older client's greeting ends here; the server then names the
    // version it needs instead of calling the frame truncated.
    if (m.version >= 3)
        m.ticket = r.getBytes("ticket");
    return m;
}

WireMessage decodeCall(Reader &r)
{
    WireCall m;
    const quint8 kind = r.get<quint8>("call kind");
    // Only kinds 1 to 3 map to WireCallKind; anything else fails before the cast.
    if (kind < quint8(WireCallKind::Invoke) || kind > quint8(WireCallKind::Put))
        throw EWireError(QStringLiteral("Unknown call kind %1").arg(kind));
    m.kind = WireCallKind(kind);
    m.objectId = r.get<quint32>("object id");
    m.name = r.getString("member name");
    // Each released id takes four bytes, so getCount refuses a count the body cannot hold, and the
    // list memory is charged before reserve.
    const qsizetype released = r.getCount("released objects", 4);
    r.charge(released * qint64(sizeof(quint32)));
    m.released.reserve(released);
    for (qsizetype i = 0; i < released; ++i)
        m.released.append(r.get<quint32>("released object"));
    // Each argument needs at least a flag byte and a tag byte, hence an item size of 2: 10
    // arguments need at least 20 bytes left.
    const qsizetype argc = r.getCount("arguments", 2);
    r.charge(argc * qint64(sizeof(OleVariant) + sizeof(bool)));
    m.args.reserve(argc);
    m.byRef.reserve(argc);
    for (qsizetype i = 0; i < argc; ++i) {
        const quint8 flags = r.get<quint8>("argument flags");
        // Only bit 0 is defined; any other flag value is refused.
        if (flags > 1)
            throw EWireError(QStringLiteral("Bad argument flags %1").arg(flags));
        m.byRef.append(flags == 1);
        m.args.append(r.getValue(1));
    }
    // A property write must carry exactly its new value; zero or two arguments fail the frame.
    if (m.kind == WireCallKind::Put && m.args.size() != 1)
        throw EWireError(
            QStringLiteral("A property write carries one value, not %1").arg(m.args.size()));
    return m;
}

// Dispatches on the type byte, then calls finish so a message followed by extra bytes is refused.
WireMessage decodeMessage(Reader &r)
{
    const quint8 type = r.get<quint8>("message type");
    WireMessage message;
    switch (type) {
    case MsgHello:
        message = decodeHello(r);
        break;
    case MsgWelcome: {
        WireWelcome m;
        m.version = r.get<quint16>("protocol version");
        m.rootObjectId = r.get<quint32>("object id");
        message = m;
        break;
    }
    case MsgCall:
        message = decodeCall(r);
        break;
    case MsgResult: {
        WireResult m;
        m.result = r.getValue(1);
        // Each by-reference value takes at least its tag byte.
        const qsizetype n = r.getCount("by-reference values", 1);
        r.charge(n * qint64(sizeof(OleVariant)));
        m.byRefValues.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            m.byRefValues.append(r.getValue(1));
        message = std::move(m);
        break;
    }
    case MsgFault: {
        WireFault m;
        m.errorClass = r.getString("error class");
        m.message = r.getString("error message");
        m.code = r.get<qint32>("error code");
        message = std::move(m);
        break;
    }
    default:
        throw EWireError(QStringLiteral("Unknown message type %1").arg(type));
    }
    r.finish();
    return message;
}

} // namespace

// A fresh Writer per frame, so shared-text slots never carry over between frames; finish adds the
// length prefix.
QByteArray encodeFrame(const WireMessage &message, WireObjectMapper *objects,
                       const WireLimits &limits)
{
    Writer writer(objects, limits);
    std::visit(Encoder { writer }, message);
    return writer.finish();
}

// The header must be exactly WireHeaderSize bytes: 10 00 00 00 announces a body of 16 bytes.
quint32 decodeFrameHeader(QByteArrayView header, const WireLimits &limits)
{
    if (header.size() != WireHeaderSize)
        throw EWireError(QStringLiteral("Truncated frame header"));
    const quint32 length = qFromLittleEndian<quint32>(header.data());
    if (length == 0)
        throw EWireError(QStringLiteral("Empty frame"));
    if (qint64(length) > limits.maxFrameSize)
        throw EWireError(QStringLiteral("Frame of %1 bytes exceeds the limit of %2 bytes")
                             .arg(length)
                             .arg(limits.maxFrameSize));
    return length;
}

WireMessage decodeFrameBody(QByteArrayView body, WireObjectMapper *objects,
                            const WireLimits &limits)
{
    // The body is checked again on its own, so the limits hold even when decodeFrameHeader was not
    // called first.
    if (body.isEmpty())
        throw EWireError(QStringLiteral("Empty frame"));
    if (body.size() > limits.maxFrameSize)
        throw EWireError(QStringLiteral("Frame of %1 bytes exceeds the limit of %2 bytes")
                             .arg(body.size())
                             .arg(limits.maxFrameSize));
    // A fresh Reader per body, so its budget and shared-text slots start anew for every frame.
    try {
        Reader r(body, objects, limits);
        return decodeMessage(r);
    } catch (const std::bad_alloc &) {
        // The process goes on; only this frame is refused.
        throw EWireError(
            QStringLiteral("Not enough memory to decode a frame of %1 bytes").arg(body.size()));
    }
}

QString wireMessageName(const WireMessage &message)
{
    // Indexed by the variant's alternative index, so the names must follow the order of
    // WireMessage's alternatives.
    static const char *const names[] = { "Hello", "Welcome", "Call", "Result", "Fault" };
    return QLatin1String(names[message.index()]);
}

} // namespace plat
