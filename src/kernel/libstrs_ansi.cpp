#include "kernel/libstrs_ansi.h"

#include "kernel/libstrs_p.h"
#include "platform/core/codepage.h"
#include "platform/core/sysinfo.h"

namespace zami {

QByteArray WideToAnsi(const QString &text, int codePage)
{
    if (text.isEmpty())
        return {};
    return plat::encodeToCodePage(
        text, plat::isCodePageSupported(codePage) ? codePage : plat::CodePage::Ansi);
}

plat::OleVariant VariantToAnsi(const plat::OleVariant &value, int codePage)
{
    // The ANSI value records the code page it was made in, so "the system code page" is
    // stored as the number it stands for.
    const int target = codePage == plat::CodePage::Ansi ? plat::systemAnsiCodePage() : codePage;
    return Internal::convertVariantTexts(
        value,
        [target](const plat::OleVariant &v) {
            const bool wide = v.kind() == plat::OleVariant::Kind::WideString;
            const bool otherAnsi
                = v.kind() == plat::OleVariant::Kind::AnsiString && v.ansiCodePage() != target;
            if (!wide && !otherAnsi)
                return v.deref();
            return plat::OleVariant::fromAnsi(plat::encodeToCodePage(v.toString(), target), target);
        },
        QStringLiteral("LINE[2735] "));
}

} // namespace zami
