#pragma once

#include <QByteArray>
#include <QString>

namespace kvl {

class ChineseConverter;

//! Entries of the Big5 table: indexes 0 to that of lead 0xFE, trail 0xFE.
inline constexpr int Big5TableSize = 14758;
//! Entries of the GB table: indexes 0 to that of lead 0xA9, trail 0xA0.
inline constexpr int GbTableSize = 22729;

//! Index of a Big5 pair in the Big5 table; -1 when it has none.
int big5Index(unsigned char lead, unsigned char trail);
//! Index of a GB pair in the GB table; -1 when it has none.
int gbIndex(unsigned char lead, unsigned char trail);

//! The "Language" file: a "[Language]" line, one "BIG5<pair>=$<GB code>"
//! line per Big5 index, then one "GB<pair>=$<Big5 code>" line per GB index.
QByteArray languageTable(const ChineseConverter &converter);

//! Writes languageTable() to fileName; the file is replaced only when the
//! whole table was written. On failure errorText says why.
bool writeLanguageTable(const QString &fileName, const ChineseConverter &converter,
                        QString *errorText = nullptr);

} // namespace kvl
