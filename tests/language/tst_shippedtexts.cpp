// The program's own Simplified Chinese texts on a Traditional Chinese
// interface: through the translator library and through the Language table,
// each converts to Big5 without losing a character, and back.

#include "language/languagetable.h"
#include "language/translator.h"
#include "platform/core/codepage.h"
#include "testenv.h"

#include <QDirIterator>
#include <QFile>

#include <functional>
#include <gtest/gtest.h>

namespace {

// One text to check, together with its file and line so a failure can name them.
struct ShippedText
{
    QString where; // file:line
    QString text;
};

// ZAMI_SOURCE_DIR is a string literal, so it joins the slash at compile time.
QString sourcePath(const QString &relative)
{
    return QStringLiteral(ZAMI_SOURCE_DIR "/") + relative;
}

// An unreadable file gives no lines rather than a failure, so a missing message table shows up
// only in AreFoundInTheTree's counts.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

bool hasChinese(const QString &text)
{
    // Any UTF-16 unit at or above 0x2E80 counts, which also takes in full-width punctuation and
    // surrogate halves.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x2E80; });
}

// Every line with Chinese of the Simplified language files and the form
// resources, and the Simplified column of the host's message table.
QList<ShippedText> shippedSimplifiedTexts()
{
    QList<ShippedText> texts;
    // Folders are searched recursively, and each matching line is trimmed so that indentation
    // takes no part in the conversion.
    const auto addLines = [&texts](const QString &folder, const QString &pattern) {
        QDirIterator files(sourcePath(folder), { pattern }, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QStringList lines = fileLines(path);
            for (int i = 0; i < lines.size(); ++i) {
                if (hasChinese(lines[i]))
                    texts.append(
                        { QStringLiteral("%1:%2").arg(path).arg(i + 1), lines[i].trimmed() });
            }
        }
    };
    addLines(QStringLiteral("MultiLanguage/CHS"), QStringLiteral("*.Lng"));
    addLines(QStringLiteral("forms"), QStringLiteral("*.form"));

    const QString table = sourcePath(QStringLiteral("host/messages.tsv"));
    const QStringList lines = fileLines(table);
    for (int i = 0; i < lines.size(); ++i) {
        // The table is tab-separated. Only rows not starting with '#' and having at least five
        // columns are taken, with column 2 as the Simplified text.
        const QStringList columns = lines[i].split(QLatin1Char('\t'));
        if (!lines[i].startsWith(QLatin1Char('#')) && columns.size() >= 5 && hasChinese(columns[2]))
            texts.append({ QStringLiteral("%1:%2").arg(table).arg(i + 1), columns[2] });
    }
    return texts;
}

using Conversion = std::function<QByteArray(const QByteArray &)>;

// Checks one way there and back; a character that became "?" is named.
void expectBig5AndBack(const ShippedText &shipped, const Conversion &toBig5, const Conversion &toGb)
{
    // The source must first survive GBK and back; otherwise a character outside GBK would be
    // blamed on the Big5 step.
    const QByteArray gb = plat::encodeToCodePage(shipped.text, plat::CodePage::Gbk);
    ASSERT_EQ(plat::decodeFromCodePage(gb, plat::CodePage::Gbk), shipped.text)
        << shipped.where.toStdString() << ": not a GB text";
    const QByteArray big5 = toBig5(gb);
    const QString traditional = plat::decodeFromCodePage(big5, plat::CodePage::Big5);
    // Equal lengths let the loop below pair each converted character with the source character at
    // the same position; a conversion that merged or split characters stops here.
    ASSERT_EQ(traditional.size(), shipped.text.size())
        << shipped.where.toStdString() << ": " << traditional.toStdString();
    QString lost;
    for (qsizetype i = 0; i < traditional.size(); ++i) {
        // A '?' that was not '?' in the source marks a character Big5 could not hold; for example,
        // if 简体 became ?體, then 简 is recorded as lost.
        if (traditional[i] == u'?' && shipped.text[i] != u'?')
            lost += shipped.text[i];
    }
    EXPECT_TRUE(lost.isEmpty()) << shipped.where.toStdString() << ": " << lost.toStdString()
                                << " lost in " << traditional.toStdString();
    // The way back starts from the Big5 bytes, not the decoded text, and must give the source
    // exactly.
    EXPECT_EQ(plat::decodeFromCodePage(toGb(big5), plat::CodePage::Gbk), shipped.text)
        << shipped.where.toStdString() << " back from " << traditional.toStdString();
}

} // namespace

TEST(ShippedTexts, AreFoundInTheTree)
{
    const QList<ShippedText> texts = shippedSimplifiedTexts();
    const auto from = [&texts](const char *file) {
        return std::count_if(texts.cbegin(), texts.cend(), [file](const ShippedText &t) {
            return t.where.contains(QLatin1String(file));
        });
    };
    // Each source must yield texts, and the message table more than ten, so a moved or renamed
    // file fails here instead of checking nothing.
    EXPECT_GT(from("/MultiLanguage/CHS/"), 0);
    EXPECT_GT(from("/forms/"), 0);
    EXPECT_GT(from("/host/messages.tsv"), 10);
}

TEST(ShippedTexts, ConvertToBig5AndBackThroughTheLibrary)
{
    // TTranslator throws if the library or one of its conversion entries cannot be loaded, as
    // tst_translator shows.
    const zami::TTranslator translator(zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"));
    for (const ShippedText &text : shippedSimplifiedTexts())
        expectBig5AndBack(
            text, [&](const QByteArray &gb) { return translator.GBtoBIG5(gb); },
            [&](const QByteArray &big5) { return translator.BIG5toGB(big5); });
}

TEST(ShippedTexts, ConvertToBig5AndBackThroughTheLanguageTable)
{
    zt::ScopedRegistry reg;
    // The build tree holds the generated Language file.
    reg.setOrvane(QStringLiteral("ClientPath"), zt::buildDir());
    // Unloading first keeps tables loaded from another folder by an earlier test from being
    // reused.
    zami::UnloadLanguageTables();
    // An explicit load makes a missing file fail at once; a lazy load would instead fall back to
    // the system and only show a message.
    ASSERT_TRUE(zami::LoadLanguageTables());
    for (const ShippedText &text : shippedSimplifiedTexts())
        expectBig5AndBack(text, zami::TableGBToBig5, zami::TableBig5ToGB);
    // Unloaded again so later tests start without these tables.
    zami::UnloadLanguageTables();
}

// The forms Taiwan's users write, where Big5 lacks the plain Traditional ones.
TEST(ShippedTexts, TakeTheTaiwanForms)
{
    const zami::TTranslator translator(zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"));
    const struct
    {
        const char *simplified;
        const char *traditional;
    } cases[] = {
        { "保存为", "保存為" }, { "启用颜色管理", "啟用顏色管理" },
        { "开启", "開啟" },     { "群组", "群組" },
        { "看着", "看著" },
    };
    // Only the library path is checked for these forms.
    for (const auto &c : cases) {
        const QByteArray big5 = translator.GBtoBIG5(
            plat::encodeToCodePage(QString::fromUtf8(c.simplified), plat::CodePage::Gbk));
        // The result is decoded from Big5 so the expectation can be written as UTF-8 text.
        EXPECT_EQ(plat::decodeFromCodePage(big5, plat::CodePage::Big5),
                  QString::fromUtf8(c.traditional));
    }
}
