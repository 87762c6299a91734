#pragma once

#include <QString>

#include <vector>

namespace plat {

//! An edit mask "mask;save literals;blank". In the mask, "0" is a required
//! digit, "9" an optional digit, "#" an optional digit or sign, "L"/"l" a
//! required/optional letter, "A"/"a" a required/optional letter or digit,
//! "C"/"c" any required/optional character; ">" and "<" turn what follows
//! to upper or lower case ("<>" stops it), "\" makes the next character a
//! literal, "!" is accepted and ignored; any other character is a literal.
//! "1" as save-literals flag (the default) keeps the literals in the text
//! stored; the blank character (default "_") marks an empty position.
class TEditMask
{
public:
    explicit TEditMask(const QString &mask);

    bool IsEmpty() const { return m_positions.empty(); }
    bool SaveLiterals() const { return m_saveLiterals; }
    QChar Blank() const { return m_blank; }
    //! Fits a text to the mask: a literal may be typed or left out, a
    //! literal typed early leaves the optional positions before it empty,
    //! an empty position is a blank or a space, and a short text leaves the
    //! last positions empty. `stored` gets the text as it is kept (empty
    //! positions as spaces, literals only when saved; empty when every
    //! position is empty); false with `reason` when the text does not fit.
    bool Apply(const QString &text, QString &stored, QString &reason) const;
    //! The same mask as a Qt line edit's input mask (empty for no mask).
    QString QtInputMask() const;

private:
    enum class Accept : quint8 { Literal, Digit, DigitOrSign, Letter, Alnum, Any };
    struct Position
    {
        Accept accept = Accept::Literal;
        bool required = false;
        QChar ch; // the literal
        int caseMode = 0; // 1 upper, -1 lower
    };
    bool Accepts(const Position &p, QChar c) const;

    std::vector<Position> m_positions;
    bool m_saveLiterals = true;
    QChar m_blank = u'_';
};

} // namespace plat
