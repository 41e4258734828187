/*
 * Tests the startup config loader, the section selection kept in project_config.json, and the
 * creation of a project's top folders. The loader cases install a recovery check through
 * LoaderHooks and follow each load on two channels: console lines in ConsoleCapture and boot log
 * entries in hooks.boot. A load ends in the file's JSON, in an empty object when fallback mode
 * cannot read it, or in false when recovery fails or the file is unreadable after a passed check.
 * The section and folder cases work in a TempProject and compare the files left on disk.
 */
#include "core/base/console.h"
#include "core/config/project_config_manager.h"
#include "tests/core/config/config_test_support.h"
#include "tests/support/TempProject.h"
#include "tests/support/failing_writes.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pcm = core::project_config_manager;

namespace
{

// A boot log that records its calls instead of writing the file (`log`, passed to the loader), and
// a scripted recovery check.
class LoaderHooks
{
public:
    // Installs the check and keeps the one it replaces. With boot_log false the three callbacks
    // stay empty, which the loader treats as a missing logging system.
    explicit LoaderHooks(std::function<bool()> check, bool boot_log = true)
    {
        if (boot_log) {
            log.separator = [this] { boot << "SEPARATOR"; };
            log.message = [this](const QString& m) { boot << "INFO " + m; };
            log.error = [this](const QString& m) { boot << "ERROR " + m; };
        }
        m_old_check = pcm::set_recovery_check(std::move(check));
    }
    // Puts the earlier check back, so that no later test calls a lambda whose captured locals are
    // gone.
    ~LoaderHooks() { pcm::set_recovery_check(m_old_check); }
    // The log callbacks capture this, so a copy would still write into the first object's list,
    // and its destructor would restore the old check a second time.
    Q_DISABLE_COPY_MOVE(LoaderHooks)

    core::BootLog log;
    QStringList boot;

private:
    std::function<bool()> m_old_check;
};

// The entry that follows the separator in the boot log of a load.
const QString START = "INFO Starting ZEPRA application startup sequence";

} // namespace

TEST(StartupConfigLoader, FallbackModeReadsTheFileOrGivesAnEmptyObject)
{
    ConfigFolders folders;
    bool checked = false;
    // Assigns and returns true in one step; the flag stays false as long as fallback mode leaves
    // the check alone.
    LoaderHooks hooks([&checked] { return checked = true; });
    {
        // No config file exists yet in this block. The block also ends the first capture before
        // the next one begins.
        core::ConsoleCapture cap;
        const core::Json result = pcm::load_config(hooks.log, false);
        // An empty array or null would also count as empty, hence the test for an object.
        EXPECT_TRUE(result.is_object() && result.empty());
        EXPECT_FALSE(checked);
        ASSERT_EQ(cap.lines().size(), 1);
        // Just the prefix is compared, as the text after it depends on the read error.
        EXPECT_TRUE(cap.lines()[0].startsWith("❌ Error loading config (fallback mode): "));
        EXPECT_FALSE(cap.contains("Warning: Recovery system not available"));
        ASSERT_EQ(hooks.boot.size(), 3);
        EXPECT_EQ(hooks.boot[0], "SEPARATOR");
        EXPECT_EQ(hooks.boot[1], START);
        EXPECT_TRUE(hooks.boot[2].startsWith("ERROR Error loading config (fallback mode): "));
    }
    // Both locations hold a file with different contents, so the result tells which one was read.
    // The array also shows that the loader accepts a top level that is no object.
    folders.write_app_config("[]");
    folders.write_work_config("{\"project_path\": \"elsewhere\"}");
    core::ConsoleCapture cap;
    EXPECT_EQ(pcm::load_config(hooks.log, false), core::Json::array()) << "the file beside the executable, unchanged";
    EXPECT_TRUE(cap.contains("✅ Configuration loaded (fallback mode)"));
    EXPECT_EQ(hooks.boot.last(), "INFO Configuration loaded successfully (fallback mode)");
}

TEST(StartupConfigLoader, AFailedRecoveryCheckGivesFalseWithoutReadingTheFile)
{
    ConfigFolders folders;
    // The file is readable, so the false below can come from the check alone.
    folders.write_app_config("{\"project_path\": \"x\"}");
    LoaderHooks hooks([] { return false; });
    core::ConsoleCapture cap;
    // A JSON false can be told apart from the empty object that a failed fallback read gives.
    EXPECT_EQ(pcm::load_config(hooks.log, true), core::Json(false));
    const QString text = "Config recovery failed or was cancelled - shutting down application";
    EXPECT_EQ(cap.lines(), QStringList{text});
    EXPECT_EQ(hooks.boot, (QStringList{"SEPARATOR", START, "ERROR " + text}));
}

TEST(StartupConfigLoader, APassedCheckReturnsTheFileAsItIsAfterTheCheck)
{
    ConfigFolders folders;
    folders.write_app_config("{\"project_path\": \"before\"}");
    // The check rewrites the file while it runs, as a repair would. A loader that read the file
    // before the check would return "before".
    LoaderHooks hooks([&folders] {
        folders.write_app_config("{\"project_path\": \"after\", \"k\": [1]}");
        return true;
    });
    core::ConsoleCapture cap;
    const core::Json result = pcm::load_config(hooks.log, true);
    // An indent of -1 gives one compact line. The keys keep their order in the file; sorted by
    // name, "k" would come first.
    EXPECT_EQ(core::dump_json(result, -1), "{\"project_path\":\"after\",\"k\":[1]}");
    EXPECT_TRUE(cap.contains("✅ Configuration loaded successfully after recovery check"));
    EXPECT_EQ(hooks.boot.last(), "INFO Configuration loaded successfully after recovery check");
}

TEST(StartupConfigLoader, AFileBrokenAfterAPassedCheckGivesFalse)
{
    ConfigFolders folders;
    // The file first appears during the check and is already broken, so the read after a passed
    // check fails. Here that gives false and not the empty object of fallback mode.
    LoaderHooks hooks([&folders] {
        folders.write_app_config("{broken");
        return true;
    });
    core::ConsoleCapture cap;
    EXPECT_EQ(pcm::load_config(hooks.log, true), core::Json(false));
    EXPECT_TRUE(cap.lines().last().startsWith("❌ Critical error loading config after recovery: "));
    EXPECT_TRUE(hooks.boot.last().startsWith("ERROR Critical error loading config after recovery: "));
}

TEST(StartupConfigLoader, AMissingRecoveryComponentFallsBack)
{
    ConfigFolders folders;
    struct Case
    {
        const char* name;
        std::function<bool()> check;
    };
    const std::vector<Case> cases = {
        {"not installed", nullptr},
        {"fails to initialise", []() -> bool { throw pcm::RecoveryUnavailable("component missing"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so each case installs its own check and removes it before the
        // next.
        LoaderHooks hooks(c.check);
        core::ConsoleCapture cap;
        const core::Json result = pcm::load_config(hooks.log, true);
        EXPECT_TRUE(result.is_object() && result.empty());
        ASSERT_EQ(cap.lines().size(), 2);
        EXPECT_EQ(cap.lines()[0], "Warning: Recovery system not available, using fallback mode");
        EXPECT_TRUE(cap.lines()[1].startsWith("❌ Error loading config (fallback mode): "));
        // The three entries are the separator, the start line and the fallback error; the warning
        // goes to the console alone.
        EXPECT_EQ(hooks.boot.size(), 3) << "nothing logged for the missing component itself";
    }
}

TEST(StartupConfigLoader, WithoutTheBootLogPrintsOneNoticeAndOtherwiseTheSameLines)
{
    ConfigFolders folders;
    folders.write_app_config("{}");
    LoaderHooks hooks([] { return true; }, false);
    core::ConsoleCapture cap;
    EXPECT_EQ(pcm::load_config(hooks.log, true), core::Json::object());
    // The notice takes the place of the separator and start entries, which have nowhere to go,
    // while the success line still reaches the console.
    EXPECT_EQ(cap.lines(), (QStringList{"Logging system not available during config loading",
                                        "✅ Configuration loaded successfully after recovery check"}));
}

TEST(SectionSelection, SavesIntoTheProjectSettingsFileKeepingOtherKeys)
{
    testing_support::TempProject project;
    pcm::save_section_selection(project.path(), "Act 1");
    // The file is written with an indent of two spaces.
    EXPECT_EQ(project.read("project_config.json"), "{\n  \"last_selected_section\": \"Act 1\"\n}");

    project.write("project_config.json",
                  "{\n    \"last_selected_workflow\": \"\",\n    \"project_start_date\": \"2025-01-02\"\n}");
    pcm::save_section_selection(project.path(), "Act 1");
    // Saving a second time replaces the value under the same key instead of adding another one.
    pcm::save_section_selection(project.path(), "Café ☕ 🎬");
    EXPECT_EQ(project.read("project_config.json"),
              "{\n  \"last_selected_workflow\": \"\",\n  \"project_start_date\": \"2025-01-02\",\n  "
              "\"last_selected_section\": \"Caf\\u00e9 \\u2615 \\ud83c\\udfac\"\n}");
    EXPECT_EQ(pcm::load_section_selection(project.path()), "Café ☕ 🎬");

    pcm::save_section_selection(project.path(), "");
    // A stored empty text differs from a missing key, which loads as "All Sections".
    EXPECT_EQ(pcm::load_section_selection(project.path()), "") << "an empty text stays empty";
}

TEST(SectionSelection, BrokenFilesAndMissingFoldersAreReportedAndLeftAlone)
{
    testing_support::TempProject project;
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // One file fails to parse; the other parses but has no members that could take the selection.
    for (const Case& c : {Case{"invalid JSON", "{nope"}, Case{"an array", "[\"a\"]"}}) {
        SCOPED_TRACE(c.name);
        project.write("project_config.json", c.bytes);
        core::ConsoleCapture cap;
        pcm::save_section_selection(project.path(), "Act 2");
        // The save must leave the unreadable content byte for byte, so that nothing in it is lost.
        EXPECT_EQ(project.read("project_config.json"), c.bytes);
        EXPECT_TRUE(cap.contains("Error saving section selection: "));
        EXPECT_EQ(pcm::load_section_selection(project.path()), "All Sections");
        EXPECT_TRUE(cap.contains("Error loading section selection: "));
    }

    // None of the folders on this path exist, and a save must not create them.
    const QString missing = project.file("no/such/project");
    core::ConsoleCapture cap;
    pcm::save_section_selection(missing, "Act 2");
    EXPECT_TRUE(cap.contains("Error saving section selection: "));
    EXPECT_FALSE(QFileInfo::exists(project.file("no")));
    EXPECT_EQ(pcm::load_section_selection(missing), "All Sections");
    // The one line is the failed save; loading afterwards added none.
    EXPECT_EQ(cap.lines().size(), 1) << "a missing file loads silently";

    // A readable file without the key also loads as the default.
    project.write("project_config.json", "{\"theme\": \"dark\"}");
    EXPECT_EQ(pcm::load_section_selection(project.path()), "All Sections");

    // A project held by another instance (or with a lock that cannot be read) is not written.
    project.write(".zepra_lock", "{not a lock");
    core::ConsoleCapture locked;
    pcm::save_section_selection(project.path(), "Act 3");
    // Still the bytes written above, so the save stopped before touching the file.
    EXPECT_EQ(project.read("project_config.json"), "{\"theme\": \"dark\"}");
    EXPECT_TRUE(locked.contains("Error saving section selection: ")) << locked.lines().join("\n").toStdString();
}

TEST(SectionSelection, AWriteThatFailsOnAFullDiskKeepsTheSettingsFileWhole)
{
    testing_support::TempProject project;
    const QByteArray before = "{\n    \"last_selected_workflow\": \"\",\n    \"project_start_date\": \"2025-01-02\"\n}";
    project.write("project_config.json", before);
    QStringList lines;
    {
        // Writes fail while this object lives. Its lines are copied out before the block ends, and
        // the file is read back once writing works again.
        FailingWrites full_disk;
        pcm::save_section_selection(project.path(), "Act 1");
        lines = full_disk.lines;
    }
    // The old four-space indent is still there, so the file was not replaced even by an equal one
    // in the new format.
    EXPECT_EQ(project.read("project_config.json"), before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("Error saving section selection: ")) << lines.first().toStdString();
    EXPECT_EQ(pcm::load_section_selection(project.path()), "All Sections");
}

TEST(ProjectTopFolders, CreatesDataMediaAndLogsOrFailsAtTheFirstThatCannotBeMade)
{
    testing_support::TempProject project;
    // The parents a and b do not exist either and have to be created along the way.
    const QString nested = project.file("a/b/film");
    core::ConsoleCapture cap;
    pcm::create_project_structure(nested);
    for (const char* name : {"data", "media", "logs"}) {
        EXPECT_TRUE(QFileInfo(QDir(nested).filePath(name)).isDir()) << name;
    }
    EXPECT_TRUE(cap.contains("Project structure created at: " + nested));
    pcm::create_project_structure(nested); // a complete project stays as it is
    // One line for each of the two calls: repeating the call on a complete project is no error and
    // reports again.
    EXPECT_EQ(cap.lines().size(), 2);

    // A plain file sits where the first folder belongs. As data is made before media and logs, the
    // absence of those two shows that the work stops at the first failure.
    project.write("blocked/data", "a plain file");
    core::ConsoleCapture failing;
    EXPECT_THROW(pcm::create_project_structure(project.file("blocked")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(project.file("blocked/media")));
    EXPECT_FALSE(QFileInfo::exists(project.file("blocked/logs")));
    // The "created" line must not appear after a failure.
    EXPECT_TRUE(failing.lines().isEmpty());
}
