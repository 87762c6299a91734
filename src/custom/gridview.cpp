/*
 * Stores and restores a dataset's column layout in an INI file kept per user. SaveGridView builds
 * one "index;width[;format]" value per field name and replaces the dataset's section in a single
 * call. LoadGridView reads that section from the user's file, or from the file directly in the
 * folder when the user's file is missing, and applies each line to the field it names. Both get
 * the path from UserGridViewFile and the section from GridViewSection, so a save and a load meet
 * only when given the same folder, user, base name and index.
 */
#include "custom/gridview.h"

#include "platform/core/exception.h"
#include "platform/core/inifile.h"
#include "platform/core/paths.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QDir>
#include <QFileInfo>

namespace zami {

namespace {

QString fileName(const QString &baseName)
{
    return baseName + QStringLiteral(".ugs");
}

// Any field derived from plat::TNumericField counts as a number, and only those get a display
// format saved.
bool isNumber(const plat::TField &field)
{
    return dynamic_cast<const plat::TNumericField *>(&field) != nullptr;
}

} // namespace

QString GridViewSection(const plat::TDataSet &dataSet, int index)
{
    const QString name = dataSet.Name();
    // Example: a dataset named cdsBody1 with index 2 gets section cdsBody1_2; a negative index, or
    // a name without CDSBODY in any letter case, gives the name alone.
    if (index >= 0 && name.toUpper().contains(QLatin1String("CDSBODY")))
        return name + u'_' + QString::number(index);
    return name;
}

QString UserGridViewFile(const QString &folder, const QString &userID, const QString &baseName)
{
    QString path = plat::withTrailingSeparator(folder);
    // An empty user puts the file directly in the folder, which is where LoadGridView looks for
    // the shared default.
    if (!userID.isEmpty())
        path += userID + u'/';
    return path + fileName(baseName);
}

void SaveGridView(const QString &folder, const QString &userID, const QString &baseName,
                  plat::TDataSet &dataSet, int index)
{
    const QString path = UserGridViewFile(folder, userID, baseName);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw plat::Exception(QStringLiteral("Cannot create the folder %1").arg(dir));
    QList<QPair<QString, QString>> lines;
    for (const plat::TField *field : dataSet.Fields()) {
        QString value
            = QString::number(field->Index()) + u';' + QString::number(field->DisplayWidth());
        if (isNumber(*field))
            value += u';' + field->DisplayFormat();
        lines.append({ field->FieldName(), value });
    }
    // One write: a failure leaves the file as it was, never a section half done.
    plat::IniFile(path).replaceSection(GridViewSection(dataSet, index), lines);
}

bool LoadGridView(const QString &folder, const QString &userID, const QString &baseName,
                  plat::TDataSet &dataSet, int index)
{
    QString path = UserGridViewFile(folder, userID, baseName);
    if (!QFileInfo::exists(path))
        path = plat::withTrailingSeparator(folder) + fileName(baseName);
    const plat::IniFile file(path);
    if (!file.exists())
        return false;
    // In the order written, which is the field order saved: each index then
    // lands where it was.
    for (const auto &[key, value] : file.readSectionValues(GridViewSection(dataSet, index))) {
        // A line with an empty value is skipped the same way as a name the dataset does not hold.
        plat::TField *field = value.isEmpty() ? nullptr : dataSet.FindField(key);
        if (!field)
            continue;
        const QStringList items = value.split(u';');
        bool indexRead = false, widthRead = false;
        const int fieldIndex = items.value(0).trimmed().toInt(&indexRead);
        const int width = items.value(1).trimmed().toInt(&widthRead);
        // Both numbers must read and the width must not be negative, else the whole line is
        // ignored.
        if (!indexRead || !widthRead || width < 0)
            continue;
        field->SetDisplayWidth(width);
        if (isNumber(*field)) {
            // Everything after the second ';' is joined back together, so a format that itself
            // holds ';' survives the split; an empty format keeps the field's current one.
            const QString format = items.mid(2).join(u';').trimmed();
            if (!format.isEmpty())
                field->SetDisplayFormat(format);
        }
        // The saved position is clamped to 0..FieldCount-1: with 5 fields, a saved index of 9
        // becomes 4.
        field->SetIndex(qBound(0, fieldIndex, dataSet.FieldCount() - 1));
    }
    return true;
}

} // namespace zami
