#include "chineseconverter.h"

#include "codepagemap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <mutex>
#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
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

// One stage of a conversion chain: its dictionaries, tried in order.
using Stage = std::initializer_list<const char *>;

QJsonObject stageDict(const QString &dir, const Stage &files)
{
    if (files.size() == 1)
        return dictionary(dir, *files.begin());
    QJsonArray dicts;
    for (const char *file : files)
        dicts.append(dictionary(dir, file));
    return { { "type", "group" }, { "dicts", dicts } };
}

// OpenCC's configurations written out, so that the character-only variants
// use the very same dictionaries: the words segmented by `segments`, then
// each stage in turn.
std::string converterConfig(const QString &dir, const char *segments,
                            std::initializer_list<Stage> stages)
{
    QJsonArray chain;
    for (const Stage &stage : stages)
        chain.append(QJsonObject { { "dict", stageDict(dir, stage) } });
    const QJsonObject config {
        { "name", "kvlanguage" },
        { "segmentation",
          QJsonObject { { "type", "mmseg" }, { "dict", dictionary(dir, segments) } } },
        { "conversion_chain", chain },
    };
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

int slot(Direction direction)
{
    return direction == Direction::GbToBig5 ? 0 : 1;
}

} // namespace

struct ChineseConverter::Private
{
    // Indexed by slot(direction).
    opencc::ConverterPtr words[2];
    opencc::ConverterPtr characters[2];
    // The character dictionaries of both directions, where other forms of a
    // character are looked up when the other code page lacks its converted form.
    std::vector<opencc::DictPtr> variantDicts[2];
    // OpenCC does not promise that one converter may run in several threads.
    mutable std::mutex mutex;

    std::u32string run(const opencc::ConverterPtr &converter, const std::u32string &text) const;
    std::u32string convertRun(const std::u32string &text, Direction direction) const;
    char32_t convertChar(char32_t cp, Direction direction) const;
    QByteArray encode(char32_t converted, char32_t original, Direction direction) const;
    QByteArray encodeVariant(char32_t original, Direction direction) const;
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

// The converted form when the other code page has it; else the character as
// it was, else another form of it; empty when the code page has none of them.
QByteArray ChineseConverter::Private::encode(char32_t converted, char32_t original,
                                             Direction direction) const
{
    const CodePageMap &target = targetPage(direction);
    QByteArray bytes = target.encode(converted);
    if (bytes.isEmpty())
        bytes = target.encode(original);
    if (bytes.isEmpty())
        bytes = encodeVariant(original, direction);
    return bytes;
}

// Breadth first over the dictionaries' forms of the character (its
// conversions, their regional variants and the reverse mappings), nearest
// forms first, so that the closest form the code page has is taken.
QByteArray ChineseConverter::Private::encodeVariant(char32_t original, Direction direction) const
{
    const std::vector<opencc::DictPtr> &dicts = variantDicts[slot(direction)];
    if (dicts.empty())
        return {};
    const CodePageMap &target = targetPage(direction);
    std::vector<char32_t> seen { original };
    std::vector<char32_t> frontier { original };
    const std::lock_guard lock(mutex);
    for (int depth = 0; depth < 3 && !frontier.empty(); ++depth) {
        std::vector<char32_t> next;
        for (char32_t cp : frontier) {
            const std::string key = QString::fromUcs4(&cp, 1).toStdString();
            for (const opencc::DictPtr &dict : dicts) {
                const auto entry = dict->Match(key);
                if (entry.IsNull())
                    continue;
                for (const std::string &value : entry.Get()->Values()) {
                    const QList<uint> ucs4 = QString::fromStdString(value).toUcs4();
                    if (ucs4.size() != 1
                        || std::find(seen.begin(), seen.end(), ucs4[0]) != seen.end())
                        continue;
                    const QByteArray bytes = target.encode(ucs4[0]);
                    if (!bytes.isEmpty())
                        return bytes;
                    seen.push_back(ucs4[0]);
                    next.push_back(ucs4[0]);
                }
            }
        }
        frontier = std::move(next);
    }
    return {};
}

QByteArray ChineseConverter::Private::counterpart(char32_t cp, Direction direction) const
{
    return encode(convertChar(cp, direction), cp, direction);
}

ChineseConverter::ChineseConverter(const QString &dictionaryDir)
    : m_d(std::make_unique<Private>())
{
    const std::string dir = dictionaryDir.toStdString();
    const QString &d = dictionaryDir;
    try {
        opencc::Config config;
        // Big5 text takes the forms Traditional Chinese users write: OpenCC's
        // Taiwan chain (s2tw, tw2s), whose variants (為, 啟) Big5 has where
        // the plain Traditional forms (爲, 啓) are missing from it.
        m_d->words[0] = config.NewFromString(
            converterConfig(d, "STPhrases.ocd2",
                            { { "STPhrases.ocd2", "STCharacters.ocd2" }, { "TWVariants.ocd2" } }),
            dir);
        m_d->words[1] = config.NewFromString(
            converterConfig(d, "TSPhrases.ocd2",
                            { { "TWVariantsRevPhrases.ocd2", "TWVariantsRev.ocd2" },
                              { "TSPhrases.ocd2", "TSCharacters.ocd2" } }),
            dir);
        m_d->characters[0] = config.NewFromString(
            converterConfig(d, "STCharacters.ocd2",
                            { { "STCharacters.ocd2" }, { "TWVariants.ocd2" } }),
            dir);
        m_d->characters[1] = config.NewFromString(
            converterConfig(d, "TSCharacters.ocd2",
                            { { "TWVariantsRev.ocd2" }, { "TSCharacters.ocd2" } }),
            dir);
        // Each direction's own dictionaries first, then the other's.
        for (int way : { 0, 1 })
            for (int from : { way, 1 - way })
                for (const opencc::ConversionPtr &conversion :
                     m_d->characters[from]->GetConversionChain()->GetConversions())
                    m_d->variantDicts[way].push_back(conversion->GetDict());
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
    for (auto &dicts : m_d->variantDicts)
        dicts.clear();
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
            const QByteArray out = m_d->encode(converted[k], text[k], direction);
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
