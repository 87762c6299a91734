/*
 * Answers whether an ELF file's dynamic symbol table defines and exports a given name, reading
 * only the bytes it needs through FileReader. ElfExportsSymbol checks the identification bytes for
 * the magic, this machine's byte order and the current version, then picks the 32- or 64-bit
 * structures. exportsSymbol reads the section headers, finds the SHT_DYNSYM section and its linked
 * string table, and scans the symbols. Every size and offset taken from the file is bounds-checked
 * before use, and any failure answers false.
 */
#include "elfsymbols.h"

#include <QByteArray>
#include <QFile>

#include <bit>
#include <cstring>
#include <elf.h>
#include <optional>

namespace halden {

namespace {

// Symbol tables of real libraries stay far below this; a larger claim is damage.
constexpr quint64 MaxTableSize = quint64(256) << 20;

// Files in the other byte order are refused rather than swapped, since every field is read by
// plain memcpy.
constexpr unsigned char NativeByteOrder
    = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// Reads a part of the file; nothing when it lies (partly) outside the file.
class FileReader
{
public:
    explicit FileReader(const QString &path)
        : m_file(path)
    {
        // A file that cannot be opened keeps m_size 0, so any read of one byte or more fails the
        // bounds check.
        if (m_file.open(QIODevice::ReadOnly))
            m_size = quint64(m_file.size());
    }

    std::optional<QByteArray> read(quint64 offset, quint64 length)
    {
        // Comparing length with m_size - offset only after offset <= m_size avoids the wrap that
        // offset + length could hit: offset 100 with length 2^64-50 is refused here instead of
        // summing to 50.
        if (length > MaxTableSize || offset > m_size || length > m_size - offset)
            return std::nullopt;
        if (!m_file.seek(qint64(offset)))
            return std::nullopt;
        QByteArray bytes = m_file.read(qint64(length));
        // A short read is refused, so callers can always copy the full length.
        if (quint64(bytes.size()) != length)
            return std::nullopt;
        return bytes;
    }

    // The bytes are copied as they lie in the file; ElfExportsSymbol has already required native
    // byte order.
    template<typename T> std::optional<T> readStruct(quint64 offset)
    {
        const auto bytes = read(offset, sizeof(T));
        if (!bytes)
            return std::nullopt;
        T value;
        std::memcpy(&value, bytes->constData(), sizeof(T));
        return value;
    }

private:
    QFile m_file;
    quint64 m_size = 0;
};

// The two classes differ in their structures only.
struct Elf64
{
    using Ehdr = Elf64_Ehdr;
    using Shdr = Elf64_Shdr;
    using Sym = Elf64_Sym;
};

struct Elf32
{
    using Ehdr = Elf32_Ehdr;
    using Shdr = Elf32_Shdr;
    using Sym = Elf32_Sym;
};

// True when the symbol at that place of the string table is the name asked for.
bool nameAt(const QByteArray &strings, quint64 offset, QByteArrayView symbol)
{
    // The whole name plus its terminating zero must fit: with a 10-byte table, offset 4 and a
    // 5-byte name, 5 >= 6 is false, so bytes 4 to 8 are compared and byte 9 must be '\0'.
    if (offset >= quint64(strings.size())
        || quint64(symbol.size()) >= quint64(strings.size()) - offset)
        return false;
    const char *name = strings.constData() + offset;
    return std::memcmp(name, symbol.data(), size_t(symbol.size())) == 0
        && name[symbol.size()] == '\0';
}

// No bounds check here: each caller has already ensured offset + sizeof(T) lies inside bytes.
template<typename T> T structAt(const QByteArray &bytes, quint64 offset)
{
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

template<typename Elf> bool exportsSymbol(FileReader &file, QByteArrayView symbol)
{
    using Shdr = typename Elf::Shdr;
    using Sym = typename Elf::Sym;
    const auto header = file.readStruct<typename Elf::Ehdr>(0);
    // A zero offset means no section headers; an entry size below the structure would make
    // structAt read past each entry.
    if (!header || header->e_shoff == 0 || header->e_shentsize < sizeof(Shdr))
        return false;
    const quint64 entrySize = header->e_shentsize;
    // Beyond SHN_LORESERVE sections, the count moves to the first section header.
    quint64 count = header->e_shnum;
    if (count == 0) {
        const auto first = file.readStruct<Shdr>(header->e_shoff);
        if (!first)
            return false;
        count = first->sh_size;
    }
    // Bounding count by MaxTableSize / entrySize keeps count * entrySize from overflowing; with
    // 64-byte entries at most 4,194,304 headers are read.
    if (count == 0 || count > MaxTableSize / entrySize)
        return false;
    const auto sections = file.read(header->e_shoff, count * entrySize);
    if (!sections)
        return false;
    const auto section
        = [&](quint64 index) { return structAt<Shdr>(*sections, index * entrySize); };

    for (quint64 i = 0; i < count; ++i) {
        const Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        // An impossible entry size or string-table link counts as damage, so the answer is false
        // without searching further sections.
        if (symbols.sh_entsize < sizeof(Sym) || symbols.sh_link >= count)
            return false;
        const Shdr strings = section(symbols.sh_link);
        if (strings.sh_type != SHT_STRTAB)
            return false;
        const auto table = file.read(symbols.sh_offset, symbols.sh_size);
        const auto names = file.read(strings.sh_offset, strings.sh_size);
        if (!table || !names)
            return false;
        // Trailing bytes that do not fill a whole entry are dropped by the integer division.
        const quint64 symbolCount = symbols.sh_size / symbols.sh_entsize;
        for (quint64 k = 0; k < symbolCount; ++k) {
            const Sym sym = structAt<Sym>(*table, k * symbols.sh_entsize);
            // The binding and visibility bits are laid out alike in both classes.
            const unsigned char bind = ELF64_ST_BIND(sym.st_info);
            const unsigned char visibility = ELF64_ST_VISIBILITY(sym.st_other);
            // Only a defined symbol with global or weak binding and default or protected
            // visibility counts; undefined ones are imports, and hidden or internal ones are not
            // visible to other objects.
            if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK)
                && (visibility == STV_DEFAULT || visibility == STV_PROTECTED)
                && nameAt(*names, sym.st_name, symbol))
                return true;
        }
        // An object has one dynamic symbol table.
        return false;
    }
    return false;
}

} // namespace

bool ElfExportsSymbol(const QString &path, QByteArrayView symbol)
{
    FileReader file(path);
    // The identification bytes are read first, so short or foreign files are refused before any
    // class-specific header is read.
    const auto ident = file.read(0, EI_NIDENT);
    if (!ident || std::memcmp(ident->constData(), ELFMAG, SELFMAG) != 0
        || uchar(ident->at(EI_DATA)) != NativeByteOrder
        || uchar(ident->at(EI_VERSION)) != EV_CURRENT)
        return false;
    switch (uchar(ident->at(EI_CLASS))) {
    case ELFCLASS64:
        return exportsSymbol<Elf64>(file, symbol);
    case ELFCLASS32:
        return exportsSymbol<Elf32>(file, symbol);
    default:
        return false;
    }
}

} // namespace halden
