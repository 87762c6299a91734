/*
 * Maps an interface code page to a message language and holds the shipped coded messages in a hash
 * keyed by "kind;code", each entry keeping one text per language. Shipped parses the compiled-in
 * resource once, and Parse, Text and Contains all build keys through key(), so lookups ignore case
 * and surrounding spaces.
 */
#include "messagetable.h"

#include <QFile>

#include <array>

namespace halden {

TMessageLanguage LanguageOfCodePage(const QString &codePage)
{
    if (codePage.trimmed() == u"950")
        return TMessageLanguage::Traditional;
    if (codePage.trimmed() == u"437")
        return TMessageLanguage::English;
    return TMessageLanguage::Simplified;
}

QString TMessageTable::key(const QString &kind, const QString &code)
{
    QString k = kind.trimmed().toUpper();
    // Both stored lines and lookups pass through here, so kind "T" shares the "E" text; e.g. ("
    // t", "000123 ") becomes "E;000123".
    if (k == u"T")
        k = QStringLiteral("E");
    return k + u';' + code.trimmed();
}

const TMessageTable &TMessageTable::Shipped()
{
    // Function-local static: the resource is read once per process. If it cannot be opened, the
    // table stays empty and Text gives only undefined-code texts.
    static const TMessageTable table = [] {
        QFile file(QStringLiteral(":/halden/messages.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return TMessageTable();
        return Parse(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

TMessageTable TMessageTable::Parse(const QString &text)
{
    TMessageTable table;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList parts = QString(line).remove(u'\r').split(u'\t');
        if (parts.size() != 5 || parts[0].size() != 1 || parts[1].size() != 6)
            continue;
        table.m_texts.insert(key(parts[0], parts[1]), { parts[2], parts[3], parts[4] });
    }
    return table;
}

bool TMessageTable::Contains(const QString &kind, const QString &code) const
{
    return m_texts.contains(key(kind, code));
}

QString TMessageTable::Text(const QString &kind, const QString &code,
                            TMessageLanguage language) const
{
    const auto it = m_texts.constFind(key(kind, code));
    // The enum value indexes the array: Simplified 0, Traditional 1, English 2. These match line
    // columns 3 to 5 as Parse stores them.
    if (it != m_texts.constEnd())
        return (*it)[size_t(language)];
    const QString k = key(kind, code);
    switch (language) {
    case TMessageLanguage::Traditional:
        return QStringLiteral("未定義的訊息代碼 %1").arg(k);
    case TMessageLanguage::English:
        return QStringLiteral("Undefined message code %1").arg(k);
    default:
        return QStringLiteral("未定义的信息代码 %1").arg(k);
    }
}

} // namespace halden
