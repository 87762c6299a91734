#pragma once

#include <QString>
#include <QStringList>

namespace plat {
class IniFile;
}

namespace zami {

//! Choices remembered per workstation (the default document format of a
//! program item) in "UserDef.ini" of the client folder, section "VoucherFormatDef".
class TUserDefIni
{
public:
    TUserDefIni();

    //! Full path of the file; empty when the configuration names no client
    //! folder (reads are then empty and writes throw plat::EInOutError).
    QString FileName;
    //! The section as last read: "key=value" lines in file order.
    QStringList Entries;

    //! Reads the section again.
    void Reload();
    //! The remembered format, or "<New>" when there is none.
    QString GetDefaultFormat(const QString &programId, const QString &itemName) const;
    //! Remembers a format ("<New>" forgets it) and reads the section again;
    //! throws plat::EInOutError when the file cannot be written.
    void SetDefaultFormat(const QString &programId, const QString &itemName, const QString &value);
    //! Forgets the format in the file only; Entries keep the old value.
    void DeleteDefaultFormat(const QString &programId, const QString &itemName);

    //! The key of an item: program identifier, "_", item name with "=" as "$EQUAL$".
    static QString KeyOf(const QString &programId, const QString &itemName);

private:
    plat::IniFile writableFile() const;
};

} // namespace zami
