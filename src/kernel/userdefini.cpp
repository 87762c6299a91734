/*
 * Keeps the user's default voucher formats in UserDef.ini in the client base folder, under section
 * VoucherFormatDef, with keys built from program ID and item name. The constructor sets the file
 * name from the client configuration and loads the section into Entries as "key=value" texts.
 * Reads search Entries, while writes go straight to the file and SetDefaultFormat reloads
 * afterwards.
 */
#include "kernel/userdefini.h"

#include "kernel/orvaneini.h"
#include "platform/core/exception.h"
#include "platform/core/inifile.h"
#include "platform/core/paths.h"

#include <cerrno>

namespace zami {

namespace {
const QString kSection = QStringLiteral("VoucherFormatDef");
const QString kNew = QStringLiteral("<New>");
} // namespace

TUserDefIni::TUserDefIni()
{
    // Always the base folder, never a per-user profile folder. Without a
    // client folder there is no file: never one in the file-system root.
    const TOrvaneIniC ini;
    // An empty ClientPath leaves FileName empty, so reads find nothing and writes throw.
    if (!ini.ClientPath.isEmpty())
        FileName = plat::withTrailingSeparator(ini.ClientPath) + QStringLiteral("UserDef.ini");
    Reload();
}

void TUserDefIni::Reload()
{
    Entries.clear();
    if (FileName.isEmpty())
        return;
    const plat::IniFile file(FileName);
    if (!file.exists())
        return;
    // The entries are rebuilt from scratch, and a missing file leaves them empty.
    for (const auto &[key, value] : file.readSectionValues(kSection))
        Entries << key + QLatin1Char('=') + value;
}

plat::IniFile TUserDefIni::writableFile() const
{
    // Writes fail with an EInOutError carrying ENOENT, while reads just answer "<New>".
    if (FileName.isEmpty())
        throw plat::EInOutError(
            QStringLiteral("Cannot write UserDef.ini: the client configuration names no client "
                           "folder (ClientPath)"),
            ENOENT);
    return plat::IniFile(FileName);
}

QString TUserDefIni::KeyOf(const QString &programId, const QString &itemName)
{
    // An '=' in the item name becomes "$EQUAL$" so it cannot end the key: program "A01" with item
    // "x=y" gives "A01_x$EQUAL$y".
    return programId + QLatin1Char('_')
        + QString(itemName).replace(QLatin1Char('='), QStringLiteral("$EQUAL$"));
}

QString TUserDefIni::GetDefaultFormat(const QString &programId, const QString &itemName) const
{
    const QString key = KeyOf(programId, itemName);
    for (const QString &entry : Entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Keys match case-insensitively on the text before the first '=', and the first matching
        // entry wins.
        if (entry.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return entry.mid(eq + 1);
    }
    // "<New>" is the answer when no format is saved.
    return kNew;
}

void TUserDefIni::SetDefaultFormat(const QString &programId, const QString &itemName,
                                   const QString &value)
{
    plat::IniFile file = writableFile();
    // Setting "<New>", in any case, removes the key instead of storing it.
    if (value.compare(kNew, Qt::CaseInsensitive) == 0)
        file.deleteKey(kSection, KeyOf(programId, itemName));
    else
        file.writeString(kSection, KeyOf(programId, itemName), value);
    // Reloading keeps Entries in step with the file just written.
    Reload();
}

void TUserDefIni::DeleteDefaultFormat(const QString &programId, const QString &itemName)
{
    writableFile().deleteKey(kSection, KeyOf(programId, itemName));
}

} // namespace zami
