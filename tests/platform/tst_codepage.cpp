/*
 * Checks that text converts to and from Windows code pages with the conversion functions. Known
 * pairs are checked in both directions, and undecodable bytes must each give exactly one
 * replacement unit. Unmappable characters must each give exactly one question mark. Lead bytes,
 * the Ansi page read from the scoped registry, refusal of unsupported pages and conversion on
 * several threads at once are also checked.
 */
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// The replacement character that decoding puts in place of a byte sequence it cannot map.
const QChar fffd(0xFFFD);

// Formats bytes as space-separated hex pairs, so a failed check shows the input.
std::string hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

TEST(CodePage, MappableTextRoundTrips)
{
    struct Case
    {
        int codePage;
        QString text;
        QByteArray bytes;
    };
    // Each case is checked both ways, so the bytes must be the only encoding of the text. The
    // empty cases show that an empty input gives an empty output in both directions.
    const Case cases[] = {
        { 936, u"中文"_s, "\xD6\xD0\xCE\xC4" },
        { 936, u"简"_s, "\xBC\xF2" },
        { 936, u"A中b\r\n"_s,
          "A\xD6\xD0"
          "b\r\n" },
        { 936, u"é"_s, "\xA8\xA6" }, // a pinyin letter of GB 2312
        { 936, u"€"_s, "\x80" },
        { 950, u"中文"_s, "\xA4\xA4\xA4\xE5" },
        { 950, u"€"_s, "\xA3\xE1" },
        { 950, u"碁"_s, "\xF9\xD6" },
        { 437, u"╔═é"_s, "\xC9\xCD\x82" },
        { 1252, u"€é"_s, "\x80\xE9" },
        { 65001, u"中"_s, "\xE4\xB8\xAD" },
        { 936, QString(), QByteArray() },
        { 950, QString(), QByteArray() },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(plat::encodeToCodePage(c.text, c.codePage), c.bytes)
            << c.codePage << ": " << c.text.toStdString();
        EXPECT_EQ(plat::decodeFromCodePage(c.bytes, c.codePage), c.text)
            << c.codePage << ": " << hex(c.bytes);
    }
}

TEST(CodePage, EveryCharacterDecodesToOneUnit)
{
    struct Case
    {
        int codePage;
        QByteArray bytes;
        QString text;
    };
    // An unmapped pair or a lone or truncated lead byte becomes one U+FFFD. Whatever follows it
    // still decodes. The pair "\x81\x0A" is taken whole, so its line feed does not come out before
    // the "B".
    const Case cases[] = {
        { 950,
          "\x81\x80"
          "A",
          QString(fffd) + u"A"_s },
        { 950, "\xA4\xA4\x81\x80\xA4\xE5", u"中"_s + fffd + u"文"_s },
        { 950, "\x81\x80\x81\x80", QString(2, fffd) },
        { 950, "A\xA4", u"A"_s + fffd },
        { 950,
          "\xFF"
          "A",
          QString(fffd) + u"A"_s },
        { 936, "\xD6", QString(fffd) },
        { 936, "\xD6\xD0\xD6", u"中"_s + fffd },
        { 936,
          "\x81\x0A"
          "B",
          QString(fffd) + u"B"_s },
        { 936,
          "\xA2\xA0"
          "x\xCE\xC4",
          QString(fffd) + u"x文"_s },
        { 1252,
          "a\x81"
          "b",
          u"a"_s + fffd + u"b"_s },
    };
    for (const Case &c : cases)
        EXPECT_EQ(plat::decodeFromCodePage(c.bytes, c.codePage), c.text) << hex(c.bytes);
}

// The code-page hook walks bytes and units in step; that holds only if every
// possible pair, defined or not, gives exactly one unit and the text after it
// stays in place.
TEST(CodePage, EveryPairOfTheDoubleByteTablesKeepsAlignment)
{
    // The input repeats lead, trail and 'A' for every lead from 0x81 to 0xFE and every trail from
    // 0x00 to 0xFF. That is 126 × 256 = 32256 triples, or 96768 bytes.
    for (const int codePage : { 936, 950 }) {
        QByteArray bytes;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0; trail <= 0xFF; ++trail)
                bytes += char(lead) + QByteArray(1, char(trail)) + 'A';
        }
        const QString text = plat::decodeFromCodePage(bytes, codePage);
        // Each triple must give two units: one for the pair and the 'A'. So 96768 / 3 * 2 = 64512
        // units are expected.
        ASSERT_EQ(text.size(), bytes.size() / 3 * 2) << codePage;
        // Unit i belongs to triple i / 2. For example, unit 4 comes from the pair at byte offset
        // 6, which is what the failure message prints.
        for (qsizetype i = 0; i < text.size(); i += 2) {
            ASSERT_FALSE(text.at(i).isSurrogate()) << codePage << " at " << i;
            ASSERT_EQ(text.at(i + 1), u'A')
                << codePage << " after " << hex(bytes.mid(i / 2 * 3, 2));
        }
    }
}

TEST(CodePage, UnmappableCharactersBecomeOneQuestionMark)
{
    struct Case
    {
        int codePage;
        QString text;
        QByteArray bytes;
    };
    // A surrogate pair such as the emoji counts as one character and gives one '?'. A lone high or
    // low surrogate also gives one '?' wherever it stands.
    const Case cases[] = {
        { 936, u"aกb"_s, "a?b" },
        { 936, u"a😀b"_s, "a?b" },
        { 936, QString(fffd), "?" },
        { 950, u"é中"_s, "?\xA4\xA4" },
        { 1252, u"a中文b"_s, "a??b" },
        { 437, u"€"_s, "?" },
        { 936, QString(QChar(0xD800)) + u"x"_s, "?x" },
        { 936, u"x"_s + QChar(0xDC00), "x?" },
        { 950, u"x"_s + QChar(0xD83D), "x?" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(plat::encodeToCodePage(c.text, c.codePage), c.bytes)
            << c.codePage << ": " << c.text.toStdString();
    }
}

TEST(CodePage, LeadBytes)
{
    struct Case
    {
        int codePage;
        unsigned char byte;
        bool lead;
    };
    // Single-byte pages and 65001 report no lead bytes. For 936 and 950, only 0x81 through 0xFE
    // count among the bytes tested.
    const Case cases[] = {
        { 936, 0x80, false }, { 936, 0x81, true },   { 936, 0xFE, true },    { 936, 0xFF, false },
        { 936, 0x41, false }, { 950, 0x81, true },   { 950, 0xA4, true },    { 950, 0xFF, false },
        { 437, 0xA4, false }, { 1252, 0x81, false }, { 65001, 0xE4, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(plat::isLeadByte(c.byte, c.codePage), c.lead) << c.codePage << " " << int(c.byte);
}

// CodePage::Ansi is resolved against the registry's ANSI page at each call, so setting a new page
// between calls switches the tables at once.
TEST(CodePage, ZeroMeansTheSystemCodePage)
{
    zt::ScopedRegistry reg;
    reg.setAnsiCodePage(950);
    EXPECT_EQ(plat::encodeToCodePage(u"中文"_s, plat::CodePage::Ansi), "\xA4\xA4\xA4\xE5");
    EXPECT_TRUE(plat::isLeadByte(0xA4, plat::CodePage::Ansi));
    EXPECT_EQ(plat::iconvName(plat::CodePage::Ansi), "CP950");
    reg.setAnsiCodePage(936);
    EXPECT_EQ(plat::decodeFromCodePage("\xD6\xD0", plat::CodePage::Ansi), u"中"_s);
    reg.setAnsiCodePage(1252);
    EXPECT_FALSE(plat::isLeadByte(0xA4, plat::CodePage::Ansi));
    EXPECT_EQ(plat::encodeToCodePage(u"é"_s, plat::CodePage::Ansi), "\xE9");
}

TEST(CodePage, UnsupportedCodePagesAreRefused)
{
    zt::ScopedRegistry reg;
    reg.setAnsiCodePage(932);
    // CodePage::Ansi counts as unsupported here, because the registry names page 932. Queries
    // answer false or an empty name, and both conversions throw EConvertError.
    for (const int codePage : { 932, 20936, -1, plat::CodePage::Ansi }) {
        EXPECT_FALSE(plat::isCodePageSupported(codePage)) << codePage;
        EXPECT_TRUE(plat::iconvName(codePage).isEmpty()) << codePage;
        EXPECT_THROW(plat::decodeFromCodePage("abc", codePage), plat::EConvertError) << codePage;
        EXPECT_THROW(plat::encodeToCodePage(u"abc"_s, codePage), plat::EConvertError) << codePage;
    }
    for (const int codePage : { 936, 950, 437, 1252, 65001 })
        EXPECT_TRUE(plat::isCodePageSupported(codePage)) << codePage;
}

TEST(CodePage, ThreadsConvertIndependently)
{
    // Both inputs hold an unmapped pair between two good ones, so every pass also takes the
    // replacement path.
    const QByteArray gb = "\xD6\xD0\xA2\xA0\xCE\xC4";
    const QByteArray big5 = "\xA4\xA4\x81\x80\xA4\xE5";
    const QString expected = u"中"_s + fffd + u"文"_s;
    // Each thread counts into its own slot, so the threads never write to the same counter.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Even threads use 936 and odd threads use 950, so two tables are in use at the same
            // time for 2000 rounds each.
            const int codePage = t % 2 ? 950 : 936;
            const QByteArray &bytes = t % 2 ? big5 : gb;
            for (int i = 0; i < 2000; ++i) {
                if (plat::decodeFromCodePage(bytes, codePage) != expected
                    || plat::encodeToCodePage(u"中文"_s, codePage).size() != 4)
                    ++failures[t];
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
