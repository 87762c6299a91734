#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// Traditional Chinese databases of the system hold codes outside the standard
// Big5 table: pairs whose trail byte is 0x80-0xA0, and 0xA3C0-0xA3FE. The
// system conversion would turn them into replacement characters; on a 950
// system the hook maps them to a reserved range of wide values and back so
// they survive a round trip between the program's texts and the server.

namespace zami {

namespace FixWideChar {

//! The reserved wide value of an extended pair, or nothing for a pair the
//! system table handles.
std::optional<char16_t> decodePair(unsigned char lead, unsigned char trail);

//! The extended pair of a reserved wide value, or nothing.
std::optional<std::pair<unsigned char, unsigned char>> encodeWide(char16_t wide);

//! Rewrites the characters of `produced` (decoded from `source`) that come
//! from extended pairs.
void fixDecoded(const QByteArray &source, QString &produced);

//! Rewrites the '?' bytes of `produced` (encoded from `source`) that stand for
//! reserved wide values with their extended pairs.
void fixEncoded(const QString &source, QByteArray &produced);

} // namespace FixWideChar

//! Installs the hook when the system ANSI code page is 950 and the registry
//! value "UseKBIG5" of "Software\KVR\Orvane" is not "0" (absent counts as on).
//! Returns whether the hook is in force afterwards. Release 7 has no hook.
bool InstallFixWideCharHook();

//! Removes the hook if this module installed it.
void RemoveFixWideCharHook();

//! True while the hook is in force.
bool IsFixWideCharHookInstalled();

} // namespace zami
