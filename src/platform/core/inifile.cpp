/*
 * Reads and edits INI files held as a list of raw byte lines, each with its own line end, so an
 * edit rewrites only the lines it touches and keeps the byte order mark, comments and bytes it
 * does not decode. Each IniFile call reads the file afresh into a Document, which parses its lines
 * on demand. Section and key names match case-insensitively, and the first section or key of a
 * name is the one read. Readers treat a missing or unreadable file as empty. Writers check names
 * and values first, refuse to overwrite a file they cannot read, and replace the file through
 * QSaveFile.
 */
#include "platform/core/inifile.h"

#include "platform/core/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

namespace plat {

namespace {

// Lines keep their own bytes and line end, so that a write changes nothing but
// the line it means to change, even in a file with mixed or broken encoding.
struct Line
{
    QByteArray text;
    QByteArray eol; // "\n", "\r\n", or empty for a last line without one
};

// BrokenSection is a line that starts with '[' but has no ']'. It ends the section before it, but
// it can never be found by name.
enum class Kind { Other, Section, BrokenSection, Key };

// name is set for sections and keys; value is set only for keys.
struct Parsed
{
    Kind kind = Kind::Other;
    QString name;
    QString value;
};

Parsed parseLine(const QByteArray &raw)
{
    // The line is decoded only to be examined; its bytes stay unchanged in the document.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
        return {};
    if (line.startsWith(QLatin1Char('['))) {
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        if (close < 0)
            return { Kind::BrokenSection, {}, {} };
        // The name is what lies between '[' and the first ']', trimmed. Text after ']' is ignored,
        // so "[ Main ] x" is section "Main".
        return { Kind::Section, line.mid(1, close - 1).trimmed(), {} };
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line with no '=', or one that starts with '=', is neither key nor section.
    if (eq <= 0)
        return {};
    const QString key = line.left(eq).trimmed();
    if (key.isEmpty())
        return {};
    QString value = line.mid(eq + 1).trimmed();
    // One pair of enclosing quotes is stripped, so a quoted value keeps its edge spaces; a lone
    // quote stays.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return { Kind::Key, key, value };
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlank(const QByteArray &text)
{
    return text.trimmed().isEmpty();
}

class Document
{
public:
    static Document fromBytes(QByteArray bytes)
    {
        Document doc;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            doc.m_bom = bytes.left(3);
            bytes.remove(0, 3);
        }
        // Splitting "a\r\nb\n" gives "a\r", "b" and an empty last piece. The empty piece only
        // marks the final newline and is dropped, and "a\r" becomes text "a" with line end "\r\n".
        // Empty input leaves no lines.
        QList<QByteArray> pieces = bytes.split('\n');
        const bool endsWithNewLine = pieces.last().isEmpty();
        if (endsWithNewLine)
            pieces.removeLast();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            Line line { pieces.at(i), "\n" };
            if (i == pieces.size() - 1 && !endsWithNewLine)
                line.eol.clear();
            else if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            // The first line end in the file is used for every inserted line, so a CRLF file stays
            // CRLF.
            if (doc.m_newLine.isEmpty() && !line.eol.isEmpty())
                doc.m_newLine = line.eol;
            doc.m_lines.append(line);
        }
        // New files get the line end of this system.
        if (doc.m_newLine.isEmpty())
            doc.m_newLine = "\n";
        return doc;
    }

    QByteArray toBytes() const
    {
        // An unedited document gives back its input byte for byte.
        QByteArray bytes = m_bom;
        for (const Line &line : m_lines)
            bytes += line.text + line.eol;
        return bytes;
    }

    qsizetype lineCount() const { return m_lines.size(); }
    const QByteArray &text(qsizetype i) const { return m_lines.at(i).text; }
    // Each call parses the line again, so results follow edits made through setText, insert and
    // remove.
    Parsed parsed(qsizetype i) const { return parseLine(m_lines.at(i).text); }

    //! Header line of the first section of that name, or -1.
    qsizetype findSection(const QString &section, qsizetype from = 0) const
    {
        // The search includes index from, so a caller that has just removed a section there can
        // search again from the same index.
        for (qsizetype i = from; i < m_lines.size(); ++i) {
            const Parsed p = parsed(i);
            if (p.kind == Kind::Section && sameName(p.name, section))
                return i;
        }
        return -1;
    }

    //! The line after the last line of the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        // A broken header also closes the section, though it never opens one.
        for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
            const Kind kind = parsed(i).kind;
            if (kind == Kind::Section || kind == Kind::BrokenSection)
                return i;
        }
        return m_lines.size();
    }

    //! Keys of a section, the first of each name only, as (line, parsed) pairs.
    QList<QPair<qsizetype, Parsed>> keys(const QString &section) const
    {
        QList<QPair<qsizetype, Parsed>> result;
        const qsizetype header = findSection(section);
        if (header < 0)
            return result;
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const Parsed p = parsed(i);
            if (p.kind != Kind::Key)
                continue;
            // Later duplicates are skipped, so every reader sees the first value of a name.
            const bool seen = std::any_of(result.cbegin(), result.cend(), [&](const auto &k) {
                return sameName(k.second.name, p.name);
            });
            if (!seen)
                result.append({ i, p });
        }
        return result;
    }

    void setText(qsizetype i, const QByteArray &text) { m_lines[i].text = text; }

    void insert(qsizetype i, const QByteArray &text)
    {
        // A last line without a line end gets one first; otherwise the new line would join it.
        if (i > 0 && m_lines.at(i - 1).eol.isEmpty())
            m_lines[i - 1].eol = m_newLine;
        // The inserted line always carries a line end, so after an append the file ends with one.
        m_lines.insert(i, Line { text, m_newLine });
    }

    void append(const QByteArray &text) { insert(m_lines.size(), text); }
    void remove(qsizetype from, qsizetype count) { m_lines.remove(from, count); }

private:
    QByteArray m_bom;
    QList<Line> m_lines;
    QByteArray m_newLine;
};

// A value Windows would trim or unquote on reading gets quotes of its own, so
// what is written is what is read back.
QByteArray encodeValue(const QString &value)
{
    // A value with spaces at its edges, or one already wrapped in quotes, gets an extra pair of
    // quotes, which parseLine removes on reading.
    const bool needsQuotes = value != value.trimmed()
        || (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
            && value.endsWith(QLatin1Char('"')));
    return needsQuotes ? '"' + value.toUtf8() + '"' : value.toUtf8();
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{ }

bool IniFile::exists() const
{
    // isFile is false for a folder of that name.
    return QFileInfo(m_fileName).isFile();
}

// Reading treats an unreadable file like a missing one: every value has its default.
static Document readDocument(const QString &fileName)
{
    QFile file(fileName);
    // A file that fails to open reads as an empty document.
    if (!file.open(QIODevice::ReadOnly))
        return Document::fromBytes({});
    return Document::fromBytes(file.readAll());
}

// Writing must not replace a file whose content it could not see.
static Document readDocumentForWrite(const QString &fileName)
{
    QFile file(fileName);
    // A missing file gives an empty document, so the write creates the file.
    if (!file.exists())
        return Document::fromBytes({});
    // errno is cleared so that a stale value is not reported; EIO is used when open sets none.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        throw EInOutError(
            QStringLiteral("Cannot read the file \"%1\": %2").arg(fileName, file.errorString()),
            errno ? errno : EIO);
    }
    return Document::fromBytes(file.readAll());
}

static void writeDocument(const QString &fileName, const Document &doc)
{
    // fail always throws, so each failed step below stops the write.
    const auto fail = [&](const QString &reason) {
        const int code = errno ? errno : EIO;
        throw EInOutError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, reason),
                          code);
    };
    errno = 0;
    const QString folder = QFileInfo(fileName).absolutePath();
    // mkpath creates every missing parent folder and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create the folder \"%1\"").arg(folder));
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // before commit leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    const QByteArray bytes = doc.toBytes();
    if (file.write(bytes) != bytes.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

static void checkName(const QString &fileName, const QString &what, const QString &name, bool isKey)
{
    QString problem;
    // Each rule keeps the written line readable as meant. A line break would split it, ']' would
    // end a header early, and '=' would split a key. A key that is empty or starts with '[', ';'
    // or '#' would not read back as a key. Only the first problem found is reported.
    if (hasLineBreak(name))
        problem = QStringLiteral("contains a line break");
    else if (!isKey && name.contains(QLatin1Char(']')))
        problem = QStringLiteral("contains \"]\"");
    else if (isKey && name.isEmpty())
        problem = QStringLiteral("is empty");
    else if (isKey && name.contains(QLatin1Char('=')))
        problem = QStringLiteral("contains \"=\"");
    else if (isKey
             && (name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(';'))
                 || name.startsWith(QLatin1Char('#'))))
        problem = QStringLiteral("begins with \"%1\"").arg(name.at(0));
    if (!problem.isEmpty()) {
        throw EInOutError(QStringLiteral("Cannot write the file \"%1\": the %2 \"%3\" %4")
                              .arg(fileName, what, name, problem),
                          EINVAL);
    }
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Document doc = readDocument(m_fileName);
    // The file is read again on each call. The first key of that name in the first section of that
    // name wins, and a key with an empty value returns an empty string, not def.
    for (const auto &k : doc.keys(section.trimmed())) {
        if (sameName(k.second.name, key.trimmed()))
            return k.second.value;
    }
    return def;
}

// Whole text only: decimal with an optional sign, or 0x/$ hexadecimal of up to
// 32 bits (so $FFFFFFFF is -1, as the Pascal conversion has it).
static std::optional<int> parseInteger(QString text)
{
    // The sign comes before the hexadecimal prefix: "-$10" is -16, and "$-10" is rejected.
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 magnitude = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        // Stopping once the value passes 32 bits keeps the qint64 from overflowing, however long
        // the text is.
        if (magnitude > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    // Hexadecimal wraps to 32 bits: $FFFFFFFF is 4294967295, which becomes -1, and -$1 also
    // becomes -1.
    if (base == 16)
        return int(quint32(negative ? -magnitude : magnitude));
    const qint64 value = negative ? -magnitude : magnitude;
    // Decimal text must fit in int: "2147483648" is rejected and "-2147483648" is accepted.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    // A missing key reads as an empty string, which parseInteger rejects, so both a missing value
    // and a malformed one give def.
    return parseInteger(readString(section, key)).value_or(def);
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList names;
    // Names are returned as spelt in the file, from the first section of that name only.
    for (const auto &k : readDocument(m_fileName).keys(section.trimmed()))
        names << k.second.name;
    return names;
}

QList<QPair<QString, QString>> IniFile::readSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> values;
    for (const auto &k : readDocument(m_fileName).keys(section.trimmed()))
        values.append({ k.second.name, k.second.value });
    return values;
}

QStringList IniFile::readSections() const
{
    const Document doc = readDocument(m_fileName);
    QStringList names;
    for (qsizetype i = 0; i < doc.lineCount(); ++i) {
        const Parsed p = doc.parsed(i);
        // Duplicates are dropped case-insensitively and the first spelling is kept; broken headers
        // are not listed.
        if (p.kind == Kind::Section
            && !std::any_of(names.cbegin(), names.cend(),
                            [&](const QString &n) { return sameName(n, p.name); }))
            names << p.name;
    }
    return names;
}

bool IniFile::sectionExists(const QString &section) const
{
    return readDocument(m_fileName).findSection(section.trimmed()) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const auto keys = readDocument(m_fileName).keys(section.trimmed());
    return std::any_of(keys.cbegin(), keys.cend(),
                       [&](const auto &k) { return sameName(k.second.name, key.trimmed()); });
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // All checks run before the file is read, so a bad name or value leaves the file untouched.
    checkName(m_fileName, QStringLiteral("section"), sectionName, false);
    checkName(m_fileName, QStringLiteral("key"), keyName, true);
    if (hasLineBreak(value)) {
        throw EInOutError(QStringLiteral("Cannot write the file \"%1\": the value of \"%2\" "
                                         "contains a line break")
                              .arg(m_fileName, keyName),
                          EINVAL);
    }

    // This throws when the file exists but cannot be read, instead of replacing its content with a
    // single key.
    Document doc = readDocumentForWrite(m_fileName);
    const QByteArray encoded = encodeValue(value);
    const qsizetype header = doc.findSection(sectionName);
    if (header < 0) {
        // A blank line separates the new section from the text before it, unless the file is empty
        // or already ends with a blank line.
        if (doc.lineCount() > 0 && !isBlank(doc.text(doc.lineCount() - 1)))
            doc.append({});
        doc.append('[' + sectionName.toUtf8() + ']');
        doc.append(keyName.toUtf8() + '=' + encoded);
        writeDocument(m_fileName, doc);
        return;
    }

    // Only the first key of that name in the first section of that name changes. Duplicates keep
    // their old values, which matches what readers see.
    for (const auto &k : doc.keys(sectionName)) {
        if (!sameName(k.second.name, keyName))
            continue;
        // Keep the key as spelt and spaced in the file; only the value changes.
        const QByteArray &old = doc.text(k.first);
        // The bytes up to '=' and the spaces or tabs after it are kept: "Name = old" becomes "Name
        // = new".
        qsizetype valueStart = old.indexOf('=') + 1;
        while (valueStart < old.size() && (old.at(valueStart) == ' ' || old.at(valueStart) == '\t'))
            ++valueStart;
        const QByteArray line = old.left(valueStart) + encoded;
        // An unchanged value skips the write, so the file is not replaced.
        if (line == old)
            return;
        doc.setText(k.first, line);
        writeDocument(m_fileName, doc);
        return;
    }

    qsizetype insertAt = doc.sectionEnd(header);
    // Trailing blank lines stay as the gap before the next section. With the header at 3, a key at
    // 4, a blank line at 5 and the next header at 6, the new key goes in at 5.
    while (insertAt > header + 1 && isBlank(doc.text(insertAt - 1)))
        --insertAt;
    doc.insert(insertAt, keyName.toUtf8() + '=' + encoded);
    writeDocument(m_fileName, doc);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    // The value is written as plain decimal, which parseInteger reads back.
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    // Deleting from a missing file neither creates it nor reads it.
    if (!QFileInfo::exists(m_fileName))
        return;
    Document doc = readDocumentForWrite(m_fileName);
    const qsizetype header = doc.findSection(section.trimmed());
    if (header < 0)
        return;
    // Every copy goes, or a later duplicate would surface in its place.
    bool changed = false;
    // The loop walks backwards so that a removal leaves the indexes still to visit unchanged. Only
    // the first section of that name is searched.
    for (qsizetype i = doc.sectionEnd(header) - 1; i > header; --i) {
        const Parsed p = doc.parsed(i);
        if (p.kind == Kind::Key && sameName(p.name, key.trimmed())) {
            doc.remove(i, 1);
            changed = true;
        }
    }
    if (changed)
        writeDocument(m_fileName, doc);
}

void IniFile::eraseSection(const QString &section)
{
    if (!QFileInfo::exists(m_fileName))
        return;
    Document doc = readDocumentForWrite(m_fileName);
    bool changed = false;
    // After a removal, the next section has moved up to header, so the search restarts there.
    // Every section of that name goes, with its comments and blank lines.
    for (qsizetype header = doc.findSection(section.trimmed()); header >= 0;
         header = doc.findSection(section.trimmed(), header)) {
        doc.remove(header, doc.sectionEnd(header) - header);
        changed = true;
    }
    if (changed)
        writeDocument(m_fileName, doc);
}

void IniFile::replaceSection(const QString &section, const QList<QPair<QString, QString>> &values)
{
    const QString sectionName = section.trimmed();
    checkName(m_fileName, QStringLiteral("section"), sectionName, false);
    // Every line is built and checked before the file is read, so an invalid key or value throws
    // with the file untouched. Duplicate keys in values are written as given.
    QList<QByteArray> lines { '[' + sectionName.toUtf8() + ']' };
    for (const auto &[key, value] : values) {
        const QString keyName = key.trimmed();
        checkName(m_fileName, QStringLiteral("key"), keyName, true);
        if (hasLineBreak(value)) {
            throw EInOutError(QStringLiteral("Cannot write the file \"%1\": the value of \"%2\" "
                                             "contains a line break")
                                  .arg(m_fileName, keyName),
                              EINVAL);
        }
        lines << keyName.toUtf8() + '=' + encodeValue(value);
    }

    Document doc = readDocumentForWrite(m_fileName);
    qsizetype at = doc.findSection(sectionName);
    if (at < 0) {
        // A missing section is appended after a blank separator line.
        if (doc.lineCount() > 0 && !isBlank(doc.text(doc.lineCount() - 1)))
            doc.append({});
        at = doc.lineCount();
    } else {
        qsizetype end = doc.sectionEnd(at);
        // The blank lines before the next section stay where they are.
        while (end > at + 1 && isBlank(doc.text(end - 1)))
            --end;
        // The old header is removed too, so the section takes the spelling passed in.
        doc.remove(at, end - at);
    }
    for (const QByteArray &line : lines)
        doc.insert(at++, line);
    // Later sections of the same name are removed, leaving the new content as the only one. The
    // search starts after the inserted block.
    for (qsizetype later = doc.findSection(sectionName, at); later >= 0;
         later = doc.findSection(sectionName, later))
        doc.remove(later, doc.sectionEnd(later) - later);
    // The file is written even when the content did not change.
    writeDocument(m_fileName, doc);
}

} // namespace plat
