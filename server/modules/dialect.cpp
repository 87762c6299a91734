/*
 * Turns a client's SQL text into the target engine's dialect, or throws ESqlRefused. tokenize()
 * splits the text into tokens whose texts, joined, give back the statement. run() then makes
 * several passes over the significant tokens: the length cap, a single statement, the allowed
 * verb, bracket nesting, the forbidden words and names, and the protected table a change targets.
 * Its last pass rewrites into one output string per token, so a rewrite can clear, replace or wrap
 * single tokens. appendAt queues " LIMIT n" clauses before the bracket that closes their SELECT.
 * The public translate methods differ only in the Mode they pass.
 */
#include "dialect.h"

#include "schema.h"

#include <QList>
#include <QSet>

namespace zami::server {

namespace {

// One lexical piece. Strings are stored as a plain '...' literal and plain quoted names are stored
// unquoted, so later checks see one spelling.
struct Token
{
    enum Kind { Space, Comment, Word, Number, String, Symbol, Param };
    Kind kind;
    QString text;
    //! Word written with the "$$" database prefix.
    bool dbPrefix = false;
};

// "#" and "@" start words, so "#tmp" and "@v" stay whole tokens.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#' || c == u'@';
}
// "$" may occur inside a word but not start one: a leading "$$" is handled as the database prefix.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$';
}

// Throws ESqlRefused on a block comment, text literal or quoted name that is never closed.
// Example: "SELECT [a b]" gives Word SELECT, Space " ", Word "\"a b\"".
QList<Token> tokenize(const QString &s)
{
    QList<Token> tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto refuse = [](const char *what) { throw ESqlRefused(QString::fromLatin1(what)); };
    while (i < n) {
        const QChar c = s[i];
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            tokens.append({ Token::Space, s.mid(start, i - start) });
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // The newline is not part of the comment; it becomes the next Space token.
            while (i < n && s[i] != u'\n')
                ++i;
            tokens.append({ Token::Comment, s.mid(start, i - start) });
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                refuse("The statement has a comment without its end");
            i = end + 2;
            tokens.append({ Token::Comment, s.mid(start, i - start) });
        } else if (c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'')) {
            // N'...' is the same text here: every string is Unicode.
            i += c == u'\'' ? 1 : 2;
            // Doubled quotes inside stay doubled and an N prefix is dropped, so both engines read
            // the same literal.
            QString text = QStringLiteral("'");
            for (;;) {
                if (i >= n)
                    refuse("The statement has a text literal without its closing quote");
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        text += QStringLiteral("''");
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            tokens.append({ Token::String, text + u'\'' });
        } else if (c == u'"' || c == u'[') {
            // A quoted name ends at the first closing character: no escape inside the source name
            // is recognised.
            const QChar close = c == u'"' ? u'"' : u']';
            const qsizetype end = s.indexOf(close, i + 1);
            if (end < 0)
                refuse("The statement has a quoted name without its closing quote");
            const QString name = s.mid(i + 1, end - i - 1);
            i = end + 1;
            // [KVRMA] becomes the bare word KVRMA, so table and word checks cannot be avoided by
            // quoting. [Order Date] stays quoted as "Order Date".
            bool plain = !name.isEmpty() && isWordStart(name[0]);
            for (QChar ch : name)
                plain = plain && isWordChar(ch);
            // Names are created unquoted, so a plain quoted name is the same name.
            tokens.append(
                { Token::Word, plain ? name : u'"' + QString(name).replace(u'"', "\"\"") + u'"' });
        } else if (c == u'$' && i + 1 < n && s[i + 1] == u'$') {
            // The "$$" itself is dropped; only dbPrefix records it.
            i += 2;
            const qsizetype wordStart = i;
            while (i < n && isWordChar(s[i]))
                ++i;
            if (i == wordStart)
                refuse("\"$$\" must be followed by a table name");
            tokens.append({ Token::Word, s.mid(wordStart, i - wordStart), true });
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            tokens.append({ Token::Word, s.mid(start, i - start) });
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            // Digits and dots are taken greedily, so "1.2.3" is one Number token.
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                ++i;
                if (i < n && (s[i] == u'+' || s[i] == u'-'))
                    ++i;
                while (i < n && s[i].isDigit())
                    ++i;
            }
            tokens.append({ Token::Number, s.mid(start, i - start) });
        } else if (c == u'?') {
            ++i;
            tokens.append({ Token::Param, QStringLiteral("?") });
        } else {
            // Any other character is a one-character Symbol, including "(", ")", "." and ";".
            // These pairs are kept whole so that "<>" is never read as "<" followed by ">".
            static const QStringList twoChars { "<>", "<=", ">=", "!=", "||", "!<", "!>" };
            const QStringView two = QStringView(s).mid(i, 2);
            if (twoChars.contains(two)) {
                i += 2;
                tokens.append({ Token::Symbol, two.toString() });
            } else {
                ++i;
                tokens.append({ Token::Symbol, QString(c) });
            }
        }
    }
    return tokens;
}

// Compared against upper-cased whole words in Query, Change and Fragment mode, except after a ".".
const QSet<QString> &forbiddenWords()
{
    static const QSet<QString> words {
        "INSERT",   "UPDATE",     "DELETE",    "MERGE",    "UPSERT", "DROP",      "CREATE",
        "ALTER",    "TRUNCATE",   "ATTACH",    "DETACH",   "PRAGMA", "EXEC",      "EXECUTE",
        "GRANT",    "REVOKE",     "INTO",      "UNION",    "EXCEPT", "INTERSECT", "COPY",
        "VACUUM",   "REINDEX",    "ANALYZE",   "LOCK",     "SET",    "RESET",     "BEGIN",
        "COMMIT",   "ROLLBACK",   "SAVEPOINT", "RELEASE",  "CALL",   "DO",        "LISTEN",
        "NOTIFY",   "LOAD",       "DECLARE",   "FETCH",    "CLOSE",  "PREPARE",   "DEALLOCATE",
        "SHUTDOWN", "CHECKPOINT", "DISCARD",   "SECURITY", "OWNER",
    };
    return words;
}

// An exact function name or a prefix match: "SQLITE_MASTER" is refused through the "SQLITE_"
// prefix.
bool isForbiddenName(const QString &upper)
{
    static const QSet<QString> functions {
        "LOAD_EXTENSION",  "READFILE",     "WRITEFILE",      "FTS3_TOKENIZER", "SET_CONFIG",
        "CURRENT_SETTING", "QUERY_TO_XML", "TABLE_TO_XML",   "CURSOR_TO_XML",  "DATABASE_TO_XML",
        "SCHEMA_TO_XML",   "OPENROWSET",   "OPENDATASOURCE", "OPENQUERY",
    };
    static const QStringList prefixes { "PG_", "LO_", "DBLINK", "SQLITE_", "INFORMATION_SCHEMA",
                                        "XP_", "SP_" };
    if (functions.contains(upper))
        return true;
    for (const QString &p : prefixes) {
        if (upper.startsWith(p))
            return true;
    }
    return false;
}

// Tables whose rows decide who may do what; clients never write them.
bool isProtectedTable(const QString &upper)
{
    return upper == u"KVRMA" || upper == u"KVRMB" || upper == u"KVRMF" || upper == u"ADMSD";
}

// Lets isTextOperand treat a call such as UPPER(x) as text when it stands beside "+".
bool isStringFunction(const QString &upper)
{
    static const QSet<QString> names { "SUBSTRING", "SUBSTR", "UPPER",   "LOWER",  "LTRIM",
                                       "RTRIM",     "TRIM",   "REPLACE", "LEFT",   "RIGHT",
                                       "CHAR",      "NCHAR",  "STR",     "CONVERT" };
    return names.contains(upper);
}

} // namespace

SqlDialect::SqlDialect(Target target, QString database)
    : m_target(target)
    , m_database(std::move(database))
{ }

// Mode::Any skips the word and table checks, but the length cap, the single-";" rule and bracket
// balance still apply.
QString SqlDialect::translate(const QString &sql) const
{
    return run(sql, Mode::Any);
}
QString SqlDialect::translateQuery(const QString &sql) const
{
    return run(sql, Mode::Query);
}
QString SqlDialect::translateChange(const QString &sql) const
{
    return run(sql, Mode::Change);
}
QString SqlDialect::translateFragment(const QString &fragment) const
{
    return run(fragment, Mode::Fragment);
}

// Each refusal throws before any rewriting takes place, so a refused text yields no partial
// result.
QString SqlDialect::run(const QString &sql, Mode mode) const
{
    if (sql.size() > MaxStatementLength)
        throw ESqlRefused(QStringLiteral("The statement is %1 characters long; at most %2 are "
                                         "accepted")
                              .arg(sql.size())
                              .arg(MaxStatementLength));
    QList<Token> tokens = tokenize(sql);
    const bool pg = m_target == Target::PostgreSQL;

    // One statement per text: a single trailing ";" of a whole statement is
    // tolerated and dropped, any other one is refused.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Symbol || tokens[i].text != u";")
            continue;
        bool trailing = true;
        for (qsizetype j = i + 1; j < tokens.size(); ++j)
            trailing
                = trailing && (tokens[j].kind == Token::Space || tokens[j].kind == Token::Comment);
        if (!trailing || mode == Mode::Fragment)
            throw ESqlRefused(QStringLiteral("Only one statement is allowed: \";\" is refused"));
        tokens.remove(i, tokens.size() - i);
        break;
    }

    // Significant tokens, for looking at neighbours; words also upper-cased,
    // once, as every step below compares them so.
    QList<qsizetype> sig;
    QList<QString> upperWords;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Comment) {
            if (mode == Mode::Fragment)
                throw ESqlRefused(QStringLiteral("Comments are not allowed in a condition"));
            tokens[i] = { Token::Space, QStringLiteral(" ") };
        }
        if (tokens[i].kind != Token::Space) {
            sig.append(i);
            // upperWords runs parallel to sig. A non-word gets an empty string, so an empty
            // upper(s) means "not a word".
            upperWords.append(tokens[i].kind == Token::Word ? tokens[i].text.toUpper() : QString());
        }
    }
    static const QString none;
    // Positions outside sig give the empty string, so neighbour checks at either end need no
    // bounds tests.
    auto upper = [&](qsizetype s) -> const QString & {
        return s >= 0 && s < sig.size() ? upperWords[s] : none;
    };
    auto symbol = [&](qsizetype s) -> QStringView {
        return s >= 0 && s < sig.size() && tokens[sig[s]].kind == Token::Symbol
            ? QStringView(tokens[sig[s]].text)
            : QStringView();
    };

    if (mode == Mode::Query && upper(0) != u"SELECT")
        throw ESqlRefused(QStringLiteral("Only a SELECT statement may be run here"));
    const QString verb = upper(0);
    if (mode == Mode::Change && verb != u"INSERT" && verb != u"UPDATE" && verb != u"DELETE")
        throw ESqlRefused(
            QStringLiteral("Only INSERT, UPDATE and DELETE statements may be run here"));

    // Bracket depth is checked in every mode; the word checks below are skipped only in Mode::Any.
    int depth = 0;
    for (qsizetype s = 0; s < sig.size(); ++s) {
        const Token &t = tokens[sig[s]];
        if (t.kind == Token::Symbol && t.text == u"(" && ++depth > MaxNesting)
            throw ESqlRefused(QStringLiteral("The statement nests brackets deeper than %1 levels")
                                  .arg(MaxNesting));
        if (t.kind == Token::Symbol && t.text == u")" && --depth < 0)
            throw ESqlRefused(QStringLiteral("The statement closes a bracket it never opened"));
        if (t.kind != Token::Word || mode == Mode::Any)
            continue;
        const QString &word = upper(s);
        // A word after "." is part of a qualified name, so a column named like a keyword can still
        // be used as t.SET.
        const bool afterDot = symbol(s - 1) == u".";
        if (!afterDot && isForbiddenName(word))
            throw ESqlRefused(
                QStringLiteral("\"%1\" may not be used in a client statement").arg(t.text));
        // In a change, the verb is accepted only as the first word; a second INSERT, UPDATE or
        // DELETE anywhere is refused.
        if (mode == Mode::Change && (word == u"INSERT" || word == u"UPDATE" || word == u"DELETE")) {
            if (s != 0)
                throw ESqlRefused(QStringLiteral("Only one data change per statement is allowed"));
            continue;
        }
        // INTO is accepted only as the second word and SET only in an UPDATE; elsewhere both stay
        // forbidden.
        if (mode == Mode::Change
            && ((word == u"INTO" && s == 1) || (word == u"SET" && verb == u"UPDATE")))
            continue;
        // ATTACH is also a table: only the statement (at the start, or with
        // DATABASE or a file name after it) is refused.
        if ((word == u"ATTACH" || word == u"DETACH") && s > 0 && upper(s + 1) != u"DATABASE"
            && !(s + 1 < sig.size() && tokens[sig[s + 1]].kind == Token::String))
            continue;
        if (forbiddenWords().contains(word) && !afterDot)
            throw ESqlRefused(QStringLiteral("\"%1\" is not allowed in %2")
                                  .arg(t.text,
                                       mode == Mode::Fragment ? QStringLiteral("a condition")
                                                              : QStringLiteral("this statement")));
    }
    if (depth != 0)
        throw ESqlRefused(QStringLiteral("The statement leaves a bracket open"));
    // The target is found after the verb, skipping FROM or INTO and a "db..": in "DELETE FROM
    // zami..KVRMA", at moves 1→2→5 and lands on KVRMA.
    if (mode == Mode::Change) {
        // The table changed: after UPDATE, DELETE [FROM] or INSERT INTO.
        qsizetype at = 1;
        if (upper(at) == u"FROM" || upper(at) == u"INTO")
            ++at;
        if (upper(at + 1).isEmpty() && symbol(at + 1) == u"." && symbol(at + 2) == u".")
            at += 3;
        if (isProtectedTable(upper(at)))
            throw ESqlRefused(QStringLiteral("The table %1 cannot be changed by a client statement")
                                  .arg(tokens[sig[at]].text));
    }

    // Rewrite. Output pieces stay one per token so that later steps can wrap
    // what was already written.
    QStringList out;
    // Spaces get entries too, so blanking a token and the spaces after it removes them from the
    // result.
    out.reserve(tokens.size());
    for (const Token &t : tokens)
        out.append(t.text);

    auto sigText = [&](qsizetype s) { return tokens[sig[s]].text; };
    auto blank = [&](qsizetype s) { out[sig[s]].clear(); };

    // For each closing bracket, its opening one, and for every token the ")"
    // that closes the innermost bracket around it (where a SELECT there
    // ends), or the end. One pass: nesting adds nothing to the cost.
    QList<qsizetype> match(sig.size(), -1);
    // With "SELECT TOP 5 a FROM (SELECT TOP 2 b FROM t) x", the inner TOP's enclosingOpen is the
    // "(" and closeOf gives its ")". " LIMIT 2" is therefore queued there, and " LIMIT 5" is
    // queued at sig.size(), the end.
    QList<qsizetype> enclosingOpen(sig.size(), -1);
    QList<qsizetype> closeOf(sig.size(), sig.size());
    {
        QList<qsizetype> stack;
        for (qsizetype s = 0; s < sig.size(); ++s) {
            if (symbol(s) == u")" && !stack.isEmpty()) {
                match[s] = stack.takeLast();
                closeOf[match[s]] = s;
            }
            if (!stack.isEmpty())
                enclosingOpen[s] = stack.last();
            if (symbol(s) == u"(")
                stack.append(s);
        }
    }
    auto scopeEnd = [&](qsizetype s) {
        return enclosingOpen[s] < 0 ? sig.size() : closeOf[enclosingOpen[s]];
    };
    // Slot s is emitted just before token sig[s]. The extra last slot is emitted after all tokens.
    QList<QString> appendAt(sig.size() + 1);

    // before is true for the operand left of "+" and false for the one right of it. On the left, a
    // ")" counts as text when it closes a string function call. On the right, a qualified name
    // such as t.name is walked to its last part "name".
    auto isTextOperand = [&](qsizetype s, bool before) -> bool {
        if (s < 0 || s >= sig.size())
            return false;
        const Token &t = tokens[sig[s]];
        if (t.kind == Token::String)
            return true;
        // match[s] > 0 ensures the "(" has a token before it that could be the function name.
        if (before && symbol(s) == u")" && match[s] > 0)
            return isStringFunction(upper(match[s] - 1));
        if (!before && t.kind == Token::Word && symbol(s + 1) == u"(")
            return isStringFunction(t.text.toUpper());
        if (t.kind == Token::Word) {
            // A qualified name: the column is its last part.
            qsizetype last = s;
            if (!before) {
                while (symbol(last + 1) == u"." && upper(last + 2) != QString())
                    last += 2;
            }
            return isTextColumn(tokens[sig[last]].text);
        }
        return false;
    };

    for (qsizetype s = 0; s < sig.size(); ++s) {
        const Token &t = tokens[sig[s]];
        const QString &word = upper(s);

        // db..table: the session's own database only.
        if (t.kind == Token::Word && symbol(s + 1) == u"." && symbol(s + 2) == u"."
            && upper(s + 3) != QString()) {
            if (t.text.compare(m_database, Qt::CaseInsensitive) != 0)
                throw ESqlRefused(
                    QStringLiteral("The database %1 is not this session's database %2")
                        .arg(t.text, m_database));
            for (qsizetype k = sig[s]; k < sig[s + 3]; ++k)
                out[k].clear();
            s += 2;
            continue;
        }
        // Only "TOP <number>" after SELECT or DISTINCT is rewritten: "SELECT TOP 10 a FROM t"
        // becomes "SELECT a FROM t LIMIT 10".
        if (word == u"TOP" && s > 0 && (upper(s - 1) == u"SELECT" || upper(s - 1) == u"DISTINCT")
            && s + 1 < sig.size() && tokens[sig[s + 1]].kind == Token::Number) {
            appendAt[scopeEnd(s)] += QStringLiteral(" LIMIT ") + sigText(s + 1);
            // TOP, its number and the blanks after them go.
            const qsizetype end = s + 2 < sig.size() ? sig[s + 2] : tokens.size();
            for (qsizetype k = sig[s]; k < end; ++k)
                out[k].clear();
            ++s;
            continue;
        }
        // Renames apply only to a word directly followed by "(". SUBSTRING stays as it is on
        // PostgreSQL. GETDATE must have empty brackets, which are blanked along with it.
        if (t.kind == Token::Word && symbol(s + 1) == u"(") {
            if (word == u"SUBSTRING" && !pg)
                out[sig[s]] = QStringLiteral("SUBSTR");
            else if (word == u"ISNULL")
                out[sig[s]] = QStringLiteral("COALESCE");
            else if (word == u"LEN")
                out[sig[s]] = QStringLiteral("LENGTH");
            else if (word == u"GETDATE" && symbol(s + 2) == u")") {
                out[sig[s]] = pg ? QStringLiteral("LOCALTIMESTAMP(0)")
                                 : QStringLiteral("DATETIME('now','localtime')");
                blank(s + 1);
                blank(s + 2);
                s += 2;
            }
            continue;
        }
        // "+" becomes "||" when either side looks like text; between two numbers it stays an
        // addition.
        if (t.kind == Token::Symbol && t.text == u"+"
            && (isTextOperand(s - 1, true) || isTextOperand(s + 1, false))) {
            out[sig[s]] = QStringLiteral("||");
            continue;
        }
        // On PostgreSQL, LIKE becomes ILIKE, so matching ignores letter case. With a numeric
        // column, "t.qty LIKE '1%'" becomes "CAST(t.qty AS TEXT) ILIKE '1%'": begin walks back to
        // "t", while the column check uses "qty".
        if (word == u"LIKE" && pg) {
            out[sig[s]] = QStringLiteral("ILIKE");
            // A number compared with a pattern is compared as its text.
            qsizetype first = s - 1;
            if (upper(first) == u"NOT")
                --first;
            qsizetype begin = first;
            while (begin >= 2 && symbol(begin - 1) == u"." && !upper(begin - 2).isEmpty())
                begin -= 2;
            if (first >= 0 && !upper(first).isEmpty() && isNumericColumn(sigText(first))) {
                out[sig[begin]].prepend(QStringLiteral("CAST("));
                out[sig[first]].append(QStringLiteral(" AS TEXT)"));
            }
        }
    }

    QString result;
    // Queued LIMIT text for slot s comes out before the token that opens it, usually the ")"
    // ending the SELECT.
    for (qsizetype s = 0, i = 0; i < tokens.size(); ++i) {
        while (s < sig.size() && sig[s] < i)
            ++s;
        if (s < sig.size() && sig[s] == i && !appendAt[s].isEmpty())
            result += appendAt[s];
        result += out[i];
    }
    result += appendAt[sig.size()];
    return result;
}

} // namespace zami::server
