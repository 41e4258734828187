/*
 * Supplies a complete components record for startup tests and a guard that installs it. A test
 * takes the record from full_components, clears or replaces the entries it is about, and hands it
 * to ScopedComponents, which moves it into the process-wide record that app::components() returns.
 * From then on changes have to go through get(), as the test's own copy has been moved from.
 */
#pragma once

#include "app/startup/components.h"
#include "project/browser/ProjectBrowserWidget.h"

#include <QDialog>
#include <QMainWindow>
#include <QObject>
#include <QWidget>

// A registry in which every component is registered with harmless stand-ins, so a test can mark
// exactly the components it wants missing.
inline app::Components full_components()
{
    app::Components c;
    // Shared by the three page factories that are given no parent. The widget comes back without
    // one, so the caller has to take ownership of it.
    auto page = [](const QString&) -> QWidget* { return new QWidget; };
    c.shot_details = true;
    c.create_image_storyboard_page = [](const QString&, const QString&, QWidget* p) -> QWidget* {
        return new QWidget(p);
    };
    c.create_video_storyboard_page = [](const QString&, const QString&, QWidget* p) -> QWidget* {
        return new QWidget(p);
    };
    c.page_manager = true;
    c.create_unused_takes_page = page;
    c.create_assets_page = page;
    c.create_project_settings_page = [](const QString&, QWidget* p) -> QWidget* { return new QWidget(p); };
    c.create_logs_page = page;
    c.create_routing_matrix = [](const QString&, QWidget* p) -> QWidget* { return new QWidget(p); };
    // The entry itself is set, but the manager it returns is null, so code that gets past the
    // check for a missing component still has to cope with having no manager.
    c.FileMenuManager = [](QMainWindow*) -> project::FileMenuManagerInterface* { return nullptr; };
    c.create_new_project_wizard = [](QWidget* parent) -> QDialog* { return new QDialog(parent); };
    c.create_project_browser = [](QWidget* parent) { return project::create_project_browser(parent); };
    c.load_data_from_db = [](const QString&) { return app::DataTable{}; };
    c.get_all_sections = [](const QString&) { return QStringList{}; };
    c.get_sections_from_db = [](const QString&) { return QStringList{}; };
    c.export_shots_to_csv = [](const QString&) { return core::TableExportResult{}; };
    c.check_and_recover_config = [] { return true; };
    c.load_config = [](const core::BootLog&, bool) { return core::Json::object(); };
    c.create_project_structure = [](const QString&) {};
    c.save_section_selection = [](const QString&, const QString&) {};
    c.load_section_selection = [](const QString&) { return QStringLiteral("All Sections"); };
    c.setup_keyboard_shortcuts = [](QMainWindow* w) -> QObject* { return new QObject(w); };
    return c;
}

// Installs a registry as the process-wide record for one test and restores an empty one after.
class ScopedComponents final
{
public:
    // Guards must not overlap: the destructor installs an empty record, not the one that was there
    // before.
    explicit ScopedComponents(app::Components c) { app::components() = std::move(c); }
    ~ScopedComponents() { app::components() = app::Components{}; }
    Q_DISABLE_COPY_MOVE(ScopedComponents)
    app::Components& get() { return app::components(); }
};
