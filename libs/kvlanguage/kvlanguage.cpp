// The translator library: the five entries the plug-in looks up by name.
// Nothing may escape an entry as an exception: the caller is on the other
// side of a plain C boundary.

#include "chineseconverter.h"
#include "kvlanguage_api.h"
#include "languagetable.h"

#include <QFile>

#include <type_traits>

// These checks stop the build when an entry's signature no longer matches the pointer type the
// caller casts the looked-up symbol to.
static_assert(std::is_same_v<decltype(&GBtoBIG5), KvConvertProc>);
static_assert(std::is_same_v<decltype(&BIG5toGB), KvConvertProc>);
static_assert(std::is_same_v<decltype(&GetBIG5Data), KvCharDataProc>);
static_assert(std::is_same_v<decltype(&GetGBData), KvCharDataProc>);
static_assert(std::is_same_v<decltype(&SaveOrder), KvSaveOrderProc>);

namespace {

void convertText(const QByteArray &source, QByteArray &result, kvl::Direction direction)
{
    try {
        // The first call of instance() builds the shared converter, so anything thrown while
        // loading or converting lands in the catch below.
        result = kvl::ChineseConverter::instance().convertText(source, direction);
    } catch (...) {
        // On any exception the text comes back as it was, never half converted.
        result = source;
    }
}

void convertCharacter(const QByteArray &source, QByteArray &result, kvl::Direction direction)
{
    try {
        result = kvl::ChineseConverter::instance().convertCharacter(source, direction);
    } catch (...) {
        // A failure gives an empty result, the same answer as a character without counterpart.
        result.clear();
    }
}

} // namespace

void GBtoBIG5(const QByteArray &source, QByteArray &result)
{
    convertText(source, result, kvl::Direction::GbToBig5);
}

void BIG5toGB(const QByteArray &source, QByteArray &result)
{
    convertText(source, result, kvl::Direction::Big5ToGb);
}

void GetBIG5Data(const QByteArray &gbChar, QByteArray &big5)
{
    convertCharacter(gbChar, big5, kvl::Direction::GbToBig5);
}

void GetGBData(const QByteArray &big5Char, QByteArray &gb)
{
    convertCharacter(big5Char, gb, kvl::Direction::Big5ToGb);
}

bool SaveOrder(const QByteArray &fileName)
{
    try {
        QString error;
        // decodeName turns the caller's local 8-bit file name into the QString the writer takes.
        if (kvl::writeLanguageTable(QFile::decodeName(fileName), kvl::ChineseConverter::instance(),
                                    &error))
            return true;
        qWarning("kvlanguage: cannot write %s: %s", fileName.constData(), qUtf8Printable(error));
    } catch (...) { }
    // Reached after a failed write or any exception.
    return false;
}
