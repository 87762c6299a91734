/*
 * Exercises the alert and generator log writers against a fixed clock and a scoped registry, so
 * that file names and time stamps can be predicted. Each test points ClientPath or ServerPath at a
 * temporary folder, writes through WriteAlertLog, WriteGeneratorLog or ReportGeneratorError, and
 * then reads the files back from the Log folder below that base. SetUp installs the clock before
 * any write, and TearDown resets it with an empty function so that it does not carry over into
 * other tests. Alert stamps carry milliseconds; generator stamps end at seconds.
 */
#include "kernel/alertlog.h"
#include "kernel/alertlog_p.h"
#include "platform/core/exception.h"
#include "platform/core/sysinfo.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace zami;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every stamp and every date part of a file name comes from this value; its 45 ms are written as
// 045 in alert stamps.
const QDateTime FixedNow(QDate(2026, 12, 9), QTime(14, 3, 7, 45));

class AlertLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Internal::setLogClock([] { return FixedNow; });
    }
    void TearDown() override { Internal::setLogClock({}); }

    // Only files are listed, sorted by name, so a folder made below Log is not counted.
    QStringList logFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("Log"))).entryList(QDir::Files, QDir::Name);
    }
    // Reads the generator log for the fixed day; the report tests compare its bytes exactly.
    QByteArray generatorLog() const
    {
        return dir.readFile(QStringLiteral("Log/Alert_QxERPGenerator_20261209.log"));
    }

    zt::TempDir dir;
    zt::ScopedRegistry registry;
};

} // namespace

TEST_F(AlertLogTest, FileNameFollowsLogNameAndPeriod)
{
    registry.setOrvane(s("ClientPath"), dir.path());
    // Period M keeps year and month and Y keeps the year; W and an empty period fall back to the
    // daily form of D.
    const struct
    {
        const char *logName, *period, *fileName;
    } cases[] = {
        { "knlBase-103", "D", "Alert_knlBase-103_20261209.log" },
        { "knlBase-103", "M", "Alert_knlBase-103_202612.log" },
        { "knlBase-103", "Y", "Alert_knlBase-103_2026.log" },
        { "knlBase-103", "W", "Alert_knlBase-103_20261209.log" },
        { "knlBase-103", "", "Alert_knlBase-103_20261209.log" },
        { "Class knlRadical-311", "D", "Alert_Class knlRadical-311_20261209.log" },
        // A name with a dot gets no extension.
        { "ZAMI04.C", "D", "Alert_ZAMI04.C_20261209" },
        { "ZAMI04.C", "M", "Alert_ZAMI04.C_202612" },
        // Separators in a name cannot lead out of the log folder.
        { "../../escape", "D", "Alert_.._.._escape_20261209" },
        { "a\\b/c", "D", "Alert_a_b_c_20261209.log" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString file = QStringLiteral("Log/") + s(c.fileName);
        // The file is removed first, so its existence afterwards proves that this write made it.
        QFile::remove(dir.filePath(file));
        EXPECT_TRUE(WriteAlertLog(s(c.logName), s("x"), s(c.period)));
        EXPECT_TRUE(dir.exists(file));
    }
    // Ten cases leave eight files, because the W and empty-period cases write to the same file as
    // the D case of the same name.
    EXPECT_EQ(logFiles().size(), 8);
}

TEST_F(AlertLogTest, LinesAreAppendedWithTimeStampAndCrLf)
{
    registry.setOrvane(s("ClientPath"), dir.path());
    EXPECT_TRUE(WriteAlertLog(s("libstrs"), s("LINE[115] 转换失败"), s("D")));
    // A clock 1001 ms later turns 07:045 into 08:046, which shows the seconds and milliseconds
    // advancing together.
    Internal::setLogClock([] { return FixedNow.addMSecs(1001); });
    EXPECT_TRUE(WriteAlertLog(s("libstrs"), s("second"), s("D")));
    // The second line is appended rather than overwriting the first, each line ends with CR LF,
    // and the message is stored as UTF-8.
    EXPECT_EQ(dir.readFile(QStringLiteral("Log/Alert_libstrs_20261209.log")),
              QByteArray("[2026/12/09 14:03:07:045] LINE[115] ") + s("转换失败").toUtf8()
                  + "\r\n[2026/12/09 14:03:08:046] second\r\n");
}

TEST_F(AlertLogTest, BaseFolderComesFromClientThenServerPath)
{
    // With only ServerPath set, the base folder is the server path and Log is created below it.
    registry.setOrvane(s("ServerPath"), dir.filePath(s("server")));
    EXPECT_EQ(GetKernelBasePath(), dir.filePath(s("server")));
    EXPECT_TRUE(WriteAlertLog(s("n"), s("to server"), s("D")));
    EXPECT_TRUE(dir.exists(s("server/Log/Alert_n_20261209.log")));

    // Windows separators and a trailing one, with missing parent folders.
    const QString client = dir.path() + s("\\client\\deep\\");
    // A ClientPath set later takes precedence over ServerPath; backslashes become '/', the
    // trailing separator is kept, and missing parent folders are created.
    registry.setOrvane(s("ClientPath"), client);
    EXPECT_EQ(GetKernelBasePath(), dir.path() + s("/client/deep/"));
    EXPECT_TRUE(WriteAlertLog(s("n"), s("to client"), s("D")));
    EXPECT_TRUE(dir.exists(s("client/deep/Log/Alert_n_20261209.log")));
    EXPECT_TRUE(WriteGeneratorLog(s("g")));
    EXPECT_TRUE(dir.exists(s("client/deep/Log/Alert_QxERPGenerator_20261209.log")));
}

TEST_F(AlertLogTest, UnwritableLogReportsFalse)
{
    // The base is a plain file, so no Log folder can be made below it.
    const QString file = dir.writeFile(s("plain"), "x");
    // Both writers report failure instead of throwing when the Log folder cannot be created.
    registry.setOrvane(s("ClientPath"), file);
    EXPECT_FALSE(WriteAlertLog(s("n"), s("lost"), s("D")));
    EXPECT_FALSE(WriteGeneratorLog(s("lost")));

    // The log file's name is taken by a folder.
    registry.setOrvane(s("ClientPath"), dir.path());
    // A folder that already has the log file's name makes opening the file fail, so the write
    // returns false.
    QDir().mkpath(dir.filePath(s("Log/Alert_n_20261209.log")));
    EXPECT_FALSE(WriteAlertLog(s("n"), s("lost"), s("D")));
}

TEST_F(AlertLogTest, WithoutRegistryAlertLogGoesBelowTheExecutable)
{
    // Without a registry file the base path is empty and the alert log falls back to a Log folder
    // beside the executable.
    registry.dropFile();
    EXPECT_EQ(GetKernelBasePath(), QString());
    // Both release binaries share a folder and may run at once.
    const QString name = QStringLiteral("tst_alertlog_%1").arg(QCoreApplication::applicationPid());
    const QString folder = plat::executableDir() + QStringLiteral("Log");
    const QString file
        = folder + QStringLiteral("/Alert_") + name + QStringLiteral("_20261209.log");
    EXPECT_TRUE(WriteAlertLog(name, s("here"), s("D")));
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_EQ(log.readAll(), QByteArray("[2026/12/09 14:03:07:045] here\r\n"));
    log.remove();
    // rmdir removes the folder only if it is empty, so logs written by a parallel run are left
    // alone.
    QDir().rmdir(folder);
}

TEST_F(AlertLogTest, WithoutRegistryGeneratorLogGoesBelowTheTemporaryFolder)
{
    registry.dropFile();
    // Without a registry the generator log goes below TMPDIR, here pointed at the test folder.
    zt::ScopedEnv tmp("TMPDIR", dir.path().toLocal8Bit());
    EXPECT_TRUE(WriteGeneratorLog(s("temp")));
    EXPECT_EQ(generatorLog(), QByteArray("[2026/12/09 14:03:07] temp\r\n"));
}

TEST_F(AlertLogTest, ReportOfEngineErrorsNumbersEachError)
{
    registry.setOrvane(s("ClientPath"), dir.path());
    // The three engine errors are numbered 01 to 03 in order, followed by a count line and a line
    // holding the message passed in.
    const plat::EDBEngineError error(
        { { 8708, s("Insufficient memory") }, { 10024, s("字段不存在") }, { 1, s("100% done") } });
    ReportGeneratorError(&error, s("DecodeSQLSa"), s("解析 Sa 时发生错误!"));
    const QByteArray stamp = "[2026/12/09 14:03:07] ";
    // The header puts 34 hyphens on each side of " on <name> ".
    const QByteArray hyphens(34, '-');
    EXPECT_EQ(generatorLog(),
              stamp + hyphens + " on DecodeSQLSa " + hyphens + "\r\n" + stamp
                  + s("讯息信息:").toUtf8() + "\r\n" + stamp
                  + "EDBEngineError Error 01: Code: 8708, Message: Insufficient memory\r\n" + stamp
                  + "EDBEngineError Error 02: Code: 10024, Message: " + s("字段不存在").toUtf8()
                  + "\r\n" + stamp + "EDBEngineError Error 03: Code: 1, Message: 100% done\r\n"
                  + stamp + "ErrorMessage Count: 3\r\n" + stamp
                  + "Programer Message: " + s("解析 Sa 时发生错误!").toUtf8() + "\r\n");
}

TEST_F(AlertLogTest, ReportNamesEachExceptionKind)
{
    registry.setOrvane(s("ClientPath"), dir.path());
    const plat::EOSError os(s("Access denied"), 5);
    const plat::EInOutError io(s("Disk full"), 112);
    const plat::EConvertError convert(s("'x' is not a number"));
    const std::runtime_error plain("broken pipe");
    const struct
    {
        // A pointer to the base exception type, so the report must choose each line by the error's
        // actual type.
        const std::exception *error;
        const char *line;
    } cases[] = {
        { &os, "EWin32Error Error 01: Code: 5, Message: Access denied" },
        { &io, "EInOutError Error 01: Code: 112, Message: Disk full" },
        { &convert, "Exception is EConvertError\r\nMessage 01: 'x' is not a number" },
        { &plain, "Exception is std::runtime_error\r\nMessage 01: broken pipe" },
    };
    const QByteArray stamp = "[2026/12/09 14:03:07] ";
    // A whitespace-only name gives a header of 68 unbroken hyphens, and a null message adds no
    // message line.
    const QByteArray header = stamp + QByteArray(68, '-') + "\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QFile::remove(dir.filePath(s("Log/Alert_QxERPGenerator_20261209.log")));
        ReportGeneratorError(c.error, s("  "), QString());
        EXPECT_EQ(generatorLog(),
                  header + stamp + s("讯息信息:").toUtf8() + "\r\n" + stamp + c.line + "\r\n"
                      + stamp + "ErrorMessage Count: 1\r\n");
    }
}

TEST_F(AlertLogTest, ReportWithoutExceptionOrMessageIsTheHeaderAlone)
{
    registry.setOrvane(s("ClientPath"), dir.path());
    // With no error and a whitespace-only message, only the header line is written.
    ReportGeneratorError(nullptr, s("Decode"), s("   "));
    const QByteArray hyphens(34, '-');
    EXPECT_EQ(generatorLog(),
              "[2026/12/09 14:03:07] " + hyphens + " on Decode " + hyphens + "\r\n");
}
