/*
 * Carries a chosen folder from the path edit through a background validation to the verdict on
 * screen. validate_project puts the text into one comparable form and starts a task;
 * on_validation_complete turns the outcome into the label, the state of the Open button and the
 * information panel. The two meet in m_last_validated_path, which is set before the task starts
 * and which an arriving outcome must match to be shown. is_valid_project stands apart: it checks
 * the folder layout at once and uses none of this state.
 */
#include "project/browser/ProjectBrowserWidget.h"

#include "core/base/app_paths.h"
#include "core/base/dialogs.h"
#include "project/browser/recent_projects.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace project
{

namespace
{

const char* const FAILED_STYLE = "color: #ff6600;";
const char* const PASSED_STYLE = "color: #00aa00;";

// exists() follows a link to its target, so a link whose target is gone counts as present only
// through isSymLink().
bool entry_exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Takes every item out of a layout; its widgets (and those of nested rows) are deleted later.
void empty_layout(QLayout* layout)
{
    // takeAt(0) moves the later items down by one, so index 0 is right on each turn, and it
    // returns null once the layout is empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() leaves the widget alive until control returns to the event loop;
            // hiding it keeps the old row from showing beside the new ones meanwhile.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // The labels of a nested row belong to the panel widget, not to the row's layout, so
            // deleting the layout alone would leave them behind.
            empty_layout(inner);
        }
        // takeAt() hands the item over to the caller. For a nested row the item is the layout
        // itself, which is why it is emptied before this delete.
        delete item;
    }
}

} // namespace

// Index 0 is not taken as a project, nor is -1, which Qt uses for no current item; from 1 on, the
// item data holds the path.
void ProjectBrowserWidget::on_recent_project_selected(int index)
{
    if (index < 1) {
        return;
    }
    m_project_path_edit->setText(normalize_project_path(m_recent_combo->itemData(index).toString()));
}

void ProjectBrowserWidget::browse_project_folder()
{
    const QString folder =
        core::dialogs::pick_existing_directory(this, QStringLiteral("Select Project Folder"), QDir::homePath());
    // An empty answer leaves the text of the path edit as it was.
    if (!folder.isEmpty()) {
        m_project_path_edit->setText(normalize_project_path(folder));
    }
}

// Open stays disabled from here until an outcome enables it, so an earlier folder's verdict cannot
// open the new one. The empty style sheet removes the colour of that verdict.
void ProjectBrowserWidget::show_validating()
{
    m_validation_label->setText(QStringLiteral("Validating project..."));
    m_validation_label->setStyleSheet(QString());
    m_project_info_widget->hide();
    m_open_button->setEnabled(false);
}

// Both warnings return before any state changes, so an empty or unknown path leaves the shown
// verdict and a running task alone.
void ProjectBrowserWidget::validate_project()
{
    const QString text = m_project_path_edit->text().trimmed();
    if (text.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("No Project Selected"),
                               QStringLiteral("Please select a project folder first."));
        return;
    }
    if (!entry_exists(core::work_file(text))) {
        core::dialogs::warning(this, QStringLiteral("Project Not Found"),
                               QStringLiteral("The selected project folder does not exist."));
        return;
    }
    show_validating();
    // This one text serves the comparison, the request and the outcome, so spellings that reduce
    // to the same text count as the same folder.
    const QString path_text = core::normal_path_text(text);
    if (m_last_validated_path == path_text) {
        m_validation_label->setText(
            QStringLiteral("Project already validated. Please select a different project to re-validate."));
        m_validation_label->setStyleSheet(QLatin1String(FAILED_STYLE));
        return;
    }
    m_last_validated_path = path_text;

    // A newer request supersedes the earlier ones: they are cancelled (one still queued never
    // starts, a running one stops at its next check) and their results are dropped.
    std::erase_if(m_validation_tasks, [](const core::BackgroundTask& task) { return task.is_finished(); });
    for (const core::BackgroundTask& task : m_validation_tasks) {
        task.cancel();
    }
    // The counter moves on before the new task is given it, so that the new request belongs to the
    // new generation and the earlier ones do not.
    m_validations.advance();
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window; // the user chose the folder and waits for its verdict
    options.generation = &m_validations;
    // A failure of the task becomes an ordinary unsuccessful outcome with the same path, and so
    // passes the same test for outdated results.
    options.on_failure = [this, path_text](const QString& error) {
        on_validation_complete({path_text, false, QStringLiteral("Validation error: ") + error, std::nullopt});
    };
    // The work function holds its own copies of m_validation and the path and does not capture the
    // widget; only the result and failure handlers do.
    m_validation_tasks.push_back(core::run_in_background(
        this,
        [validation = m_validation, path_text](const core::CancelCheck& cancelled) {
            return validation(path_text, cancelled);
        },
        [this](ValidationOutcome outcome) { on_validation_complete(outcome); }, options));
}

// Success says only that the validation ran. The label and button are first set for a good project
// and then corrected from the counts.
void ProjectBrowserWidget::on_validation_complete(const ValidationOutcome& outcome)
{
    if (outcome.project_path != m_last_validated_path) {
        return; // the result of a folder asked for before the current one
    }
    if (!outcome.success) {
        m_validation_label->setText(QStringLiteral("✗ ") + outcome.message);
        m_validation_label->setStyleSheet(QLatin1String(FAILED_STYLE));
        m_project_info_widget->hide();
        m_open_button->setEnabled(false);
        return;
    }
    m_validation_label->setText(QStringLiteral("✓ Project validation successful!"));
    m_validation_label->setStyleSheet(QLatin1String(PASSED_STYLE));
    m_open_button->setEnabled(true);
    const ProjectInfo info = outcome.project_info.value_or(ProjectInfo{});
    if (outcome.project_info) {
        show_project_info(info);
    }
    // With validation_passed false and 3 errors, the text names 3 errors and Open is disabled
    // again; with validation_passed true and 2 warnings, only the text changes.
    if (!info.validation_passed && info.validation_errors > 0) {
        m_validation_label->setText(
            QStringLiteral("❌ This project failed validation with %1 errors.\n"
                           "The project cannot be opened until issues are resolved.\n\n"
                           "Validation provides detailed information about what needs to be fixed.\n"
                           "See validation report in logs/validation_fail/ for details.")
                .arg(info.validation_errors));
        m_open_button->setEnabled(false);
    } else if (info.validation_passed && info.validation_warnings > 0) {
        m_validation_label->setText(QStringLiteral("⚠ This project has %1 validation warnings.\n"
                                                   "The project can be opened but may have compatibility issues.\n\n"
                                                   "For best results, consider addressing the validation warnings.\n"
                                                   "See validation report in logs/validation_fail/ for details.")
                                        .arg(info.validation_warnings));
    }
}

// Rebuilds the panel from nothing on each call. Its layout must be a QVBoxLayout, since the cast
// gives null for another kind and the result is used unchecked.
void ProjectBrowserWidget::show_project_info(const ProjectInfo& project_info)
{
    auto* panel = qobject_cast<QVBoxLayout*>(m_project_info_widget->layout());
    empty_layout(panel);
    const std::pair<const char*, QString> rows[] = {
        {"Project Name:", project_info.project_name},
        {"Description:", project_info.description},
        {"Author:", project_info.author},
        {"Created:", project_info.created_at},
        {"Schema Version:", project_info.schema_version},
        {"Shot Count:", QString::number(project_info.shot_count)},
        {"Media Files:", QString::number(project_info.media_count)},
    };
    for (const auto& [caption, value] : rows) {
        auto* row = new QHBoxLayout();
        auto* caption_label = new QLabel(QLatin1String(caption), m_project_info_widget);
        // Each row is a layout of its own, so only a fixed caption width lines the values up.
        caption_label->setFixedWidth(100);
        row->addWidget(caption_label);
        auto* value_label = new QLabel(value, m_project_info_widget);
        // The values come from the project's database; as plain text, a name such as <b>x</b> is
        // shown literally instead of being formatted.
        value_label->setTextFormat(Qt::PlainText);
        value_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
        row->addWidget(value_label);
        panel->addLayout(row);
    }
    m_project_info_widget->show();
}

// Requires the same four entries as ProjectValidationWorker::run, without opening the database or
// telling which one is missing. A change to the required layout concerns both places.
bool ProjectBrowserWidget::is_valid_project(const QString& project_path)
{
    const QString folder = core::work_file(project_path);
    if (!entry_exists(folder)) {
        return false;
    }
    for (const char* name : {"data", "media", "logs", "data/shots.db"}) {
        if (!entry_exists(QDir(folder).filePath(QLatin1String(name)))) {
            return false;
        }
    }
    return true;
}

} // namespace project
