/*
 * Runs the whole start-up sequence in-process against temporary folders and checks its return
 * value, console lines, boot lines, recorded dialogs and lock file. A test adjusts a set of
 * components, installs it through the fixture and then starts. The sequence goes through
 * configuration, project lock, validation, folder structure, database check and window, so a
 * project without data/shots.db stops a run late with 1, while an empty file of that name lets it
 * reach the window and return 0. Folder overrides, start-up state, the termination flag and the
 * component registry are process-wide, which is why the fixture resets them around each test.
 */
#include "app/startup/startup.h"

#include "app/startup/components.h"
#include "app/startup/startup_state.h"
#include "app/startup/termination_signals.h"
#include "app/startup/validation_gate.h"
#include "tests/app/startup/startup_fixtures.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "core/store/shots_csv_import.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <unistd.h>

using testing_support::DialogRecorder;
using testing_support::TempProject;

namespace
{

// An application folder that is also the working folder, a project beside it, captured boot
// lines, and a registry whose components a test changes before it probes.
class StartupTest : public ::testing::Test
{
protected:
    // Reads the current folder overrides before replacing them, so that TearDown can put the same
    // values back. Both overrides point at one folder here; a test that needs them to differ
    // changes the working folder itself. The boot capture goes in last and reaches the registry
    // directly, before a test installs components of its own.
    void SetUp() override
    {
        saved_app_dir = core::application_dir();
        saved_work_dir = core::working_dir();
        core::set_application_dir_override(app_dir.path());
        core::set_working_dir_override(app_dir.path());
        app::mutable_startup_state() = app::StartupState{};
        app::reset_termination_request();
        install_boot_capture();
    }
    // Undoes what SetUp and the test changed in process-wide state. Resetting the registry matters
    // most: its functions capture this fixture and locals of the test body, so they must be gone
    // before the next test can call them.
    void TearDown() override
    {
        app::mutable_startup_state() = app::StartupState{};
        app::reset_termination_request();
        core::set_application_dir_override(saved_app_dir);
        core::set_working_dir_override(saved_work_dir);
        app::components() = app::Components{};
    }

    // Turns the three kinds of boot output into one ordered list, so a test can compare positions
    // across kinds. A separator becomes the text "<separator>" and an error gets the prefix
    // "ERROR: ", which keeps it distinct from a message with the same words. The writers are kept
    // in boot_writers as well, because use_components replaces the registry and has to put them
    // back.
    void install_boot_capture()
    {
        core::BootLog writers;
        writers.separator = [this] { boot.append(QStringLiteral("<separator>")); };
        writers.message = [this](const QString& m) { boot.append(m); };
        writers.error = [this](const QString& m) { boot.append(QStringLiteral("ERROR: ") + m); };
        boot_writers = writers;
        app::components().boot_log = writers;
    }

    void write_config(const QByteArray& bytes) const { app_dir.write(QStringLiteral("config.json"), bytes); }
    // The path goes into the JSON text unescaped, so it must hold no quote or backslash.
    void write_config_for_project() const
    {
        write_config(QByteArray("{\"project_path\": \"") + project.path().toUtf8() + "\"}");
    }
    // The lock file of the fixture's own project; a test that configures another project path has
    // to build that lock's path itself.
    QString lock_path() const { return project.file(QStringLiteral(".zepra_lock")); }

    // The registry with the configuration manager reading config.json plainly (no dialogs).
    void use_components(app::Components c)
    {
        // Overwrites the boot log that came with the given components, so a test that wants a
        // different one must change boot_writers first, not c.boot_log.
        c.boot_log = boot_writers;
        app::components() = std::move(c);
        // Swallows what the probe prints. Tests open their own capture after this call and compare
        // lines by index, so probe output must not reach them. A component replaced directly in
        // the registry after this call is used without having been probed.
        core::ConsoleCapture quiet;
        app::components().probe();
    }
    // Starts from the full set and replaces the two functions that could open configuration
    // dialogs. A failed read gives Json(false), which is not an object and therefore counts as no
    // usable configuration, just as in the tests that supply their own loader.
    app::Components plain_components() const
    {
        app::Components c = full_components();
        c.load_config = [](const core::BootLog&, bool) {
            const core::JsonReadResult read = core::read_json_file(core::app_file(QStringLiteral("config.json")));
            return read.ok() ? read.value : core::Json(false);
        };
        // Claims success without doing anything; with a valid config.json the sequence has no
        // reason to call it.
        c.check_and_recover_config = [] { return true; };
        return c;
    }

    // Writes a complete lock in which holder, process id and expiry decide whether it is live or
    // stale. For example, an expiry in 2020 makes it stale, while one in 2099 leaves the process
    // id to matter. locked_at is fixed because the "Project In Use" dialog quotes it and tests
    // compare that text exactly.
    void write_lock(const QString& locked_by, qint64 pid, const QString& expires_at) const
    {
        core::Json lock = {{"locked", true},
                           {"locked_by", core::to_std(locked_by)},
                           {"locked_at", "2026-01-01T10:00:00.000001+00:00"},
                           {"project_path", core::to_std(project.path())},
                           {"process_id", pid},
                           {"expires_at", core::to_std(expires_at)}};
        project.write(QStringLiteral(".zepra_lock"), QByteArray::fromStdString(core::dump_json(lock, 2)));
    }

    // Separate folders for the application and the project, so config.json and the lock file never
    // share a directory.
    TempProject app_dir;
    TempProject project;
    // Boot lines in the order written. They pile up over several runs within one test unless the
    // test clears them.
    QStringList boot;
    // The registry's boot log for the test (use_components puts it into the registry it installs).
    core::BootLog boot_writers;
    QString saved_app_dir;
    QString saved_work_dir;
};

// Gives -1 for a missing line. Callers check for at least 0 before looking at neighbours, since -1
// + 1 would silently point at the first line.
int index_of(const QStringList& lines, const QString& line)
{
    return int(lines.indexOf(line));
}

} // namespace

// Usable means an object whose project_path is a string of at least one character. Two spaces
// pass, because the text is not trimmed and the folder is not looked up; the number 5, a list and
// null fail by type, even though they are present.
TEST(StartupConfig, UsableOnlyForAnObjectWithNonEmptyTextProjectPath)
{
    struct Case
    {
        const char* json;
        bool usable;
    };
    const std::vector<Case> cases = {
        {R"({"project_path": "/p"})", true},
        {R"({"project_path": "  "})", true},
        {R"({"project_path": ""})", false},
        {R"({})", false},
        {R"([1])", false},
        {R"("text")", false},
        {R"(null)", false},
        {R"({"project_path": 5})", false},
        {R"({"project_path": ["/p"]})", false},
        {R"({"project_path": null})", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        EXPECT_EQ(app::config_is_usable(core::Json::parse(test.json)), test.usable);
    }
}

TEST_F(StartupTest, ValidConfigLoadsThroughTheManagerWithoutRecovery)
{
    write_config_for_project();
    // Counts calls of the recovery check. The loader succeeds at the first try, so the count has
    // to stay 0, which shows that recovery was not merely silent but not entered.
    int checks = 0;
    app::Components c = plain_components();
    c.check_and_recover_config = [&checks] { return ++checks > 0; };
    use_components(std::move(c));
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1); // the project has no database
    const QStringList lines = cap.lines();
    // value() gives an empty string past the end, so a run that printed too little fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(lines.value(0), QStringLiteral("This is the root app path: ") + app_dir.path());
    EXPECT_EQ(lines.value(1), QStringLiteral("Using project_config_manager for configuration loading"));
    EXPECT_EQ(lines.value(2), QStringLiteral("✅ Configuration loaded successfully using project_config_manager"));
    EXPECT_FALSE(cap.contains(QStringLiteral("Attempting configuration recovery")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Falling back to simple configuration loading")));
    EXPECT_EQ(checks, 0);
    // With a boot log present the start banner goes there, and the console's second line is
    // already the loader's.
    EXPECT_EQ(boot.value(0), QStringLiteral("<separator>"));
    EXPECT_EQ(boot.value(1), QStringLiteral("Starting ZEPRA with project loading recovery system..."));
    EXPECT_EQ(app::startup_state().project_path, project.path());
    EXPECT_EQ(app::startup_state().root_app_path, app_dir.path());
}

// No config.json is written here, so loader, recovery and plain read all fail in turn. That
// absence is what leads to the startup dialog; rejecting it is the user's choice and gives 0,
// whereas a config.json that exists but is unusable gives 1.
TEST_F(StartupTest, TwiceCancelledRecoveryWithoutConfigOffersTheStartupDialog)
{
    int checks = 0;
    app::Components c = full_components();
    c.check_and_recover_config = [&checks] {
        ++checks;
        return false;
    };
    c.load_config = [&checks](const core::BootLog&, bool recovery) {
        // A loader asked to recover would run the recovery check itself. Counting that here lets
        // one counter cover both places, and the expected total of 2 means once in each.
        if (recovery)
            ++checks;
        return core::Json(false);
    };
    use_components(std::move(c));
    DialogRecorder rec;
    rec.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 0);
    EXPECT_EQ(checks, 2); // inside load_config and in the recovery step
    const QStringList lines = cap.lines();
    const int failed = index_of(lines, QStringLiteral("❌ Config recovery failed or was cancelled"));
    ASSERT_GE(failed, 0);
    // The lines directly after the failure are checked by position, so nothing may be printed
    // between the failed recovery and the plain read.
    EXPECT_EQ(lines.value(failed + 1), QStringLiteral("Falling back to simple configuration loading"));
    EXPECT_TRUE(lines.value(failed + 2).startsWith(QStringLiteral("❌ Error loading config (fallback mode): ")));
    EXPECT_EQ(lines.last(), QStringLiteral("Application startup cancelled by user"));
    EXPECT_EQ(rec.requests().at(0).kind, testing_support::DialogRequest::Kind::Dialog);
    EXPECT_TRUE(boot.contains(QStringLiteral("ERROR: Config recovery failed or was cancelled")));
}

// The file exists and parses as JSON, yet holds no usable project path, and recovery is refused.
// The run then ends with an error and 1. A fresh registry is installed for each case because the
// components are moved into it.
TEST_F(StartupTest, UnusableConfigAfterCancelledRecoveryEndsWithOne)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"empty project_path", R"({"project_path": ""})"}, {"array", "[1, 2]"}, {"string", "\"x\""}, {"null", "null"},
        {"number project_path", R"({"project_path": 7})"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        write_config(test.bytes);
        app::Components c = full_components();
        c.check_and_recover_config = [] { return false; };
        c.load_config = [](const core::BootLog&, bool) { return core::Json(false); };
        use_components(std::move(c));
        core::ConsoleCapture cap;
        EXPECT_EQ(app::run_startup_sequence(), 1);
        const QStringList lines = cap.lines();
        const int invalid = index_of(lines, QStringLiteral("❌ Loaded configuration is invalid"));
        ASSERT_GE(invalid, 0);
        EXPECT_EQ(lines.value(invalid + 1),
                  QStringLiteral("❌ Application startup cancelled due to configuration issues or config recovery"));
        // The cancellation message is the last line: index invalid + 1 being the final one means
        // the size is invalid + 2. No later step, such as locking, may have printed anything.
        EXPECT_EQ(invalid + 2, lines.size());
    }
}

// The loader returns false on every call, even after it has repaired the file. The success after
// recovery can therefore only come from reading config.json again from disk, which is the
// behaviour this test holds in place.
TEST_F(StartupTest, RepairInTheFirstRecoveryContinuesInTheSameRun)
{
    app::Components c = full_components();
    const QByteArray repaired = QByteArray("{\"project_path\": \"") + project.path().toUtf8() + "\"}";
    c.load_config = [this, repaired](const core::BootLog&, bool) {
        write_config(repaired); // the recovery dialog wrote the file, then asked for a restart
        return core::Json(false);
    };
    c.check_and_recover_config = [] { return true; };
    use_components(std::move(c));
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1); // later: the project has no database
    const QStringList lines = cap.lines();
    const int invalid =
        index_of(lines, QStringLiteral("⚠️ Configuration loaded but invalid - falling back to recovery system"));
    ASSERT_GE(invalid, 0);
    EXPECT_EQ(lines.value(invalid + 1), QStringLiteral("Attempting configuration recovery"));
    EXPECT_EQ(lines.value(invalid + 2), QStringLiteral("✅ Configuration loaded successfully after recovery"));
    EXPECT_TRUE(cap.contains(QStringLiteral("Database not found.")));
}

// config.json is valid here, so either recovery or the plain read could have rescued the run.
// Getting 1 with neither of them tried shows that an exception ends loading, unlike a loader that
// returns an unusable value.
TEST_F(StartupTest, ThrowingLoaderEndsLoadingAtOnce)
{
    write_config_for_project();
    app::Components c = full_components();
    c.load_config = [](const core::BootLog&, bool) -> core::Json { throw std::runtime_error("boom"); };
    use_components(std::move(c));
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1);
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("❌ Fatal error during configuration loading: boom")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Attempting configuration recovery")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Falling back to simple configuration loading")));
}

TEST_F(StartupTest, WithoutManagerAndRecoveryOnlyThePlainReadRuns)
{
    app::Components c = full_components();
    // The components are marked before use_components probes them, and the marks have to survive
    // that probe. The reason text is arbitrary.
    c.mark_missing(app::Component::ProjectConfigManager, QStringLiteral("x"));
    c.mark_missing(app::Component::ProjectLoadingRecovery, QStringLiteral("x"));
    use_components(std::move(c));
    {
        write_config_for_project();
        core::ConsoleCapture cap;
        EXPECT_EQ(app::run_startup_sequence(), 1);
        EXPECT_TRUE(cap.lines().contains(QStringLiteral("✅ Configuration loaded (fallback mode)")));
        EXPECT_FALSE(cap.contains(QStringLiteral("Using project_config_manager")));
        // The structure step uses the fallback.
        EXPECT_TRUE(cap.lines().contains(QStringLiteral("Using fallback implementation for create_project_structure")));
        EXPECT_TRUE(cap.lines().contains(QStringLiteral("Project structure created at: ") + project.path()));
    }
    {
        // Same registry, but now the plain read has nothing to find. With no recovery available,
        // the run goes straight to a single dialog, and rejecting it ends with 0.
        QFile::remove(app_dir.file(QStringLiteral("config.json")));
        DialogRecorder rec;
        rec.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
        core::ConsoleCapture cap;
        EXPECT_EQ(app::run_startup_sequence(), 0);
        EXPECT_EQ(rec.count(), 1u);
        EXPECT_TRUE(cap.lines().contains(QStringLiteral("Application startup cancelled by user")));
    }
}

TEST_F(StartupTest, WithoutBootLogOnlyConsoleLinesAppear)
{
    // Both copies are emptied: use_components would otherwise put the capturing writers back into
    // the registry.
    boot_writers = {};
    app::components().boot_log = {};
    write_config_for_project();
    use_components(plain_components());
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1);
    EXPECT_EQ(cap.lines().value(1), QStringLiteral("🔄 Starting ZEPRA with project loading recovery system..."));
    EXPECT_TRUE(boot.isEmpty());
}

// Start-up hands its one boot log to the configuration loader and to the main window; a boot log
// that lacks a writer counts as none, for them as well.
TEST_F(StartupTest, TheLoaderAndTheWindowWriteThroughStartUpsBootLog)
{
    project.write(QStringLiteral("data/shots.db"), "");
    write_config_for_project();
    struct Case
    {
        const char* name;
        bool separator;
    };
    // The order of the cases matters. The second one removes the separator writer from the
    // fixture's copy and nothing restores it, so the whole log has to be tried first.
    for (const Case& c : {Case{"whole", true}, Case{"without its separator", false}}) {
        SCOPED_TRACE(c.name);
        // State and captured lines of the previous case are dropped, since both runs happen in one
        // test and would otherwise mix.
        app::mutable_startup_state() = app::StartupState{};
        boot.clear();
        if (!c.separator)
            boot_writers.separator = nullptr;
        app::Components components = plain_components();
        // The original loader is copied into the lambda before the assignment replaces it. Going
        // through components.load_config inside the body would not reach the plain reader.
        components.load_config = [read = components.load_config](const core::BootLog& log, bool recovery) {
            log.log_message(QStringLiteral("loader"));
            return read(log, recovery);
        };
        components.create_main_window = [](const core::BootLog& log) -> QMainWindow* {
            log.log_message(QStringLiteral("window"));
            // The timer fires once the event loop runs, so the window is created and shown first
            // and the application then quits at once.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            return new QMainWindow;
        };
        use_components(std::move(components));
        core::ConsoleCapture quiet;
        EXPECT_EQ(app::run_startup_sequence(), 0);
        if (!c.separator) {
            // The message and error writers still work in this case, yet not one line arrives, not
            // even "loader" or "window". An incomplete log is dropped as a whole rather than used
            // in part.
            EXPECT_EQ(boot, QStringList{});
            continue;
        }
        const QStringList order{
            QStringLiteral("Using project_config_manager for configuration loading"),
            QStringLiteral("loader"),
            QStringLiteral("Configuration loaded successfully using project_config_manager"),
            QStringLiteral("Creating and showing main window..."),
            QStringLiteral("window"),
            QStringLiteral("ZEPRA application startup completed successfully"),
        };
        // Compares neighbours, starting at the second entry. The check that the earlier line
        // exists is needed because a missing line has index -1, and whatever follows it would
        // count as later. The last entry needs no check of its own: if it were missing, -1 could
        // not be greater than its predecessor's index.
        for (qsizetype i = 1; i < order.size(); ++i) {
            SCOPED_TRACE(order[i].toStdString());
            EXPECT_GE(index_of(boot, order[i - 1]), 0);
            EXPECT_GT(index_of(boot, order[i]), index_of(boot, order[i - 1]));
        }
    }
}

// The console line shows that a lock was written, and the final check shows that it is gone again.
// Ending early on a missing database must release the lock just as a closed window does, or the
// next start would find a leftover.
TEST_F(StartupTest, MissingDatabaseEndsWithOneKeepsTheFoldersAndReleasesTheLock)
{
    write_config_for_project();
    use_components(plain_components());
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1);
    const QStringList lines = cap.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Project locks cleared on startup")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Network lock file created for current project: ") + project.path()));
    EXPECT_TRUE(lines.contains(QStringLiteral("Checking project validation status...")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Proceeding with startup (validation system unavailable)")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Database not found. Please run populate_dummy_data to create and populate the database.")));
    EXPECT_TRUE(boot.contains(QStringLiteral("Configuration loaded successfully, proceeding with startup")));
    EXPECT_TRUE(boot.contains(QStringLiteral(
        "ERROR: Database not found. Please run populate_dummy_data to create and populate the database.")));
    EXPECT_FALSE(QFile::exists(lock_path()));
}

TEST_F(StartupTest, FailedValidationEndsWithOneBeforeTheStructureStep)
{
    write_config_for_project();
    use_components(plain_components());
    bool structure = false;
    // Set after the registry has been installed and probed, so the flag can only be raised by the
    // start-up sequence itself.
    app::components().create_project_structure = [&structure](const QString&) { structure = true; };
    app::components().validate_project = [](const QString& p) {
        app::ValidationSummary s;
        s.project_path = p;
        s.validation_passed = false;
        s.errors = {QStringLiteral("bad")};
        return s;
    };
    DialogRecorder rec;
    // The failed summary leads to a dialog, and rejecting it stops the start.
    rec.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1);
    EXPECT_TRUE(cap.lines().contains(
        QStringLiteral("Application will not start until project validation issues are resolved.")));
    EXPECT_TRUE(boot.contains(
        QStringLiteral("ERROR: Application will not start until project validation issues are resolved")));
    // The flag proves the order of steps: a project that fails validation must not get folders
    // created in it.
    EXPECT_FALSE(structure);
    EXPECT_FALSE(QFile::exists(lock_path()));
    EXPECT_EQ(rec.last().kind, testing_support::DialogRequest::Kind::Dialog);
}

TEST_F(StartupTest, ARelativeProjectPathIsMadeAbsoluteOnceSoTheCsvImportWorks)
{
    const QString previous_dir = QDir::currentPath();
    // The process directory is set to the application folder as well, because the relative path is
    // computed from there and has to mean the same place however it is resolved.
    QDir::setCurrent(app_dir.path());
    const QString relative = QDir(app_dir.path()).relativeFilePath(project.path());
    // Makes sure the path really leaves the application folder; otherwise the test would not
    // exercise the case it is about.
    ASSERT_TRUE(relative.startsWith(QStringLiteral("../")));
    write_config(QByteArray("{\"project_path\": \"") + relative.toUtf8() + "\"}");
    use_components(plain_components());
    QString validated;
    // Records the path that validation receives and then fails on purpose. The run stops there,
    // and the structure and database are created by the test below, using the path that start-up
    // stored.
    app::components().validate_project = [&validated](const QString& p) {
        validated = p;
        app::ValidationSummary s;
        s.project_path = p;
        s.validation_passed = false;
        return s;
    };
    DialogRecorder rec;
    rec.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1);
    // Validation and the stored state must both hold the absolute path. If one of them kept the
    // "../" form, later steps would depend on the current directory.
    EXPECT_EQ(validated, project.path());
    EXPECT_EQ(app::startup_state().project_path, project.path());

    // The import of a shots CSV into the project as start-up hands it on.
    core::create_project_structure(app::startup_state().project_path);
    ASSERT_TRUE(core::init_project_db(app::startup_state().project_path));
    // One shot with an order number and a name, the other columns empty. Success is judged by an
    // image file appearing below the project's media folder.
    project.write(QStringLiteral("in.csv"), "order_number,shot_name,section,description,image_prompt,"
                                            "colour_scheme_image,time_of_day,location,country,year,video_prompt\n"
                                            "1,Opening,,,,,,,,,\n");
    EXPECT_TRUE(
        core::populate_database_from_csv(project.file(QStringLiteral("in.csv")), app::startup_state().project_path));
    EXPECT_TRUE(project.exists(QStringLiteral("media/1/base_01.png")));
    QDir::setCurrent(previous_dir);
}

TEST_F(StartupTest, StaleLockIsReplacedSilently)
{
    write_config_for_project();
    // The expiry in 2020 is long past, so the lock counts as abandoned although it names another
    // host.
    write_lock(QStringLiteral("old@host"), 1, QStringLiteral("2020-01-01T00:00:00+00:00"));
    use_components(plain_components());
    core::ConsoleCapture cap;
    bool lock_was_ours = false;
    // The lock is gone by the time the run returns, so its owner has to be looked at during the
    // run. The structure step comes after locking, which makes it a suitable place. The flag also
    // stays false if the step is not reached or the file cannot be read.
    app::components().create_project_structure = [this, &lock_was_ours](const QString&) {
        const core::JsonReadResult read = core::read_json_file(lock_path());
        lock_was_ours = read.ok() && core::lock_names_this_process(read.value);
    };
    EXPECT_EQ(app::run_startup_sequence(), 1);
    EXPECT_FALSE(cap.contains(QStringLiteral("Found existing lock for current project")));
    EXPECT_TRUE(
        cap.lines().contains(QStringLiteral("Network lock file created for current project: ") + project.path()));
    EXPECT_TRUE(lock_was_ours);
    EXPECT_FALSE(QFile::exists(lock_path()));
}

TEST_F(StartupTest, ALockOfThisHostWithANegativeProcessIdIsReplacedWithoutAQuestion)
{
    // No process can hold such a lock: it is stale, not "in use".
    write_config_for_project();
    // The expiry lies far ahead and the host is this one, so the negative process id is the single
    // thing that can make the lock stale.
    write_lock(QStringLiteral("someone@") + core::ProjectLockManager::host_name(), -4,
               QStringLiteral("2099-01-01T00:00:00+00:00"));
    use_components(plain_components());
    // No answer is prepared, because a count of 0 is expected: the lock must be replaced without
    // asking.
    DialogRecorder rec;
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1); // then: no database
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_FALSE(cap.contains(QStringLiteral("Found existing lock for current project")));
    EXPECT_TRUE(
        cap.lines().contains(QStringLiteral("Network lock file created for current project: ") + project.path()));
}

TEST_F(StartupTest, LockOfAnotherLiveInstanceIsKeptUnlessTheUserOverridesIt)
{
    write_config_for_project();
    use_components(plain_components());
    const qint64 live_pid = ::getppid(); // a process that runs while this test does
    {
        write_lock(QStringLiteral("other@elsewhere"), live_pid, QStringLiteral("2099-01-01T00:00:00+00:00"));
        // Kept byte for byte, to show that answering No neither removes nor rewrites a lock that
        // belongs to someone else.
        const QByteArray before = project.read(QStringLiteral(".zepra_lock"));
        DialogRecorder rec;
        rec.answer_button(QMessageBox::No);
        core::ConsoleCapture cap;
        EXPECT_EQ(app::run_startup_sequence(), 1);
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Project In Use"));
        EXPECT_EQ(rec.last().text,
                  QStringLiteral("This project is open in another ZEPRA instance: other@elsewhere since "
                                 "2026-01-01T10:00:00.000001+00:00.\n\nOpen it anyway?"));
        EXPECT_EQ(rec.last().buttons, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
        EXPECT_TRUE(boot.contains(QStringLiteral("ERROR: Startup cancelled: project locked by other@elsewhere since "
                                                 "2026-01-01T10:00:00.000001+00:00")));
        EXPECT_EQ(project.read(QStringLiteral(".zepra_lock")), before);
        EXPECT_FALSE(cap.contains(QStringLiteral("Checking project validation status")));
    }
    {
        // Starts from the lock that the first block left in place. With Yes it is replaced by a
        // lock of this process, which is then released at the end like any other, so the file is
        // gone although the foreign one had not expired.
        DialogRecorder rec;
        rec.answer_button(QMessageBox::Yes);
        core::ConsoleCapture cap;
        EXPECT_EQ(app::run_startup_sequence(), 1); // then: no database
        const QStringList lines = cap.lines();
        const int found = index_of(lines, QStringLiteral("Found existing lock for current project: ") + project.path());
        ASSERT_GE(found, 0);
        // The lock must be reported as found before it is reported as overridden.
        EXPECT_GT(index_of(lines, QStringLiteral("Held lock overridden on startup")), found);
        EXPECT_TRUE(lines.contains(QStringLiteral("Network lock file created for current project: ") + project.path()));
        EXPECT_FALSE(QFile::exists(lock_path()));
    }
}

TEST_F(StartupTest, ALiveLockOnThisHostOrAnUnreadableLockIsAskedAboutFirst)
{
    write_config_for_project();
    use_components(plain_components());
    const QString here = QStringLiteral("someone@") + core::ProjectLockManager::host_name();
    // When the lock cannot be read there is no holder or time to quote, so the question names the
    // file instead. Invalid JSON, an empty file and JSON that is not an object share this text.
    const QString unreadable = QStringLiteral("The lock file of this project cannot be read, so ZEPRA cannot tell "
                                              "whether another instance has the project open.\n\nLock file: ") +
                               lock_path() + QStringLiteral("\n\nOpen it anyway?");
    struct Case
    {
        const char* name;
        // Stored as a function so that the lock is written inside the loop, just before its run.
        // The previous case's lock is still there, since No leaves it untouched, and is
        // overwritten.
        std::function<void()> write;
        QString text;
    };
    const std::vector<Case> cases = {
        {"live process on this host",
         [&] { write_lock(here, ::getppid(), QStringLiteral("2099-01-01T00:00:00+00:00")); },
         QStringLiteral("This project is open in another ZEPRA instance: ") + here +
             QStringLiteral(" since 2026-01-01T10:00:00.000001+00:00.\n\nOpen it anyway?")},
        {"unreadable lock", [&] { project.write(QStringLiteral(".zepra_lock"), "{oops"); }, unreadable},
        {"empty lock", [&] { project.write(QStringLiteral(".zepra_lock"), ""); }, unreadable},
        {"lock holding no object", [&] { project.write(QStringLiteral(".zepra_lock"), "[1, 2]"); }, unreadable},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.write();
        const QByteArray before = project.read(QStringLiteral(".zepra_lock"));
        DialogRecorder rec;
        rec.answer_button(QMessageBox::No);
        core::ConsoleCapture cap;
        EXPECT_EQ(app::run_startup_sequence(), 1);
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().title, QStringLiteral("Project In Use"));
        EXPECT_EQ(rec.last().text, test.text);
        // An unreadable lock is treated as possibly live: it too stays exactly as it was when the
        // user says No.
        EXPECT_EQ(project.read(QStringLiteral(".zepra_lock")), before);
        EXPECT_FALSE(cap.contains(QStringLiteral("Network lock file created")));
    }
}

TEST_F(StartupTest, AProjectThatCannotBeLockedIsNotOpened)
{
    use_components(plain_components());
    struct Case
    {
        const char* name;
        QString project_path;
        QString text;
    };
    // This folder is not created, so writing a lock inside it fails with the system's "No such
    // file or directory", which the dialog passes on as the reason.
    const QString gone = project.file(QStringLiteral("gone"));
    const std::vector<Case> cases = {
        {"a folder named like the lock", project.path(),
         QStringLiteral("The lock file of this project is a folder, which ZEPRA can neither read nor replace, so the "
                        "project is not opened.\n\nLock file: ") +
             lock_path() + QStringLiteral("\n\nRemove or rename that folder, then start ZEPRA again.")},
        {"a lock that cannot be written", gone,
         QStringLiteral("ZEPRA could not lock this project, so it is not opened.\n\nLock file: ") + gone +
             QStringLiteral("/.zepra_lock\nReason: No such file or directory")},
    };
    // The lock's name is taken by a folder with something in it. The second case uses a different
    // project path and is not affected by it.
    project.mkdir(QStringLiteral(".zepra_lock/inside"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        write_config(QByteArray("{\"project_path\": \"") + test.project_path.toUtf8() + "\"}");
        boot.clear();
        DialogRecorder rec;
        // No answer is set for the dialog, and there is no choice to make: this is an error
        // message, unlike the question asked about a lock that another instance holds.
        core::ConsoleCapture cap;
        EXPECT_EQ(app::run_startup_sequence(), 1);
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
        EXPECT_EQ(rec.last().title, QStringLiteral("Project Cannot Be Locked"));
        EXPECT_EQ(rec.last().text, test.text);
        EXPECT_TRUE(cap.contains(QStringLiteral("Startup cancelled: the project cannot be locked: ")));
        EXPECT_FALSE(cap.contains(QStringLiteral("Checking project validation status")));
        EXPECT_FALSE(cap.contains(QStringLiteral("Network lock file created")));
        EXPECT_TRUE(std::any_of(boot.begin(), boot.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("ERROR: Startup cancelled: the project cannot be locked: "));
        }));
    }
    // Start-up must not clear the obstacle by deleting it, so both the folder and its content are
    // checked after the runs.
    EXPECT_TRUE(QFileInfo(lock_path()).isDir());
    EXPECT_TRUE(QFileInfo::exists(project.file(QStringLiteral(".zepra_lock/inside"))));
}

// The configuration is loaded from the application folder, but the lock is created for the project
// that a config.json in the working folder names. With the two folders apart and no such file in
// the working one, the clearing step still reports, yet no lock is made and no config.json is
// written there.
TEST_F(StartupTest, WithoutAWorkingFolderConfigNoLockIsTouched)
{
    TempProject work;
    core::set_working_dir_override(work.path());
    write_config_for_project();
    use_components(plain_components());
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 1);
    EXPECT_TRUE(cap.lines().contains(QStringLiteral("Project locks cleared on startup")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Network lock file created")));
    EXPECT_FALSE(QFile::exists(lock_path()));
    EXPECT_FALSE(work.exists(QStringLiteral("config.json")));
}

TEST_F(StartupTest, FullStartShowsThePlainWindowAndReleasesTheLockWhenItCloses)
{
    project.write(QStringLiteral("data/shots.db"), "");
    write_config_for_project();
    use_components(plain_components());
    QString title;
    QSize size;
    bool locked_while_open = false;
    // Queued before the start and run by the event loop, by which time the window is visible.
    // Closing the window ends the loop and lets the start-up call return. The values are copied
    // out first because the window cannot be inspected after that call.
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Top-level widgets can include ones that are hidden or not main windows, so both
            // conditions are needed to find the right one.
            if (auto* window = qobject_cast<QMainWindow*>(w); window && window->isVisible()) {
                title = window->windowTitle();
                size = window->size();
                // Sampled before the close, since the lock is to exist while the window is open
                // and be gone afterwards.
                locked_while_open = QFile::exists(lock_path());
                window->close();
            }
        }
    });
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 0);
    EXPECT_EQ(title, QStringLiteral("ZEPRA – Storyboard Manager"));
    EXPECT_EQ(size, QSize(1400, 900));
    EXPECT_TRUE(locked_while_open);
    EXPECT_FALSE(QFile::exists(lock_path()));
    EXPECT_TRUE(boot.contains(QStringLiteral("ZEPRA application startup completed successfully")));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("windows"));
}

// The icon file's frames are read while the project is checked; the application has its icon,
// every size of the file, by the time the window is shown.
TEST_F(StartupTest, TheWindowIsShownWithEverySizeOfTheApplicationIcon)
{
    project.write(QStringLiteral("data/shots.db"), "");
    write_config_for_project();
    app_dir.mkdir(QStringLiteral("assets/icons"));
    const QString icon_file = app_dir.file(QStringLiteral("assets/icons/app.ico"));
    // Copied into the test's own application folder, where start-up looks for assets. The
    // assertion stops the test early if the source icon cannot be copied.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEPRA_RESOURCES_DIR "/assets/icons/app.ico"), icon_file));
    use_components(plain_components());
    QList<QSize> shown_sizes;
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QMainWindow*>(w); window && window->isVisible()) {
                shown_sizes = window->windowIcon().availableSizes();
                window->close();
            }
        }
    });
    core::ConsoleCapture cap;
    EXPECT_EQ(app::run_startup_sequence(), 0);
    // The fixed count guards the comparison that follows: if the icon could not be read at all,
    // two empty lists would still be equal.
    EXPECT_EQ(shown_sizes.size(), 5);
    EXPECT_EQ(shown_sizes, QIcon(icon_file).availableSizes());
    // The window icon belongs to the whole application and outlives the fixture, so it is cleared
    // here to keep it out of later tests.
    QApplication::setWindowIcon(QIcon());
}

TEST_F(StartupTest, TerminationSignalClosesTheRunningWindow)
{
    project.write(QStringLiteral("data/shots.db"), "");
    write_config_for_project();
    use_components(plain_components());
    // Must be in place before the signal is raised, because the default action of SIGTERM would
    // end the test process. That is also why a failed installation stops the test at once.
    app::TerminationSignals signals_watch;
    ASSERT_TRUE(signals_watch.installed());
    QObject::connect(&signals_watch, &app::TerminationSignals::termination_requested, qApp, &app::request_termination);
    // Raised from inside the event loop, while the window is running. The request then has to
    // travel through the connected signal to close the window, and the run still ends normally
    // with 0 and a released lock.
    QTimer::singleShot(0, qApp, [] { ::raise(SIGTERM); });
    EXPECT_EQ(app::run_startup_sequence(), 0);
    EXPECT_TRUE(app::termination_requested());
    EXPECT_FALSE(QFile::exists(lock_path()));
}

namespace
{

// A main window that counts the close requests it receives.
class CountingWindow final : public QMainWindow
{
public:
    explicit CountingWindow(int* closes) : m_closes(closes) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Counts the request before the base class handles it, so a close is counted whether or
        // not it is accepted.
        ++*m_closes;
        QMainWindow::closeEvent(event);
    }

private:
    int* m_closes;
};

} // namespace

TEST_F(StartupTest, AQuitWithoutACloseStillRunsTheWindowsCloseHandlingOnce)
{
    project.write(QStringLiteral("data/shots.db"), "");
    write_config_for_project();
    app::Components c = plain_components();
    int closes = 0;
    // Captures the counter by reference. The component stays in the registry for both runs below,
    // so the second run counts into the same variable.
    c.create_main_window = [&closes](const core::BootLog&) -> QMainWindow* { return new CountingWindow(&closes); };
    use_components(std::move(c));
    // A project switch ends the event loop by quitting the application, not by closing the window.
    std::function<void()> kept_stop;
    QTimer::singleShot(0, qApp, [&kept_stop] {
        // Copied while the window is running, as a window might do, in order to call it after
        // start-up has ended.
        kept_stop = app::startup_state().stop_lock_renewal;
        QCoreApplication::quit();
    });
    EXPECT_EQ(app::run_startup_sequence(), 0);
    // Quitting the application sends the window no close of its own here, so start-up has to
    // supply one. Exactly 1 means that the window's close handling ran and was not repeated.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(QFile::exists(lock_path()));
    // The renewal's stop that a window kept is harmless once start-up has ended.
    ASSERT_TRUE(kept_stop);
    kept_stop();

    // A window closed by the user is not asked a second time.
    closes = 0;
    // Gives the second run a fresh state, without whatever the first one left behind, while the
    // installed components stay.
    app::mutable_startup_state() = app::StartupState{};
    QTimer::singleShot(0, qApp, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<QMainWindow*>(w); window && window->isVisible())
                window->close();
    });
    EXPECT_EQ(app::run_startup_sequence(), 0);
    // The user's close is the one that counts. A total of 2 would mean that start-up closed the
    // window again after the loop had ended.
    EXPECT_EQ(closes, 1);
}
