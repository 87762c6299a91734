#include "languagetable.h"
#include "testenv.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct LanguageFile
{
    QList<QByteArray> big5Keys, big5Values, gbKeys, gbValues;
    bool big5AfterGb = false;
};

// Reads the file the way the table converter does: "[" lines and blank lines
// skipped, entries assigned by position.
LanguageFile readLanguageFile()
{
    LanguageFile file;
    QFile f(zt::buildDir() + QStringLiteral("/Language"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('['))
            continue;
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key.startsWith("BIG5")) {
            file.big5AfterGb |= !file.gbKeys.isEmpty();
            file.big5Keys << key.mid(4);
            file.big5Values << value;
        } else {
            EXPECT_TRUE(key.startsWith("GB")) << line.constData();
            file.gbKeys << key.mid(2);
            file.gbValues << value;
        }
    }
    return file;
}

int pairIndex(const QByteArray &hexPair, int (*index)(unsigned char, unsigned char))
{
    const uint pair = hexPair.toUInt(nullptr, 16);
    return index(uchar(pair >> 8), uchar(pair & 0xFF));
}

} // namespace

TEST(LanguageFile, HasOneEntryPerTableIndex)
{
    const LanguageFile file = readLanguageFile();
    EXPECT_FALSE(file.big5AfterGb);
    ASSERT_EQ(file.big5Values.size(), kvl::Big5TableSize);
    ASSERT_EQ(file.gbValues.size(), kvl::GbTableSize);

    const QRegularExpression valueShape(QStringLiteral("^.[0-9A-F]{4}$"));
    for (const auto *values : { &file.big5Values, &file.gbValues })
        for (const QByteArray &value : *values)
            ASSERT_TRUE(valueShape.match(QString::fromLatin1(value)).hasMatch()) << value.data();

    // Each line sits at the index of the pair it names.
    for (int i = 0; i < kvl::Big5TableSize; ++i)
        ASSERT_EQ(pairIndex(file.big5Keys[i], kvl::big5Index), i) << file.big5Keys[i].data();
    int unreached = 0;
    for (int i = 0; i < kvl::GbTableSize; ++i) {
        const int index = pairIndex(file.gbKeys[i], kvl::gbIndex);
        // Trail 0x7F and the user-defined rows counted into the GB2312 block
        // name pairs without an index: they hold no mapping.
        if (index < 0) {
            ++unreached;
            ASSERT_EQ(file.gbValues[i], "$0000") << file.gbKeys[i].data();
        } else {
            ASSERT_EQ(index, i) << file.gbKeys[i].data();
        }
    }
    EXPECT_EQ(unreached, 6 * 94 + 32 + 85 + 2);
}

TEST(LanguageFile, MapsKnownCharacters)
{
    const LanguageFile file = readLanguageFile();
    ASSERT_EQ(file.gbValues.size(), kvl::GbTableSize);
    ASSERT_EQ(file.big5Values.size(), kvl::Big5TableSize);

    const struct
    {
        bool fromGb;
        unsigned char lead, trail;
        const char *value;
    } cases[] = {
        { true, 0xBC, 0xF2, "$C2B2" }, // 简 -> 簡
        { true, 0xD6, 0xD0, "$A4A4" }, // 中
        { true, 0xA1, 0xA1, "$A140" }, // ideographic space
        { true, 0xA7, 0xA5, "$0000" }, // Д: no Big5 code
        { false, 0xC5, 0xE9, "$CCE5" }, // 體 -> 体
        { false, 0xA4, 0x40, "$D2BB" }, // 一
        { false, 0xA3, 0xE1, "$0000" }, // the euro sign is one byte in GB
    };
    for (const auto &c : cases) {
        const int index
            = c.fromGb ? kvl::gbIndex(c.lead, c.trail) : kvl::big5Index(c.lead, c.trail);
        const QByteArray &value
            = c.fromGb ? file.gbValues.value(index) : file.big5Values.value(index);
        EXPECT_EQ(value, c.value) << std::hex << int(c.lead) << int(c.trail);
    }
}
