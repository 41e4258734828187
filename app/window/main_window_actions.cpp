// The window's project actions: project change and save notices, the project settings file, the
// project locations and About dialogs, the shots CSV export and the documentation address.

#include "app/window/main_window.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/json_file.h"
#include "ui/widgets/plain_text.h"
#include "core/store/project_settings_file.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace app
{
namespace
{

const QString DOCS_URL = QStringLiteral("https://zepra.example.org/docs");

QString folder_name(const QString& path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

// A modal box with a bold heading, a read-only text and a Close button.
void run_text_dialog(QWidget* parent, const QString& title, const QSize& size, const QString& heading,
                     const QString& text)
{
    core::dialogs::Owned<QDialog> owned(parent);
    QDialog& dialog = *owned;
    dialog.setWindowTitle(title);
    dialog.resize(size);
    auto* layout = new QVBoxLayout(&dialog);
    auto* head = new QLabel(heading, &dialog);
    QFont bold = head->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    head->setFont(bold);
    layout->addWidget(head);
    auto* body = new QTextEdit(&dialog);
    body->setObjectName(QStringLiteral("information_text"));
    body->setReadOnly(true);
    body->setPlainText(text);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    core::dialogs::run_dialog(owned);
}

} // namespace

void ZEPRAMainWindow::update_project_label()
{
    // A folder name is shown as written, never taken for markup.
    const QString name = folder_name(m_project_path);
    m_proj_label->setTextFormat(Qt::PlainText);
    m_proj_label->setText(QStringLiteral("Project: ") + name);
    m_proj_label->setToolTip(ui::plain_text_tooltip(QStringLiteral("Current Project: ") + name
                                                    + QStringLiteral("\nProject Path: ")
                                                    + QDir::toNativeSeparators(m_project_path)));
}

void ZEPRAMainWindow::on_project_changed(const QString& new_project_path)
{
    try {
        core::console(QStringLiteral("Project changed to: ") + new_project_path);
        m_project_path = new_project_path;
        if (m_proj_label) {
            update_project_label();
        }
        core::console(QStringLiteral("Project change handled successfully"));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error handling project change: ") + QString::fromUtf8(e.what()));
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
        core::console(QStringLiteral("Error loading project config: ") + error);
        m_project_config = fallback;
    } else {
        m_project_config = std::move(*settings);
    }
}

QString ZEPRAMainWindow::project_information_text() const
{
    const QDir project(m_project_path);
    const auto line = [&](const QString& label, const QString& relative) -> QString {
        const QString path = relative.isEmpty() ? m_project_path : project.filePath(relative);
        return label + QStringLiteral(": ") + QDir::toNativeSeparators(path)
               + (QFileInfo::exists(path) ? QString() : QStringLiteral(" (missing)"));
    };
    QStringList lines;
    lines << QStringLiteral("Project Name: ") + folder_name(m_project_path);
    lines << line(QStringLiteral("Project Folder"), QString());
    lines << line(QStringLiteral("Database"), QStringLiteral("data/shots.db"));
    lines << line(QStringLiteral("Shot-Name Mapping"), QStringLiteral("data/shot_name_mapping.json"));
    lines << line(QStringLiteral("Media"), QStringLiteral("media"));
    lines << line(QStringLiteral("Logs"), QStringLiteral("logs"));
    lines << line(QStringLiteral("Backups"), QStringLiteral("data/backup"));
    lines << line(QStringLiteral("CSV Exports"), QStringLiteral("data/csv"));
    lines << line(QStringLiteral("Project Settings"), QStringLiteral("project_config.json"));
    return lines.join(QLatin1Char('\n'));
}

void ZEPRAMainWindow::show_project_locations()
{
    try {
        run_text_dialog(this, QStringLiteral("Project Locations"), QSize(600, 500), QStringLiteral("Project Information"),
                        project_information_text());
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Failed to show project locations: ") + QString::fromUtf8(e.what()));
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
            const QString result = m_registry.export_shots_to_csv(m_project_path);
            if (result.isEmpty()) {
                throw std::runtime_error("nothing was exported");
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
                                QStringLiteral("Failed to export CSV: ") + QString::fromUtf8(e.what()));
    }
}

void ZEPRAMainWindow::open_docs()
{
    // Without a browser to start, the user is told where the documentation is instead of
    // seeing nothing happen.
    if (!core::dialogs::open_url(QUrl(DOCS_URL))) {
        core::dialogs::warning(this, QStringLiteral("Documentation"),
                               QStringLiteral("Could not open a web browser for the documentation.\n\n"
                                              "Please open this address yourself:\n") +
                                   DOCS_URL);
    }
}

void ZEPRAMainWindow::show_about()
{
    run_text_dialog(this, QStringLiteral("About ZEPRA"), QSize(500, 450), QStringLiteral("ZEPRA – Storyboard Manager"),
                    QStringLiteral("Version %1\n\nA desktop storyboard manager for films made with AI image and video "
                                   "generators: shots with their fields and takes, image and video storyboards, "
                                   "an asset library, media health checks and clean-up.\n\nBuilt with Qt %2.")
                        .arg(QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("0.1.0")
                                                                               : QCoreApplication::applicationVersion(),
                             QString::fromLatin1(qVersion())));
}

} // namespace app
