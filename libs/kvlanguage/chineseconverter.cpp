#include "chineseconverter.h"

#include "codepagemap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>
#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Exception.hpp>
#include <string>
#include <vector>

namespace kvl {

namespace {

const CodePageMap &sourcePage(Direction direction)
{
    return direction == Direction::GbToBig5 ? CodePageMap::gbk() : CodePageMap::big5();
}

const CodePageMap &targetPage(Direction direction)
{
    return direction == Direction::GbToBig5 ? CodePageMap::big5() : CodePageMap::gbk();
}

QJsonObject dictionary(const QString &dir, const char *file)
{
    const QString name = QString::fromLatin1(file);
    return { { "type", "ocd2" }, { "file", dir.isEmpty() ? name : dir + u'/' + name } };
}

// OpenCC's own s2t/t2s setup, written out so that the character-only variant
// uses the very same dictionaries.
std::string converterConfig(const QString &dir, const char *phrases, const char *characters)
{
    const QJsonObject segmentDict = dictionary(dir, phrases ? phrases : characters);
    QJsonObject chainDict = dictionary(dir, characters);
    if (phrases)
        chainDict = { { "type", "group" },
                      { "dicts", QJsonArray { dictionary(dir, phrases), chainDict } } };
    const QJsonObject config {
        { "name", "kvlanguage" },
        { "segmentation", QJsonObject { { "type", "mmseg" }, { "dict", segmentDict } } },
        { "conversion_chain", QJsonArray { QJsonObject { { "dict", chainDict } } } },
    };
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

int slot(Direction direction)
{
    return direction == Direction::GbToBig5 ? 0 : 1;
}

// A converted form the other code page lacks: the character as it was is
// still better than no character when that code page has it.
QByteArray encodeConverted(const CodePageMap &target, char32_t converted, char32_t original)
{
    const QByteArray bytes = target.encode(converted);
    return bytes.isEmpty() ? target.encode(original) : bytes;
}

} // namespace

struct ChineseConverter::Private
{
    // Indexed by slot(direction).
    opencc::ConverterPtr words[2];
    opencc::ConverterPtr characters[2];
    // OpenCC does not promise that one converter may run in several threads.
    mutable std::mutex mutex;

    std::u32string run(const opencc::ConverterPtr &converter, const std::u32string &text) const;
    std::u32string convertRun(const std::u32string &text, Direction direction) const;
    char32_t convertChar(char32_t cp, Direction direction) const;
    QByteArray counterpart(char32_t cp, Direction direction) const;
};

std::u32string ChineseConverter::Private::run(const opencc::ConverterPtr &converter,
                                              const std::u32string &text) const
{
    const std::string utf8
        = QString::fromUcs4(text.data(), qsizetype(text.size())).toUtf8().toStdString();
    std::string out;
    try {
        const std::lock_guard lock(mutex);
        out = converter->Convert(utf8);
    } catch (...) {
        return text;
    }
    const QList<uint> ucs4 = QString::fromStdString(out).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// The conversion keeps every character in place, one for one, so the byte
// counts of the text never change by more than the code pages themselves
// dictate; word-level results that would break that are not taken.
std::u32string ChineseConverter::Private::convertRun(const std::u32string &text,
                                                     Direction direction) const
{
    if (!words[slot(direction)])
        return text;
    std::u32string out = run(words[slot(direction)], text);
    if (out.size() == text.size())
        return out;
    out = run(characters[slot(direction)], text);
    return out.size() == text.size() ? out : text;
}

char32_t ChineseConverter::Private::convertChar(char32_t cp, Direction direction) const
{
    if (!characters[slot(direction)])
        return cp;
    const std::u32string out = run(characters[slot(direction)], std::u32string(1, cp));
    return out.size() == 1 ? out[0] : cp;
}

QByteArray ChineseConverter::Private::counterpart(char32_t cp, Direction direction) const
{
    return encodeConverted(targetPage(direction), convertChar(cp, direction), cp);
}

ChineseConverter::ChineseConverter(const QString &dictionaryDir)
    : m_d(std::make_unique<Private>())
{
    const std::string dir = dictionaryDir.toStdString();
    try {
        opencc::Config config;
        m_d->words[0] = config.NewFromString(
            converterConfig(dictionaryDir, "STPhrases.ocd2", "STCharacters.ocd2"), dir);
        m_d->words[1] = config.NewFromString(
            converterConfig(dictionaryDir, "TSPhrases.ocd2", "TSCharacters.ocd2"), dir);
        m_d->characters[0] = config.NewFromString(
            converterConfig(dictionaryDir, nullptr, "STCharacters.ocd2"), dir);
        m_d->characters[1] = config.NewFromString(
            converterConfig(dictionaryDir, nullptr, "TSCharacters.ocd2"), dir);
        return;
    } catch (const opencc::Exception &e) {
        qWarning("kvlanguage: OpenCC dictionaries not loaded (%s); converting code pages only",
                 e.what());
    } catch (const std::exception &e) {
        qWarning("kvlanguage: OpenCC dictionaries not loaded (%s); converting code pages only",
                 e.what());
    }
    for (auto *set : { &m_d->words, &m_d->characters })
        for (auto &converter : *set)
            converter.reset();
}

ChineseConverter::~ChineseConverter() = default;

const ChineseConverter &ChineseConverter::instance()
{
    static const ChineseConverter converter;
    return converter;
}

bool ChineseConverter::hasDictionaries() const
{
    return m_d->words[0] != nullptr;
}

QByteArray ChineseConverter::convertText(const QByteArray &source, Direction direction) const
{
    const CodePageMap &from = sourcePage(direction);
    const CodePageMap &to = targetPage(direction);

    // A piece is one character (code point set) or bytes passed on as they
    // are: ASCII, a lone lead byte, an undefined pair.
    struct Piece
    {
        qsizetype start;
        qsizetype length;
        char32_t cp;
    };
    std::vector<Piece> pieces;
    pieces.reserve(size_t(source.size()));
    const auto *bytes = reinterpret_cast<const unsigned char *>(source.constData());
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            pieces.push_back({ i, 1, 0 });
            ++i;
        } else if (CodePageMap::isLeadByte(b) && i + 1 < n && from.isTrailByte(bytes[i + 1])) {
            pieces.push_back({ i, 2, from.decode(b, bytes[i + 1]) });
            i += 2;
        } else {
            // A lead byte without its trail byte never swallows the next byte.
            pieces.push_back({ i, 1, from.decodeSingle(b) });
            ++i;
        }
    }

    QByteArray result;
    result.reserve(n + n / 4);
    for (size_t i = 0; i < pieces.size();) {
        if (!pieces[i].cp) {
            result.append(source.constData() + pieces[i].start, pieces[i].length);
            ++i;
            continue;
        }
        std::u32string text;
        size_t end = i;
        for (; end < pieces.size() && pieces[end].cp; ++end)
            text += pieces[end].cp;
        const std::u32string converted = m_d->convertRun(text, direction);
        for (size_t k = 0; k < text.size(); ++k) {
            const QByteArray out = encodeConverted(to, converted[k], text[k]);
            result += out.isEmpty() ? QByteArray(1, '?') : out;
        }
        i = end;
    }
    return result;
}

QByteArray ChineseConverter::convertCharacter(const QByteArray &source, Direction direction) const
{
    if (source.isEmpty())
        return {};
    const CodePageMap &from = sourcePage(direction);
    const auto lead = uchar(source[0]);
    if (lead < 0x80)
        return source.left(1);
    const bool pair
        = CodePageMap::isLeadByte(lead) && source.size() >= 2 && from.isTrailByte(uchar(source[1]));
    const char32_t cp = pair ? from.decode(lead, uchar(source[1])) : from.decodeSingle(lead);
    return cp ? m_d->counterpart(cp, direction) : QByteArray();
}

quint16 ChineseConverter::convertPair(unsigned char lead, unsigned char trail,
                                      Direction direction) const
{
    const char32_t cp = sourcePage(direction).decode(lead, trail);
    if (!cp)
        return 0;
    const QByteArray out = m_d->counterpart(cp, direction);
    return out.size() == 2 ? quint16(uchar(out[0]) << 8 | uchar(out[1])) : 0;
}

} // namespace kvl
