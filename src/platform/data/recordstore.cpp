/*
 * Packs dataset records into large byte chunks and reads them back whole or one column at a time
 * in place. A record is a null bitmap followed by its non-null columns in column order. write
 * first sizes a record, then reserves room in the open chunk or in a chunk of its own, then
 * encodes it. It returns a 64-bit offset: the chunk index in the high 32 bits and the byte
 * position in the low 32. Record ids index m_offsets. append and replace only ever add bytes, so
 * an offset stays readable after its record is replaced, and restore can point an id back at it.
 */
#include "platform/data/recordstore.h"

#include <cstring>

namespace plat {

namespace {

// Regular chunks are 1,048,576 bytes. A record over a quarter of that (262,144 bytes) gets a chunk
// of exactly its size.
constexpr quint32 ChunkSize = 1u << 20;

// Maps signed to unsigned so that small magnitudes stay short as varints: 0 to 0, -1 to 1, 1 to 2,
// -2 to 3.
quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

qint64 unzigzag(quint64 v)
{
    // Inverse of zigzag: 3 gives 1 ^ -1, that is -2, and 2 gives 1.
    return qint64(v >> 1) ^ -qint64(v & 1);
}

// The number of bytes putVarint writes, at seven bits per byte: 127 needs 1, 300 needs 2 and the
// largest 64-bit value needs 10.
int varintSize(quint64 v)
{
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Writes the low seven bits first, with the high bit marking that more bytes follow, so 300
// becomes 0xAC 0x02. The caller must have reserved varintSize(v) bytes.
unsigned char *putVarint(unsigned char *p, quint64 v)
{
    while (v >= 0x80) {
        *p++ = (unsigned char)(v | 0x80);
        v >>= 7;
    }
    *p++ = (unsigned char)v;
    return p;
}

// Reads what putVarint wrote and returns the position after it. It stops only at a byte whose high
// bit is clear.
const unsigned char *getVarint(const unsigned char *p, quint64 &v)
{
    v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= quint64(*p++ & 0x7f) << shift;
        shift += 7;
    }
    v |= quint64(*p++) << shift;
    return p;
}

} // namespace

// The bitmap has one bit per column, rounded up to whole bytes, so 9 columns take 2 bytes.
RecordStore::RecordStore(std::vector<CellKind> columns)
    : m_columns(std::move(columns))
    , m_bitmapBytes(int((m_columns.size() + 7) / 8))
{ }

RecordStore::~RecordStore() = default;

quint32 RecordStore::append(const std::vector<Cell> &cells)
{
    m_offsets.push_back(write(cells));
    return quint32(m_offsets.size() - 1);
}

// id must be below size(). The old bytes are not freed, so the returned offset can later go to
// decode, view or restore.
quint64 RecordStore::replace(quint32 id, const std::vector<Cell> &cells)
{
    const quint64 previous = m_offsets[id];
    m_offsets[id] = write(cells);
    return previous;
}

quint64 RecordStore::write(const std::vector<Cell> &cells)
{
    // Each non-null cell must hold the variant alternative that matches its column's kind, or
    // std::get throws.
    Q_ASSERT(cells.size() >= m_columns.size());
    // The first pass computes the exact encoded size, so the record can be placed before any byte
    // is written.
    size_t size = size_t(m_bitmapBytes);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const Cell &cell = cells[c];
        if (std::holds_alternative<std::monostate>(cell))
            continue;
        switch (m_columns[c]) {
        case CellKind::Int:
            size += size_t(varintSize(zigzag(std::get<qint64>(cell))));
            break;
        case CellKind::Double:
            size += 8;
            break;
        case CellKind::Bytes: {
            const auto n = quint64(std::get<QByteArray>(cell).size());
            size += size_t(varintSize(n)) + n;
            break;
        }
        }
    }

    quint64 chunk;
    quint32 pos;
    // A large record's chunk leaves m_openChunk and m_used untouched, so small records keep
    // filling the open chunk.
    if (size > ChunkSize / 4) {
        // A large blob gets a chunk of its own.
        m_chunks.push_back(std::make_unique<unsigned char[]>(size));
        m_chunkSizes.push_back(quint32(size));
        chunk = m_chunks.size() - 1;
        pos = 0;
    } else {
        // A new regular chunk starts when none is open or when the record would overrun the
        // current one. The rest of the old chunk stays unused.
        if (m_openChunk < 0 || m_used + size > ChunkSize) {
            m_chunks.push_back(std::make_unique<unsigned char[]>(ChunkSize));
            m_chunkSizes.push_back(ChunkSize);
            m_openChunk = qint64(m_chunks.size() - 1);
            m_used = 0;
        }
        chunk = quint64(m_openChunk);
        pos = m_used;
        m_used += quint32(size);
    }

    unsigned char *start = m_chunks[chunk].get() + pos;
    // Bits are OR-ed in below, so the bitmap must start cleared. Null columns keep a 0 bit and
    // take no bytes.
    std::memset(start, 0, size_t(m_bitmapBytes));
    unsigned char *p = start + m_bitmapBytes;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const Cell &cell = cells[c];
        if (std::holds_alternative<std::monostate>(cell))
            continue;
        start[c / 8] |= (unsigned char)(1u << (c % 8));
        switch (m_columns[c]) {
        case CellKind::Int:
            p = putVarint(p, zigzag(std::get<qint64>(cell)));
            break;
        case CellKind::Double: {
            const double d = std::get<double>(cell);
            std::memcpy(p, &d, 8);
            p += 8;
            break;
        }
        case CellKind::Bytes: {
            const QByteArray &b = std::get<QByteArray>(cell);
            p = putVarint(p, quint64(b.size()));
            if (!b.isEmpty())
                std::memcpy(p, b.constData(), size_t(b.size()));
            p += b.size();
            break;
        }
        }
    }
    // For example, chunk 3 at position 100 gives 0x0000000300000064.
    return (chunk << 32) | pos;
}

const unsigned char *RecordStore::at(quint64 offset) const
{
    return m_chunks[size_t(offset >> 32)].get() + quint32(offset);
}

void RecordStore::decode(quint64 offset, std::vector<Cell> &cells) const
{
    // Grows cells to the column count but never shrinks it, and sets null columns to
    // std::monostate.
    cells.resize(std::max(cells.size(), m_columns.size()));
    const unsigned char *bits = at(offset);
    const unsigned char *p = bits + m_bitmapBytes;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!(bits[c / 8] & (1u << (c % 8)))) {
            cells[c] = std::monostate();
            continue;
        }
        quint64 v;
        switch (m_columns[c]) {
        case CellKind::Int:
            p = getVarint(p, v);
            cells[c] = unzigzag(v);
            break;
        case CellKind::Double: {
            double d;
            std::memcpy(&d, p, 8);
            p += 8;
            cells[c] = d;
            break;
        }
        case CellKind::Bytes:
            p = getVarint(p, v);
            cells[c] = QByteArray(reinterpret_cast<const char *>(p), qsizetype(v));
            p += v;
            break;
        }
    }
}

// Fields have variable length, so the walk decodes every non-null column up to the requested one
// to find where it starts. null stays true when the requested column is null. Otherwise the member
// that matches its kind holds the value, and bytes points into the chunk.
CellView RecordStore::view(quint64 offset, int column) const
{
    const unsigned char *bits = at(offset);
    const unsigned char *p = bits + m_bitmapBytes;
    CellView result;
    for (int c = 0; c <= column; ++c) {
        if (!(bits[c / 8] & (1u << (c % 8))))
            continue;
        quint64 v;
        switch (m_columns[size_t(c)]) {
        case CellKind::Int:
            p = getVarint(p, v);
            result.i = unzigzag(v);
            break;
        case CellKind::Double:
            if (c == column)
                std::memcpy(&result.d, p, 8);
            p += 8;
            break;
        case CellKind::Bytes:
            p = getVarint(p, v);
            result.bytes = reinterpret_cast<const char *>(p);
            result.size = quint32(v);
            p += v;
            break;
        }
        if (c == column)
            result.null = false;
    }
    return result;
}

quint64 RecordStore::memoryUsage() const
{
    // Counts whole chunk allocations, not the bytes used in them, plus the capacities of the
    // vectors.
    quint64 total = sizeof(*this) + m_offsets.capacity() * sizeof(quint64)
        + m_chunks.capacity() * sizeof(void *) + m_chunkSizes.capacity() * sizeof(quint32);
    for (quint32 s : m_chunkSizes)
        total += s;
    return total;
}

} // namespace plat
