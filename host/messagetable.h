#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

namespace halden {

//! Languages of the message texts.
enum class TMessageLanguage { Simplified, Traditional, English };

//! The language of an interface code page: "950" Traditional, "437"
//! English, anything else Simplified.
TMessageLanguage LanguageOfCodePage(const QString &codePage);

//! The host's coded messages: a text per kind letter and six-digit code in
//! three languages, shipped with the host (messages.tsv, compiled in).
class TMessageTable
{
public:
    //! The shipped table.
    static const TMessageTable &Shipped();
    //! A table from text in the shipped form; malformed lines are skipped.
    static TMessageTable Parse(const QString &text);

    //! The text of (kind, code); kind "T" reads the "E" text. Unknown codes
    //! give a text naming the code, never an empty one.
    QString Text(const QString &kind, const QString &code, TMessageLanguage language) const;
    //! Whether (kind, code) has an entry.
    bool Contains(const QString &kind, const QString &code) const;
    //! The "kind;code" keys of every entry.
    QStringList Keys() const { return m_texts.keys(); }

private:
    static QString key(const QString &kind, const QString &code);
    QHash<QString, std::array<QString, 3>> m_texts;
};

} // namespace halden
