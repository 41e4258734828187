/*
 * Checks how the component registry decides which parts of the program can be used. Most tests
 * fill a registry with full_components(), take something out, start a console capture and call
 * probe(), then compare the printed lines, the availability queries and the installed fallbacks.
 * Taking out must come before probe(), which is where absence is reported and fallbacks are set.
 * Two tests use the program's own registration instead, and the last one also swaps the viewers of
 * the shared registry for stubs and puts them back.
 */
#include "app/startup/components.h"
#include "app/startup/registration.h"
#include "app/startup/startup.h"
#include "app/window/window_components.h"
#include "asset_library/gallery/AssetsPage.h"
#include "tests/app/startup/startup_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using app::Component;

namespace
{

// The whole summary line for a full registry. It is compared as exact text, so the order of the
// twelve keys, the quoting and the spelling of True are all fixed by it; a renamed or reordered
// key has to be changed here too.
const QString ALL_KEYS = QStringLiteral(
    "Available Qt modules: {'shot_details': True, 'image_storyboard': True, 'video_storyboard': True, "
    "'page_manager': True, 'unused_takes': True, 'assets': True, 'project_settings': True, 'logs_page': True, "
    "'routing_matrix': True, 'file_menu_manager': True, 'new_project_wizard': True, 'project_browser': True}");

// Gives the position of the first line with this prefix, or -1 when there is none. Matching by
// prefix lets a caller leave out the variable end of a line.
int index_of(const QStringList& lines, const QString& prefix)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix))
            return i;
    return -1;
}

} // namespace

// With nothing missing, the output has to match line for line: three import lines, the summary,
// then five service lines. Comparing whole lists means that one extra warning or a changed order
// fails the test.
TEST(ComponentRegistry, AllComponentsPresentPrintsOnlyTheSuccessLinesInOrder)
{
    app::Components c = full_components();
    // The capture has to exist before probe() so that it receives the lines printed there.
    core::ConsoleCapture cap;
    c.probe();
    const QStringList expected = {
        QStringLiteral("✓ Successfully imported routing_matrix_qt_new (LightweightRoutingMatrix)"),
        QStringLiteral("✓ Successfully imported new_project_wizard_qt"),
        QStringLiteral("✓ Successfully imported project_browser_qt"),
        ALL_KEYS,
        QStringLiteral("✓ Database operations module imported successfully"),
        QStringLiteral("✓ Export manager module imported successfully"),
        QStringLiteral("✓ Project loading recovery system imported successfully"),
        QStringLiteral("✓ Project configuration manager imported successfully"),
        QStringLiteral("✓ Keyboard shortcuts manager imported successfully"),
    };
    EXPECT_EQ(cap.lines(), expected);
    // One entry for each key in ALL_KEYS.
    EXPECT_EQ(c.qt_modules_available().size(), 12);
    EXPECT_TRUE(c.database_operations_available());
    EXPECT_TRUE(c.export_manager_available());
    EXPECT_TRUE(c.recovery_system_available());
    EXPECT_TRUE(c.project_config_manager_available());
    EXPECT_TRUE(c.keyboard_shortcuts_available());
    // No fallback exists while its component is present.
    EXPECT_FALSE(c.fallback_load_config);
    EXPECT_FALSE(c.fallback_create_project_structure);
    EXPECT_FALSE(c.fallback_get_sections_from_db);
    EXPECT_FALSE(c.fallback_export_shots_to_csv);
    EXPECT_FALSE(c.fallback_save_section_selection);
}

// This component is reported twice with different wording: once as the very first line, and again
// at its place between the routing matrix and the new project wizard. The reason given to
// mark_missing() ends both lines.
TEST(ComponentRegistry, MissingFileMenuPrintsBothFailureLinesAtTheirPlaces)
{
    app::Components c = full_components();
    c.mark_missing(Component::FileMenuManager, QStringLiteral("gone"));
    core::ConsoleCapture cap;
    c.probe();
    const QStringList lines = cap.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("Warning: Could not import FileMenuManager: gone"));
    const int routing = index_of(lines, QStringLiteral("✓ Successfully imported routing_matrix_qt_new"));
    const int second = index_of(lines, QStringLiteral("Error importing file_menu_manager_qt: gone"));
    const int wizard = index_of(lines, QStringLiteral("✓ Successfully imported new_project_wizard_qt"));
    // The two comparisons together give the order routing, file menu, wizard. If the file menu or
    // wizard line is absent, its index is -1 and a comparison fails.
    EXPECT_LT(routing, second);
    EXPECT_LT(second, wizard);
    EXPECT_FALSE(c.FileMenuManager);
    EXPECT_FALSE(c.qt_module_available(QStringLiteral("file_menu_manager")));
    // The wizard comes after the missing component in the output, so this also shows that probing
    // goes on past a failure.
    EXPECT_TRUE(c.qt_module_available(QStringLiteral("new_project_wizard")));
}

TEST(ComponentRegistry, AllPageComponentsMissingGivesAnEmptyMapAndThePlaceholderWarning)
{
    app::Components c = full_components();
    // The cast relies on the page components holding the enumerator values from 0 to
    // QT_MODULE_COUNT - 1. A service placed among them would be marked missing too, and the
    // service check at the end guards against that for the database.
    for (int i = 0; i < app::QT_MODULE_COUNT; ++i)
        c.mark_missing(static_cast<Component>(i), QStringLiteral("absent"));
    core::ConsoleCapture cap;
    c.probe();
    const QStringList lines = cap.lines();
    const int summary = lines.indexOf(QStringLiteral("Available Qt modules: {}"));
    // Stops the test here when the summary is absent, since the next check counts from its
    // position.
    ASSERT_GE(summary, 0);
    // value() gives an empty string past the end of the list, so a missing warning fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(lines.value(summary + 1), QStringLiteral("Warning: No Qt modules available. Using placeholder pages."));
    EXPECT_TRUE(lines.contains(QStringLiteral("Error importing shot_details_qt: absent")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Error importing logs_page_qt: absent")));
    // The project browser's failure line begins with a cross, unlike the two checked above it.
    EXPECT_TRUE(lines.contains(QStringLiteral("✗ Error importing project_browser_qt: absent")));
    EXPECT_TRUE(c.qt_modules_available().isEmpty());
    EXPECT_FALSE(c.create_assets_page);
    // The services are untouched.
    EXPECT_TRUE(c.database_operations_available());
}

// A missing routing matrix prints a second line straight after its error, naming the file and the
// folder searched. The folder is worked out from core::working_dir() at run time, so the test does
// not depend on where it is started.
TEST(ComponentRegistry, MissingRoutingPrintsWhereItLookedAndLeavesElevenKeys)
{
    app::Components c = full_components();
    c.mark_missing(Component::RoutingMatrix, QStringLiteral("no such library"));
    core::ConsoleCapture cap;
    c.probe();
    const QStringList lines = cap.lines();
    const int error = lines.indexOf(QStringLiteral("✗ Error importing routing_matrix_qt_new: no such library"));
    ASSERT_GE(error, 0);
    EXPECT_EQ(lines.value(error + 1),
              QStringLiteral("  Looking for file: libzepra_health.a in ") + QDir(core::working_dir()).absolutePath());
    EXPECT_EQ(c.qt_modules_available().size(), 11);
    EXPECT_FALSE(c.qt_module_available(QStringLiteral("routing_matrix")));
    // Counts the entries in the printed form of the map, which has to agree with its size: twelve
    // keys less the missing one leaves eleven.
    EXPECT_EQ(c.qt_modules_summary().count(QStringLiteral(": True")), 11);
}

// Here entry points are cleared directly and mark_missing() is not called, so probe() itself has
// to notice the gap. The checks on the printed lines stop at the colon and leave the reason text
// open.
TEST(ComponentRegistry, AComponentWithoutAllItsEntryPointsCountsAsMissing)
{
    app::Components c = full_components();
    c.get_all_sections = nullptr; // one of three database entry points
    c.create_logs_page = nullptr;
    core::ConsoleCapture cap;
    c.probe();
    EXPECT_FALSE(c.database_operations_available());
    // This entry was filled before probe(), so finding it empty shows that a partly filled
    // component is withdrawn as a whole. Callers therefore do not meet a mix of real functions and
    // gaps.
    EXPECT_FALSE(c.load_data_from_db); // the other entry points stay unbound
    EXPECT_TRUE(c.fallback_get_sections_from_db);
    EXPECT_TRUE(cap.contains(QStringLiteral("Warning: Could not import database operations module: ")));
    EXPECT_TRUE(cap.contains(QStringLiteral("Error importing logs_page_qt: ")));
}

// Runs one round for each of the five services, with just that service missing, and checks all
// eight fallbacks each time. A fallback installed for the wrong service therefore fails as surely
// as one left out.
TEST(ComponentRegistry, EachMissingServiceInstallsOnlyItsOwnFallbacks)
{
    struct Case
    {
        Component component;
        QString line;
    };
    const std::vector<Case> cases = {
        {Component::DatabaseOperations, QStringLiteral("Warning: Could not import database operations module: x")},
        {Component::ExportManager, QStringLiteral("Warning: Could not import export manager module: x")},
        {Component::ProjectLoadingRecovery,
         QStringLiteral("Warning: Could not import project loading recovery system: x")},
        {Component::ProjectConfigManager, QStringLiteral("Warning: Could not import project configuration manager: x")},
        {Component::KeyboardShortcutsManager,
         QStringLiteral("Warning: Could not import keyboard shortcuts manager: x")},
    };
    for (const Case& test : cases) {
        // Adds the component's name to a failure message, since the rounds share the same checks.
        SCOPED_TRACE(app::component_name(test.component).toStdString());
        // A fresh registry for each round keeps the fallbacks of one missing service out of the
        // next.
        app::Components c = full_components();
        c.mark_missing(test.component, QStringLiteral("x"));
        core::ConsoleCapture cap;
        c.probe();
        EXPECT_TRUE(cap.lines().contains(test.line));
        EXPECT_FALSE(c.present(test.component));
        // Only three of the services have fallbacks. For ExportManager, db and cfg are false and
        // exp is true, so just the CSV export may be set; for the recovery system and the keyboard
        // shortcuts all three flags are false and no fallback may be set.
        const bool db = test.component == Component::DatabaseOperations;
        const bool exp = test.component == Component::ExportManager;
        const bool cfg = test.component == Component::ProjectConfigManager;
        // bool(...) asks whether a fallback is set without calling it.
        EXPECT_EQ(bool(c.fallback_load_data_from_db), db);
        EXPECT_EQ(bool(c.fallback_get_all_sections), db);
        EXPECT_EQ(bool(c.fallback_get_sections_from_db), db);
        EXPECT_EQ(bool(c.fallback_export_shots_to_csv), exp);
        EXPECT_EQ(bool(c.fallback_load_config), cfg);
        EXPECT_EQ(bool(c.fallback_create_project_structure), cfg);
        EXPECT_EQ(bool(c.fallback_save_section_selection), cfg);
        EXPECT_EQ(bool(c.fallback_load_section_selection), cfg);
        // These two services are checked through their availability instead: false in their own
        // round, true in the other four.
        EXPECT_EQ(c.recovery_system_available(), test.component != Component::ProjectLoadingRecovery);
        EXPECT_EQ(c.keyboard_shortcuts_available(), test.component != Component::KeyboardShortcutsManager);
    }
}

// Uses the program's real registration, so it fails when a listed component is dropped from
// register_components() or loses an entry point. Of the twelve keys, file_menu_manager is the one
// not asked for.
TEST(ComponentRegistry, TheProgramsRegistrationRecordsEveryComponentThatIsBuilt)
{
    app::Components record;
    app::register_components(record);
    core::ConsoleCapture cap;
    record.probe();
    // The shot details view, the image and the video storyboard, the page manager, the Logs,
    // Assets, Unused, Settings and Routing pages, the new project wizard and the project browser
    // are part of this build.
    for (const char* key :
         {"shot_details", "image_storyboard", "video_storyboard", "page_manager", "logs_page", "assets", "unused_takes",
          "project_settings", "routing_matrix", "new_project_wizard", "project_browser"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(record.qt_module_available(QString::fromLatin1(key)));
    }
    EXPECT_FALSE(cap.contains(QStringLiteral("Error importing shot_details_qt")));
    EXPECT_FALSE(cap.contains(QStringLiteral("Error importing page_manager_qt")));
    EXPECT_TRUE(record.database_operations_available());
    EXPECT_TRUE(record.export_manager_available());
    EXPECT_TRUE(record.recovery_system_available());
    EXPECT_TRUE(record.project_config_manager_available());
    EXPECT_TRUE(record.keyboard_shortcuts_available());
    // Joined with &&, so a single unset entry fails the line without saying which one it was.
    EXPECT_TRUE(record.create_main_window && record.create_shots_management_page);
    // The entries that are not probed: the boot log, the project validator, the recovery dialog's
    // wizard, the window's project services and the floating image viewer and video player.
    EXPECT_TRUE(record.boot_log.available());
    EXPECT_TRUE(record.recovery_new_project_wizard.create && record.recovery_new_project_wizard.project_path);
    EXPECT_TRUE(record.backup_current_mapping && record.sync_mapping_with_database && record.lock_is_own &&
                record.remove_lock_file && record.make_theme_manager && record.show_theme_settings_dialog);
    EXPECT_TRUE(record.validate_project);
    EXPECT_TRUE(record.floating_viewers.image_viewer);
    EXPECT_TRUE(record.floating_viewers.video_player);
    EXPECT_TRUE(record.floating_viewers.model_viewer);
}

// The Assets page that the registry builds opens images and models through the registry's floating
// viewers, as the Shots and storyboard pages do.
TEST(Components, TheAssetsPageReachesTheFloatingViewersOfTheRegistry)
{
    testing_support::TempProject project;
    testing_support::make_project(project, 1);
    app::Components record;
    app::register_window_components(record);
    // The page is built from record, but the stubs go into the shared registry. The test passes
    // only if the page takes its viewers from the shared one.
    app::Components& registry = app::components();
    // The registry outlives this test, so its viewers are copied here and restored below.
    const ui::FloatingViewers kept = registry.floating_viewers;
    QStringList opened;
    // The stub notes its arguments in opened, which is declared before the page and so outlives
    // it.
    registry.floating_viewers.image_viewer = [&opened](const QString& path, const QString& project_path) {
        opened << QStringLiteral("image %1 in %2").arg(path, project_path);
        return true;
    };
    registry.floating_viewers.model_viewer = [&opened](const QString& path, const QString& project_path) {
        opened << QStringLiteral("model %1 in %2").arg(path, project_path);
        return true;
    };
    std::unique_ptr<QWidget> page(record.create_assets_page(project.path()));
    // Restored before the first assertion, because a failed ASSERT returns at once and would leave
    // stubs that refer to a destroyed list. The calls below still have to reach the stubs, so the
    // page must have taken its viewers while it was being built.
    registry.floating_viewers = kept;
    // qobject_cast gives null for a page of another class, such as a placeholder.
    auto* assets = qobject_cast<asset_library::AssetsPage*>(page.get());
    ASSERT_NE(assets, nullptr);
    assets->view_image_in_floating_viewer(QStringLiteral("hero.png"));
    assets->view_3d_model_in_floating_viewer(QStringLiteral("chair.obj"));
    EXPECT_EQ(opened, QStringList({QStringLiteral("image hero.png in ") + project.path(),
                                   QStringLiteral("model chair.obj in ") + project.path()}));
}
