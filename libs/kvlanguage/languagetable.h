#pragma once

#include "languageindex.h"

#include <QByteArray>
#include <QString>

namespace kvl {

class ChineseConverter;

//! Entries of the Big5 table: indexes 0 to that of lead 0xFE, trail 0xFE.
inline constexpr int Big5TableSize = 14758;
//! Entries of the GB table: indexes 0 to that of lead 0xA9, trail 0xA0.
inline constexpr int GbTableSize = 22729;

//! The "Language" file: a "[Language]" line, one "BIG5<pair>=$<GB code>"
//! line per Big5 index, then one "GB<pair>=$<Big5 code>" line per GB index.
QByteArray languageTable(const ChineseConverter &converter);

//! Writes languageTable() to fileName; the file is replaced only when the
//! whole table was written. On failure errorText says why.
bool writeLanguageTable(const QString &fileName, const ChineseConverter &converter,
                        QString *errorText = nullptr);

} // namespace kvl
