#pragma once

#include <QByteArray>
#include <QString>

namespace plat {

//! Windows code pages the system uses: 936 (GBK), 950 (Big5), 437, 1252,
//! and 65001 (UTF-8). 0 means the system ANSI code page (systemAnsiCodePage()).
namespace CodePage {
inline constexpr int Ansi = 0;
inline constexpr int Gbk = 936;
inline constexpr int Big5 = 950;
inline constexpr int Oem = 437;
inline constexpr int Latin1 = 1252;
inline constexpr int Utf8 = 65001;
} // namespace CodePage

//! True for the code pages this stand-in converts.
bool isCodePageSupported(int codePage);

//! True when the byte begins a two-byte character in the code page.
bool isLeadByte(unsigned char byte, int codePage);

//! Bytes of a code page to Unicode, as the system conversion does it: every
//! character (one byte, or a lead byte and the byte after it) gives exactly
//! one UTF-16 unit, U+FFFD when it is not defined; a lone lead byte at the
//! end gives U+FFFD. Throws EConvertError for an unsupported code page.
QString decodeFromCodePage(const QByteArray &bytes, int codePage);

//! Unicode to bytes of a code page: a character the code page lacks becomes
//! the single byte '?'. Throws EConvertError for an unsupported code page.
QByteArray encodeToCodePage(const QString &text, int codePage);

//! The iconv name of a code page, e.g. "CP936" (glibc's GBK; "CP950" is its
//! Big5 with the ETEN additions); empty when unsupported.
QByteArray iconvName(int codePage);

} // namespace plat
