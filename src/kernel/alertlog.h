#pragma once

#include <QString>

#include <exception>

namespace zami {

//! Appends "[YYYY/MM/DD hh:nn:ss:zzz] text" to <base>/Log/Alert_<logName>_<stamp>.log (no
//! ".log" when logName holds a "."); period "M" or "Y" gives a monthly or yearly file, any
//! other a daily one. False when the line could not be written; never throws.
bool WriteAlertLog(const QString &logName, const QString &text,
                   const QString &period = QStringLiteral("D"));
//! The configured client folder, else the server folder, as a Linux path; empty when
//! neither is set.
QString GetKernelBasePath();
//! Appends "[YYYY/MM/DD hh:nn:ss] text" to <base>/Log/Alert_QxERPGenerator_<YYYYMMDD>.log;
//! false when it could not be written.
bool WriteGeneratorLog(const QString &text);
//! Writes a report of e (or of no exception) caught in routineName to the generator log.
void ReportGeneratorError(const std::exception *e, const QString &routineName,
                          const QString &programmerMessage);

} // namespace zami
