/*
 * Repairs the system's Big5 (code page 950) conversions for byte pairs outside the standard table
 * by hooking the platform's code-page layer. decodePair and encodeWide map between those pairs and
 * a block of reserved wide values. fixDecoded and fixEncoded walk a conversion's input and output
 * side by side and patch the units the system turned into replacements. The install, remove and
 * query functions share one static hook and one installed flag, so a second install is harmless.
 */
#include "kernel/fixwidecharcodepage.h"

#include "platform/core/codepage.h"
#include "platform/core/codepagehook.h"
#include "platform/core/registry.h"
#include "platform/core/sysinfo.h"

namespace zami {

namespace FixWideChar {

// 0xA3E1 is the euro sign of the system table and must stay one; 0xA3E0
// stays the system's as well.
std::optional<char16_t> decodePair(unsigned char lead, unsigned char trail)
{
    // The trail byte plus 0x20 becomes the high byte and the lead's low seven bits the low byte:
    // lead 0x81 with trail 0x80 gives (0xA0 << 8) + 0x01 = 0xA001.
    if (lead > 0x80 && trail >= 0x80 && trail <= 0xA0)
        return char16_t((trail + 0x20) * 256 + (lead - 0x80));
    // Lead 0xA3 with trail 0xC0 gives 0xC101 and with trail 0xDF gives 0xC120; the gap at trails
    // 0xE0-0xE1 puts trail 0xE2 at 0xC123.
    if (lead == 0xA3 && ((trail >= 0xC0 && trail <= 0xDF) || (trail >= 0xE2 && trail <= 0xFE)))
        return char16_t(0xC100 + (trail - 0xBF));
    return std::nullopt;
}

std::optional<std::pair<unsigned char, unsigned char>> encodeWide(char16_t wide)
{
    const unsigned high = wide >> 8;
    const unsigned low = wide & 0xFF;
    // Inverse of the first decode branch: 0xA001 has high 0xA0 and low 0x01, giving lead 0x81 and
    // trail 0x80.
    if (high >= 0xA0 && high <= 0xC0 && low >= 0x01 && low <= 0x7E)
        return std::pair<unsigned char, unsigned char>(low + 0x80, high - 0x20);
    if (high == 0xC1 && ((low >= 0x01 && low <= 0x20) || (low >= 0x23 && low <= 0x3F)))
        return std::pair<unsigned char, unsigned char>(0xA3, low + 0xBF);
    return std::nullopt;
}

// The walks rely on the platform conversion giving one wide unit per
// character and one byte per unmappable character; a byte that begins a
// double-byte character in 950 is taken as lead so both stay in step.
void fixDecoded(const QByteArray &source, QString &produced)
{
    qsizetype b = 0;
    qsizetype w = 0;
    while (b < source.size() && w < produced.size()) {
        const auto lead = static_cast<unsigned char>(source[b]);
        // A lead byte consumes two source bytes but yields one wide unit; a final lead with no
        // trail is left as the system converted it.
        if (plat::isLeadByte(lead, plat::CodePage::Big5)) {
            if (b + 1 < source.size()) {
                if (auto wide = decodePair(lead, static_cast<unsigned char>(source[b + 1])))
                    produced[w] = QChar(*wide);
            }
            b += 2;
        } else {
            ++b;
        }
        ++w;
    }
}

void fixEncoded(const QString &source, QByteArray &produced)
{
    qsizetype w = 0;
    qsizetype b = 0;
    while (w < source.size() && b < produced.size()) {
        const QChar c = source[w];
        if (c.isHighSurrogate() && w + 1 < source.size() && source[w + 1].isLowSurrogate()) {
            ++w; // one character, one replacement byte
        } else if (auto pair = encodeWide(c.unicode()); pair && produced[b] == '?') {
            produced[b] = char(pair->first);
            produced.insert(b + 1, char(pair->second));
            b += 2;
            ++w;
            continue;
        }
        b += plat::isLeadByte(static_cast<unsigned char>(produced[b]), plat::CodePage::Big5) ? 2
                                                                                             : 1;
        ++w;
    }
}

} // namespace FixWideChar

namespace {

class ExtendedBig5Hook final : public plat::CodePageHook
{
public:
    void afterDecode(const QByteArray &source, QString &produced) const override
    {
        FixWideChar::fixDecoded(source, produced);
    }
    void afterEncode(const QString &source, QByteArray &produced) const override
    {
        FixWideChar::fixEncoded(source, produced);
    }
};

const ExtendedBig5Hook g_hook;
bool g_installed = false;

bool switchedOn()
{
    const auto value = plat::readRegistryString(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane"), QStringLiteral("UseKBIG5"));
    return !value || *value != QLatin1String("0");
}

} // namespace

bool InstallFixWideCharHook()
{
    if (g_installed)
        return true;
    if (plat::systemAnsiCodePage() != plat::CodePage::Big5 || !switchedOn())
        return false;
    plat::setCodePageHook(&g_hook);
    g_installed = true;
    return true;
}

void RemoveFixWideCharHook()
{
    if (!g_installed)
        return;
    // A different hook set after this install is left in place; the installed flag is cleared
    // either way.
    if (plat::codePageHook() == &g_hook)
        plat::setCodePageHook(nullptr);
    g_installed = false;
}

bool IsFixWideCharHookInstalled()
{
    return g_installed;
}

} // namespace zami
