#pragma once

#include "kernel/datasetutils.h"

#include <QStringList>

namespace plat {
class TClientDataSet;
class TDataSet;
} // namespace plat

namespace zami {

//! Saves and clears the ten dataset events (the order of TDataSetEvents).
void SaveDataSetEvents(plat::TDataSet *dataSet, TDataSetEvents &saved);
//! Puts the ten dataset events back.
void RestoreDataSetEvents(plat::TDataSet *dataSet, const TDataSetEvents &saved);
//! The FLAG an edit gives a record whose FLAG is `flag`: -(flag + 1), kept within 1000.
int EditedRecordFlag(int flag);
//! Turns negative FLAGs (changed here, not yet sent) into their absolute
//! value: every record of a nested dataset when `nested`, otherwise the
//! current record, each after its details. Answers true.
bool NormaliseFlags(plat::TDataSet *dataSet, bool nested);
//! Posts a pending record, normalises the flags and applies the changes
//! allowing no error; whether none was refused. A failure is written to the
//! alert log "Class knlRadical-311" and raised again.
bool ApplyDataSet(plat::TClientDataSet *dataSet);
//! Gives null string fields an empty text and null integer and float fields 0.
void FillNullFields(plat::TDataSet *dataSet);

//! A fraction as a percentage text ("12.50%"); empty for null.
QString PercentToText(const plat::OleVariant &value);
//! The fraction a percentage text stands for ("12.5%" gives 0.125); 0 when unreadable.
double TextToPercent(const QString &text);
//! A stored "HHMM" time is valid: always when not editing or empty.
bool IsValidTimeText(const QString &value, bool editing);
//! "HH:MM" as "HHMM"; a blank time gives empty, unreadable parts 0.
QString TextToTime(const QString &text);
//! "HHMM" as "HH:MM"; empty stays empty.
QString TimeToText(const QString &value);
//! A day or month number as two digits; empty for a blank text; EConvertError
//! when it is no number.
QString TextToDay(const QString &text);
QString TextToMonth(const QString &text);
//! A typed year and month as "YYYYMM" by the date style (2 and 3: month
//! first; 4 and 5: years since 1911); empty when blank or unreadable.
QString TextToYearMonth(const QString &text, int dateStyle, const QString &separator);

//! The program and arguments ShowFileProperties runs: the desktop's opener
//! on the folder that holds the file.
QStringList FilePropertiesCommand(const QString &fileName);
//! Shows the folder holding the file in the desktop's file manager (the
//! nearest there is to a property sheet); false when the file does not
//! exist or nothing could be started. No shell sees the name.
bool ShowFileProperties(const QString &fileName);

} // namespace zami
