// The window's project actions: project change and save notices, the project settings file, the
// project locations and About dialogs, the shots CSV export and the documentation.

#include "app/window/main_window.h"
#include "app/window/window_status_bar.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "project/actions/AboutDialog.h"
#include "project/actions/ProjectLocationsDialog.h"
#include "project/actions/project_actions.h"
#include "project/actions/project_information.h"

#include <QDir>

#include <exception>
#include <stdexcept>

namespace app
{
// Computed from m_project_path at each call, so the name follows a project change without a second
// copy to keep in step.
QString ZEPRAMainWindow::project_name() const
{
    return project_folder_name(m_project_path);
}

// Slot for the File menu manager's project_changed. Only m_project_path moves:
// m_start_project_path keeps its value, because closeEvent() must still synchronise and unlock the
// project this process started with.
void ZEPRAMainWindow::on_project_changed(const QString& new_project_path)
{
    try {
        core::console(QStringLiteral("Project changed to: ") + new_project_path);
        m_project_path = new_project_path;
        // The path is stored before this test, so the window follows the new project even when
        // there is no label to update.
        if (m_status->proj_label()) {
            m_status->update_project_label(m_project_path);
        }
        core::console(QStringLiteral("Project change handled successfully"));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error handling project change: ") + core::error_text(e));
    }
}

void ZEPRAMainWindow::on_save_completed(const QString& save_path)
{
    core::console(QStringLiteral("Save completed: ") + save_path);
}

// Replaces the held configuration as a whole with the one for the current m_project_path.
// construct() calls it after the tabs and the status bar are built; until then m_project_config is
// the empty object it was initialised with.
void ZEPRAMainWindow::load_project_config()
{
    m_project_config = project::load_project_config(m_project_path);
}

QString ZEPRAMainWindow::_generate_project_info_text() const
{
    // The project of the configuration read at start, not the window's: a switch announced since
    // takes effect at the next start.
    return project::generate_project_info_text(m_state.config);
}

void ZEPRAMainWindow::show_project_locations()
{
    // Runs from a menu entry, and an exception must not travel through Qt's event loop, so a
    // failure in building the text or in the dialog ends in a message box.
    try {
        project::run_project_locations_dialog(this, _generate_project_info_text());
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Failed to show project locations: ") + core::error_text(e));
    }
}

// Exports through the export component (a folder of CSV files, listed afterwards) or, without it,
// through start-up's fallback, which writes the shots table alone.
void ZEPRAMainWindow::export_csv()
{
    try {
        // The export writes into the project: only while this process still holds it.
        QString refusal;
        // A registry without lock_is_own counts as permission, as it does in closeEvent(). The
        // project asked about is m_project_path, the one handed to the exports below, and not
        // m_start_project_path.
        if (m_registry.lock_is_own && !m_registry.lock_is_own(m_project_path, &refusal)) {
            throw std::runtime_error(refusal.isEmpty() ? std::string("the project is held by another owner")
                                                       : refusal.toStdString());
        }
        // Once the component is chosen, its failure is final: a result that is not ok throws to
        // the handler below and never reaches the fallback, so a failed full export is not passed
        // off as a shots-only one.
        if (m_registry.export_manager_available() && m_registry.export_shots_to_csv) {
            const core::TableExportResult exported = m_registry.export_shots_to_csv(m_project_path);
            if (!exported.ok) {
                throw std::runtime_error(exported.error.isEmpty() ? std::string("nothing was exported")
                                                                  : exported.error.toStdString());
            }
            project::show_export_result(this, exported);
            return;
        }
        // An empty path stands for both a missing fallback and one that wrote nothing; the two end
        // in the same error box.
        const QString written = m_registry.fallback_export_shots_to_csv
                                    ? m_registry.fallback_export_shots_to_csv(m_project_path)
                                    : QString();
        if (!written.isEmpty()) {
            core::dialogs::information(this, QStringLiteral("Export CSV"),
                                       QStringLiteral("Data exported to: ") + QDir::toNativeSeparators(written));
        } else {
            core::dialogs::critical(this, QStringLiteral("Export Error"),
                                    QStringLiteral("Export failed using fallback method"));
        }
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Export Error"),
                                QStringLiteral("Failed to export CSV: ") + core::error_text(e));
    }
}

void ZEPRAMainWindow::open_docs()
{
    // An empty root_app_path falls back to the application folder here; the document viewers below
    // pass root_app_path on as it is.
    project::open_documentation(this,
                                m_state.root_app_path.isEmpty() ? core::application_dir() : m_state.root_app_path);
}

void ZEPRAMainWindow::show_about()
{
    // The dialog reports the chosen document through this callback, and the window opens the
    // viewer with itself as parent. The switch has no default, so a new AboutDocument value opens
    // nothing until it gets a case here.
    project::run_about_dialog(this, m_state.root_app_path, [this](project::AboutDocument document) {
        switch (document) {
        case project::AboutDocument::License:
            _show_license_file();
            break;
        case project::AboutDocument::QtLicense:
            _show_qt_license_file();
            break;
        case project::AboutDocument::Install:
            _show_install_file();
            break;
        }
    });
}

void ZEPRAMainWindow::_show_license_file()
{
    project::show_document_viewer(this, m_state.root_app_path, project::AboutDocument::License);
}

void ZEPRAMainWindow::_show_qt_license_file()
{
    project::show_document_viewer(this, m_state.root_app_path, project::AboutDocument::QtLicense);
}

void ZEPRAMainWindow::_show_install_file()
{
    project::show_document_viewer(this, m_state.root_app_path, project::AboutDocument::Install);
}

} // namespace app
