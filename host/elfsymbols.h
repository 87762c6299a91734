#pragma once

#include <QByteArrayView>
#include <QString>

namespace halden {

//! True when the file is an ELF object (32- or 64-bit, in this machine's byte
//! order) whose dynamic symbol table defines `symbol` for other objects to
//! use. Only reads the file: nothing of it runs. A file that is no such
//! object, or is damaged or cut short, answers false.
bool ElfExportsSymbol(const QString &path, QByteArrayView symbol);

} // namespace halden
