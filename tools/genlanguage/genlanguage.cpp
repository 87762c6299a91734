// Writes the "Language" table file at build time, from the same conversion
// the translator library uses.

#include "chineseconverter.h"
#include "languagetable.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: genlanguage <output file>\n");
        return 2;
    }
    const kvl::ChineseConverter converter;
    // A table without the dictionaries would map code pages only; better no
    // file than a wrong one shipped.
    if (!converter.hasDictionaries()) {
        std::fprintf(stderr, "genlanguage: the OpenCC dictionaries are missing\n");
        return 1;
    }
    QString error;
    if (!kvl::writeLanguageTable(QFile::decodeName(argv[1]), converter, &error)) {
        std::fprintf(stderr, "genlanguage: cannot write %s: %s\n", argv[1], qUtf8Printable(error));
        return 1;
    }
    return 0;
}
