/*
 * Derives a program ID from a library file name by cutting after the last digit before the first
 * dot; "Zami04C.so" gives "ZAMI04".
 */
#include "kernel/programid.h"

#include <QFileInfo>

namespace zami {

QString ProgramIDOfFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    // Folders are already stripped by fileName, and a name without a dot, or starting with one,
    // gives empty text.
    qsizetype end = dot < 0 ? -1 : dot - 1;
    while (end >= 0 && !name[end].isDigit())
        --end;
    return end < 0 ? QString() : name.left(end + 1).toUpper();
}

} // namespace zami
