#include "platform/core/codepage.h"

#include "platform/core/codepagehook.h"
#include "platform/core/exception.h"
#include "platform/core/sysinfo.h"

#include <QSysInfo>

#include <cerrno>
#include <iconv.h>
#include <map>
#include <utility>

namespace plat {

namespace {

constexpr char16_t replacementChar = 0xFFFD;

int resolve(int codePage)
{
    return codePage == CodePage::Ansi ? systemAnsiCodePage() : codePage;
}

bool isDoubleByte(int codePage)
{
    return codePage == CodePage::Gbk || codePage == CodePage::Big5;
}

const char *utf16Name()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

// An iconv descriptor carries conversion state and must not be shared between
// threads, so each thread keeps its own, opened on first use.
class Descriptors
{
public:
    ~Descriptors()
    {
        for (const auto &entry : m_open)
            iconv_close(entry.second);
    }

    iconv_t get(int codePage, bool toUnicode)
    {
        const auto key = std::make_pair(codePage, toUnicode);
        auto found = m_open.find(key);
        if (found == m_open.end()) {
            const QByteArray name = iconvName(codePage);
            iconv_t cd = toUnicode ? iconv_open(utf16Name(), name.constData())
                                   : iconv_open(name.constData(), utf16Name());
            if (cd == iconv_t(-1)) {
                throw EConvertError(
                    QStringLiteral("This system cannot convert code page %1 (iconv \"%2\")")
                        .arg(codePage)
                        .arg(QString::fromLatin1(name)));
            }
            found = m_open.emplace(key, cd).first;
        }
        // Start from the initial state whatever the last call left behind.
        iconv(found->second, nullptr, nullptr, nullptr, nullptr);
        return found->second;
    }

private:
    std::map<std::pair<int, bool>, iconv_t> m_open;
};

thread_local Descriptors descriptors;

int checkedCodePage(int codePage)
{
    const int resolved = resolve(codePage);
    if (iconvName(resolved).isEmpty())
        throw EConvertError(QStringLiteral("Code page %1 is not supported").arg(resolved));
    return resolved;
}

//! Converts bytes from `from` until the end or the first byte iconv rejects;
//! `stop` gets the offset where it ended.
QString decodeRun(iconv_t cd, const QByteArray &bytes, qsizetype from, qsizetype *stop)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(bytes.constData()) + from;
    size_t inLeft = size_t(bytes.size() - from);
    QString out(qsizetype(inLeft) + 4, Qt::Uninitialized);
    size_t produced = 0;
    for (;;) {
        char *outStart = reinterpret_cast<char *>(out.data()) + produced;
        char *outPtr = outStart;
        size_t outLeft = size_t(out.size()) * 2 - produced;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        produced += size_t(outPtr - outStart);
        if (rc == size_t(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        break;
    }
    *stop = qsizetype(in - bytes.constData());
    out.truncate(qsizetype(produced / 2));
    return out;
}

//! Length of the character at `pos`: a lead byte takes the byte after it along.
qsizetype charLength(const QByteArray &bytes, qsizetype pos, int codePage)
{
    if (isLeadByte(uchar(bytes.at(pos)), codePage) && pos + 1 < bytes.size())
        return 2;
    return 1;
}

//! Whether iconv gave one UTF-16 unit for each character of [from, to).
bool isOneUnitPerChar(const QByteArray &bytes, qsizetype from, qsizetype to, int codePage,
                      const QString &units)
{
    qsizetype chars = 0;
    qsizetype pos = from;
    while (pos < to) {
        pos += charLength(bytes, pos, codePage);
        ++chars;
    }
    if (pos != to || chars != units.size())
        return false;
    for (const QChar c : units) {
        if (c.isSurrogate())
            return false;
    }
    return true;
}

//! The careful way: one character at a time.
QString decodeEachChar(iconv_t cd, const QByteArray &bytes, qsizetype from, int codePage)
{
    QString out;
    out.reserve(bytes.size() - from);
    for (qsizetype pos = from; pos < bytes.size();) {
        const qsizetype len = charLength(bytes, pos, codePage);
        const QByteArray one = bytes.mid(pos, len);
        qsizetype stop = 0;
        const QString unit = decodeRun(cd, one, 0, &stop);
        out += stop == len && unit.size() == 1 && !unit.at(0).isSurrogate()
            ? unit.at(0)
            : QChar(replacementChar);
        pos += len;
    }
    return out;
}

} // namespace

// CP936 and CP950 are glibc's GBK and Big5 tables. Its Big5 has the ETEN
// additions (0xF9D6-0xF9FE) and the euro at 0xA3E1 as Windows 950 does; the
// HKSCS variant is avoided because some of its characters lie outside the
// BMP or decode to two code points, which would break the one-unit-per-
// character rule the callers count on.
QByteArray iconvName(int codePage)
{
    switch (resolve(codePage)) {
    case CodePage::Gbk:
        return "CP936";
    case CodePage::Big5:
        return "CP950";
    case CodePage::Oem:
        return "CP437";
    case CodePage::Latin1:
        return "CP1252";
    case CodePage::Utf8:
        return "UTF-8";
    default:
        return {};
    }
}

bool isCodePageSupported(int codePage)
{
    return !iconvName(codePage).isEmpty();
}

bool isLeadByte(unsigned char byte, int codePage)
{
    return isDoubleByte(resolve(codePage)) && byte >= 0x81 && byte <= 0xFE;
}

namespace {

// The conversions as the system does them, before any hook.
QString decodeUnhooked(const QByteArray &bytes, int codePage)
{
    const int cp = checkedCodePage(codePage);
    if (cp == CodePage::Utf8)
        return QString::fromUtf8(bytes);
    if (bytes.isEmpty())
        return {};
    iconv_t cd = descriptors.get(cp, true);

    // Mostly one run covers the whole text; an undefined character ends a run,
    // becomes U+FFFD, and the next run starts after it.
    QString out;
    out.reserve(bytes.size());
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype stop = 0;
        const QString run = decodeRun(cd, bytes, pos, &stop);
        if (!isOneUnitPerChar(bytes, pos, stop, cp, run))
            return out + decodeEachChar(cd, bytes, pos, cp);
        out += run;
        if (stop >= bytes.size())
            break;
        out += QChar(replacementChar);
        pos = stop + charLength(bytes, stop, cp);
    }
    return out;
}

QByteArray encodeUnhooked(const QString &text, int codePage)
{
    const int cp = checkedCodePage(codePage);
    if (cp == CodePage::Utf8)
        return text.toUtf8();
    if (text.isEmpty())
        return {};
    iconv_t cd = descriptors.get(cp, false);

    const char *begin = reinterpret_cast<const char *>(text.utf16());
    char *in = const_cast<char *>(begin);
    size_t inLeft = size_t(text.size()) * 2;
    // Two bytes per unit is the most these code pages need.
    QByteArray out(text.size() * 2 + 4, Qt::Uninitialized);
    qsizetype produced = 0;
    while (inLeft > 0) {
        char *outPtr = out.data() + produced;
        size_t outLeft = size_t(out.size() - produced);
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        produced = outPtr - out.data();
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // Unmappable or malformed: one '?' for the whole character.
        const qsizetype unit = (in - begin) / 2;
        const bool pair = unit + 1 < text.size() && text.at(unit).isHighSurrogate()
            && text.at(unit + 1).isLowSurrogate();
        const size_t skip = pair ? 4 : 2;
        if (produced >= out.size())
            out.resize(out.size() * 2);
        out[produced++] = '?';
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(produced);
    return out;
}

} // namespace

QString decodeFromCodePage(const QByteArray &bytes, int codePage)
{
    QString text = decodeUnhooked(bytes, codePage);
    if (codePage == CodePage::Ansi || codePage == CodePage::Big5) {
        if (const CodePageHook *hook = codePageHook())
            hook->afterDecode(bytes, text);
    }
    return text;
}

QByteArray encodeToCodePage(const QString &text, int codePage)
{
    QByteArray bytes = encodeUnhooked(text, codePage);
    if (codePage == CodePage::Ansi || codePage == CodePage::Big5) {
        if (const CodePageHook *hook = codePageHook())
            hook->afterEncode(text, bytes);
    }
    return bytes;
}

} // namespace plat
