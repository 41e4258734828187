/*
 * Builds the project browser dialog and keeps its list of recent projects in step with the
 * registry file and the combo box. m_recent_projects is the state they share: loading replaces it
 * from the file, adding a project puts that one first, and saving writes it out. The combo box
 * mirrors the list with one placeholder row on top, so list entry 0 is row 1. The constructor has
 * to build the controls before it loads the registry, because loading refills the combo box.
 * Validations run in the background and are cancelled when the dialog is destroyed.
 */
#include "project/browser/ProjectBrowserWidget.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "project/browser/recent_projects.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace project
{

// An empty validation is replaced by the worker's run, so m_validation can be called without a
// check. The finished connection saves the registry when the dialog is accepted or rejected; a
// browser that is deleted without being closed does not emit finished, so its owner has to rely on
// the explicit saves.
ProjectBrowserWidget::ProjectBrowserWidget(QWidget* parent, Validation validation)
    : QDialog(parent), m_validation(validation ? std::move(validation)
                                               : [](const QString& project_path, const core::CancelCheck& cancelled) {
                                                     return ProjectValidationWorker(project_path).run(cancelled);
                                                 })
{
    setWindowTitle(QStringLiteral("Project Browser"));
    resize(800, 600);
    setup_ui();
    load_project_registry();
    connect(this, &QDialog::finished, this, &ProjectBrowserWidget::on_dialog_finished);
}

ProjectBrowserWidget::~ProjectBrowserWidget()
{
    // A validation still running ends at its next check on its own; it owns what it uses.
    for (const core::BackgroundTask& task : m_validation_tasks) {
        task.cancel();
    }
}

void ProjectBrowserWidget::wait_for_validations()
{
    // Waits for cancelled tasks too, as they stay in the vector until they are dropped from it.
    for (const core::BackgroundTask& task : m_validation_tasks) {
        task.wait_for_finished();
    }
}

// With a null parent the caller owns the dialog and must delete it; otherwise Qt deletes it with
// the parent.
ProjectBrowserWidget* create_project_browser(QWidget* parent)
{
    return new ProjectBrowserWidget(parent);
}

// Runs once, from the constructor. QWidget::setLayout does not replace a layout that is already
// installed, and a second run would point the member pointers at new controls.
void ProjectBrowserWidget::setup_ui()
{
    auto* main_layout = new QVBoxLayout();
    // Completes the registry file before the constructor goes on to load it.
    ensure_registry_structure();

    auto* title = new QLabel(QStringLiteral("Open Existing Project"), this);
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    main_layout->addWidget(title);

    build_file_system_group(main_layout);
    build_recent_group(main_layout);
    build_actions_group(main_layout);
    // The groups stay together at the top while the information panel comes and goes.
    main_layout->addStretch();
    setLayout(main_layout);
}

void ProjectBrowserWidget::build_file_system_group(QVBoxLayout* main_layout)
{
    auto* group = new QGroupBox(QStringLiteral("File System Browser"), this);
    auto* group_layout = new QVBoxLayout(group);

    auto* row = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("Project Folder:"), group);
    label->setFixedWidth(100);
    row->addWidget(label);
    m_project_path_edit = new QLineEdit(group);
    m_project_path_edit->setObjectName(QStringLiteral("project_path_edit"));
    m_project_path_edit->setPlaceholderText(QStringLiteral("Enter or browse to project folder location"));
    row->addWidget(m_project_path_edit);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), group);
    browse->setObjectName(QStringLiteral("browse_button"));
    connect(browse, &QPushButton::clicked, this, &ProjectBrowserWidget::browse_project_folder);
    row->addWidget(browse);
    group_layout->addLayout(row);

    m_validation_frame = new QFrame(group);
    m_validation_frame->setObjectName(QStringLiteral("validation_frame"));
    m_validation_frame->setFrameStyle(QFrame::StyledPanel);
    auto* frame_layout = new QVBoxLayout(m_validation_frame);
    m_validation_label = new QLabel(QStringLiteral("Project validation will appear here..."), m_validation_frame);
    m_validation_label->setObjectName(QStringLiteral("validation_label"));
    m_validation_label->setWordWrap(true);
    // Validation text can contain folder names, which must be shown literally and not be read as
    // markup.
    m_validation_label->setTextFormat(Qt::PlainText);
    frame_layout->addWidget(m_validation_label);
    m_project_info_widget = new QWidget(m_validation_frame);
    m_project_info_widget->setObjectName(QStringLiteral("project_info_widget"));
    // The layout needs no variable: creating it with the widget as parent installs it, and it can
    // be reached later through the widget's layout().
    new QVBoxLayout(m_project_info_widget);
    m_project_info_widget->hide();
    frame_layout->addWidget(m_project_info_widget);
    group_layout->addWidget(m_validation_frame);

    main_layout->addWidget(group);
}

void ProjectBrowserWidget::build_recent_group(QVBoxLayout* main_layout)
{
    auto* group = new QGroupBox(QStringLiteral("Recent Projects"), this);
    auto* group_layout = new QVBoxLayout(group);
    m_recent_combo = new QComboBox(group);
    m_recent_combo->setObjectName(QStringLiteral("recent_combo"));
    m_recent_combo->addItem(QStringLiteral("Select a recent project..."));
    // Connected after the placeholder is added. The first item moves the current index from -1 to
    // 0, and that signal would otherwise reach the handler before m_open_button exists.
    connect(m_recent_combo, &QComboBox::currentIndexChanged, this, &ProjectBrowserWidget::on_recent_project_selected);
    group_layout->addWidget(m_recent_combo);

    auto* row = new QHBoxLayout();
    auto* open_selected = new QPushButton(QStringLiteral("Open Selected Project"), group);
    open_selected->setObjectName(QStringLiteral("open_selected_button"));
    connect(open_selected, &QPushButton::clicked, this, &ProjectBrowserWidget::open_selected_recent_project);
    row->addWidget(open_selected);
    auto* remove = new QPushButton(QStringLiteral("Remove from List"), group);
    remove->setObjectName(QStringLiteral("remove_button"));
    connect(remove, &QPushButton::clicked, this, &ProjectBrowserWidget::remove_selected_recent);
    row->addWidget(remove);
    group_layout->addLayout(row);

    main_layout->addWidget(group);
}

void ProjectBrowserWidget::build_actions_group(QVBoxLayout* main_layout)
{
    auto* group = new QGroupBox(QStringLiteral("Actions"), this);
    auto* row = new QHBoxLayout(group);
    m_open_button = new QPushButton(QStringLiteral("Open Project"), group);
    m_open_button->setObjectName(QStringLiteral("open_button"));
    connect(m_open_button, &QPushButton::clicked, this, &ProjectBrowserWidget::open_project);
    // Opening starts disabled, while validating is possible from the start.
    m_open_button->setEnabled(false);
    row->addWidget(m_open_button);
    m_validate_button = new QPushButton(QStringLiteral("Validate Project"), group);
    m_validate_button->setObjectName(QStringLiteral("validate_button"));
    connect(m_validate_button, &QPushButton::clicked, this, &ProjectBrowserWidget::validate_project);
    row->addWidget(m_validate_button);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), group);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    // Rejecting emits finished as well, so the registry is also saved when the user cancels.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    main_layout->addWidget(group);
}

// Rebuilds the combo box from m_recent_projects, which also puts the selection back on the
// placeholder. Signals are not blocked: clear() moves the index to -1 and the first item moves it
// to 0, so on_recent_project_selected runs during the refill and has to cope with both values.
void ProjectBrowserWidget::update_recent_projects_combo()
{
    try {
        m_recent_combo->clear();
        m_recent_combo->addItem(QStringLiteral("Select a recent project..."));
        m_recent_combo->setCurrentIndex(0);
        for (const QString& entry : std::as_const(m_recent_projects)) {
            const QString path = normalize_project_path(entry);
            // The path travels as item data, and opening and removing read it from there, so the
            // label is for display only. A folder named demo is shown as "demo - " followed by its
            // path.
            m_recent_combo->addItem(core::path_file_name(path) + QStringLiteral(" - ") + path, path);
        }
        // Includes the placeholder: three recent projects are logged as 4 items.
        const int count = m_recent_combo->count();
        core::console(QStringLiteral("Recent projects combo now has %1 items").arg(count));
        for (int i = 0; i < count; ++i) {
            core::console(QStringLiteral("  Item %1: %2").arg(i).arg(m_recent_combo->itemText(i)));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error updating recent projects combo: ") + core::error_text(e));
    }
}

void ProjectBrowserWidget::on_dialog_finished(int /*result*/)
{
    save_project_registry();
}

// ---- the recent-projects registry ----

void ProjectBrowserWidget::ensure_registry_structure()
{
    // The project:: qualifier selects the free function; without it the method would call itself
    // without end. The same holds for loading and saving below.
    project::ensure_registry_structure();
}

void ProjectBrowserWidget::load_project_registry()
{
    // No value means that nothing could be loaded, and the list is then emptied instead of keeping
    // its earlier entries.
    if (std::optional<QStringList> loaded = project::load_project_registry()) {
        m_recent_projects = std::move(*loaded);
        update_recent_projects_combo();
    } else {
        m_recent_projects.clear();
    }
}

// Leaves m_recent_projects and the combo box alone; load_project_registry has to follow for the
// dialog to show what the file then holds.
void ProjectBrowserWidget::_create_fallback_cache()
{
    create_fallback_cache();
}

void ProjectBrowserWidget::refresh_recent_projects()
{
    core::console(QStringLiteral("DEBUG: Refreshing recent projects..."));
    // Loading comes first so that entries written to the file meanwhile are picked up; saving
    // first would overwrite them with this dialog's older list.
    load_project_registry();
    save_project_registry();
}

void ProjectBrowserWidget::save_project_registry()
{
    project::save_project_registry(m_recent_projects);
}

void ProjectBrowserWidget::add_to_recent_projects(const QString& project_path)
{
    const QString normalized = normalize_project_path(project_path);
    // A path that normalises to nothing leaves the list, the combo box and the file as they are.
    if (normalized.isEmpty()) {
        return;
    }
    m_recent_projects = with_recent_project(m_recent_projects, normalized);
    update_recent_projects_combo();
    save_project_registry();
}

} // namespace project
