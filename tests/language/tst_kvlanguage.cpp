#include "chineseconverter.h"
#include "languagetable.h"
#include "platform/core/codepage.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(KvLanguage, TableIndexesFollowBothCodeLayouts)
{
    const struct
    {
        int (*index)(unsigned char, unsigned char);
        unsigned char lead;
        unsigned char trail;
        int expected;
    } cases[] = {
        { kvl::big5Index, 0xA1, 0x40, 0 },
        { kvl::big5Index, 0xA1, 0x7E, 62 },
        { kvl::big5Index, 0xA1, 0xA1, 63 },
        { kvl::big5Index, 0xA4, 0x40, 471 },
        { kvl::big5Index, 0xFE, 0xFE, kvl::Big5TableSize - 1 },
        { kvl::big5Index, 0xA0, 0xFE, -1 },
        { kvl::big5Index, 0xA4, 0x80, -1 },
        { kvl::big5Index, 0xA4, 0x7F, -1 },
        { kvl::gbIndex, 0xA1, 0xA1, 0 },
        { kvl::gbIndex, 0xB0, 0xA1, 15 * 94 },
        { kvl::gbIndex, 0xF7, 0xFE, 8177 },
        { kvl::gbIndex, 0x81, 0x40, 8178 },
        { kvl::gbIndex, 0xA0, 0xFE, 14289 },
        { kvl::gbIndex, 0xAA, 0x40, 14290 },
        { kvl::gbIndex, 0xB0, 0x40, 14290 + 6 * 97 },
        { kvl::gbIndex, 0xFE, 0xA0, 22534 },
        { kvl::gbIndex, 0xA8, 0x40, 22535 },
        { kvl::gbIndex, 0xA9, 0xA0, kvl::GbTableSize - 1 },
        { kvl::gbIndex, 0xAA, 0xA1, -1 }, // user-defined rows
        { kvl::gbIndex, 0xF8, 0xA1, -1 },
        { kvl::gbIndex, 0xA3, 0x40, -1 },
        { kvl::gbIndex, 0x81, 0x7F, -1 },
        { kvl::gbIndex, 0x82, 0x30, -1 }, // would alias 0x81 0xF1
        { kvl::gbIndex, 0x80, 0x40, -1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.index(c.lead, c.trail), c.expected)
            << std::hex << int(c.lead) << ' ' << int(c.trail);
}

TEST(KvLanguage, WithoutDictionariesOnlyTheCodePageChanges)
{
    const zt::TempDir emptyDir;
    const kvl::ChineseConverter converter(emptyDir.path());
    EXPECT_FALSE(converter.hasDictionaries());
    // 简体中文: 简 has no Big5 code, 体 is kept as it is instead of becoming 體.
    EXPECT_EQ(converter.convertText("\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4", kvl::Direction::GbToBig5)
                  .toHex(' '),
              QByteArray("?\xCA\x5E\xA4\xA4\xA4\xE5").toHex(' '));
    EXPECT_EQ(converter.convertPair(0xBC, 0xF2, kvl::Direction::GbToBig5), 0);
    EXPECT_EQ(converter.convertPair(0xD6, 0xD0, kvl::Direction::GbToBig5), 0xA4A4);
}

TEST(KvLanguage, EveryByteSequenceConvertsWithoutLosingBytes)
{
    const kvl::ChineseConverter &converter = kvl::ChineseConverter::instance();
    ASSERT_TRUE(converter.hasDictionaries());
    for (auto direction : { kvl::Direction::GbToBig5, kvl::Direction::Big5ToGb }) {
        for (int lead = 0; lead <= 0xFF; ++lead) {
            for (int trail = 0; trail <= 0xFF; ++trail) {
                const char bytes[2] = { char(lead), char(trail) };
                const QByteArray result = converter.convertText(QByteArray(bytes, 2), direction);
                ASSERT_FALSE(result.isEmpty()) << lead << ' ' << trail;
                ASSERT_LE(result.size(), 4) << lead << ' ' << trail;
                // A byte that cannot follow a lead byte is never taken with it.
                if (trail < 0x40) {
                    ASSERT_EQ(result.back(), char(trail)) << lead << ' ' << trail;
                }
            }
        }
    }
}

TEST(KvLanguage, ConvertersShareBetweenThreads)
{
    const kvl::ChineseConverter &converter = kvl::ChineseConverter::instance();
    const QByteArray text
        = QByteArray("\xCD\xB7\xB7\xA2 \xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4 ok").repeated(50);
    const QByteArray expected = converter.convertText(text, kvl::Direction::GbToBig5);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                if (converter.convertText(text, kvl::Direction::GbToBig5) != expected)
                    ++mismatches[t];
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A character whose converted form Big5 lacks takes its own form, else the
// nearest other form of it Big5 has, before it is given up as "?".
TEST(KvLanguage, Big5TakesAnyFormItHasBeforeAQuestionMark)
{
    const kvl::ChineseConverter &converter = kvl::ChineseConverter::instance();
    ASSERT_TRUE(converter.hasDictionaries());
    const auto gb = [](const char *text) {
        return plat::encodeToCodePage(QString::fromUtf8(text), plat::CodePage::Gbk);
    };
    const auto big5 = [](const char *text) {
        return plat::encodeToCodePage(QString::fromUtf8(text), plat::CodePage::Big5);
    };
    const struct
    {
        const char *source;
        const char *expected;
    } cases[] = {
        { "为启", "為啟" }, // Taiwan forms: 爲 and 啓 are not in Big5
        { "眞", "真" }, // neither 眞 nor a conversion of it; its variant is
        { "镎", "錼" }, // 鎿 is not in Big5, the other conversion is
        { "丂", "?" }, // no form of it in Big5
    };
    for (const auto &c : cases) {
        EXPECT_EQ(converter.convertText(gb(c.source), kvl::Direction::GbToBig5).toHex(' '),
                  big5(c.expected).toHex(' '))
            << c.source;
        EXPECT_EQ(converter.convertCharacter(gb(c.source), kvl::Direction::GbToBig5).toHex(' '),
                  QByteArray(c.expected) == "?" ? QByteArray()
                                                : big5(c.expected).left(2).toHex(' '))
            << c.source;
    }
    // The table entries follow: 为 (GB 0xCEAA) is 為 (Big5 0xACB0).
    EXPECT_EQ(converter.convertPair(0xCE, 0xAA, kvl::Direction::GbToBig5), 0xACB0);
    EXPECT_EQ(converter.convertPair(0xAC, 0xB0, kvl::Direction::Big5ToGb), 0xCEAA);
}
