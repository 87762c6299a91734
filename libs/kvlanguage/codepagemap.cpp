#include "codepagemap.h"

#include <QtGlobal>

#include <iconv.h>

namespace kvl {

namespace {

constexpr int kFirstTrail = 0x40;
constexpr int kTrailSpan = 0xFF - kFirstTrail;

int pairSlot(unsigned char lead, unsigned char trail)
{
    return (lead - 0x81) * kTrailSpan + (trail - kFirstTrail);
}

class Iconv
{
public:
    Iconv(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    {
        // Without the converter every pair counts as undefined and passes
        // through; aborting the host over it would lose the user's work.
        if (!valid())
            qWarning("kvlanguage: iconv cannot convert from %s to %s", from, to);
    }
    ~Iconv()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts one whole unit; empty when iconv rejects any part of it.
    QByteArray convert(const char *in, size_t inLength)
    {
        if (!valid())
            return {};
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char *inPtr = const_cast<char *>(in);
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(m_cd, &inPtr, &inLength, &outPtr, &outLeft) == size_t(-1) || inLength != 0)
            return {};
        // Flush a stateful encoder; neither code page has shift states.
        if (iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
            return {};
        return QByteArray(buffer, int(outPtr - buffer));
    }

private:
    bool valid() const
    {
        // iconv_open's failure value is (iconv_t)-1.
        return m_cd != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    }

    iconv_t m_cd;
};

char32_t toCodePoint(const QByteArray &utf32be)
{
    if (utf32be.size() != 4)
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(utf32be.constData());
    return char32_t(b[0]) << 24 | char32_t(b[1]) << 16 | char32_t(b[2]) << 8 | b[3];
}

} // namespace

QByteArray codeBytes(quint16 code)
{
    const char bytes[2] = { char(code >> 8), char(code & 0xFF) };
    return QByteArray(bytes, 2);
}

CodePageMap::CodePageMap(Kind kind)
    : m_kind(kind)
    , m_pairs(size_t(0xFE - 0x81 + 1) * kTrailSpan, 0)
{
    const char *name = kind == Gbk ? "CP936" : "CP950";
    Iconv decoder("UTF-32BE", name);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = kFirstTrail; trail <= 0xFE; ++trail) {
            if (!isTrailByte(trail))
                continue;
            const char pair[2] = { char(lead), char(trail) };
            m_pairs[pairSlot(lead, trail)] = toCodePoint(decoder.convert(pair, 2));
        }
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char single = char(b);
        const char32_t cp = toCodePoint(decoder.convert(&single, 1));
        // A byte the code page passes through as a C1 control is no character.
        m_singles[b - 0x80] = cp >= 0xA0 ? cp : 0;
    }

    // Every code point iconv can write, so encode() answers as iconv would,
    // including the one-way mappings no decoded pair leads to.
    Iconv encoder(name, "UTF-32BE");
    for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const char in[4] = { 0, 0, char(cp >> 8), char(cp & 0xFF) };
        const QByteArray out = encoder.convert(in, 4);
        if (out.size() == 2 && isLeadByte(out[0]))
            m_encode.emplace(cp, quint16(uchar(out[0]) << 8 | uchar(out[1])));
        else if (out.size() == 1 && uchar(out[0]) >= 0x80)
            m_encode.emplace(cp, quint16(uchar(out[0])));
    }
}

const CodePageMap &CodePageMap::gbk()
{
    static const CodePageMap map(Gbk);
    return map;
}

const CodePageMap &CodePageMap::big5()
{
    static const CodePageMap map(Big5);
    return map;
}

bool CodePageMap::isTrailByte(unsigned char b) const
{
    if (m_kind == Gbk)
        return b >= 0x40 && b <= 0xFE && b != 0x7F;
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}

char32_t CodePageMap::decode(unsigned char lead, unsigned char trail) const
{
    if (!isLeadByte(lead) || !isTrailByte(trail))
        return 0;
    return m_pairs[pairSlot(lead, trail)];
}

char32_t CodePageMap::decodeSingle(unsigned char b) const
{
    return b >= 0x80 ? m_singles[b - 0x80] : 0;
}

QByteArray CodePageMap::encode(char32_t codePoint) const
{
    if (codePoint < 0x80)
        return QByteArray(1, char(codePoint));
    const auto it = m_encode.find(codePoint);
    if (it == m_encode.end())
        return {};
    if (it->second < 0x100)
        return QByteArray(1, char(it->second));
    return codeBytes(it->second);
}

} // namespace kvl
