/*
 * Supports client datasets and their edit forms. NormaliseFlags turns negative FLAG values back
 * into positive counters, recursing into open nested datasets so that details are handled before
 * their master record. ApplyDataSet posts any pending edit, runs that normalisation and then sends
 * the updates. Dataset events and display controls are suspended through scope guards that restore
 * them on any exit. The remaining functions convert between stored values and typed texts:
 * percentages, HHMM times, day and month numbers and year-month pairs.
 */
#include "kernel/knlradical.h"

#include "kernel/alertlog.h"
#include "kernel/libstrs.h"
#include "platform/data/clientdataset.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

namespace zami {

namespace {

// Only nested datasets that are open are returned; a closed detail is skipped and so is never
// normalised.
QList<plat::TDataSet *> nestedDataSets(const plat::TDataSet *dataSet)
{
    QList<plat::TDataSet *> result;
    for (plat::TField *field : dataSet->Fields()) {
        auto *dsField = qobject_cast<plat::TDataSetField *>(field);
        if (dsField && dsField->NestedDataSet() && dsField->NestedDataSet()->Active())
            result.append(dsField->NestedDataSet());
    }
    return result;
}

bool hasNegativeFlag(const plat::TDataSet *dataSet)
{
    const plat::TField *flag = dataSet->FindField(QStringLiteral("FLAG"));
    // A missing or null FLAG counts as not negative, so such records are left alone.
    return flag && !flag->IsNull() && flag->AsLargeInt() < 0;
}

void normaliseCurrent(plat::TDataSet *dataSet)
{
    // Precondition: FLAG exists and is negative, as hasNegativeFlag has checked; -7 is written
    // back as 7.
    plat::TField *flag = dataSet->FindField(QStringLiteral("FLAG"));
    dataSet->Edit();
    // The audit fields may be shown read-only; SetFieldText lifts that.
    SetFieldText(flag, QString::number(-flag->AsLargeInt()), false);
    dataSet->Post();
}

bool isIntegerOrFloat(const plat::TField *field)
{
    switch (field->DataType()) {
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftFloat:
    case plat::ftCurrency:
        return true;
    default:
        return false;
    }
}

} // namespace

void SaveDataSetEvents(plat::TDataSet *dataSet, TDataSetEvents &saved)
{
    SuspendDataSetEvents(dataSet, saved);
}

void RestoreDataSetEvents(plat::TDataSet *dataSet, const TDataSetEvents &saved)
{
    ResumeDataSetEvents(dataSet, saved);
}

// Flag 5 gives -6 % 1000 = -6 and flag 1000 gives -1001 % 1000 = -1, so a non-negative flag maps
// into -999..0.
int EditedRecordFlag(int flag)
{
    // C++'s remainder keeps the dividend's sign, as the counter wants.
    return -(flag + 1) % 1000;
}

bool NormaliseFlags(plat::TDataSet *dataSet, bool nested)
{
    // DataSetField() is set when this dataset is itself the detail of a master field; then every
    // record is walked, not just the current one.
    if (nested && dataSet->DataSetField()) {
        dataSet->DisableControls();
        TDataSetEvents saved;
        SaveDataSetEvents(dataSet, saved);
        // The guard restores events and re-enables controls on every return, including the
        // empty-dataset exit and an exception from Post.
        const auto restore = qScopeGuard([&] {
            RestoreDataSetEvents(dataSet, saved);
            dataSet->EnableControls();
        });
        dataSet->Last();
        dataSet->Last();
        if (dataSet->IsEmpty())
            return true;
        // The walk runs from the last record back to the first, normalising each record's own
        // details before its FLAG, and ends once Prior reaches the beginning.
        do {
            for (plat::TDataSet *detail : nestedDataSets(dataSet))
                NormaliseFlags(detail, true);
            if (hasNegativeFlag(dataSet))
                normaliseCurrent(dataSet);
            dataSet->Prior();
        } while (!dataSet->Bof());
        return true;
    }
    // For a top-level dataset only the current record is normalised, but its details carry a
    // DataSetField and so are walked in full.
    for (plat::TDataSet *detail : nestedDataSets(dataSet))
        NormaliseFlags(detail, true);
    if (hasNegativeFlag(dataSet)) {
        dataSet->DisableControls();
        TDataSetEvents saved;
        SaveDataSetEvents(dataSet, saved);
        const auto restore = qScopeGuard([&] {
            RestoreDataSetEvents(dataSet, saved);
            dataSet->EnableControls();
        });
        normaliseCurrent(dataSet);
    }
    return true;
}

bool ApplyDataSet(plat::TClientDataSet *dataSet)
{
    try {
        // Posting first: the post stamps a negative FLAG that must be
        // normalised too, or the server would store it as the counter.
        if (dataSet->State() == plat::dsEdit || dataSet->State() == plat::dsInsert)
            dataSet->Post();
        NormaliseFlags(dataSet, true);
        // ApplyUpdates(0) tolerates no errors and returns the count of refused updates, so success
        // means zero.
        return dataSet->ApplyUpdates(0) == 0;
    } catch (const plat::Exception &e) {
        WriteAlertLog(QStringLiteral("Class knlRadical-311"), e.message(), QStringLiteral("D"));
        throw;
    } catch (const std::exception &e) {
        WriteAlertLog(QStringLiteral("Class knlRadical-311"), QString::fromLocal8Bit(e.what()),
                      QStringLiteral("D"));
        throw;
    }
}

void FillNullFields(plat::TDataSet *dataSet)
{
    for (plat::TField *field : dataSet->Fields()) {
        // Calculated and lookup fields take no value outside their own events.
        if (!field->IsDataField() || !field->IsNull())
            continue;
        // Strings get an empty text and integer and float kinds "0"; any other field type stays
        // null.
        QString value;
        if (isIntegerOrFloat(field))
            value = QStringLiteral("0");
        else if (!qobject_cast<plat::TStringField *>(field))
            continue;
        // OnValidate is detached while the value is written and put back by the guard even if
        // SetFieldText throws, so the field's validation handler never runs for this fill.
        const plat::TFieldNotifyEvent validate = field->OnValidate;
        field->OnValidate.clear();
        const auto restore = qScopeGuard([&] { field->OnValidate = validate; });
        SetFieldText(field, value, false);
    }
}

QString PercentToText(const plat::OleVariant &value)
{
    if (value.isBlank())
        return {};
    // 0.125 gives "12.50%".
    return QString::asprintf("%3.2f%%", value.toDouble() * 100);
}

double TextToPercent(const QString &text)
{
    // The parts around the first dot are trimmed of '%' and spaces and rejoined with '.': "12.5 %"
    // gives "12" and "5", read as 12.5 and returned as 0.125.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    // "12%" without decimals reads as 12 as well.
    whole = whole.left(whole.indexOf(QLatin1Char('%'))).trimmed();
    decimals = decimals.left(decimals.indexOf(QLatin1Char('%'))).trimmed();
    bool ok = false;
    const double value = (whole + QLatin1Char('.') + decimals).toDouble(&ok);
    return ok ? value / 100 : 0;
}

bool IsValidTimeText(const QString &value, bool editing)
{
    if (!editing || value.isEmpty())
        return true;
    if (value.size() != 4
        || !std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    // Once the four-digit check passes, "2359" is accepted while "2400" and "1260" are rejected.
    return value.left(2).toInt() <= 23 && value.mid(2).toInt() <= 59;
}

QString TextToTime(const QString &text)
{
    // A text made only of colons and spaces counts as blank.
    if (QString(text).remove(QLatin1Char(':')).trimmed().isEmpty())
        return {};
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString hours = (colon < 0 ? text : text.left(colon)).trimmed();
    const QString minutes = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    // Unreadable parts read as 0: "9:5" gives "0905" and "9" gives "0900".
    return ZeroPad(2, hours.toInt()) + ZeroPad(2, minutes.toInt());
}

QString TimeToText(const QString &value)
{
    if (value.isEmpty())
        return {};
    return value.left(2) + QLatin1Char(':') + value.mid(2);
}

namespace {

QString twoDigits(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    // A non-numeric text raises instead of returning empty: "7" gives "07", "x" throws.
    if (!ok)
        throw plat::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(trimmed));
    return ZeroPad(2, value);
}

} // namespace

QString TextToDay(const QString &text)
{
    return twoDigits(text);
}

QString TextToMonth(const QString &text)
{
    return twoDigits(text);
}

QString TextToYearMonth(const QString &text, int dateStyle, const QString &separator)
{
    if (text.trimmed().isEmpty())
        return {};
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    const QString first = (at < 0 ? text : text.left(at)).trimmed();
    const QString second = at < 0 ? QString() : text.mid(at + separator.size()).trimmed();
    // Fields are compared as text, so an empty field, "0" or one starting with '-' gives empty.
    if (first <= QStringLiteral("0") || second <= QStringLiteral("0"))
        return {};
    QString year = first;
    QString month = second;
    // Styles 2 and 3 type the month first: "05/2024" becomes year 2024, month 05.
    if (dateStyle == 2 || dateStyle == 3)
        std::swap(year, month);
    if (dateStyle == 4 || dateStyle == 5) {
        bool ok = false;
        const int value = year.toInt(&ok);
        if (!ok)
            return {};
        // Styles 4 and 5 count years from 1912: "113/5" gives year 2024 and, after padding,
        // "202405".
        year = QString::number(value + 1911);
    }
    return PadLeft(year, 4, QLatin1Char('0')) + PadLeft(month, 2, QLatin1Char('0'));
}

QStringList FilePropertiesCommand(const QString &fileName)
{
    // absolutePath is the directory holding the file, so the folder is opened rather than the
    // file.
    return { QStringLiteral("xdg-open"), QFileInfo(fileName).absolutePath() };
}

bool ShowFileProperties(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    const QStringList command = FilePropertiesCommand(fileName);
    // Started directly with the folder as one argument: no shell parses it.
    return QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace zami
