#pragma once

#include <QString>

namespace zami {

//! The program ID of a library path: the file name up to its last digit
//! before the first ".", in upper case ("Zami04C.so" gives "ZAMI04"); empty
//! when no digit stands before that ".".
QString ProgramIDOfFile(const QString &path);

} // namespace zami
