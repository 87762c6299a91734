/*
 * Helpers for datasets, fields and data sources. Event handlers are detached and reattached
 * through Qt meta-properties of type plat::Method, matched by name in any letter case: takeEvent
 * reads a handler and writes an empty one in its place, and putEvent writes a handler back. The
 * Suspend/Resume and Save/Restore pairs apply these to fixed or given name lists, so each suspend
 * must be matched by its resume on the same object. The other routines set field text within the
 * field's size, test dataset state, delete records together with their nested details, reopen or
 * page client datasets, and find a blank required field.
 */
#include "kernel/datasetutils.h"

#include "kernel/alertlog.h"
#include "kernel/libstrs.h"
#include "platform/core/codepage.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"

#include <QMetaProperty>
#include <QScopeGuard>

namespace zami {

const std::array<const char *, 10> DataSetEventNames = {
    "AfterEdit",    "AfterInsert", "AfterOpen",  "AfterPost",    "BeforeEdit",
    "BeforeInsert", "BeforeOpen",  "BeforePost", "BeforeScroll", "AfterScroll",
};

namespace {

// The published event property of that name (any letter case); invalid when
// the object has none.
QMetaProperty eventProperty(const QObject *object, const QString &name)
{
    if (!object || name.isEmpty())
        return {};
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Only properties whose type is plat::Method count, so a property with a matching name but
        // any other type is never touched.
        if (property.metaType() == QMetaType::fromType<plat::Method>()
            && name.compare(QLatin1String(property.name()), Qt::CaseInsensitive) == 0)
            return property;
    }
    return {};
}

plat::Method takeEvent(QObject *object, const QString &name)
{
    const QMetaProperty property = eventProperty(object, name);
    if (!property.isValid())
        return {};
    const plat::Method method = property.read(object).value<plat::Method>();
    property.write(object, QVariant::fromValue(plat::Method()));
    return method;
}

void putEvent(QObject *object, const QString &name, const plat::Method &method)
{
    const QMetaProperty property = eventProperty(object, name);
    // A name the object does not publish is ignored, which lets the resume routines write every
    // slot without checking.
    if (property.isValid())
        property.write(object, QVariant::fromValue(method));
}

} // namespace

void SuspendDataSetEvents(plat::TDataSet *dataSet, TDataSetEvents &saved)
{
    for (size_t i = 0; i < DataSetEventNames.size(); ++i)
        saved[i] = takeEvent(dataSet, QLatin1String(DataSetEventNames[i]));
}

void ResumeDataSetEvents(plat::TDataSet *dataSet, const TDataSetEvents &saved)
{
    for (size_t i = 0; i < DataSetEventNames.size(); ++i)
        putEvent(dataSet, QLatin1String(DataSetEventNames[i]), saved[i]);
}

void SuspendSourceEvents(plat::TDataSource *source, TSourceEvents &saved)
{
    // Reset first, so a null source leaves twelve empty handlers rather than stale ones.
    saved = {};
    if (!source)
        return;
    TDataSetEvents events;
    SuspendDataSetEvents(source->DataSet(), events);
    // Slots 0 to 9 hold the dataset events in DataSetEventNames order and slots 10 and 11 hold the
    // source's own; ResumeSourceEvents reads the same layout.
    std::copy(events.begin(), events.end(), saved.begin());
    saved[10] = takeEvent(source, QStringLiteral("onDataChange"));
    saved[11] = takeEvent(source, QStringLiteral("onStateChange"));
}

void ResumeSourceEvents(plat::TDataSource *source, const TSourceEvents &saved)
{
    if (!source)
        return;
    TDataSetEvents events;
    std::copy(saved.begin(), saved.begin() + 10, events.begin());
    ResumeDataSetEvents(source->DataSet(), events);
    putEvent(source, QStringLiteral("onDataChange"), saved[10]);
    putEvent(source, QStringLiteral("onStateChange"), saved[11]);
}

void SaveEvents(plat::TDataSet *dataSet, const QStringList &names, TMethodList &saved)
{
    saved.clear();
    for (const QString &name : names) {
        // Names the dataset does not publish get no entry, so RestoreEvents writes back only what
        // was actually taken.
        if (eventProperty(dataSet, name).isValid())
            saved.append({ name, takeEvent(dataSet, name) });
    }
}

void RestoreEvents(plat::TDataSet *dataSet, const TMethodList &saved)
{
    for (const TMyMethod &m : saved)
        putEvent(dataSet, m.Name, m.Method);
}

bool SetFieldText(plat::TField *field, const QString &text, bool asEditText)
{
    if (!field)
        return false;
    const bool readOnly = field->ReadOnly();
    field->SetReadOnly(false);
    // The guard restores the read-only flag on every exit, including an exception thrown from a
    // setter.
    const auto restore = qScopeGuard([&] { field->SetReadOnly(readOnly); });
    switch (field->DataType()) {
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftFloat:
    case plat::ftCurrency:
        // Without asEditText these numeric types fall through to the string assignment below.
        if (asEditText) {
            field->SetText(text);
            return true;
        }
        break;
    default:
        break;
    }
    if (field->DataType() == plat::ftMemo) {
        field->SetAsString(text);
        return true;
    }
    // A field refuses a longer value, this routine fits it: code-page text
    // counts bytes and loses a two-byte character that would straddle the
    // limit whole, Unicode text counts characters.
    QString value = text;
    const int size = field->Size();
    // A field without a positive size goes through ftUnknown, so its text is assigned uncut.
    switch (size > 0 ? field->DataType() : plat::ftUnknown) {
    case plat::ftString:
    case plat::ftFixedChar: {
        // A field that has no dataset is measured in code page 936.
        const int codePage = field->DataSet() ? field->DataSet()->DataCodePage() : 936;
        const QByteArray bytes = plat::encodeToCodePage(text, codePage);
        // Only text over the byte limit is cut and decoded again; shorter text keeps its exact
        // characters.
        if (bytes.size() > size)
            value = plat::decodeFromCodePage(plat::cutToSize(bytes, size, codePage), codePage);
        break;
    }
    case plat::ftWideString:
        if (value.size() > size)
            value.truncate(value.at(size - 1).isHighSurrogate() ? size - 1 : size);
        break;
    default:
        break;
    }
    field->SetAsString(value);
    return true;
}

bool IsBrowsing(plat::TClientDataSet *dataSet)
{
    // Bof and Eof both true means there are no records, so an open but empty dataset does not
    // count as browsing.
    return dataSet && dataSet->Active() && dataSet->State() == plat::dsBrowse
        && !(dataSet->Bof() && dataSet->Eof());
}

bool IsEditing(const plat::TDataSet *dataSet)
{
    return dataSet && (dataSet->State() == plat::dsEdit || dataSet->State() == plat::dsInsert);
}

namespace {

void deleteWithDetails(plat::TDataSet *dataSet, bool suspendEvents)
{
    for (plat::TField *field : dataSet->Fields()) {
        auto *dsField = qobject_cast<plat::TDataSetField *>(field);
        // Only active nested datasets are emptied, each with nested set, so their own details go
        // before the parent record is deleted.
        if (dsField && dsField->NestedDataSet() && dsField->NestedDataSet()->Active())
            DeleteCascade(dsField->NestedDataSet(), true, suspendEvents);
    }
    dataSet->Delete();
}

} // namespace

bool DeleteCascade(plat::TDataSet *dataSet, bool nested, bool suspendEvents)
{
    TMethodList saved;
    // Each dataset detaches its own handlers, and the guard restores them on exit, including when
    // Delete throws.
    if (suspendEvents)
        SaveEvents(dataSet,
                   { QStringLiteral("AfterDelete"), QStringLiteral("AfterScroll"),
                     QStringLiteral("BeforeDelete"), QStringLiteral("BeforeScroll") },
                   saved);
    const auto restore = qScopeGuard([&] {
        if (suspendEvents)
            RestoreEvents(dataSet, saved);
    });
    if (nested && dataSet->DataSetField()) {
        dataSet->DisableControls();
        const auto enable = qScopeGuard([&] { dataSet->EnableControls(); });
        // Last first: deleting from the end never moves the others.
        while (!dataSet->IsEmpty()) {
            dataSet->Last();
            deleteWithDetails(dataSet, suspendEvents);
        }
    } else {
        deleteWithDetails(dataSet, suspendEvents);
    }
    return true;
}

void ReopenWithParams(plat::TClientDataSet *dataSet, const plat::OleVariant &param1,
                      const plat::OleVariant &param2)
{
    try {
        dataSet->Close();
        plat::OleVariant where = param1;
        // A first parameter of "All", in any letter case, is sent as an empty string.
        if (!where.isBlank()
            && where.toString().compare(QStringLiteral("All"), Qt::CaseInsensitive) == 0)
            where = plat::OleVariant(QString());
        // The first parameter is converted with VariantToWide using code page 936, then packed
        // with the second into one array.
        dataSet->DataRequest(plat::OleVariant::arrayOf({ VariantToWide(where, 936), param2 }));
        dataSet->Open();
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const plat::Exception *>(&e);
        WriteAlertLog(QStringLiteral("knlBase-103"),
                      error ? error->message() : QString::fromLocal8Bit(e.what()),
                      QStringLiteral("D"));
    }
}

void FetchNext(plat::TClientDataSet *dataSet)
{
    if (dataSet->Eof())
        dataSet->GetNextPacket();
    else
        dataSet->Last();
}

void FetchNextPacket(plat::TClientDataSet *dataSet, plat::TDataSource *source)
{
    if (!dataSet->Eof() || !IsBrowsing(dataSet))
        return;
    dataSet->DisableControls();
    // OnStateChange is detached so the fetch does not fire it; the guard puts it back before
    // enabling controls again.
    const plat::Method stateChange
        = source ? takeEvent(source, QStringLiteral("OnStateChange")) : plat::Method();
    const auto restore = qScopeGuard([&] {
        if (source)
            putEvent(source, QStringLiteral("OnStateChange"), stateChange);
        dataSet->EnableControls();
    });
    dataSet->GetNextPacket();
}

bool FindEmptyRequiredField(plat::TDataSet *dataSet, const QString &fieldList, plat::TField *&field)
{
    field = nullptr;
    if (!dataSet)
        return false;
    // Example: "Orders:Qty,Price;Lines:Code" checks Qty and then Price for a dataset named orders;
    // empty pieces between separators are skipped.
    for (const QString &entry : fieldList.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0
            || entry.left(colon).trimmed().compare(dataSet->Name(), Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &name :
             entry.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            plat::TField *candidate = dataSet->FindField(name.trimmed());
            if (!candidate || candidate->ReadOnly() || !candidate->Visible()
                || !candidate->IsDataField())
                continue;
            if (candidate->Text().trimmed().isEmpty()) {
                field = candidate;
                return true;
            }
        }
        // Only the first entry naming this dataset is checked; any later entry with the same name
        // is never reached.
        return false;
    }
    return false;
}

} // namespace zami
