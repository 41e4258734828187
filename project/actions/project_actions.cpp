// The main window's project actions that need nothing of the window but a parent: the project
// settings file read at start, the result of a CSV export, and the documentation.

#include "project/actions/project_actions.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/json_file.h"
#include "core/store/project_settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace project
{
namespace
{

// The documentation ships with the program: the build copies the README beside the executable.
constexpr const char* DOCUMENTATION_FILE = "README.md";

} // namespace

core::Json load_project_config(const QString& project_path)
{
    const core::Json fallback = core::Json{{core::project_key::THEME, "dark"}};
    QString error;
    bool missing = false;
    std::optional<core::Json> settings = core::read_project_settings(project_path, &error, &missing);
    if (missing) {
        core::console(QStringLiteral("Warning: Project-specific project_config.json not found at ") +
                      QDir::toNativeSeparators(core::get_project_config_path(project_path)) +
                      QStringLiteral(". Using default theme 'dark'."));
        return fallback;
    }
    if (!settings) {
        // A file that parses but holds no object is refused like one that does not parse.
        if (core::read_json_file(core::get_project_config_path(project_path)).status == core::JsonReadStatus::Ok) {
            error = QStringLiteral("the file does not hold a JSON object");
        }
        core::console(QStringLiteral("Error loading project config: ") + error);
        return fallback;
    }
    return std::move(*settings);
}

void show_export_result(QWidget* parent, const core::TableExportResult& exported)
{
    const QString result = exported.path;
    if (exported.is_fallback) {
        // Only the shots were saved: the user learns why the tables are missing.
        core::dialogs::warning(parent, QStringLiteral("Export CSV"),
                               QStringLiteral("The export of the project tables failed: ") + exported.error +
                                   QStringLiteral("\n\nThe shots alone were exported to: ") +
                                   QDir::toNativeSeparators(result));
        return;
    }
    if (result.endsWith(QStringLiteral("csv"))) {
        core::dialogs::information(parent, QStringLiteral("Export CSV"),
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
              << QStringLiteral("    📁 Export Location: ") + QDir::toNativeSeparators(result) << QStringLiteral("     ")
              << QStringLiteral("    📋 Exported Files:") << QStringLiteral("    ") + names.first();
        for (qsizetype i = 1; i < names.size(); ++i) {
            lines << names.at(i);
        }
        lines << QStringLiteral("     ")
              << QStringLiteral("    🔗 You can find all exported files in the above directory.");
        text = lines.join(QLatin1Char('\n'));
    }
    core::dialogs::information(parent, QStringLiteral("Export CSV"), text);
}

void open_documentation(QWidget* parent, const QString& root)
{
    const QString file = QDir(root).absoluteFilePath(QString::fromLatin1(DOCUMENTATION_FILE));
    const QString shown = QDir::toNativeSeparators(file);
    // The desktop's program for the file opens it; where there is none, or the file is missing,
    // the user is told where the documentation is instead of seeing nothing happen.
    if (!QFileInfo(file).isFile()) {
        core::dialogs::warning(parent, QStringLiteral("Documentation"),
                               QStringLiteral("The documentation file is missing:\n") + shown);
    } else if (!core::dialogs::open_url(QUrl::fromLocalFile(file))) {
        core::dialogs::warning(parent, QStringLiteral("Documentation"),
                               QStringLiteral("Could not open the documentation.\n\n"
                                              "Please open this file yourself:\n") +
                                   shown);
    }
}

} // namespace project
