// The window's project actions: project change and save notices, the project settings file, the
// project locations and About dialogs, the shots CSV export and the documentation.

#include "app/window/main_window.h"
#include "app/window/window_status_bar.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/store/project_settings_file.h"
#include "project/actions/AboutDialog.h"
#include "project/actions/ProjectLocationsDialog.h"
#include "project/actions/project_information.h"
#include "ui/widgets/plain_text.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include <exception>
#include <stdexcept>

namespace app
{
namespace
{

// The documentation ships with the program: the build copies the README beside the executable.
constexpr const char* DOCUMENTATION_FILE = "README.md";

} // namespace

QString ZEPRAMainWindow::project_name() const
{
    return project_folder_name(m_project_path);
}

void ZEPRAMainWindow::on_project_changed(const QString& new_project_path)
{
    try {
        core::console(QStringLiteral("Project changed to: ") + new_project_path);
        m_project_path = new_project_path;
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

void ZEPRAMainWindow::load_project_config()
{
    const core::Json fallback = core::Json{{core::project_key::THEME, "dark"}};
    QString error;
    bool missing = false;
    std::optional<core::Json> settings = core::read_project_settings(m_project_path, &error, &missing);
    if (missing) {
        core::console(QStringLiteral("Warning: Project-specific project_config.json not found at ")
                      + QDir::toNativeSeparators(core::get_project_config_path(m_project_path))
                      + QStringLiteral(". Using default theme 'dark'."));
        m_project_config = fallback;
    } else if (!settings) {
        // A file that parses but holds no object is refused like one that does not parse.
        if (core::read_json_file(core::get_project_config_path(m_project_path)).status == core::JsonReadStatus::Ok) {
            error = QStringLiteral("the file does not hold a JSON object");
        }
        core::console(QStringLiteral("Error loading project config: ") + error);
        m_project_config = fallback;
    } else {
        m_project_config = std::move(*settings);
    }
}

QString ZEPRAMainWindow::_generate_project_info_text() const
{
    // The project of the configuration read at start, not the window's: a switch announced since
    // takes effect at the next start.
    return project::generate_project_info_text(m_state.config);
}

void ZEPRAMainWindow::show_project_locations()
{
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
        if (m_registry.lock_is_own && !m_registry.lock_is_own(m_project_path, &refusal)) {
            throw std::runtime_error(refusal.isEmpty() ? std::string("the project is held by another owner")
                                                       : refusal.toStdString());
        }
        if (m_registry.export_manager_available() && m_registry.export_shots_to_csv) {
            const shots::export_manager::ExportResult exported = m_registry.export_shots_to_csv(m_project_path);
            if (!exported.ok) {
                throw std::runtime_error(exported.error.isEmpty() ? std::string("nothing was exported")
                                                                  : exported.error.toStdString());
            }
            const QString result = exported.path;
            if (exported.is_fallback) {
                // Only the shots were saved: the user learns why the tables are missing.
                core::dialogs::warning(this, QStringLiteral("Export CSV"),
                                       QStringLiteral("The export of the project tables failed: ") + exported.error
                                           + QStringLiteral("\n\nThe shots alone were exported to: ")
                                           + QDir::toNativeSeparators(result));
                return;
            }
            if (result.endsWith(QStringLiteral("csv"))) {
                core::dialogs::information(this, QStringLiteral("Export CSV"),
                                           QStringLiteral("Data exported to: ") + QDir::toNativeSeparators(result));
                return;
            }
            const QDir folder(result);
            QStringList names;
            if (!result.isEmpty() && QFileInfo(result).isDir()) {
                names << folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::NoSort);
                names << folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::NoSort);
            }
            QString text;
            if (names.isEmpty()) {
                text = QStringLiteral("Export completed, but no files were found in: ") + QDir::toNativeSeparators(result);
            } else {
                QStringList lines;
                lines << QStringLiteral("✅ CSV Export Completed Successfully!") << QStringLiteral("     ")
                      << QStringLiteral("    📁 Export Location: ") + QDir::toNativeSeparators(result)
                      << QStringLiteral("     ") << QStringLiteral("    📋 Exported Files:")
                      << QStringLiteral("    ") + names.first();
                for (qsizetype i = 1; i < names.size(); ++i) {
                    lines << names.at(i);
                }
                lines << QStringLiteral("     ")
                      << QStringLiteral("    🔗 You can find all exported files in the above directory.");
                text = lines.join(QLatin1Char('\n'));
            }
            core::dialogs::information(this, QStringLiteral("Export CSV"), text);
            return;
        }
        const QString written =
            m_registry.fallback_export_shots_to_csv ? m_registry.fallback_export_shots_to_csv(m_project_path) : QString();
        if (!written.isEmpty()) {
            core::dialogs::information(this, QStringLiteral("Export CSV"),
                                       QStringLiteral("Data exported to: ") + QDir::toNativeSeparators(written));
        } else {
            core::dialogs::critical(this, QStringLiteral("Export Error"), QStringLiteral("Export failed using fallback method"));
        }
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Export Error"),
                                QStringLiteral("Failed to export CSV: ") + core::error_text(e));
    }
}

void ZEPRAMainWindow::open_docs()
{
    const QString root = m_state.root_app_path.isEmpty() ? core::application_dir() : m_state.root_app_path;
    const QString file = QDir(root).absoluteFilePath(QString::fromLatin1(DOCUMENTATION_FILE));
    const QString shown = QDir::toNativeSeparators(file);
    // The desktop's program for the file opens it; where there is none, or the file is missing,
    // the user is told where the documentation is instead of seeing nothing happen.
    if (!QFileInfo(file).isFile()) {
        core::dialogs::warning(this, QStringLiteral("Documentation"),
                               QStringLiteral("The documentation file is missing:\n") + shown);
    } else if (!core::dialogs::open_url(QUrl::fromLocalFile(file))) {
        core::dialogs::warning(this, QStringLiteral("Documentation"),
                               QStringLiteral("Could not open the documentation.\n\n"
                                              "Please open this file yourself:\n") +
                                   shown);
    }
}

void ZEPRAMainWindow::show_about()
{
    project::run_about_dialog(this, m_state.root_app_path, [this](project::AboutDocument document) {
        switch (document) {
        case project::AboutDocument::License: _show_license_file(); break;
        case project::AboutDocument::QtLicense: _show_qt_license_file(); break;
        case project::AboutDocument::Install: _show_install_file(); break;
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
