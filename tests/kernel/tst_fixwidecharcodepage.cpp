/*
 * Checks the FixWideChar code page mapping. decodePair maps certain lead/trail byte pairs into a
 * reserved wide range, and encodeWide reverses it. fixDecoded and fixEncoded patch strings that
 * the system conversion left with replacement marks. An installable hook applies the mapping
 * inside plat's code page conversions. The hook tests set the system code page through a scoped
 * registry, and each relies on HookGuard to uninstall the hook when its scope ends, so no test
 * sees another's hook.
 */
#include "kernel/fixwidecharcodepage.h"
#include "platform/core/codepage.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace zami;

namespace {

// Takes ints so that bytes above 0x7F can be written as plain hex; each value is narrowed to char,
// keeping its bit pattern.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Removes the hook whatever a test did, so tests stay independent.
struct HookGuard
{
    ~HookGuard() { RemoveFixWideCharHook(); }
};

} // namespace

TEST(FixWideChar, DecodeRowsMapToTheReservedRange)
{
    struct Case
    {
        int lead, trail;
        std::optional<char16_t> wide;
    };
    // Rows with trail 0x80-0xA0 cover every lead from 0x81 to 0xFE, running from 0xA001 at the
    // first pair to 0xC07E at the last. The 0xA3 row continues with trail 0xC0 at 0xC101. Because
    // 0xE2 gives 0xC123 = 0xC101 + 0x22, the two unmapped trails leave a gap instead of shifting
    // later codes. The last three cases sit just outside: a trail below 0xC0, a lead whose trail
    // is outside the row range, and a lead below 0x81.
    const Case cases[] = {
        { 0x81, 0x80, 0xA001 },       { 0xFE, 0xA0, 0xC07E },       { 0xA3, 0xC0, 0xC101 },
        { 0xA3, 0xDF, 0xC120 },       { 0xA3, 0xE2, 0xC123 },       { 0xA3, 0xFE, 0xC13F },
        { 0xA3, 0xE0, std::nullopt }, { 0xA3, 0xE1, std::nullopt }, // the euro sign stays the
                                                                    // system's
        { 0xA3, 0xBF, std::nullopt }, { 0xA4, 0x40, std::nullopt }, { 0x80, 0x80, std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FixWideChar::decodePair(c.lead, c.trail), c.wide)
            << std::hex << c.lead << ' ' << c.trail;
}

TEST(FixWideChar, EveryDecodedPairEncodesBack)
{
    int mapped = 0;
    // Scans every lead from 0x81 to 0xFE against every trail from 0x40 to 0xFE, so any pair
    // outside the intended rows that decodes would raise the count and fail the final check.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const auto wide = FixWideChar::decodePair(lead, trail);
            if (!wide)
                continue;
            ++mapped;
            // Encoding must give back the very pair it came from, so no two pairs may share a wide
            // code; the ASSERT stops at the first break and prints the bytes in its message.
            const auto pair = FixWideChar::encodeWide(*wide);
            ASSERT_TRUE(pair) << std::hex << lead << ' ' << trail;
            EXPECT_EQ(pair->first, lead);
            EXPECT_EQ(pair->second, trail);
        }
    }
    // 126 leads times 33 trails is 4158; adding the 32 + 29 codes of the 0xA3 row gives 4219 in
    // all.
    EXPECT_EQ(mapped, 126 * 33 + 61); // 33 trail bytes per lead, plus 0xA3 C0-DF, E2-FE
}

TEST(FixWideChar, FixupsKeepNeighboursInStep)
{
    // As the system conversion leaves them: one replacement per character.
    QString decoded = QStringLiteral("A\uFFFD\u4E2D\uFFFDB");
    // fixDecoded walks the raw bytes alongside the string. The one-byte 'A', the intact pair 0xA4
    // 0xA4 and 'B' keep their characters, and each replacement mark is swapped for the wide code
    // of the pair at that place.
    FixWideChar::fixDecoded(bytes({ 'A', 0x81, 0x80, 0xA4, 0xA4, 0xA3, 0xC0, 'B' }), decoded);
    EXPECT_EQ(decoded, QStringLiteral("A\uA001\u4E2D\uC101B"));

    // The system encoder wrote one '?' per unmappable character. fixEncoded turns each into its
    // two bytes, so the array grows from 6 to 8 bytes while the neighbours stay in order.
    QByteArray encoded = bytes({ 'A', '?', 0xA4, 0xA4, '?', 'B' });
    FixWideChar::fixEncoded(QStringLiteral("A\uA001\u4E2D\uC101B"), encoded);
    EXPECT_EQ(encoded, bytes({ 'A', 0x81, 0x80, 0xA4, 0xA4, 0xA3, 0xC0, 'B' }));
}

TEST(FixWideChar, HookOnBig5SystemRoundTripsExtendedCodes)
{
    // Declared first so it is destroyed last, which removes the hook even when an ASSERT returns
    // early.
    HookGuard guard;
    zt::ScopedRegistry reg;
    reg.setAnsiCodePage(950);
    ASSERT_TRUE(InstallFixWideCharHook());

    const QByteArray extended = bytes({ 0x81, 0x80, 'x', 0xA3, 0xC0 });
    // With the hook in, both the named two-byte page and the system page (set to 950 above) go
    // through the hook, and encoding gives back the exact bytes.
    const QString wide = plat::decodeFromCodePage(extended, plat::CodePage::Big5);
    EXPECT_EQ(wide, QStringLiteral("\uA001x\uC101"));
    EXPECT_EQ(plat::encodeToCodePage(wide, plat::CodePage::Big5), extended);
    EXPECT_EQ(plat::decodeFromCodePage(extended, plat::CodePage::Ansi), wide);

    // 0xA3 0xE1 is outside the mapped range: exactly the system's answer.
    const QByteArray euro = bytes({ 0xA3, 0xE1 });
    // Decoded before removal and compared with the unhooked answer after it, so both results come
    // from the same system table.
    const QString hooked = plat::decodeFromCodePage(euro, plat::CodePage::Big5);
    RemoveFixWideCharHook();
    EXPECT_EQ(hooked, plat::decodeFromCodePage(euro, plat::CodePage::Big5));
    // Once the hook is removed, the extended pairs no longer come out as the reserved codes, which
    // shows the removal took effect.
    EXPECT_NE(plat::decodeFromCodePage(extended, plat::CodePage::Big5), wide);
}

TEST(FixWideChar, HookLeavesOtherCodePagesAlone)
{
    HookGuard guard;
    zt::ScopedRegistry reg;
    reg.setAnsiCodePage(950);
    ASSERT_TRUE(InstallFixWideCharHook());
    // The same bytes read through another code page must not pick up the mapping meant for the
    // system page.
    const QByteArray gb = bytes({ 0x81, 0x80 });
    const QString viaGb = plat::decodeFromCodePage(gb, plat::CodePage::Gbk);
    EXPECT_NE(viaGb, QStringLiteral("\uA001"));
}

TEST(FixWideChar, SwitchAndSystemCodePageDecideInstallation)
{
    struct Case
    {
        int acp;
        const char *useKBig5; // nullptr: value absent
        bool installed;
    };
    const Case cases[] = {
        { 950, nullptr, true },  { 950, "1", true },   { 950, "0", false },
        { 936, nullptr, false }, { 1252, "1", false },
    };
    // Guard and registry live inside the loop body, so each case starts with no hook and a fresh
    // registry.
    for (const auto &c : cases) {
        HookGuard guard;
        zt::ScopedRegistry reg;
        reg.setAnsiCodePage(c.acp);
        if (c.useKBig5)
            reg.setOrvane(QStringLiteral("UseKBIG5"), QString::fromLatin1(c.useKBig5));
        EXPECT_EQ(InstallFixWideCharHook(), c.installed)
            << c.acp << ' ' << (c.useKBig5 ? c.useKBig5 : "-");
        EXPECT_EQ(IsFixWideCharHookInstalled(), c.installed);
        // Passing the page number directly shows whether the hook is active for code page 950 in
        // each case, matching what installation reported.
        EXPECT_EQ(plat::decodeFromCodePage(bytes({ 0x81, 0x80 }), 950) == QStringLiteral("\uA001"),
                  c.installed);
    }
}
