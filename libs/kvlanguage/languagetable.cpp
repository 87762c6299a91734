#include "languagetable.h"

#include "chineseconverter.h"

#include <QSaveFile>

#include <cstdio>

namespace kvl {

namespace {

// The pair each index stands for: the formulas read backwards, without
// their exclusions (trail 0x7F, the user-defined rows 0xAA-0xAF counted into
// the GB2312 block). Those pairs get no index forward and keep code 0000.
// Trail bytes below 0x40 would alias other indexes; neither code page
// defines such pairs, so the pair found here is the only defined one.
quint16 big5PairAt(int i)
{
    const int column = i % 157;
    return quint16((0xA1 + i / 157) << 8 | (column < 63 ? 0x40 + column : 0xA1 + column - 63));
}

quint16 gbPairAt(int i)
{
    auto pair = [](int firstLead, int rowLength, int firstTrail, int j) {
        return quint16((firstLead + j / rowLength) << 8 | (firstTrail + j % rowLength));
    };
    if (i < 8178)
        return pair(0xA1, 94, 0xA1, i);
    if (i < 14290)
        return pair(0x81, 191, 0x40, i - 8178);
    if (i < 22535)
        return pair(0xAA, 97, 0x40, i - 14290);
    return pair(0xA8, 97, 0x40, i - 22535);
}

void appendTable(QByteArray &text, const char *prefix, int size, quint16 (*pairAt)(int),
                 int (*index)(unsigned char, unsigned char), const ChineseConverter &converter,
                 Direction direction)
{
    char line[32];
    for (int i = 0; i < size; ++i) {
        const quint16 pair = pairAt(i);
        const auto lead = uchar(pair >> 8);
        const auto trail = uchar(pair & 0xFF);
        const quint16 code
            = index(lead, trail) == i ? converter.convertPair(lead, trail, direction) : quint16(0);
        const int n = std::snprintf(line, sizeof line, "%s%04X=$%04X\n", prefix, pair, code);
        text.append(line, n);
    }
}

} // namespace

QByteArray languageTable(const ChineseConverter &converter)
{
    QByteArray text("[Language]\n");
    text.reserve(qsizetype(Big5TableSize + GbTableSize) * 16 + 16);
    appendTable(text, "BIG5", Big5TableSize, big5PairAt, big5Index, converter, Direction::Big5ToGb);
    appendTable(text, "GB", GbTableSize, gbPairAt, gbIndex, converter, Direction::GbToBig5);
    return text;
}

bool writeLanguageTable(const QString &fileName, const ChineseConverter &converter,
                        QString *errorText)
{
    const QByteArray text = languageTable(converter);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace kvl
