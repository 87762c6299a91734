#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <variant>
#include <vector>

namespace plat {

//! One field value as a dataset stores it: nothing (null), an integer (also
//! booleans and currency in ten-thousandths), a double (also OLE dates) or
//! bytes (text in the data code page, blobs).
using Cell = std::variant<std::monostate, qint64, double, QByteArray>;

//! How a column of a RecordStore is encoded.
enum class CellKind : quint8 { Int, Double, Bytes };

//! A field read in place from a stored record, for sorting and searching
//! without copying: `bytes` points into the store and stays valid until the
//! store changes.
struct CellView
{
    bool null = true;
    qint64 i = 0;
    double d = 0;
    const char *bytes = nullptr;
    quint32 size = 0;
};

//! Packed record storage of a dataset. A record is a null bitmap followed by
//! its non-null columns (integers as zigzag varints, doubles as 8 bytes,
//! bytes as a varint length and the bytes), so an empty column costs one bit.
//! Records live in large chunks; a changed record is written anew and its
//! previous version stays readable by its offset, which keeps a change log's
//! original values without copying them.
class RecordStore
{
public:
    explicit RecordStore(std::vector<CellKind> columns);
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    int columnCount() const { return int(m_columns.size()); }
    CellKind columnKind(int column) const { return m_columns[size_t(column)]; }
    //! Number of record ids handed out (deleted ones included).
    quint32 size() const { return quint32(m_offsets.size()); }

    //! Stores a new record; its id (ids count up from 0 and are never reused).
    quint32 append(const std::vector<Cell> &cells);
    //! Writes a new version of record `id`; the offset of the previous one.
    quint64 replace(quint32 id, const std::vector<Cell> &cells);
    //! Offset of the current version of record `id`.
    quint64 offset(quint32 id) const { return m_offsets[id]; }
    //! Makes `offset` the current version of `id` again (a cancelled change).
    void restore(quint32 id, quint64 offset) { m_offsets[id] = offset; }

    //! All columns of the version at `offset`.
    void decode(quint64 offset, std::vector<Cell> &cells) const;
    //! One column of the version at `offset`, read in place.
    CellView view(quint64 offset, int column) const;
    CellView view(quint32 id, int column) const { return view(m_offsets[id], column); }

    //! Bytes held: chunks, offsets table and bookkeeping.
    quint64 memoryUsage() const;

private:
    quint64 write(const std::vector<Cell> &cells);
    const unsigned char *at(quint64 offset) const;

    std::vector<CellKind> m_columns;
    int m_bitmapBytes;
    std::vector<quint64> m_offsets;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    std::vector<quint32> m_chunkSizes;
    quint32 m_used = 0; // bytes used in the last regular chunk
    qint64 m_openChunk = -1; // the chunk new small records go to
};

} // namespace plat
