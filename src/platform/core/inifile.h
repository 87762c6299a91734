#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace plat {

//! A Windows private-profile INI file: sections and keys compare ignoring
//! case, the first of duplicate sections or keys wins, lines that are neither
//! a section header nor "key=value" are skipped when reading and kept when
//! writing. Every call reads the file afresh, so two objects on one file see
//! each other's writes. Files are UTF-8 (a byte-order mark is accepted).
//! Values lose surrounding blanks and one pair of surrounding double quotes.
//! Writes create the file and its folder, keep every other line, comment and
//! line end byte for byte, and replace the file atomically; a failed write
//! throws EInOutError and leaves the old file as it was. New lines take the
//! file's line end ("\n" in a new file); a value that reading would trim or
//! unquote is written in quotes. A line break in a name or value, "=" in a
//! key or "]" in a section name is refused with EInOutError.
class IniFile
{
public:
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }
    bool exists() const;

    //! The value with surrounding blanks removed, or the default when absent.
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    //! The value as a decimal (or 0x/$ hexadecimal) integer; the default when
    //! absent or not a whole number.
    int readInteger(const QString &section, const QString &key, int def) const;
    //! Key names of a section in file order; empty when the section is missing.
    QStringList readSection(const QString &section) const;
    //! Key and value pairs of a section in file order.
    QList<QPair<QString, QString>> readSectionValues(const QString &section) const;
    //! Section names in file order.
    QStringList readSections() const;
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    //! Removes one key; a missing file, section or key is not an error.
    void deleteKey(const QString &section, const QString &key);
    //! Removes a section with all its keys.
    void eraseSection(const QString &section);
    //! Gives a section exactly these keys, in this order, in one write of the
    //! file: the section keeps the place of its first occurrence (a new one
    //! goes to the end). Nothing is written when a name or value is refused.
    void replaceSection(const QString &section, const QList<QPair<QString, QString>> &values);

private:
    QString m_fileName;
};

} // namespace plat
