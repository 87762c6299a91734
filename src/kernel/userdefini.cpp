#include "kernel/userdefini.h"

#include "kernel/orvaneini.h"
#include "platform/core/inifile.h"

namespace zami {

namespace {
const QString kSection = QStringLiteral("VoucherFormatDef");
const QString kNew = QStringLiteral("<New>");
} // namespace

TUserDefIni::TUserDefIni()
{
    // Always the base folder, never a per-user profile folder.
    const TOrvaneIniC ini;
    FileName = ini.ClientPath;
    if (!FileName.endsWith(QLatin1Char('/')))
        FileName += QLatin1Char('/');
    FileName += QStringLiteral("UserDef.ini");
    Reload();
}

void TUserDefIni::Reload()
{
    Entries.clear();
    const plat::IniFile file(FileName);
    if (!file.exists())
        return;
    for (const auto &[key, value] : file.readSectionValues(kSection))
        Entries << key + QLatin1Char('=') + value;
}

QString TUserDefIni::KeyOf(const QString &programId, const QString &itemName)
{
    return programId + QLatin1Char('_')
        + QString(itemName).replace(QLatin1Char('='), QStringLiteral("$EQUAL$"));
}

QString TUserDefIni::GetDefaultFormat(const QString &programId, const QString &itemName) const
{
    const QString key = KeyOf(programId, itemName);
    for (const QString &entry : Entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (entry.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return entry.mid(eq + 1);
    }
    return kNew;
}

void TUserDefIni::SetDefaultFormat(const QString &programId, const QString &itemName,
                                   const QString &value)
{
    plat::IniFile file(FileName);
    if (value.compare(kNew, Qt::CaseInsensitive) == 0)
        file.deleteKey(kSection, KeyOf(programId, itemName));
    else
        file.writeString(kSection, KeyOf(programId, itemName), value);
    Reload();
}

void TUserDefIni::DeleteDefaultFormat(const QString &programId, const QString &itemName)
{
    plat::IniFile(FileName).deleteKey(kSection, KeyOf(programId, itemName));
}

} // namespace zami
