/*
 * Parses an edit mask string into a list of positions, each either a literal character or a slot
 * that takes a class of characters, optionally required and with a forced case. Apply walks those
 * positions against a typed text with one cursor, filling slots, matching literals or supplying
 * them, and builds two results: one with literals and one with slots only. QtInputMask writes the
 * same positions out in Qt's line edit input-mask syntax. The save-literals flag and the blank
 * character come from the optional trailing ';' parts and otherwise keep their defaults.
 */
#include "platform/data/editmask.h"

namespace plat {

TEditMask::TEditMask(const QString &mask)
{
    QString body = mask;
    // "mask;flag;blank" or "mask;flag": the parts are read from the end so
    // that the mask itself may hold an escaped ";".
    const auto flagAt = [&](qsizetype at) {
        return at >= 1 && body.at(at - 1) == u';' && (body.at(at) == u'0' || body.at(at) == u'1')
            && (at < 2 || body.at(at - 2) != u'\\');
    };
    // Three-part form ending ";F;B": for "000;1;_" (size 7) the ';' is at index 5 and the flag '1'
    // at index 4, the blank becomes '_', and chopping 4 leaves "000".
    if (body.size() >= 4 && body.at(body.size() - 2) == u';' && flagAt(body.size() - 3)) {
        m_blank = body.back();
        m_saveLiterals = body.at(body.size() - 3) == u'1';
        body.chop(4);
    } else if (body.size() >= 2 && flagAt(body.size() - 1)) {
        m_saveLiterals = body.back() == u'1';
        body.chop(2);
    }
    // The case mode carries over to every following position until it is changed: 1 upper, -1
    // lower, 0 as typed.
    int caseMode = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        Position p;
        p.caseMode = caseMode;
        switch (c.unicode()) {
        case '!':
            // Case and control characters take no position, hence continue instead of break.
            continue;
        case '>':
            caseMode = 1;
            continue;
        case '<':
            // A '<' followed by '>' is the "<>" pair that resets case; the extra ++i swallows the
            // '>'.
            if (i + 1 < body.size() && body.at(i + 1) == u'>') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = -1;
            }
            continue;
        case '\\':
            // A lone '\' at the end of the mask is dropped without adding a position.
            if (++i >= body.size())
                continue;
            p.ch = body.at(i);
            break;
        case '0':
        case '9':
            p.accept = Accept::Digit;
            p.required = c == u'0';
            break;
        case '#':
            p.accept = Accept::DigitOrSign;
            break;
        case 'L':
        case 'l':
            p.accept = Accept::Letter;
            p.required = c == u'L';
            break;
        case 'A':
        case 'a':
            p.accept = Accept::Alnum;
            p.required = c == u'A';
            break;
        case 'C':
        case 'c':
            p.accept = Accept::Any;
            p.required = c == u'C';
            break;
        case '_':
            // '_' in the mask is a literal space, not a slot.
            p.ch = u' ';
            break;
        default:
            p.ch = c;
            break;
        }
        m_positions.push_back(p);
    }
}

bool TEditMask::Accepts(const Position &p, QChar c) const
{
    switch (p.accept) {
    case Accept::Digit:
        return c >= u'0' && c <= u'9';
    case Accept::DigitOrSign:
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
    case Accept::Letter:
        return c.isLetter();
    case Accept::Alnum:
        return c.isLetterOrNumber();
    case Accept::Any:
        // Any still rejects the blank character and space, which Apply treats as an empty
        // position.
        return c != m_blank && c != u' ';
    case Accept::Literal:
        // A literal never accepts here; Apply deals with literals before calling Accepts.
        break;
    }
    return false;
}

bool TEditMask::Apply(const QString &text, QString &stored, QString &reason) const
{
    // Indexed by the Accept value, so its order must follow the enum; Literal maps to the empty
    // entry.
    static const char *const wanted[]
        = { "", "a digit", "a digit or sign", "a letter", "a letter or digit", "a character" };
    QString withLiterals;
    QString slotsOnly;
    bool anyFilled = false;
    // i is the cursor into text and moves apart from k, the position index, because literals may
    // be left out of the typed text.
    qsizetype i = 0;
    for (size_t k = 0; k < m_positions.size(); ++k) {
        const Position &p = m_positions[k];
        if (p.accept == Accept::Literal) {
            // A literal is consumed only when it is typed, but it is always written to
            // withLiterals, so "12-34" and "1234" give the same result for mask "00-00".
            if (i < text.size() && text.at(i) == p.ch)
                ++i;
            withLiterals += p.ch;
            continue;
        }
        QChar out = u' ';
        const QChar c = i < text.size() ? text.at(i) : QChar(u' ');
        // Running past the end of the text counts as empty, so a short text leaves the trailing
        // positions empty.
        const bool blank = i >= text.size() || c == m_blank || c == u' ';
        if (!blank && Accepts(p, c)) {
            // The case mode of the position decides upper, lower or as typed.
            out = p.caseMode > 0 ? c.toUpper() : (p.caseMode < 0 ? c.toLower() : c);
            anyFilled = true;
            ++i;
        } else if (!blank) {
            // A literal typed early skips the optional positions before it.
            size_t next = k + 1;
            while (next < m_positions.size() && m_positions[next].accept != Accept::Literal)
                ++next;
            // For mask "99-00" and text "5-12": position 1 takes '5', position 2 sees '-', which
            // is the next literal, so the optional slot stays empty and i does not move; the
            // literal then consumes '-', giving "5 -12".
            const bool skips
                = !p.required && next < m_positions.size() && m_positions[next].ch == c;
            // A required slot, or a character that is not the next literal, fails with the 1-based
            // position.
            if (!skips) {
                reason = QStringLiteral("position %1 takes %2, not '%3'")
                             .arg(k + 1)
                             .arg(QLatin1String(wanted[int(p.accept)]))
                             .arg(c);
                return false;
            }
        } else {
            // An empty required slot fails; for example "12" against mask "000" fails at position
            // 3.
            if (p.required) {
                reason = QStringLiteral("position %1 needs %2")
                             .arg(k + 1)
                             .arg(QLatin1String(wanted[int(p.accept)]));
                return false;
            }
            // A typed blank or space is consumed as the empty slot; past the end there is nothing
            // to consume.
            if (i < text.size())
                ++i;
        }
        withLiterals += out;
        slotsOnly += out;
    }
    // Text left over after the last position means it is longer than the mask.
    if (i < text.size()) {
        reason = QStringLiteral("it is longer than the mask");
        return false;
    }
    // When no slot was filled the result is an empty string, even if literals would have been
    // saved.
    stored = !anyFilled ? QString() : (m_saveLiterals ? withLiterals : slotsOnly);
    return true;
}

QString TEditMask::QtInputMask() const
{
    // An empty result is what Qt reads as no input mask.
    if (m_positions.empty())
        return QString();
    QString out;
    int caseMode = 0;
    for (const Position &p : m_positions) {
        // A case marker is written only where the mode changes; '!' turns Qt's case conversion
        // off.
        if (p.caseMode != caseMode) {
            out += p.caseMode > 0 ? u'>' : (p.caseMode < 0 ? u'<' : u'!');
            caseMode = p.caseMode;
        }
        switch (p.accept) {
        case Accept::Literal:
            // Qt reads these as mask characters; a literal one is escaped.
            if (QStringLiteral("AaNnXx90Dd#HhBb<>!\\;[]{}").contains(p.ch))
                out += u'\\';
            out += p.ch;
            break;
        case Accept::Digit:
            // Qt's letters differ from this mask's: '9' is a required and '0' an optional digit,
            // 'A'/'a' letters, 'N'/'n' letters or digits, 'X'/'x' any character.
            out += p.required ? u'9' : u'0';
            break;
        case Accept::DigitOrSign:
            out += u'#';
            break;
        case Accept::Letter:
            out += p.required ? u'A' : u'a';
            break;
        case Accept::Alnum:
            out += p.required ? u'N' : u'n';
            break;
        case Accept::Any:
            out += p.required ? u'X' : u'x';
            break;
        }
    }
    // The blank character follows ';' as Qt's fill character.
    return out + u';' + m_blank;
}

} // namespace plat
