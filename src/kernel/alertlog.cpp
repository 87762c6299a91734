/*
 * Appends timestamped lines to files in a Log subfolder under a base folder. The base is the
 * registry client path, else the server path, with the executable folder or the temp folder as the
 * fallback. appendLine creates the folder, appends one UTF-8 line ending in CR LF, and reports any
 * failure as false instead of throwing. ReportGeneratorError writes a framed block to the
 * generator log, and both logs read the time through logClock, which setLogClock can replace.
 */
#include "kernel/alertlog.h"

#include "kernel/alertlog_p.h"
#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/sysinfo.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

// Both logs print dates with "/" and times with ":" whatever the user's locale says, so
// that lines from different machines read and sort alike.

namespace zami {

namespace {

const QString OrvaneKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane");

// A function-local static created on first use, so setLogClock and now share one clock whatever
// order statics are initialised in.
Internal::LogClock &logClock()
{
    static Internal::LogClock clock;
    return clock;
}

QDateTime now()
{
    const auto &clock = logClock();
    // An empty std::function tests false, which selects the system clock.
    return clock ? clock() : QDateTime::currentDateTime();
}

QString logFolder(const QString &base)
{
    return QDir::cleanPath(base + QStringLiteral("/Log"));
}

bool appendLine(const QString &folder, const QString &fileName, const QString &line)
{
    try {
        if (!QDir().mkpath(folder))
            return false;
        QFile file(folder + QLatin1Char('/') + fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray bytes = line.toUtf8() + "\r\n";
        // Success needs every byte written and flushed, and no error reported after close, since
        // close can fail on its own.
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    } catch (...) {
        // A log must never take its caller down.
        return false;
    }
}

QString periodStamp(const QString &period, const QDate &today)
{
    // "M" gives yyyyMM and "Y" gives yyyy; any other period, an empty one included, gives a daily
    // yyyyMMdd stamp.
    if (period == QLatin1String("M"))
        return today.toString(QStringLiteral("yyyyMM"));
    if (period == QLatin1String("Y"))
        return today.toString(QStringLiteral("yyyy"));
    return today.toString(QStringLiteral("yyyyMMdd"));
}

QString demangledName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, released here with std::free; when demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

QString reportLine(const char *kind, int index, int code, const QString &message)
{
    // %.2d pads the index to two digits, so entry 3 prints as "Error 03".
    return QString::asprintf("%s Error %.2d: Code: %d, Message: ", kind, index, code) + message;
}

} // namespace

void Internal::setLogClock(LogClock clock)
{
    logClock() = std::move(clock);
}

QString GetKernelBasePath()
{
    // value_or turns a missing registry value into an empty string, so a missing or empty
    // ClientPath falls through to ServerPath.
    QString base
        = plat::readRegistryString(OrvaneKey, QStringLiteral("ClientPath")).value_or(QString());
    if (base.isEmpty())
        base
            = plat::readRegistryString(OrvaneKey, QStringLiteral("ServerPath")).value_or(QString());
    return plat::toLinuxPath(base);
}

bool WriteAlertLog(const QString &logName, const QString &text, const QString &period)
{
    QString base = GetKernelBasePath();
    // Falls back to the executable's folder; nothing is written only when that is empty too.
    if (base.isEmpty())
        base = plat::executableDir();
    if (base.isEmpty())
        return false;
    const QDateTime at = now();
    // The name becomes part of a file name: it must not lead out of the log folder.
    QString name = logName;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    QString fileName
        = QStringLiteral("Alert_") + name + QLatin1Char('_') + periodStamp(period, at.date());
    // The test uses the name before slashes are replaced: "sales.txt" yields
    // Alert_sales.txt_<stamp> with no extension added.
    if (!logName.contains(QLatin1Char('.')))
        fileName += QStringLiteral(".log");
    return appendLine(logFolder(base), fileName,
                      QLatin1Char('[') + at.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss:zzz"))
                          + QStringLiteral("] ") + text);
}

bool WriteGeneratorLog(const QString &text)
{
    QString base = GetKernelBasePath();
    if (base.isEmpty())
        base = plat::tempPath();
    if (base.isEmpty())
        base = QStringLiteral("/tmp");
    const QDateTime at = now();
    return appendLine(logFolder(base),
                      QStringLiteral("Alert_QxERPGenerator_")
                          + at.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"),
                      QLatin1Char('[') + at.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
                          + QStringLiteral("] ") + text);
}

void ReportGeneratorError(const std::exception *e, const QString &routineName,
                          const QString &programmerMessage)
{
    // 34 hyphens on each side frame the routine name; a blank name leaves the two runs joined into
    // one.
    const QString hyphens(34, QLatin1Char('-'));
    const QString middle = routineName.trimmed().isEmpty()
        ? QString()
        : QStringLiteral(" on ") + routineName + QLatin1Char(' ');
    WriteGeneratorLog(hyphens + middle + hyphens);

    if (e) {
        WriteGeneratorLog(QStringLiteral("讯息信息:"));
        // Stays 1 for exceptions that carry a single message; for EDBEngineError it becomes the
        // number of entries listed.
        int count = 1;
        if (const auto *db = dynamic_cast<const plat::EDBEngineError *>(e)) {
            count = int(db->errors().size());
            for (int i = 0; i < count; ++i) {
                const auto &entry = db->errors().at(i);
                WriteGeneratorLog(reportLine("EDBEngineError", i + 1, entry.code, entry.message));
            }
        } else if (const auto *os = dynamic_cast<const plat::EOSError *>(e)) {
            WriteGeneratorLog(reportLine("EWin32Error", 1, os->errorCode(), os->message()));
        } else if (const auto *io = dynamic_cast<const plat::EInOutError *>(e)) {
            WriteGeneratorLog(reportLine("EInOutError", 1, io->errorCode(), io->message()));
        } else {
            const auto *own = dynamic_cast<const plat::Exception *>(e);
            // Platform exceptions report their own class name; any other std::exception falls back
            // to its demangled dynamic type.
            const QString className
                = own ? QString::fromUtf8(own->className()) : demangledName(typeid(*e));
            const QString message = own ? own->message() : QString::fromUtf8(e->what());
            WriteGeneratorLog(QStringLiteral("Exception is ") + className
                              + QStringLiteral("\r\nMessage 01: ") + message);
        }
        WriteGeneratorLog(QStringLiteral("ErrorMessage Count: %1").arg(count));
    }

    if (!programmerMessage.trimmed().isEmpty())
        WriteGeneratorLog(QStringLiteral("Programer Message: ") + programmerMessage);
}

} // namespace zami
