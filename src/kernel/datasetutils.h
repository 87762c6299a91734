#pragma once

#include "platform/components/event.h"
#include "platform/core/olevariant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace plat {
class TClientDataSet;
class TDataSet;
class TDataSource;
class TField;
} // namespace plat

namespace zami {

//! An event handler saved by its property name.
struct TMyMethod
{
    QString Name;
    plat::Method Method;
};
using TMethodList = QList<TMyMethod>;

//! The ten dataset events in saving order: AfterEdit, AfterInsert, AfterOpen,
//! AfterPost, BeforeEdit, BeforeInsert, BeforeOpen, BeforePost, BeforeScroll,
//! AfterScroll.
extern const std::array<const char *, 10> DataSetEventNames;
using TDataSetEvents = std::array<plat::Method, 10>;
//! The ten dataset events, then the data source's OnDataChange and OnStateChange.
using TSourceEvents = std::array<plat::Method, 12>;

//! Saves and clears the ten events of the source's dataset and its two own.
void SuspendSourceEvents(plat::TDataSource *source, TSourceEvents &saved);
//! Puts the handlers SuspendSourceEvents saved back in their slots.
void ResumeSourceEvents(plat::TDataSource *source, const TSourceEvents &saved);
//! Saves and clears the ten dataset events.
void SuspendDataSetEvents(plat::TDataSet *dataSet, TDataSetEvents &saved);
//! Puts the ten dataset events back.
void ResumeDataSetEvents(plat::TDataSet *dataSet, const TDataSetEvents &saved);
//! Saves and clears every named event property the dataset publishes.
void SaveEvents(plat::TDataSet *dataSet, const QStringList &names, TMethodList &saved);
//! Puts every saved handler back.
void RestoreEvents(plat::TDataSet *dataSet, const TMethodList &saved);

//! Assigns a text with the field's read-only state lifted: as edit text for
//! integer and float fields when `asEditText`, otherwise as the string value
//! cut to the field's size so that no two-byte character is split; false
//! only without a field.
bool SetFieldText(plat::TField *field, const QString &text, bool asEditText);
//! Open, in browse state and holding records.
bool IsBrowsing(plat::TClientDataSet *dataSet);
//! In edit or insert state; false for none.
bool IsEditing(const plat::TDataSet *dataSet);
//! Deletes the current record and, depth first, its detail records; a
//! nested dataset with `nested` loses all its records. `suspendEvents`
//! detaches the delete and scroll events meanwhile. Answers true.
bool DeleteCascade(plat::TDataSet *dataSet, bool nested, bool suspendEvents);
//! Reopens the dataset with the data request [param1, param2] ("All" as
//! param1 means none); a failure goes to the alert log "knlBase-103".
void ReopenWithParams(plat::TClientDataSet *dataSet, const plat::OleVariant &param1,
                      const plat::OleVariant &param2);
//! At the end fetches the next packet, otherwise goes to the last record.
void FetchNext(plat::TClientDataSet *dataSet);
//! At the end of a browsing dataset fetches the next packet with controls
//! and the source's OnStateChange held back.
void FetchNextPacket(plat::TClientDataSet *dataSet, plat::TDataSource *source);
//! The first required field of `fieldList` ("DataSet:F1,F2;Other:F3") for this
//! dataset that is blank; fields that are missing, read-only, invisible or
//! not data fields are skipped.
bool FindEmptyRequiredField(plat::TDataSet *dataSet, const QString &fieldList,
                            plat::TField *&field);

} // namespace zami
