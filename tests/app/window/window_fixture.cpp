/*
 * Builds the world a main window is tested in: a temporary project, a registry of fakes and a
 * start-up state, all joined by lambdas that write into the FakeWorld. A test adjusts the flags
 * and lists or the registry, then calls make_window, which probes the registry if needed and
 * constructs the window on it. The fakes read the flags when they are called, so a test can also
 * change an answer while the window is open.
 */
#include "tests/app/window/window_fixture.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>

#include <stdexcept>

namespace window_test
{

// The callbacks set here and in fake_components capture this, so the object has to stay at one
// address and outlive whatever calls them.
FakeWorld::FakeWorld()
{
    project.make_layout();
    registry = fake_components();
    state.project_path = project.path();
    boot_log.message = [this](const QString& t) { boot << QStringLiteral("MSG: ") + t; };
    boot_log.error = [this](const QString& t) { boot << QStringLiteral("ERR: ") + t; };
    state.stop_lock_renewal = [this] { calls << QStringLiteral("stop_renewal"); };
}

// Returns a fresh registry whose fakes still share this world's lists and flags, so two registries
// from one world record into the same places.
app::Components FakeWorld::fake_components()
{
    app::Components s;
    s.backup_current_mapping = [this](const QString&) {
        calls << QStringLiteral("backup");
        return true;
    };
    s.sync_mapping_with_database = [this](const QString&) {
        calls << QStringLiteral("sync");
        if (sync_throws) {
            throw std::runtime_error("database is locked");
        }
        return sync_result;
    };
    s.lock_is_own = [this](const QString&, QString* why) {
        calls << QStringLiteral("lock_is_own");
        // The reason is written only when the lock is foreign and the caller passed somewhere to
        // put it.
        if (!lock_own && why) {
            *why = QStringLiteral("held by someone@elsewhere");
        }
        return lock_own;
    };
    s.remove_lock_file = [this](const QString&) {
        calls << QStringLiteral("remove_lock");
        return true;
    };
    s.load_config = [](const core::BootLog&, bool) { return core::Json::object(); };
    s.create_project_structure = [](const QString&) {};
    s.load_section_selection = [this](const QString&) { return stored_section; };
    s.save_section_selection = [this](const QString&, const QString& section) {
        saved_sections << section;
        // Storing the section as well makes a later load return what was last saved, while
        // saved_sections keeps the whole sequence.
        stored_section = section;
    };
    s.load_data_from_db = [](const QString&) { return app::DataTable{}; };
    s.get_all_sections = [this](const QString&) { return db_sections; };
    s.get_sections_from_db = [this](const QString&) {
        // Only this query fails on sections_throw; get_all_sections keeps answering.
        if (sections_throw) {
            throw std::runtime_error("no such table: shots");
        }
        return db_sections;
    };
    s.shot_details = true;
    s.page_manager = true;
    s.create_shots_management_page = [this](const QString&, const QString& section, const std::function<void()>&,
                                            QWidget* parent) {
        auto* page = new FakeShotsPage(section);
        page->setParent(parent);
        // The world only watches the page through a QPointer, which turns null once the page is
        // destroyed.
        shots = page;
        return page;
    };
    s.create_image_storyboard_page = [this](const QString&, const QString& section, QWidget* parent) {
        auto* page = new FakeStoryboard(section);
        page->setParent(parent);
        images = page;
        return page;
    };
    s.create_video_storyboard_page = [this](const QString&, const QString& section, QWidget* parent) {
        auto* page = new FakeStoryboard(section);
        page->setParent(parent);
        videos = page;
        return page;
    };
    // These factories are given no parent, so the caller has to take ownership of the widget.
    const auto plain = [](const QString&) { return new QWidget(); };
    s.create_unused_takes_page = plain;
    s.create_assets_page = plain;
    s.create_project_settings_page = [](const QString&, QWidget* parent) { return new QWidget(parent); };
    s.create_logs_page = plain;
    s.create_routing_matrix = [](const QString&, QWidget* parent) { return new QWidget(parent); };
    return s;
}

app::Components& FakeWorld::probe(app::Components& components)
{
    // The sink is swapped just around the probe and then put back, so a test's own console capture
    // keeps working afterwards.
    const core::ConsoleSink previous = core::set_console_sink({});
    components.probe();
    core::set_console_sink(previous);
    // Availability is asked after probing, because a test may have marked the database entry
    // before it.
    if (!components.database_operations_available()) {
        // Like start-up's fallback: the database's distinct sections alone.
        components.fallback_get_sections_from_db = [this](const QString&) {
            // Works on a copy, leaving db_sections whole: the default four names come back as
            // Intro and Act 1.
            QStringList sections = db_sections;
            sections.removeAll(QStringLiteral("Archived"));
            sections.removeAll(QStringLiteral("Sequences"));
            return sections;
        };
    }
    return components;
}

std::unique_ptr<app::ZEPRAMainWindow> FakeWorld::make_window()
{
    return make_window(registry);
}

std::unique_ptr<app::ZEPRAMainWindow> FakeWorld::make_window(app::Components& components)
{
    // An already probed registry is left alone, which preserves fallbacks a test installed after
    // its own probe.
    if (!components.probed()) {
        probe(components);
    }
    return std::make_unique<app::ZEPRAMainWindow>(components, state, boot_log);
}

void install_icons()
{
    const QDir source(QStringLiteral(ZEPRA_RESOURCES_DIR "/assets/icons"));
    const QString target = core::app_file(QStringLiteral("assets/icons"));
    QDir().mkpath(target);
    for (const QString& name : source.entryList(QDir::Files)) {
        // QFile::copy does not overwrite, so an icon already in the target folder stays as it is.
        QFile::copy(source.filePath(name), QDir(target).filePath(name));
    }
}

void remove_icons()
{
    QDir(core::app_file(QStringLiteral("assets/icons"))).removeRecursively();
}

// Returns the first tab with exactly this text, or -1 when there is none.
int tab_index(app::ZEPRAMainWindow& window, const QString& text)
{
    for (int i = 0; i < peek(window).tabs()->count(); ++i) {
        if (peek(window).tabs()->tabText(i) == text) {
            return i;
        }
    }
    return -1;
}

} // namespace window_test
