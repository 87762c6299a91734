/*
 * Tests TTranslator, which loads the Kvlanguage shared library from the build tree. It exposes the
 * library's whole-string GB and Big5 conversions, its per-character entries and its SaveOrder
 * entry, which writes a Language file. Load failures are checked with fixture libraries, each
 * built without one entry. dlopen with RTLD_NOLOAD then tells whether a library is still mapped
 * after the translator is gone. The string conversions run as a parameterised suite, and each case
 * builds its own translator.
 */
#include "language/translator.h"
#include "platform/core/exception.h"
#include "testenv.h"

#include <QFile>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

QString libraryPath()
{
    return zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so");
}

// Fixtures are named after the entry they lack; for example, "saveorder" gives
// .../tests/language/Kvlanguage_without_saveorder.so.
QString fixturePath(const char *missingEntry)
{
    return zt::buildDir() + QStringLiteral("/tests/language/Kvlanguage_without_")
        + QLatin1String(missingEntry) + QStringLiteral(".so");
}

bool isLoaded(const QString &path)
{
    // RTLD_NOLOAD only returns a handle if the library is already mapped and never loads it. The
    // handle adds a reference, so it is closed at once to leave the count as it was.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Builds and drops a translator, returning the exception's message, or an empty string when
// loading succeeded.
QString failureOf(const QString &library)
{
    try {
        zami::TTranslator translator(library);
    } catch (const plat::Exception &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(Translator, LoadFailuresNameTheirCause)
{
    // A bare name and a missing absolute path both give the same message, with the path as it was
    // passed.
    EXPECT_EQ(failureOf(QStringLiteral("NoSuchKvlanguage.so")),
              QStringLiteral("Load Library NoSuchKvlanguage.so Error!"));
    EXPECT_EQ(failureOf(QStringLiteral("/nonexistent/Kvlanguage.so")),
              QStringLiteral("Load Library /nonexistent/Kvlanguage.so Error!"));

    // A library without a conversion entry is unloaded again.
    const QString withoutBig5ToGb = fixturePath("big5togb");
    ASSERT_TRUE(QFile::exists(withoutBig5ToGb));
    EXPECT_EQ(failureOf(withoutBig5ToGb), QStringLiteral("Get Library Procedure Address Error!"));
    // A throwing constructor gets no destructor call, so the constructor itself must close the
    // handle before it throws.
    EXPECT_FALSE(isLoaded(withoutBig5ToGb));
}

TEST(Translator, LibraryWithoutSaveOrderStillConverts)
{
    const QString path = fixturePath("saveorder");
    {
        const zami::TTranslator translator(path);
        // The fixture's conversions wrap their input in B5<...> and GB<...>, which shows the calls
        // reach this library's own entries.
        EXPECT_EQ(translator.GBtoBIG5("abc"), QByteArray("B5<abc>"));
        EXPECT_EQ(translator.BIG5toGB("abc"), QByteArray("GB<abc>"));
        EXPECT_NE(translator.getBIG5DataEntry(), nullptr);
        EXPECT_NE(translator.getGBDataEntry(), nullptr);
        // A missing SaveOrder entry gives a null pointer, while a missing conversion entry fails
        // the load.
        EXPECT_EQ(translator.saveOrderEntry(), nullptr);
        EXPECT_TRUE(isLoaded(path));
    }
    // Leaving the scope destroys the translator, which unloads the library.
    EXPECT_FALSE(isLoaded(path));
}

namespace {

enum Way { ToBig5, ToGb };

struct ConversionCase
{
    const char *name;
    Way way;
    QByteArray source;
    QByteArray expected;
};

// 简体中文 in GB and 簡體中文 in Big5.
const QByteArray gbWords("\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4");
const QByteArray big5Words("\xC2\xB2\xC5\xE9\xA4\xA4\xA4\xE5");

const ConversionCase conversionCases[] = {
    { "Words", ToBig5, gbWords, big5Words },
    { "Ascii", ToBig5, "Hello, World! 0123 ~", "Hello, World! 0123 ~" },
    { "Mixed", ToBig5, "ID=" + gbWords.left(4) + " ok", "ID=" + big5Words.left(4) + " ok" },
    // 头发 needs the word to pick 髮 out of 發/髮.
    { "WordPicksCharacter", ToBig5, "\xCD\xB7\xB7\xA2", "\xC0\x59\xBE\x76" },
    { "LoneLeadByteAtEnd", ToBig5, "\xD6\xD0\xD6", "\xA4\xA4\xD6" },
    { "LeadByteBeforeNonTrail", ToBig5, "\xD6 x", "\xD6 x" },
    { "UndefinedPairKept", ToBig5, "\xAA\xA1\xD6\xD0", "\xAA\xA1\xA4\xA4" },
    { "EuroSign", ToBig5, "\x80", "\xA3\xE1" },
    // Cyrillic Д has no Big5 code.
    { "UnmappableIsQuestionMark", ToBig5, "\xA7\xA5\xD6\xD0", "?\xA4\xA4" },
    { "Empty", ToBig5, "", "" },
    { "WordsBack", ToGb, big5Words, gbWords },
    { "AsciiBack", ToGb, "Hello, World! 0123 ~", "Hello, World! 0123 ~" },
    // 乾隆 keeps 乾, which alone would become 干.
    { "WordKeepsCharacter", ToGb, "\xB0\xAE\xB6\xA9", "\xC7\xAC\xC2\xA1" },
    { "LoneLeadByteAtEndBack", ToGb, "\xA4\xA4\xA4", "\xD6\xD0\xA4" },
    { "LeadByteBeforeNonTrailBack", ToGb, "\xA4\x80\xA4\xA4", "\xA4\x80\xD6\xD0" },
    { "EuroSignBack", ToGb, "\xA3\xE1", "\x80" },
};

// gtest prints a failing case by its name through this, rather than dumping the struct's bytes.
void PrintTo(const ConversionCase &c, std::ostream *os)
{
    *os << c.name;
}

class TranslatorConversion : public testing::TestWithParam<ConversionCase>
{
};

} // namespace

TEST_P(TranslatorConversion, ConvertsThroughTheLibrary)
{
    const ConversionCase &c = GetParam();
    // A fresh translator per case keeps the cases independent.
    const zami::TTranslator translator(libraryPath());
    const QByteArray result
        = c.way == ToBig5 ? translator.GBtoBIG5(c.source) : translator.BIG5toGB(c.source);
    // Comparing hex with spaces makes a failure print readable byte lists.
    EXPECT_EQ(result.toHex(' '), c.expected.toHex(' '));
}

// The case name becomes the test name suffix, so names must stay unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, TranslatorConversion, testing::ValuesIn(conversionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Translator, CharacterEntriesGiveOneCounterpart)
{
    const zami::TTranslator translator(libraryPath());
    const KvCharDataProc toBig5 = translator.getBIG5DataEntry();
    const KvCharDataProc toGb = translator.getGBDataEntry();
    ASSERT_NE(toBig5, nullptr);
    ASSERT_NE(toGb, nullptr);

    const struct
    {
        KvCharDataProc entry;
        QByteArray character;
        QByteArray expected;
    } cases[] = {
        { toBig5, gbWords, "\xC2\xB2" }, // only the first character: 简 -> 簡
        { toBig5, "A", "A" },
        { toBig5, "\xAA\xA1", "" }, // undefined pair
        { toBig5, "\xA7\xA5", "" }, // no Big5 code
        { toBig5, "\xD6", "" }, // lone lead byte
        { toBig5, "", "" },
        { toGb, "\xC5\xE9", "\xCC\xE5" }, // 體 -> 体
        { toGb, "\xB0\xAE", "\xB8\xC9" }, // 乾 alone -> 干
        { toGb, "\xA3\xE1", "\x80" },
    };
    for (const auto &c : cases) {
        // Output starts out non-empty, so an entry that writes nothing instead of clearing it is
        // caught by the empty expectations.
        QByteArray result("stale");
        // Each entry converts only the first character of its input, and gives empty output when
        // that character has no counterpart.
        c.entry(c.character, result);
        EXPECT_EQ(result.toHex(' '), c.expected.toHex(' ')) << c.character.toHex(' ').constData();
    }
}

TEST(Translator, SaveOrderWritesTheLanguageTable)
{
    const zami::TTranslator translator(libraryPath());
    const KvSaveOrderProc saveOrder = translator.saveOrderEntry();
    ASSERT_NE(saveOrder, nullptr);

    zt::TempDir dir;
    // SaveOrder takes an encoded file path and returns whether it wrote the file.
    ASSERT_TRUE(saveOrder(QFile::encodeName(dir.filePath(QStringLiteral("Language")))));
    QFile built(zt::buildDir() + QStringLiteral("/Language"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    // The library and the build-time generator share one conversion.
    EXPECT_TRUE(dir.readFile(QStringLiteral("Language")) == built.readAll());

    const QString unwritable = dir.filePath(QStringLiteral("missing/Language"));
    // A path in a folder that does not exist makes it fail and leaves no file behind.
    EXPECT_FALSE(saveOrder(QFile::encodeName(unwritable)));
    EXPECT_FALSE(QFile::exists(unwritable));
}
