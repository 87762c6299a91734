#pragma once

#include <QByteArray>

// GB <-> Big5 conversion of coded message texts and dialog captions, character
// by character through the two tables of the "Language" file, with the
// system code pages for characters the file does not map. Single bytes pass
// unchanged. The tables are read once per process.

namespace zami {

//! Bytes of code page 936 to bytes of code page 950.
QByteArray TableGBToBig5(const QByteArray &text);
//! Bytes of code page 950 to bytes of code page 936.
QByteArray TableBig5ToGB(const QByteArray &text);

//! Reads "Language" from the client folder, else the executable's folder.
//! False, after telling the user, when neither has it; a malformed entry
//! throws plat::EConvertError and leaves the tables unloaded.
bool LoadLanguageTables();
//! Forgets the tables (library unload); the next conversion reads them again.
void UnloadLanguageTables();
//! Folder the tables were read from; empty while unloaded.
QString LanguageTableFolder();

} // namespace zami
