/*
 * Turns form resource text into a FormResource tree in one pass and stops at the first fault. A
 * Lexer cuts the text into identifiers, numbers, quoted texts, punctuation and line ends, dropping
 * blanks and '#' comments. A recursive-descent Parser pulls these tokens one at a time and always
 * holds the next unread one in m_tok. It reads a 'form' or 'module' header and the class name,
 * then a brace block whose entries set properties, bind events or open nested component blocks.
 * Every error throws EFormResourceError with the file name, the current line and the enclosing
 * item, so no partial result is ever returned.
 */
#include "platform/components/formresource.h"

namespace plat {

// The message is "file:line: item: reason", and the item part is dropped when item is empty. For
// example, "A.form", 3, "pnlTop", "missing '}'" gives "A.form:3: pnlTop: missing '}'".
EFormResourceError::EFormResourceError(const QString &fileName, int line, const QString &item,
                                       const QString &reason)
    : Exception(QStringLiteral("%1:%2: %3%4")
                    .arg(fileName)
                    .arg(line)
                    .arg(item.isEmpty() ? QString() : item + QStringLiteral(": "), reason))
    , m_fileName(fileName)
    , m_line(line)
{ }

namespace {

// The default type End is what the lexer returns once the text is used up. line is the line the
// token starts on.
struct Token
{
    enum Type { End, Newline, Ident, String, Integer, Float, Punct };
    Type type = End;
    QString text;
    int line = 1;
};

// Line ends are returned as tokens rather than skipped, because the parser uses them to close
// entries.
class Lexer
{
public:
    Lexer(const QString &text, const QString &fileName)
        : m_text(text)
        , m_fileName(fileName)
    { }

    Token next()
    {
        // Blanks are skipped before the line is recorded, so a token's line is the line its first
        // character is on.
        skipBlanks();
        Token t;
        t.line = m_line;
        // Past the end, every call returns another End token, so the parser can test for End as
        // often as it likes.
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('\n')) {
            ++m_pos;
            ++m_line;
            t.type = Token::Newline;
            return t;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size()
                   && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')))
                ++m_pos;
            t.type = Token::Ident;
            t.text = m_text.mid(start, m_pos - start);
            return t;
        }
        // A '-' starts a number only when a digit follows it. Otherwise the only place it is
        // accepted is in "->", so "- 5" throws at the '-'.
        if (c.isDigit()
            || (c == QLatin1Char('-') && m_pos + 1 < m_text.size()
                && m_text.at(m_pos + 1).isDigit()))
            return number(t);
        if (c == QLatin1Char('"'))
            return string(t);
        if (c == QLatin1Char('-') && m_pos + 1 < m_text.size()
            && m_text.at(m_pos + 1) == QLatin1Char('>')) {
            m_pos += 2;
            t.type = Token::Punct;
            t.text = QStringLiteral("->");
            return t;
        }
        if (QStringLiteral("={}[],;:.").contains(c)) {
            ++m_pos;
            t.type = Token::Punct;
            t.text = c;
            return t;
        }
        // Any other character, such as '+' or '(', is a syntax error reported on the current line.
        throw EFormResourceError(m_fileName, m_line, {},
                                 QStringLiteral("unexpected character '%1'").arg(c));
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            // A '#' comment runs up to the newline but not past it, so the line still ends with a
            // Newline token.
            if (c == QLatin1Char('#')) {
                while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('\n'))
                    ++m_pos;
            } else if (c != QLatin1Char('\n') && c.isSpace()) {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    // Letters are taken into the token as well as digits, so "0x1F" stays one token for value() to
    // read as hex. Text such as "1e5" also becomes one Integer token, and value() then rejects it
    // as no number. Only the first '.' counts, so "1.2.3" lexes as Float "1.2", then ".", then
    // Integer "3".
    Token number(Token t)
    {
        const qsizetype start = m_pos;
        if (m_text.at(m_pos) == QLatin1Char('-'))
            ++m_pos;
        bool isFloat = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c.isLetterOrNumber())
                ++m_pos;
            else if (c == QLatin1Char('.') && !isFloat) {
                isFloat = true;
                ++m_pos;
            } else
                break;
        }
        t.text = m_text.mid(start, m_pos - start);
        t.type = isFloat ? Token::Float : Token::Integer;
        return t;
    }

    // A text must close on the line it opens on. An unclosed text is reported at the line of the
    // opening quote (t.line), not at the line where the scan stopped.
    Token string(Token t)
    {
        ++m_pos;
        QString value;
        while (true) {
            if (m_pos >= m_text.size() || m_text.at(m_pos) == QLatin1Char('\n'))
                throw EFormResourceError(m_fileName, t.line, {},
                                         QStringLiteral("text without closing quote"));
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('"'))
                break;
            if (c != QLatin1Char('\\')) {
                value += c;
                continue;
            }
            // When a backslash is the last character, the loop goes round again and the check at
            // its top reports the missing closing quote.
            if (m_pos >= m_text.size())
                continue;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'n':
                value += QLatin1Char('\n');
                break;
            case 'r':
                value += QLatin1Char('\r');
                break;
            case 't':
                value += QLatin1Char('\t');
                break;
            case '"':
            case '\\':
                value += e;
                break;
            default:
                throw EFormResourceError(m_fileName, t.line, {},
                                         QStringLiteral("unknown escape \\%1 in text").arg(e));
            }
        }
        t.type = Token::String;
        t.text = value;
        return t;
    }

    // Only a reference is kept, so the text must outlive the Lexer. parseFormResource meets this
    // by keeping the whole parse inside one call.
    const QString &m_text;
    QString m_fileName;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// Entries end at a line end or ';'. Lists may run across lines.
class Parser
{
public:
    Parser(const QString &text, const QString &fileName)
        : m_lexer(text, fileName)
        , m_fileName(fileName)
    {
        // Reading the first token here sets up the rule that m_tok always holds the next unread
        // token.
        advance();
    }

    FormResource resource()
    {
        FormResource r;
        r.fileName = m_fileName;
        skipNewlines();
        if (!isIdent(u"form") && !isIdent(u"module"))
            fail({}, QStringLiteral("expected 'form' or 'module' and the class name"));
        // The keyword is compared case-sensitively, so only lower-case 'form' and 'module' are
        // accepted.
        r.isModule = m_tok.text == QLatin1String("module");
        advance();
        r.className = expectIdent({}, QStringLiteral("class name"));
        r.root.className = r.className;
        // By now the class name has been consumed, so the root node's line is the line of the
        // token after it, normally the '{'.
        r.root.line = m_tok.line;
        block(r.root);
        skipNewlines();
        // After the root block closes, only line ends and ';' may follow.
        if (m_tok.type != Token::End)
            fail(r.className, QStringLiteral("text after the closing '}'"));
        return r;
    }

private:
    void advance() { m_tok = m_lexer.next(); }
    bool isIdent(QStringView word) const
    {
        return m_tok.type == Token::Ident && m_tok.text == word;
    }
    bool isPunct(QStringView p) const { return m_tok.type == Token::Punct && m_tok.text == p; }
    void skipNewlines()
    {
        // A ';' counts as a line end, so several entries can share a line.
        while (m_tok.type == Token::Newline || isPunct(u";"))
            advance();
    }
    // The error takes the line of the current unread token. For "missing '}'" that is the line
    // where the file ended.
    [[noreturn]] void fail(const QString &item, const QString &reason) const
    {
        throw EFormResourceError(m_fileName, m_tok.line, item, reason);
    }
    // Identifiers, numbers and punctuation appear in single quotes, and texts in double quotes
    // after the word "text".
    QString describe() const
    {
        switch (m_tok.type) {
        case Token::End:
            return QStringLiteral("end of file");
        case Token::Newline:
            return QStringLiteral("end of line");
        case Token::String:
            return QStringLiteral("text \"%1\"").arg(m_tok.text);
        default:
            return QStringLiteral("'%1'").arg(m_tok.text);
        }
    }
    QString expectIdent(const QString &item, const QString &what)
    {
        if (m_tok.type != Token::Ident)
            fail(item, QStringLiteral("expected %1, found %2").arg(what, describe()));
        const QString text = m_tok.text;
        advance();
        return text;
    }
    void expectPunct(const QString &item, QStringView p)
    {
        if (!isPunct(p))
            fail(item, QStringLiteral("expected '%1', found %2").arg(p, describe()));
        advance();
    }

    void block(FormNode &node)
    {
        // Errors inside a block name the component. An inherited root has no name, so its class
        // name is used instead.
        const QString item = node.name.isEmpty() ? node.className : node.name;
        expectPunct(item, u"{");
        while (true) {
            skipNewlines();
            if (isPunct(u"}")) {
                advance();
                return;
            }
            if (m_tok.type == Token::End)
                fail(item, QStringLiteral("missing '}'"));
            entry(node, item);
            // Each entry must be followed by '}', a line end or ';'. For "a = 1 b = 2" the check
            // finds 'b' and throws "expected end of line, found 'b'".
            if (!isPunct(u"}") && m_tok.type != Token::Newline && !isPunct(u";"))
                fail(item, QStringLiteral("expected end of line, found %1").arg(describe()));
        }
    }

    // Reads one entry. A dotted path followed by '=' is a property setting (Font.Size = 10). A
    // path followed by '->' and a name is an event binding. A bare name followed by ':' and a
    // class, or by '{', is a child component. Without a class, the child names an existing,
    // inherited component.
    void entry(FormNode &node, const QString &item)
    {
        // The entry keeps the line of its first name, even when its value runs across several
        // lines.
        const int line = m_tok.line;
        QString path = expectIdent(item, QStringLiteral("a property, event or component name"));
        while (isPunct(u".")) {
            advance();
            path += QLatin1Char('.') + expectIdent(item, QStringLiteral("a property name"));
        }
        if (isPunct(u"=")) {
            advance();
            node.properties.append({ path, value(item), line });
        } else if (isPunct(u"->")) {
            advance();
            const QString handler = expectIdent(item, QStringLiteral("a handler name"));
            node.events.append({ path, handler, line });
        } else if (isPunct(u":") || isPunct(u"{")) {
            if (path.contains(QLatin1Char('.')))
                fail(item, QStringLiteral("component name %1 has a dot").arg(path));
            FormNode child;
            child.name = path;
            child.line = line;
            if (isPunct(u":")) {
                advance();
                child.className = expectIdent(path, QStringLiteral("a class name"));
            }
            block(child);
            node.children.append(std::move(child));
        } else {
            fail(item,
                 QStringLiteral("expected '=', '->', ':' or '{' after %1, found %2")
                     .arg(path, describe()));
        }
    }

    // Reads one value and consumes it. It calls itself for the elements of plain lists and calls
    // block() for the items of collections.
    FormValue value(const QString &item)
    {
        FormValue v;
        switch (m_tok.type) {
        case Token::String:
            v.kind = FormValue::Kind::String;
            v.text = m_tok.text;
            advance();
            return v;
        case Token::Ident:
            v.kind = FormValue::Kind::Ident;
            v.text = m_tok.text;
            advance();
            return v;
        case Token::Integer: {
            bool ok = false;
            QString digits = m_tok.text;
            // The sign is stripped before the hex test, so "-0x10" reads the magnitude 16 in base
            // 16 and gives -16. "0X1f" gives 31, because the prefix test ignores case.
            const bool negative = digits.startsWith(QLatin1Char('-'));
            if (negative)
                digits.remove(0, 1);
            const bool hex = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
            const qint64 n = hex ? digits.mid(2).toLongLong(&ok, 16) : digits.toLongLong(&ok, 10);
            if (!ok)
                fail(item, QStringLiteral("%1 is no number").arg(m_tok.text));
            v.kind = FormValue::Kind::Integer;
            v.integer = negative ? -n : n;
            advance();
            return v;
        }
        case Token::Float: {
            bool ok = false;
            v.number = m_tok.text.toDouble(&ok);
            if (!ok)
                fail(item, QStringLiteral("%1 is no number").arg(m_tok.text));
            v.kind = FormValue::Kind::Float;
            advance();
            return v;
        }
        default:
            break;
        }
        if (!isPunct(u"["))
            fail(item, QStringLiteral("expected a value, found %1").arg(describe()));
        advance();
        skipListBlanks();
        v.kind = FormValue::Kind::List;
        // The first element decides the kind. '{' makes a collection whose every element must be a
        // block. Anything else makes a plain list, where a '{' element is refused. "[]" is an
        // empty List.
        if (isPunct(u"{"))
            v.kind = FormValue::Kind::Collection;
        while (!isPunct(u"]")) {
            if (v.kind == FormValue::Kind::Collection) {
                FormNode element;
                element.line = m_tok.line;
                // The element takes the item name only while its block is parsed, so errors inside
                // it name the enclosing component. The name is then cleared, because collection
                // items have no name.
                element.name = item;
                block(element);
                element.name.clear();
                v.items.append(std::move(element));
            } else {
                v.list.append(value(item));
            }
            skipListBlanks();
            // A comma may come just before ']', so "[1, 2,]" reads as two values.
            if (isPunct(u",")) {
                advance();
                skipListBlanks();
            } else if (!isPunct(u"]")) {
                fail(item, QStringLiteral("expected ',' or ']', found %1").arg(describe()));
            }
        }
        advance();
        return v;
    }

    // Only line ends are skipped here, not ';', so a ';' inside a list is an error.
    void skipListBlanks()
    {
        while (m_tok.type == Token::Newline)
            advance();
    }

    Lexer m_lexer;
    QString m_fileName;
    Token m_tok;
};

} // namespace

// The Parser is temporary, and text lives for the whole call, which meets the Lexer's need to keep
// a reference to it.
FormResource parseFormResource(const QString &text, const QString &fileName)
{
    return Parser(text, fileName).resource();
}

} // namespace plat
