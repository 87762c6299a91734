/*
 * Converts GB and Big5 byte strings one character at a time, using two code tables read from the
 * "Language" file and falling back to the system code pages. Both tables, their folder and a
 * loaded flag live in one process-wide Tables value. Each conversion first loads the tables if
 * they are not loaded, then walks the bytes, pairing a lead byte with a trail byte and looking the
 * pair up by index. A failed load leaves the tables empty, so every pair goes through the code
 * pages.
 */
#include "language/languagetable.h"

#include "kernel/messages.h"
#include "kernel/orvaneini.h"
#include "languageindex.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/sysinfo.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace zami {

namespace {

struct Tables
{
    bool loaded = false;
    QString folder;
    std::vector<quint16> big5; // Big5 index -> GB code
    std::vector<quint16> gb; // GB index -> Big5 code
};

Tables &tables()
{
    // One function-local static that loading, unloading and both conversions share.
    static Tables t;
    return t;
}

int hexValue(QChar c)
{
    // Only uppercase hex digits count; 'a' gives -1, so the entry throws.
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

quint16 entryCode(const QString &line)
{
    // The text after the first '='. Its first character is skipped, and characters 1 to 4 are read
    // as hex. For example, a value of "#ABCD" gives 0xABCD.
    const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const int digit = i < value.size() ? hexValue(value[i]) : -1;
        // A line with no '=', or a value shorter than five characters or with a non-hex digit,
        // throws at the first bad position.
        if (digit < 0 || line.indexOf(QLatin1Char('=')) < 0)
            throw plat::EConvertError(
                QStringLiteral("'%1' is not a valid Language table entry").arg(line));
        code = code * 16 + digit;
    }
    return quint16(code);
}

QString findLanguageFile()
{
    // Returns the folder, not the file. The caller appends "Language" directly, so the folder must
    // end with a separator.
    const QString clientPath = TOrvaneIniC().ClientPath;
    if (!clientPath.isEmpty() && QFileInfo::exists(clientPath + QStringLiteral("Language")))
        return clientPath;
    const QString exeDir = plat::executableDir();
    if (QFileInfo::exists(exeDir + QStringLiteral("Language")))
        return exeDir;
    return {};
}

bool ensureLoaded()
{
    // When loading fails, loaded stays false, so every later conversion tries again and shows the
    // message again.
    return tables().loaded || LoadLanguageTables();
}

// A table code of zero or two blanks maps nothing.
bool usable(quint16 code)
{
    return code != 0 && code != 0x2020;
}

// The table's code for a pair, else the system code pages' answer.
QByteArray convertPair(const std::vector<quint16> &table, int index, const QByteArray &pair,
                       int from, int to)
{
    // An index outside the table, or an unusable code, falls back to the code pages.
    if (index >= 0 && size_t(index) < table.size() && usable(table[size_t(index)])) {
        const quint16 code = table[size_t(index)];
        // The high byte comes first, so 0xA440 becomes the bytes A4 40.
        const char bytes[2] = { char(code >> 8), char(code & 0xFF) };
        return QByteArray(bytes, 2);
    }
    return plat::encodeToCodePage(plat::decodeFromCodePage(pair, from), to);
}

} // namespace

bool LoadLanguageTables()
{
    const QString folder = findLanguageFile();
    if (folder.isEmpty()) {
        ShowMessage(QStringLiteral("Can't find file Language !!"));
        return false;
    }
    QFile file(folder + QStringLiteral("Language"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw plat::EInOutError(
            QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()),
            int(file.error()));

    // Codes keep file order. The first big5Count codes form the Big5 table and the next gbCount
    // form the GB table, whatever the line prefixes say. Every BIG5 line must therefore come
    // before every GB line.
    std::vector<quint16> codes;
    qsizetype big5Count = 0;
    qsizetype gbCount = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')))
            continue;
        // A throw here leaves the shared tables untouched and still unloaded.
        codes.push_back(entryCode(line));
        if (line.startsWith(QLatin1String("BIG5")))
            ++big5Count;
        else if (line.startsWith(QLatin1String("GB")))
            ++gbCount;
    }
    Tables &t = tables();
    t.big5.assign(codes.begin(), codes.begin() + big5Count);
    t.gb.assign(codes.begin() + big5Count,
                codes.begin() + std::min<qsizetype>(big5Count + gbCount, codes.size()));
    t.folder = folder;
    t.loaded = true;
    return true;
}

void UnloadLanguageTables()
{
    tables() = Tables {};
}

QString LanguageTableFolder()
{
    return tables().folder;
}

QByteArray TableGBToBig5(const QByteArray &text)
{
    ensureLoaded();
    const Tables &t = tables();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0x80) {
            out.append("\xA3\xE1", 2); // the euro sign of each code page
            continue;
        }
        // A last lone byte gets trail 0, so it is copied unchanged.
        const auto trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Only a real trail byte makes a pair: a lead byte before plain ASCII
        // must not swallow it.
        if (lead >= 0x81 && trail >= 0x40 && trail != 0x7F && trail != 0xFF) {
            // For example, lead 0xB0 with trail 0xA1 forms a pair. Lead 0xB0 followed by a space
            // (0x20) does not, and the space is handled on its own.
            out += convertPair(t.gb, kvl::gbIndex(lead, trail), text.mid(i, 2), plat::CodePage::Gbk,
                               plat::CodePage::Big5);
            ++i;
            continue;
        }
        out.append(char(lead));
    }
    return out;
}

QByteArray TableBig5ToGB(const QByteArray &text)
{
    ensureLoaded();
    const Tables &t = tables();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Unlike the GB direction, a 0x80 lead can start a pair here.
        const bool pair = (lead & 0x80)
            && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
        if (!pair) {
            out.append(char(lead));
            continue;
        }
        // The reverse of the euro mapping in TableGBToBig5.
        if (lead == 0xA3 && trail == 0xE1) {
            out.append(char(0x80));
        } else {
            out += convertPair(t.big5, kvl::big5Index(lead, trail), text.mid(i, 2),
                               plat::CodePage::Big5, plat::CodePage::Gbk);
        }
        ++i;
    }
    return out;
}

} // namespace zami
