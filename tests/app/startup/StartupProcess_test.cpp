// Whole-process runs of the built program in a prepared application folder.
#include "core/base/database.h"
#include "core/base/json_file.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using testing_support::TempProject;

namespace
{

// Upper limit for one wait, not for a whole run: wait_for_line, wait_for_window and finish each
// start counting from zero.
constexpr int RUN_TIMEOUT_MS = 30000;

// The program expects to run in its own folder: a copy of the binary in a temporary folder that
// is also the working folder.
class ProgramRun
{
public:
    // Prepares the run without starting it, so a test can still add files or change the
    // environment before start().
    ProgramRun()
    {
        const QString binary = app_dir.file(QStringLiteral("zepra"));
        // A constructor cannot use the fatal assertions, so the outcome is stored and each test
        // checks it before it starts the program.
        copied = QFile::copy(QStringLiteral(ZEPRA_EXECUTABLE_PATH), binary);
        QFile::setPermissions(binary, QFile::permissions(binary) | QFileDevice::ExeOwner);
        process.setProgram(binary);
        process.setWorkingDirectory(app_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the windows open on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Home and configuration folder point into a temporary folder, so settings of the user who
        // runs the tests neither affect the program nor get changed by it.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        process.setProcessEnvironment(env);
    }

    // Returns without waiting for the program to be ready; follow it with one of the waits or
    // finish().
    void start() { process.start(); }

    // Waits until standard output holds `line` (then true), or the process ends or time runs out.
    bool wait_for_line(const QString& line)
    {
        // At most 600 passes of 50 ms. waitForReadyRead returns early when output arrives, so a
        // talkative program can use up the passes in less than 30 seconds.
        for (int waited = 0; waited < RUN_TIMEOUT_MS; waited += 50) {
            // Output is appended, not replaced: a line that arrives in two pieces is still found,
            // and the checks after finish() see the whole run. Reading comes before the state test
            // so that the last words of a program that has just ended are searched too.
            out += QString::fromUtf8(process.readAllStandardOutput());
            if (out.contains(line))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
        }
        return false;
    }

    // Needs a running process. processId() is 0 when none runs, and kill() with 0 would signal the
    // test's own process group.
    void signal(int number) const { ::kill(pid_t(process.processId()), number); }

    // Waits until the boot log says the main window runs (then true).
    bool wait_for_window()
    {
        // The line is looked for in the log file, not on standard output, so each pass reads the
        // file again. Standard output is still collected on the way, for later checks and failure
        // messages.
        for (int waited = 0; waited < RUN_TIMEOUT_MS; waited += 50) {
            if (app_dir.read(QStringLiteral("logs/boot_up.log"))
                    .contains("ZEPRA application startup completed successfully"))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        return false;
    }

    // Exit status once it ended by itself (-1 when it crashed or did not end).
    int finish()
    {
        // Collects what is left of both streams once the program has ended or the time is up.
        // Standard error is gathered here alone, so err stays empty until this call.
        const bool ended = process.waitForFinished(RUN_TIMEOUT_MS);
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
        if (!ended) {
            // A program that hangs is killed and waited for, so that it does not outlive the test
            // or go on writing to the temporary folders.
            process.kill();
            process.waitForFinished();
            return -1;
        }
        // A program ended by an uncaught signal has no meaningful exit code. It is reported as -1,
        // which keeps it apart from the codes 0 and 1 the tests expect.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void write_config(const QByteArray& bytes) const { app_dir.write(QStringLiteral("config.json"), bytes); }
    // The path goes into the JSON text unescaped, which works as long as it holds no quotation
    // mark or backslash.
    void write_config_for(const TempProject& project) const
    {
        write_config(QByteArray("{\n    \"project_path\": \"") + project.path().toUtf8() + "\"\n}");
    }

    // Members are destroyed in reverse order, so the process goes before the two folders it uses.
    // QProcess kills a program that is still running in its destructor, for instance after a
    // failed assertion.
    TempProject app_dir;
    TempProject home;
    QProcess process;
    QString out;
    QString err;
    bool copied = false;
};

void make_valid_project(const TempProject& project)
{
    testing_support::make_project(project, 2);
}

// Writes a lock as another instance would have left it. The holder's name and start time are fixed
// because the tests look for them in messages; process number and expiry are what make it live or
// stale.
void write_lock(const TempProject& project, qint64 pid, const char* expires_at)
{
    core::Json lock = {{"locked", true},
                       {"locked_by", "someone@elsewhere"},
                       {"locked_at", "2026-01-01T10:00:00.000001+00:00"},
                       {"project_path", core::to_std(project.path())},
                       {"process_id", pid},
                       {"expires_at", expires_at}};
    project.write(QStringLiteral(".zepra_lock"), QByteArray::fromStdString(core::dump_json(lock, 2)));
}

} // namespace

// In all three cases start-up stops at the recovery dialog. SIGTERM must then end the program with
// code 1, with the user's config.json as it was and no lock in the project.
TEST(StartupProcess, UnusableConfigurationShowsRecoveryAndATerminationEndsWithOne)
{
    struct Case
    {
        const char* name;
        QByteArray config; // empty: no config.json
    };
    // Has the data folder but no database. It is shared by the cases and has to outlive them,
    // because its path is written into one of the configurations.
    TempProject no_db;
    no_db.mkdir(QStringLiteral("data"));
    const std::vector<Case> cases = {
        {"missing config.json", {}},
        {"empty project_path", "{\"project_path\": \"\"}"},
        {"project without data/shots.db", QByteArray("{\"project_path\": \"") + no_db.path().toUtf8() + "\"}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ProgramRun run;
        ASSERT_TRUE(run.copied);
        if (!test.config.isEmpty())
            run.write_config(test.config);
        run.start();
        // The signal is sent after this line has appeared, so it meets a program that has already
        // found the problem and not one still loading.
        ASSERT_TRUE(run.wait_for_line(QStringLiteral("⚠️ Configuration issue detected: ")))
            << run.out.toStdString();
        run.signal(SIGTERM);
        EXPECT_EQ(run.finish(), 1) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("This is the root app path: ")));
        // The theme manager's stylesheet generator is settled at program start, before the
        // optional components are looked for, once.
        const qsizetype generator =
            run.out.indexOf(QStringLiteral("✓ Material stylesheet generator loaded successfully\n"));
        // indexOf gives -1 for text that is not there, and -1 would pass the order check below, so
        // presence is tested first.
        EXPECT_GE(generator, 0) << run.out.toStdString();
        EXPECT_LT(generator, run.out.indexOf(QStringLiteral("✓ Successfully imported "))) << run.out.toStdString();
        EXPECT_EQ(run.out.count(QStringLiteral("Material stylesheet generator")), 1);
        EXPECT_TRUE(run.out.contains(QStringLiteral("Startup interrupted by a termination signal")));
        EXPECT_EQ(run.out.count(QStringLiteral("⚠️ Configuration issue detected: ")), 1);
        // The file exists afterwards exactly when the test wrote one: the program must not create
        // a config.json on its own.
        EXPECT_EQ(run.app_dir.exists(QStringLiteral("config.json")), !test.config.isEmpty());
        if (!test.config.isEmpty()) {
            EXPECT_EQ(run.app_dir.read(QStringLiteral("config.json")), test.config);
        }
        EXPECT_TRUE(run.app_dir.exists(QStringLiteral("logs/boot_up.log")));
        EXPECT_FALSE(no_db.exists(QStringLiteral(".zepra_lock")));
    }
}

TEST(StartupProcess, QtWarningsReachTheBootLogAndStayOnStandardError)
{
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    // Qt warns about an unknown style while the application object is made.
    QProcessEnvironment env = run.process.processEnvironment();
    // Has to be in place before start(), since Qt reads the variable while the application object
    // is built.
    env.insert(QStringLiteral("QT_STYLE_OVERRIDE"), QStringLiteral("no-such-style"));
    run.process.setProcessEnvironment(env);
    run.start();
    ASSERT_TRUE(run.wait_for_line(QStringLiteral("⚠️ Configuration issue detected: "))) << run.out.toStdString();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 1) << run.out.toStdString() << run.err.toStdString();
    const QString warning = QStringLiteral("QApplication: invalid style override 'no-such-style' passed, ignoring it.");
    EXPECT_TRUE(run.err.contains(warning)) << run.err.toStdString();
    const QString boot = QString::fromUtf8(run.app_dir.read(QStringLiteral("logs/boot_up.log")));
    // Qt's own text goes to standard error unchanged, while the boot log puts a level and the
    // logger's name before it.
    EXPECT_TRUE(boot.contains(QStringLiteral("[WARNING] ZEPRA.ApplicationLogger: Qt: ") + warning))
        << boot.toStdString();
    // Raised before the run's separator, the line still follows it, so it reads as part of this run.
    const qsizetype separator = boot.indexOf(QStringLiteral("BOOT: Application startup session started - "));
    // Without the separator the position would be -1 and the comparison below would pass for any
    // warning found.
    ASSERT_GE(separator, 0);
    EXPECT_GT(boot.indexOf(warning), separator) << boot.toStdString();
}

TEST(StartupProcess, AStartThatQtEndsLeavesItsReasonInTheBootLog)
{
    // An X display that does not exist: Qt ends the program inside the application object's
    // constructor, before start-up writes its first line.
    int display = 4000;
    // Searches upwards from 4000 for a number with neither a socket nor a lock file. With both
    // 4000 and 4001 taken, for example, it settles on 4002.
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
        ++display;
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    QProcessEnvironment env = run.process.processEnvironment();
    // Replaces the offscreen platform set by the constructor, which would start without any
    // display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    // Takes away the hint of a Wayland session, so the environment names the absent X display
    // alone.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    run.process.setProcessEnvironment(env);
    run.start();
    EXPECT_EQ(run.finish(), -1) << run.out.toStdString() << run.err.toStdString(); // Qt aborts
    const QString fatal = QStringLiteral("This application failed to start because no Qt platform plugin could be "
                                         "initialized.");
    EXPECT_TRUE(run.err.contains(fatal)) << run.err.toStdString();
    const QString boot = QString::fromUtf8(run.app_dir.read(QStringLiteral("logs/boot_up.log")));
    EXPECT_TRUE(boot.contains(QStringLiteral("[CRITICAL] ZEPRA.ApplicationLogger: Qt: ") + fatal))
        << boot.toStdString();
    // Qt's warnings before it, held for the run's separator, are there too, in the order raised.
    const qsizetype warning =
        boot.indexOf(QStringLiteral("[WARNING] ZEPRA.ApplicationLogger: Qt: qt.qpa.xcb: could not connect to display"));
    // Presence is checked before order, because -1 for an absent warning would also count as
    // earlier.
    EXPECT_GE(warning, 0) << boot.toStdString();
    EXPECT_LT(warning, boot.indexOf(fatal));
}

TEST(StartupProcess, LockOfALiveInstanceIsKeptWhenTheQuestionIsClosed)
{
    TempProject project;
    make_valid_project(project);
    // Process number and expiry both speak for a live holder: this process exists for the whole
    // test and the lock runs until 2099.
    write_lock(project, ::getpid(), "2099-01-01T00:00:00+00:00"); // this test process is alive
    // Kept as raw bytes so that the comparison after the run notices a rewritten lock as well as a
    // deleted one.
    const QByteArray lock = project.read(QStringLiteral(".zepra_lock"));
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    run.write_config_for(project);
    run.start();
    ASSERT_TRUE(run.wait_for_line(QStringLiteral("Found existing lock for current project: ") + project.path()))
        << run.out.toStdString();
    run.signal(SIGTERM); // closes the "Project In Use" question: No
    EXPECT_EQ(run.finish(), 1) << run.out.toStdString();
    EXPECT_EQ(project.read(QStringLiteral(".zepra_lock")), lock);
    EXPECT_FALSE(run.out.contains(QStringLiteral("Held lock overridden on startup")));
    // The boot log must name the holder and the time from the lock file, so a user can find out
    // who has the project open.
    EXPECT_TRUE(run.app_dir.read(QStringLiteral("logs/boot_up.log"))
                    .contains("Startup cancelled: project locked by someone@elsewhere since "
                              "2026-01-01T10:00:00.000001+00:00"));
}

TEST(StartupProcess, StaleLockIsReplacedAndATerminationClosesTheWindowAndReleasesTheLock)
{
    TempProject project;
    make_valid_project(project);
    // The expiry lies years in the past, which sets this lock apart from the live one in the test
    // above. It is replaced without a question.
    write_lock(project, 1, "2020-01-01T00:00:00+00:00");
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    run.write_config_for(project);
    run.start();
    ASSERT_TRUE(run.wait_for_line(QStringLiteral("Network lock file created for current project: ") + project.path()))
        << run.out.toStdString();
    // A stale lock must not take the path of a live one, which prints this line and asks the user.
    EXPECT_FALSE(run.out.contains(QStringLiteral("Found existing lock")));
    // Once the window runs, its lock names the program's own process.
    const core::JsonReadResult lock = core::read_json_file(project.file(QStringLiteral(".zepra_lock")));
    ASSERT_TRUE(lock.ok());
    // The default of 0 makes the check fail when the key is absent, since a running program never
    // has that number.
    EXPECT_EQ(lock.value.value("process_id", qint64(0)), qint64(run.process.processId()));
    QByteArray boot;
    // Waits up to 200 times 50 ms, about ten seconds, for the window. A signal during start-up
    // would end with code 1; the code 0 expected below belongs to a program whose window was open.
    for (int i = 0; i < 200 && !boot.contains("ZEPRA application startup completed successfully"); ++i) {
        run.process.waitForReadyRead(50);
        boot = run.app_dir.read(QStringLiteral("logs/boot_up.log"));
    }
    ASSERT_TRUE(boot.contains("ZEPRA application startup completed successfully"));
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 0) << run.out.toStdString() << run.err.toStdString();
    // Closing the window has to give the project back, or the next start would find a lock again.
    EXPECT_FALSE(project.exists(QStringLiteral(".zepra_lock")));
}

// Each of four JSON files in turn is nested far too deep. The reader must report it as unreadable
// and not exhaust the stack, and the bytes must survive. A broken config.json or
// project_config.json stops start-up with code 1; a broken theme or shot name mapping lets the
// window open, and closing it gives 0.
TEST(StartupProcess, DeeplyNestedJsonFilesAreTakenAsUnreadable)
{
    // A million opening and a million closing brackets: balanced, so the depth is what makes it
    // unacceptable and not a syntax error.
    const QByteArray deep = QByteArray(1000000, '[') + QByteArray(1000000, ']');
    struct Case
    {
        const char* name;
        bool in_project; // else in the application folder
        QString file;
        QByteArray bytes;
        QString reported; // the line of the file's own path for a file that does not parse
        // 1 when start-up stops before the window, 0 when the window opens and is then closed by
        // the signal.
        int exit_code;
    };
    // The config.json case leaves its bytes empty, because they must hold the path of a project
    // that is created inside the loop.
    const std::vector<Case> cases = {
        {"config.json",
         false,
         QStringLiteral("config.json"),
         {},
         QStringLiteral(
             "⚠️ Configuration issue detected: CONFIG_CORRUPT - Invalid JSON in config.json: Nested deeper"),
         1},
        // The project validation refuses it before anything else reads it (the report is shown).
        {"project_config.json", true, QStringLiteral("project_config.json"),
         "{\"last_selected_section\": " + deep + "}", QStringLiteral("Checking project validation status..."), 1},
        {"theme_config.json", false, QStringLiteral("theme_config.json"), "{\"theme\": " + deep + "}",
         QStringLiteral("Error loading theme from theme_config.json: Nested deeper"), 0},
        {"shot_name_mapping.json", true, QStringLiteral("data/shot_name_mapping.json"),
         "{\"version\": \"1.0\", \"mapping\": {\"1\": " + deep + "}}", QStringLiteral("Could not read mapping file"),
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempProject project;
        make_valid_project(project);
        ProgramRun run;
        ASSERT_TRUE(run.copied);
        // Written in every case so that the program finds the project; in the config.json case the
        // write below replaces it.
        run.write_config_for(project);
        QByteArray bytes = test.bytes;
        // Fills in the configuration with a valid project_path beside the deep value, so the
        // nesting is the one thing wrong with it.
        if (bytes.isEmpty())
            bytes = "{\"project_path\": \"" + project.path().toUtf8() + "\", \"x\": " + deep + "}";
        const TempProject& folder = test.in_project ? project : run.app_dir;
        folder.write(test.file, bytes);
        run.start();
        // Failure messages show the last 2000 characters, enough to see where the run stopped
        // without printing all of its output.
        ASSERT_TRUE(run.wait_for_line(test.reported)) << run.out.right(2000).toStdString();
        // The reported line appears before start-up is over, so the signal has to wait for the
        // window; sent earlier, it would not test a normal close.
        if (test.exit_code == 0) {
            ASSERT_TRUE(run.wait_for_window()) << run.out.right(2000).toStdString();
        }
        run.signal(SIGTERM);
        EXPECT_EQ(run.finish(), test.exit_code) << run.out.right(2000).toStdString() << run.err.toStdString();
        // This file's reported line merely says that validation began, so the real reason is
        // looked for on standard error.
        if (test.file == QStringLiteral("project_config.json")) {
            EXPECT_TRUE(
                run.err.contains(QStringLiteral("ERROR: \u274C Invalid JSON in project_config.json: Nested deeper")))
                << run.err.right(2000).toStdString();
        }
        // The file is left as it was; a mapping that the closing synchronisation replaces is kept
        // as a byte copy among the backups first.
        bool kept = folder.read(test.file) == bytes;
        const QDir backups(project.file(QStringLiteral("data/backup")));
        // A backup folder that does not exist gives an empty list, and the check then rests on the
        // file itself. One exact copy is enough.
        for (const QString& name : backups.entryList(QDir::Files))
            kept = kept || project.read(QStringLiteral("data/backup/") + name) == bytes;
        EXPECT_TRUE(kept);
    }
}

// A folder in the lock's place can be neither read nor replaced as a file. The program must say
// so, not blame another instance, and must stop before the main window.
TEST(StartupProcess, ALockThatIsAFolderIsReportedAndTheProjectIsNotOpened)
{
    TempProject project;
    make_valid_project(project);
    project.mkdir(QStringLiteral(".zepra_lock"));
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    run.write_config_for(project);
    run.start();
    // The same text is expected on the console and in the boot log, so it is put together once,
    // with the full path of the folder.
    const QString line =
        QStringLiteral("Startup cancelled: the project cannot be locked: the lock file is a folder: ") +
        project.file(QStringLiteral(".zepra_lock"));
    ASSERT_TRUE(run.wait_for_line(line)) << run.out.toStdString();
    run.signal(SIGTERM); // closes the "Project Cannot Be Locked" box
    EXPECT_EQ(run.finish(), 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("This project is open in another ZEPRA instance")));
    const QByteArray boot = run.app_dir.read(QStringLiteral("logs/boot_up.log"));
    EXPECT_TRUE(boot.contains(line.toUtf8()));
    EXPECT_FALSE(boot.contains("Creating and showing main window..."));
    // The folder may hold something of the user's, so it must still be there and still be a
    // folder.
    EXPECT_TRUE(QFileInfo(project.file(QStringLiteral(".zepra_lock"))).isDir());
}

TEST(StartupProcess, AProjectThatFailsValidationShowsItsReportAndATerminationEndsWithOne)
{
    TempProject project;
    make_valid_project(project);
    {
        // The inner block closes the database before the program starts, so the test holds no
        // connection while the program validates the file.
        SQLite::Database db(core::project_db_path(project.path()).toStdString(), SQLite::OPEN_READWRITE);
        // Removes a single required key from an otherwise valid project, so the failure can be
        // traced to one known cause in validation.log.
        db.exec("DELETE FROM meta WHERE key = 'schema_version'");
    }
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    run.write_config_for(project);
    run.start();
    // This line comes before the result is known, so the signal may arrive while validation is
    // still running; the report must be written even then.
    ASSERT_TRUE(run.wait_for_line(QStringLiteral("Checking project validation status..."))) << run.out.toStdString();
    run.signal(SIGTERM); // closes the "Project Validation Failed" report once it is shown
    EXPECT_EQ(run.finish(), 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("Application will not start until project validation issues are resolved.")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("Project validation passed")));
    EXPECT_TRUE(run.err.contains(QStringLiteral(" - INFO - Validation completed. Passed: False")));
    EXPECT_FALSE(run.app_dir.read(QStringLiteral("logs/boot_up.log")).contains("Creating and showing main window"))
        << "the window never opened";
    // The project was never opened, so no lock may remain to block a start after it has been
    // repaired.
    EXPECT_FALSE(project.exists(QStringLiteral(".zepra_lock")));
    const QStringList reports = QDir(run.app_dir.file(QStringLiteral("logs/validation_fail"))).entryList(QDir::Files);
    // Exactly one report per failed start; the assertion also guards the read of the first entry
    // below.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(
        run.app_dir.read(QStringLiteral("logs/validation_fail/") + reports.at(0)).contains("**Status:** FAILED"));
    // The report states that validation failed, while this log has to name the key that was
    // removed above.
    EXPECT_TRUE(run.app_dir.read(QStringLiteral("logs/validation.log"))
                    .contains("ERROR: DATABASE ERROR: Missing required meta key: schema_version"));
}
