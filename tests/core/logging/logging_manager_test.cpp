/*
 * Follows log records from the boot and project loggers to where they end up: the log file, the
 * console sink, or a one-line fallback when normal logging fails. Temporary folders stand in for
 * the application and the project, and small guard classes swap the console sink and application
 * folder for one test. Project loggers share one file output, which the newest construction points
 * at its own folder, so many tests build one first to aim it. The clock is fixed around the calls
 * whose time stamps or ages are compared, and released right after.
 */
#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/logging/log_file_writer.h"
#include "core/logging/logging_manager.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace
{

namespace clk = core::clock;

// Bytes that are not UTF-8 are replaced while decoding, so tests that care about the exact bytes
// read the file raw instead. The empty entry after the final line break is dropped.
QStringList lines_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Captures what the loggers write to their console output.
class LogConsoleCapture
{
public:
    LogConsoleCapture()
    {
        // The sink holds a pointer to this object, so the capture must stay where it is until its
        // destructor puts the earlier sink back. m_lines has no lock here; the threaded test below
        // sends INFO records, which don't reach the console.
        m_previous = core::set_log_console_sink([this](const QString& line) { m_lines << line; });
    }
    ~LogConsoleCapture() { core::set_log_console_sink(m_previous); }
    QStringList lines() const { return m_lines; }

private:
    core::LogConsoleSink m_previous;
    QStringList m_lines;
};

// Points the application folder at a private folder while a test runs.
class AppDirOverride
{
public:
    // The initializer reads the old folder before the body replaces it. The old value is later put
    // back as an override, even if none was set before.
    explicit AppDirOverride(const QString& dir) : m_previous(core::application_dir())
    {
        core::set_application_dir_override(dir);
    }
    ~AppDirOverride() { core::set_application_dir_override(m_previous); }

private:
    QString m_previous;
};

// Sets access and modification time in whole seconds, which is enough for ages counted in days.
// Call it after the last write to the file, since writing moves the time again.
void set_mtime(const QString& path, clk::TimePoint t)
{
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    struct utimbuf times = {secs, secs};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// One whole record: time with milliseconds and Z, a level, a logger name without a colon, then the
// message. DEBUG is left out because the loggers don't write it.
const QRegularExpression LINE_RE(
    QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z \[(INFO|WARNING|ERROR|CRITICAL)\] [^:]+: .*$)"));

} // namespace

TEST(LogFormat, TimeStampCutsTheFractionAndCarriesOneZ)
{
    // 999600 microseconds are 999.6 milliseconds. Rounding would give 1000 and spill into the next
    // second, so the rest is cut off.
    const clk::TimePoint t = clk::from_utc(2026, 5, 4, 12, 0, 0, 999600);
    EXPECT_EQ(core::UTCISO8601Formatter::formatTime(t), QString("2026-05-04T12:00:00.999Z"));
    // The format argument is accepted but has no effect on the result.
    EXPECT_EQ(core::UTCISO8601Formatter::formatTime(t, "%H"), QString("2026-05-04T12:00:00.999Z"));
    EXPECT_EQ(core::UTCISO8601Formatter::formatTime(clk::from_utc(2026, 5, 4, 1, 2, 3)),
              QString("2026-05-04T01:02:03.000Z"));
    // The message goes in as it is: the percent sign is not treated as a format and the line break
    // is not escaped.
    EXPECT_EQ(core::UTCISO8601Formatter::format(t, core::LogLevel::Error, "ZEPRA.ApplicationLogger",
                                                "BOOT: 100% done\nsecond"),
              QString("2026-05-04T12:00:00.999Z [ERROR] ZEPRA.ApplicationLogger: BOOT: 100% done\nsecond"));
}

TEST(LogFormat, LevelNamesInAnyCase)
{
    EXPECT_EQ(core::log_level_from_name("Warning"), core::LogLevel::Warning);
    EXPECT_EQ(core::log_level_from_name("CRITICAL"), core::LogLevel::Critical);
    EXPECT_EQ(core::log_level_from_name("debug"), core::LogLevel::Debug);
    // Success is not a level of its own: ProjectLogger::success writes an INFO record. An unknown
    // name gives no value instead of a default level.
    EXPECT_FALSE(core::log_level_from_name("SUCCESS").has_value());
    EXPECT_FALSE(core::log_level_from_name("").has_value());
}

TEST(BootLog, FirstUseCreatesTheFolderAndWritesEachLineToFileAndConsole)
{
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    core::ApplicationLogger logger;
    // Construction alone makes the folder and the file, before a message is logged.
    EXPECT_TRUE(app.exists("logs/boot_up.log"));
    EXPECT_EQ(logger.boot_log_file, app.file("logs/boot_up.log"));
    // Fixed after construction and released before the comparisons, so just the three calls in
    // between see this time. 10000 microseconds show up as .010.
    clk::set_fixed_now(clk::from_utc(2026, 5, 4, 7, 8, 9, 10000));
    LogConsoleCapture console;
    logger.log_boot_separator();
    logger.log_boot_message(QString::fromUtf8("Loading caf\xc3\xa9"));
    logger.log_boot_error("Config missing");
    clk::set_fixed_now(std::nullopt);
    const QString stars(60, '*');
    // The separator is three records: stars, the session line with its own time in whole seconds,
    // and stars again. The console gets the same text as the file.
    const QStringList expected = {
        "2026-05-04T07:08:09.010Z [INFO] ZEPRA.ApplicationLogger: BOOT: " + stars,
        "2026-05-04T07:08:09.010Z [INFO] ZEPRA.ApplicationLogger: BOOT: Application startup session started - "
        "2026-05-04T07:08:09Z",
        "2026-05-04T07:08:09.010Z [INFO] ZEPRA.ApplicationLogger: BOOT: " + stars,
        QString::fromUtf8("2026-05-04T07:08:09.010Z [INFO] ZEPRA.ApplicationLogger: BOOT: Loading caf\xc3\xa9"),
        "2026-05-04T07:08:09.010Z [ERROR] ZEPRA.ApplicationLogger: BOOT: Config missing",
    };
    EXPECT_EQ(lines_of(app.file("logs/boot_up.log")), expected);
    EXPECT_EQ(console.lines(), expected);
    // lines_of has already decoded the text, so the raw bytes are checked too: the accented letter
    // must be stored as UTF-8.
    EXPECT_TRUE(app.read("logs/boot_up.log").contains("caf\xc3\xa9"));
}

TEST(BootLog, AnExistingLogIsContinued)
{
    testing_support::TempProject app;
    app.write("logs/boot_up.log", "earlier run\n");
    AppDirOverride dir(app.path());
    core::ApplicationLogger logger;
    LogConsoleCapture console;
    logger.log_boot_message("again");
    const QStringList lines = lines_of(app.file("logs/boot_up.log"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString("earlier run"));
    EXPECT_TRUE(lines[1].endsWith("BOOT: again"));
}

// The logs folder can't be made where a file of that name stands. The constructor has to throw
// then, and must not remove or overwrite that file to make room.
TEST(BootLog, AFileNamedLogsMakesCreationFailWithoutWritingAnything)
{
    testing_support::TempProject app;
    app.write("logs", "not a folder");
    AppDirOverride dir(app.path());
    EXPECT_THROW(core::ApplicationLogger(), std::runtime_error);
    EXPECT_EQ(app.read("logs"), QByteArray("not a folder"));
}

TEST(BootLog, RotatesAtOneMebibyteIntoTwoBackups)
{
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    core::ApplicationLogger logger;
    LogConsoleCapture console;
    // Leaves 20 bytes below the limit. The time stamp alone has 24 characters, so the next record
    // must rotate, whatever its message.
    const QByteArray filler(1048576 - 20, 'a');
    app.write("logs/boot_up.log.1", "older\n");
    app.write("logs/boot_up.log.2", "oldest\n");
    app.write("logs/boot_up.log", filler);
    logger.log_boot_message("next");
    // Equal to the filler to the byte, so the file was set aside before the new record was
    // written. "older" moved up to .2 and pushed "oldest" out.
    EXPECT_EQ(app.read("logs/boot_up.log.1"), filler);
    EXPECT_EQ(app.read("logs/boot_up.log.2"), QByteArray("older\n"));
    EXPECT_FALSE(app.exists("logs/boot_up.log.3"));
    ASSERT_EQ(lines_of(app.file("logs/boot_up.log")).size(), 1);

    // A single message above the limit goes whole into a fresh file; the next line rotates again.
    const QString huge(1100000, 'h');
    // The file holds the short "next" line, so it is set aside first and the huge record lands in
    // an empty file. That file is then over the limit, and "after" moves it to .1.
    logger.log_boot_message(huge);
    EXPECT_TRUE(lines_of(app.file("logs/boot_up.log")).first().endsWith(huge));
    logger.log_boot_message("after");
    EXPECT_TRUE(lines_of(app.file("logs/boot_up.log.1")).first().endsWith(huge));
    EXPECT_TRUE(lines_of(app.file("logs/boot_up.log")).first().endsWith("BOOT: after"));
    EXPECT_FALSE(app.exists("logs/boot_up.log.3"));
}

TEST(BootLog, FallbackLineAndTheCriticalConsoleLine)
{
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    core::ApplicationLogger logger;
    clk::set_fixed_now(clk::from_utc(2026, 5, 4, 7, 8, 9, 500000));
    logger.fallback_boot_log("ERROR: disk trouble", "bad handle");
    clk::set_fixed_now(std::nullopt);
    // The fallback line has its own layout: whole seconds, FALLBACK in place of the level, no
    // logger name, and the logging error in brackets at the end.
    EXPECT_EQ(lines_of(app.file("logs/boot_up.log")),
              QStringList({"2026-05-04T07:08:09Z [FALLBACK] BOOT: ERROR: disk trouble (Logging error: bad handle)"}));

    QFile::remove(app.file("logs/boot_up.log"));
    // With the folder gone the file can't be opened again, which leaves the console as the last
    // resort.
    QDir(app.file("logs")).removeRecursively();
    // This captures the program's general console output, not the loggers' sink that
    // LogConsoleCapture replaces. The CRITICAL line carries the message but leaves out the logging
    // error.
    core::ConsoleCapture cap;
    logger.fallback_boot_log("SESSION START", "gone");
    EXPECT_EQ(cap.lines(), QStringList({"CRITICAL: Cannot write boot log: SESSION START"}));
}

TEST(BootLog, ModuleFunctionsNeverThrow)
{
    // No application folder is set here, so the calls go to the shared logger as it stands; the
    // capture just keeps its records off the console.
    LogConsoleCapture console;
    EXPECT_NO_THROW(core::log_boot_separator());
    EXPECT_NO_THROW(core::log_boot_message("message"));
    EXPECT_NO_THROW(core::log_boot_error("error"));
    // Asking twice must give the same object, not merely an equal one.
    EXPECT_EQ(&core::get_application_logger(), &core::get_application_logger());
}

TEST(ProjectLogger, RoutesRecordsByLevelToFileAndConsole)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    EXPECT_TRUE(project.exists("logs/project_log.log"));
    LogConsoleCapture console;
    // 123999 microseconds must come out as .123, cut and not rounded to .124.
    clk::set_fixed_now(clk::from_utc(2026, 5, 4, 7, 8, 9, 123999));
    logger.warning("RoutingMatrix", "broken link");
    logger.info("Shots", "loaded");
    logger.success("Shots", "saved");
    // The level is matched in any letter case, while the module name keeps the case it was given,
    // as "routingmatrix" shows below.
    logger.log("Warning", "a", "m");
    logger.log("WARNING", "a", "m");
    logger.log("warning", "a", "m");
    logger.log("DEBUG", "a", "hidden");
    logger.error("routingmatrix", "lower");
    logger.log("critical", "X", "c");
    clk::set_fixed_now(std::nullopt);
    const QString t = "2026-05-04T07:08:09.123Z";
    // The DEBUG record is absent: it reaches neither the file nor the console.
    const QStringList expected_file = {
        t + " [WARNING] ZEPRA.ProjectLogger.RoutingMatrix: broken link",
        t + " [INFO] ZEPRA.ProjectLogger.Shots: loaded",
        t + QString::fromUtf8(" [INFO] ZEPRA.ProjectLogger.Shots: \u2705 saved"),
        t + " [WARNING] ZEPRA.ProjectLogger.a: m",
        t + " [WARNING] ZEPRA.ProjectLogger.a: m",
        t + " [WARNING] ZEPRA.ProjectLogger.a: m",
        t + " [ERROR] ZEPRA.ProjectLogger.routingmatrix: lower",
        t + " [CRITICAL] ZEPRA.ProjectLogger.X: c",
    };
    EXPECT_EQ(lines_of(project.file("logs/project_log.log")), expected_file);
    // Entries 1 and 2, the INFO and success records, are left out: the console gets WARNING and
    // above.
    EXPECT_EQ(console.lines(), QStringList({expected_file[0], expected_file[3], expected_file[4], expected_file[5],
                                            expected_file[6], expected_file[7]}));
}

TEST(ProjectLogger, AnUnknownLevelWritesOneFallbackLineAndNothingOnTheConsole)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    LogConsoleCapture console;
    clk::set_fixed_now(clk::from_utc(2026, 5, 4, 7, 8, 9, 900000));
    // "SUCCESS" is no level name, so normal routing fails and the logger falls back to appending a
    // line itself, with the level as it was given.
    logger.log("SUCCESS", "Shots", "done");
    clk::set_fixed_now(std::nullopt);
    const QStringList lines = lines_of(project.file("logs/project_log.log"));
    ASSERT_EQ(lines.size(), 1);
    // Fallback lines carry whole seconds and the bare module name, without the ZEPRA.ProjectLogger
    // prefix.
    EXPECT_TRUE(lines[0].startsWith("2026-05-04T07:08:09Z [SUCCESS] Shots: done (Logging error: "))
        << lines[0].toStdString();
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST(ProjectLogger, ConstructionForAMissingFolderThrowsAndCreatesNothing)
{
    testing_support::TempProject dir;
    // The project folder must already exist. Creating it here would turn a mistyped path into a
    // new, empty project.
    EXPECT_THROW(core::ProjectLogger(dir.file("nope")), std::runtime_error);
    EXPECT_FALSE(dir.exists("nope"));
    dir.write("film/logs", "a file");
    EXPECT_THROW(core::ProjectLogger(dir.file("film")), std::runtime_error);
}

TEST(ProjectLogger, AnUnopenableLogFileThrowsAndLeavesTheSharedLoggerWithoutAFile)
{
    testing_support::TempProject good;
    testing_support::TempProject bad;
    core::ProjectLogger first(good.path());
    bad.mkdir("logs/project_log.log"); // a folder where the file should be
    // The old file is let go even though opening the new one fails, so the failure also reaches
    // loggers that were working before.
    EXPECT_THROW(core::ProjectLogger(bad.path()), std::runtime_error);
    LogConsoleCapture console;
    first.info("M", "goes nowhere");
    first.warning("M", "console only");
    EXPECT_TRUE(lines_of(good.file("logs/project_log.log")).isEmpty());
    // INFO had just the file to go to and is lost, while the warning still reaches the console.
    EXPECT_EQ(console.lines().size(), 1);
    // Building another logger for the good folder gives the shared output a file again, so the
    // older object writes there once more.
    core::ProjectLogger again(good.path());
    first.info("M", "back");
    EXPECT_EQ(lines_of(good.file("logs/project_log.log")).size(), 1);
}

TEST(ProjectLogger, TheNewestConstructionDecidesTheFileWhileFallbacksKeepTheirOwn)
{
    testing_support::TempProject a;
    testing_support::TempProject b;
    core::ProjectLogger first(a.path());
    core::ProjectLogger second(b.path());
    LogConsoleCapture console;
    // The file belongs to the shared output, not to the object called, so this record goes to B,
    // the folder of the newest logger.
    first.info("M", "through first");
    second.info("M", "through second");
    // A bad level name forces the fallback, which uses the path this object was built with and so
    // ends up in A.
    first.log("nolevel", "M", "fallback of first");
    EXPECT_TRUE(lines_of(a.file("logs/project_log.log")).size() == 1);
    EXPECT_TRUE(lines_of(a.file("logs/project_log.log")).first().contains("fallback of first"));
    const QStringList b_lines = lines_of(b.file("logs/project_log.log"));
    ASSERT_EQ(b_lines.size(), 2);
    EXPECT_TRUE(b_lines[0].endsWith("through first"));
    EXPECT_TRUE(b_lines[1].endsWith("through second"));
}

TEST(ProjectLogger, RotatesAtFiveMebibytesAndKeepsTenBackups)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    // Each backup holds its own number, so the content shows how far it moved: after one rotation
    // .2 holds 1 and .10 holds 9, and the old .10 is gone.
    for (int n = 1; n <= 10; ++n)
        project.write(QString("logs/project_log.log.%1").arg(n), QByteArray::number(n));
    // 30 bytes of room are fewer than the record needs, since its time stamp and level already
    // take more.
    const QByteArray filler(5242880 - 30, 'p');
    project.write("logs/project_log.log", filler);
    logger.info("Module", "pushes over the limit");
    EXPECT_EQ(project.read("logs/project_log.log.1"), filler);
    for (int n = 2; n <= 10; ++n)
        EXPECT_EQ(project.read(QString("logs/project_log.log.%1").arg(n)), QByteArray::number(n - 1));
    EXPECT_FALSE(project.exists("logs/project_log.log.11"));
    EXPECT_TRUE(lines_of(project.file("logs/project_log.log")).first().endsWith("pushes over the limit"));
}

TEST(ProjectLogger, LogContentReturnsTheLastLines)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    QByteArray many;
    for (int i = 1; i <= 1500; ++i)
        many += "line " + QByteArray::number(i) + "\n";
    project.write("logs/project_log.log", many);
    const QString content = logger.get_log_content();
    EXPECT_TRUE(content.startsWith("line 501\n"));
    EXPECT_TRUE(content.endsWith("line 1500\n"));
    EXPECT_EQ(content.count('\n'), 1000);

    // Windows and old Mac line breaks count as line ends and come back as plain ones. The last
    // line has no line break and must not gain one.
    project.write("logs/project_log.log", "a\r\nb\rc\nlast");
    EXPECT_EQ(logger.get_log_content(), QString("a\nb\nc\nlast"));
    EXPECT_EQ(logger.get_log_content(2), QString("c\nlast"));

    // Bytes that are not UTF-8 give an error text in place of the content, not replaced
    // characters.
    project.write("logs/project_log.log", "ok\n\xff\xfe\n");
    EXPECT_TRUE(logger.get_log_content().startsWith("Error reading log file: "));

    QFile::remove(project.file("logs/project_log.log"));
    // A log that does not exist is not an error: the answer is empty text.
    EXPECT_EQ(logger.get_log_content(), QString());
}

TEST(ProjectLogger, ClearOldLogsRemovesOnlyOldSetAsideFiles)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    const clk::TimePoint now = clk::from_utc(2026, 5, 4, 12, 0, 0);
    // Ages are counted back from the same instant the clock is fixed at below, so the 30-day limit
    // can be hit exactly.
    const auto days = [&](int d) { return now - std::chrono::hours(24 * d); };
    project.write("logs/project_log_old.log", "x");
    set_mtime(project.file("logs/project_log_old.log"), days(31));
    project.write("logs/project_log_recent.log", "x");
    set_mtime(project.file("logs/project_log_recent.log"), days(29));
    project.write("logs/project_log_.log", "x");
    // Exactly 30 days old is still kept; a file must be older than that to go.
    set_mtime(project.file("logs/project_log_.log"), days(30)); // exactly at the cut-off
    project.write("logs/project_log.log.3", "x");
    // Far past the limit, yet neither a numbered backup nor the live log may go: rotation looks
    // after those.
    set_mtime(project.file("logs/project_log.log.3"), days(400));
    set_mtime(project.file("logs/project_log.log"), days(400));
    clk::set_fixed_now(now);
    logger.clear_old_logs();
    clk::set_fixed_now(std::nullopt);
    EXPECT_FALSE(project.exists("logs/project_log_old.log"));
    EXPECT_TRUE(project.exists("logs/project_log_recent.log"));
    EXPECT_TRUE(project.exists("logs/project_log_.log"));
    EXPECT_TRUE(project.exists("logs/project_log.log.3"));
    EXPECT_TRUE(project.exists("logs/project_log.log"));
}

TEST(ProjectLogger, ClearOldLogsMatchesThePatternWithItsCase)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    const clk::TimePoint now = clk::from_utc(2026, 5, 4, 12, 0, 0);
    // Old enough to be removed, so it is just the letter case of their names that saves them.
    const QStringList kept = {"PROJECT_LOG_OLD.LOG", "Project_Log_notes.log", "project_log_x.LOG"};
    for (const QString& name : kept) {
        project.write("logs/" + name, "keep");
        set_mtime(project.file("logs/" + name), now - std::chrono::hours(24 * 90));
    }
    // The same age with a matching name. Its removal shows that the clean-up did run and did not
    // simply keep everything.
    project.write("logs/project_log_gone.log", "x");
    set_mtime(project.file("logs/project_log_gone.log"), now - std::chrono::hours(24 * 90));
    clk::set_fixed_now(now);
    logger.clear_old_logs();
    clk::set_fixed_now(std::nullopt);
    EXPECT_FALSE(project.exists("logs/project_log_gone.log"));
    for (const QString& name : kept) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(project.read("logs/" + name), QByteArray("keep"));
    }
}

TEST(ProjectLogger, AFailedCleanUpWritesOneFallbackLineAndReturns)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    // A folder matching the pattern cannot be removed as a file.
    project.mkdir("logs/project_log_dir.log");
    // Stamped after the folder is made and measured against the real clock, which is not fixed in
    // this test.
    set_mtime(project.file("logs/project_log_dir.log"), clk::now() - std::chrono::hours(24 * 90));
    EXPECT_NO_THROW(logger.clear_old_logs());
    const QStringList lines = lines_of(project.file("logs/project_log.log"));
    ASSERT_EQ(lines.size(), 1);
    // The failure is written straight to the project log under the name "Logger" instead of being
    // thrown at the caller.
    EXPECT_TRUE(lines[0].contains(" [ERROR] Logger: Failed to cleanup old logs: ")) << lines[0].toStdString();
}

TEST(ProjectLogger, AnEntryThatCannotBeExaminedEndsTheCleanUpWithOneFallbackLine)
{
    testing_support::TempProject project;
    core::ProjectLogger logger(project.path());
    // A link to a target that does not exist shows up in the folder listing, but asking for its
    // age fails. The clean-up stops there and names the entry.
    ASSERT_EQ(symlink("/nonexistent/target", QFile::encodeName(project.file("logs/project_log_link.log")).constData()),
              0);
    EXPECT_NO_THROW(logger.clear_old_logs());
    const QStringList lines = lines_of(project.file("logs/project_log.log"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(" [ERROR] Logger: Failed to cleanup old logs: project_log_link.log"))
        << lines[0].toStdString();
}

TEST(ProjectLogger, ConvenienceFunctionsShareOneInstance)
{
    testing_support::TempProject a;
    testing_support::TempProject b;
    LogConsoleCapture console;
    // Whether or not an earlier test made the single instance, asking with A then B gives one.
    core::ProjectLogger& first = core::get_project_logger(a.path());
    core::ProjectLogger& second = core::get_project_logger(b.path());
    // The folder given on the second call does not make a second logger.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first, &core::get_project_logger());

    // Repoint the shared output at A, then log without a folder.
    core::ProjectLogger repoint(a.path());
    // Without a folder the record goes through the single instance, and so to the file chosen by
    // the newest construction, which is repoint.
    core::log_message("INFO", "Shots", "through the single instance");
    EXPECT_TRUE(lines_of(a.file("logs/project_log.log"))
                    .last()
                    .endsWith("[INFO] ZEPRA.ProjectLogger.Shots: through the single instance"));

    // A folder given to log_message repoints the shared output at it.
    core::log_message("INFO", "Shots", "to B", b.path());
    // The earlier call with B's folder moved the shared output for good, not just for its own
    // record.
    first.info("Shots", "single instance after B");
    const QStringList b_lines = lines_of(b.file("logs/project_log.log"));
    ASSERT_EQ(b_lines.size(), 2);
    EXPECT_TRUE(b_lines[1].endsWith("single instance after B"));
    // A folder that does not exist would make a ProjectLogger throw; log_message has to keep that
    // from its caller.
    EXPECT_NO_THROW(core::log_message("INFO", "Shots", "m", QString(a.file("missing"))));
}

TEST(VerbosityFilter, MinimalDropsEmptyAndPlaceholderMessagesAndFollowsFileChanges)
{
    testing_support::TempProject app;
    testing_support::TempProject project;
    AppDirOverride dir(app.path());
    core::get_project_logger(project.path());
    // The single instance is asked for first, because making it later would point the shared
    // output elsewhere. This object then aims the output at the test's project even if the
    // instance came from an earlier test.
    core::ProjectLogger repoint(project.path());
    LogConsoleCapture console;
    const QString log = project.file("logs/project_log.log");

    struct Case
    {
        const char* config; // nullptr: no config.json
        const char* message;
        bool logged;
    };
    // The words are found in any letter case, but the setting must be exactly "minimal". A
    // config.json that is absent, not an object or not JSON filters nothing.
    const Case cases[] = {
        {"{\"console_verbosity\": \"minimal\"}", "Thumbnail EMPTY for shot 3", false},
        {"{\"console_verbosity\": \"minimal\"}", "using placeholders", false},
        {"{\"console_verbosity\": \"minimal\"}", "loaded 12 takes", true},
        {"{\"console_verbosity\": \"Minimal\"}", "empty again", true},
        {"{\"console_verbosity\": \"normal\"}", "empty too", true},
        {nullptr, "empty without a file", true},
        {"[\"minimal\"]", "empty with an array", true},
        {"{not json", "empty with invalid JSON", true},
        {"{\"console_verbosity\": \"minimal\", \"x\": 1}", "empty after an edit", false},
    };
    // Cases run in order against one config.json that changes between them. "minimal" and
    // "Minimal" make files of equal size, so there the file time has to reveal the edit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.config)
            app.write("config.json", c.config);
        else
            QFile::remove(app.file("config.json"));
        // The log grows from case to case, so each case looks at the difference and not at the
        // total.
        const qsizetype before = lines_of(log).size();
        core::log_message_with_verbosity_filter(c.message);
        const QStringList lines = lines_of(log);
        ASSERT_EQ(lines.size(), before + (c.logged ? 1 : 0));
        if (c.logged) {
            EXPECT_TRUE(lines.last().endsWith(QString("[INFO] ZEPRA.ProjectLogger.Metadata: ") + c.message));
        }
    }
    // The messages logged so far used the default level, INFO, which does not reach the console.
    EXPECT_TRUE(console.lines().isEmpty());

    // The last case left the setting at minimal, but this message has neither word in it. The
    // level is given in lower case and still becomes WARNING, so the record reaches the console
    // too.
    core::log_message_with_verbosity_filter("slow probe", "warning");
    EXPECT_TRUE(lines_of(log).last().endsWith("[WARNING] ZEPRA.ProjectLogger.Metadata: slow probe"));
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().first().endsWith("[WARNING] ZEPRA.ProjectLogger.Metadata: slow probe"));
}

TEST(VerbosityFilter, ReadsTheSettingAgainOnlyWhenTheFileTimeToTheNanosecondOrItsSizeChanged)
{
    testing_support::TempProject app;
    testing_support::TempProject project;
    AppDirOverride dir(app.path());
    core::get_project_logger(project.path());
    core::ProjectLogger repoint(project.path());
    const QString log = project.file("logs/project_log.log");
    const QByteArray config = QFile::encodeName(app.file("config.json"));
    // Sets both file times to one fixed second plus the given nanoseconds. Each write below moves
    // the time, so the stamp has to come after the write and before the next message.
    const auto stamp = [&](long nanos) {
        const struct timespec times[2] = {{1700000000, nanos}, {1700000000, nanos}};
        ASSERT_EQ(utimensat(AT_FDCWD, config.constData(), times, 0), 0);
    };
    // True when the call added exactly one line to the log.
    const auto logged = [&](const char* message) {
        const qsizetype before = lines_of(log).size();
        core::log_message_with_verbosity_filter(message);
        return lines_of(log).size() == before + 1;
    };

    app.write("config.json", R"({"console_verbosity": "minimal"})");
    stamp(100);
    EXPECT_FALSE(logged("empty take"));
    // Same size, same time: the setting is not read again, so the edit is not seen.
    app.write("config.json", R"({"console_verbosity": "maximal"})");
    stamp(100);
    // "maximal" has as many letters as "minimal", so the size gives nothing away. The earlier
    // setting stays in force and the message is still dropped.
    EXPECT_FALSE(logged("empty take again"));
    // One nanosecond later is a change.
    stamp(101);
    // The new time makes the file be read again. It now says maximal, so the message is logged.
    EXPECT_TRUE(logged("empty take once more"));
    // So is another size at the same time.
    app.write("config.json", R"({"console_verbosity": "minimal" })");
    stamp(101);
    // The extra space adds one byte while the time stays at 101. The file is read again, is back
    // at minimal, and the message is dropped.
    EXPECT_FALSE(logged("empty take at last"));
}

TEST(ProjectLogger, WorkerThreadsLogWholeLinesWhileHandlesAreMade)
{
    testing_support::TempProject project;
    testing_support::TempProject app;
    // This application folder has no config.json, so the filter lets the workers' messages
    // through.
    AppDirOverride dir(app.path());
    // The single instance and the output's target are settled before the threads start, so a first
    // construction does not race with the workers.
    core::get_project_logger(project.path());
    core::ProjectLogger repoint(project.path());
    LogConsoleCapture console;
    constexpr int THREADS = 4;
    constexpr int LINES = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < LINES; ++i)
                core::log_message_with_verbosity_filter(QString("worker %1 message %2").arg(t).arg(i));
        });
    }
    // Handles made meanwhile on another thread keep pointing the output at the same project.
    std::thread maker([&] {
        // Each construction sets the shared output again while records are passing through it; a
        // record that arrives in between must not be lost.
        for (int i = 0; i < 20; ++i)
            core::ProjectLogger again(project.path());
    });
    for (auto& thread : threads)
        thread.join();
    // The maker has to end before the file is read, as the workers have, and before the folder it
    // uses is deleted.
    maker.join();
    const QStringList lines = lines_of(project.file("logs/project_log.log"));
    // 4 * 100 lines stay far below 5 MiB, so there is no rotation and the live file must hold all
    // 400.
    ASSERT_EQ(lines.size(), THREADS * LINES);
    // A line cut in two would leave a part without a time stamp. Two records run together could
    // still match, but then the count above falls short.
    for (const QString& line : lines)
        ASSERT_TRUE(LINE_RE.match(line).hasMatch()) << line.toStdString();
}
