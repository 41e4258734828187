#pragma once

#include "core/base/background_task.h"
#include "core/base/json_file.h"
#include "project/browser/ProjectValidationWorker.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace project
{

// The "Project Browser" dialog: the user chooses a project folder (typed, picked, or from the
// recent projects), has it validated in the background and opens it: the lock check with a
// confirmed override, the project switch record in config.json, the recent-projects registry,
// this process's lock file and the restart notice, then project_opened and the quit request.
// Opening never loads the project into the running window: the next start does.
//
// It also owns the recent-projects registry (recent_projects.h): building it completes and loads
// the file, every close saves it. The main window builds one that it never shows, for the
// registry. GUI thread. The validation of the folder the user chose is work the user waits on: it
// runs at the window's priority (core::window_pool()), owning what it uses. A newer request and
// the dialog's end cancel it without waiting: it stops at its next folder, file or row, and its
// result is dropped.
class ProjectBrowserWidget final : public QDialog
{
    Q_OBJECT

public:
    // What a validation runs on its pool thread for the folder asked for (in the request's text
    // form): ProjectValidationWorker's run by default.
    using Validation =
        std::function<ValidationOutcome(const QString& project_path, const core::CancelCheck& cancelled)>;

    explicit ProjectBrowserWidget(QWidget* parent = nullptr, Validation validation = {});
    ~ProjectBrowserWidget() override;
    Q_DISABLE_COPY_MOVE(ProjectBrowserWidget)

    void setup_ui();
    void update_recent_projects_combo();

    // ---- the recent-projects registry ----
    void ensure_registry_structure();
    void load_project_registry();
    void _create_fallback_cache();
    void refresh_recent_projects();
    void save_project_registry();
    // Puts the folder first (normalised, at most 10 kept), refills the combo and saves.
    void add_to_recent_projects(const QString& project_path);
    const QStringList& recent_projects() const { return m_recent_projects; }

    // ---- validation ----
    void on_recent_project_selected(int index);
    void browse_project_folder();
    void validate_project();
    void on_validation_complete(const ValidationOutcome& outcome);
    void show_project_info(const ProjectInfo& project_info);
    // Blocks until every validation this dialog started has ended (their results are then queued).
    // For tests: the dialog itself never waits for one.
    void wait_for_validations();
    // The folder, its data, media and logs folders and data/shots.db exist; no database is opened.
    static bool is_valid_project(const QString& project_path);

    // ---- opening ----
    void open_project();
    void open_selected_recent_project();
    void remove_selected_recent();
    void open_project_with_path(const QString& project_path);
    // Runs the new project wizard and switches to the project it created; no control calls it.
    void create_new_project();

    // Called by a receiver of project_opened that refuses the opening (a failed validation, a
    // lock it may not take): config.json gets its previous project_path back and the switch
    // record is cleared, the lock file this process wrote for the opening is removed, and the
    // application is not asked to quit; the dialog stays open.
    void refuse_opening(const QString& reason);

signals:
    // The opened project's folder in native form, emitted before the dialog accepts.
    void project_opened(const QString& project_path);
    // Declared for callers; never emitted.
    void project_selected(const QString& project_path);

private:
    // The opening whose project_opened is being delivered: what refuse_opening undoes.
    struct PendingOpening
    {
        QString project_path;
        std::optional<core::Json> previous_project_path; // no value: config.json had none
        bool lock_written = false;
        bool refused = false;
    };

    void on_dialog_finished(int result);
    void build_file_system_group(QVBoxLayout* main_layout);
    void build_recent_group(QVBoxLayout* main_layout);
    void build_actions_group(QVBoxLayout* main_layout);
    void show_validating();
    bool check_lock_before_opening(const QString& project_path);
    // Emits project_opened and finishes the opening unless a receiver refused it.
    void announce_opening(const QString& native_path, PendingOpening pending, bool quit_confirmed);

    QStringList m_recent_projects;
    QLineEdit* m_project_path_edit = nullptr;
    QFrame* m_validation_frame = nullptr;
    QLabel* m_validation_label = nullptr;
    QWidget* m_project_info_widget = nullptr;
    QComboBox* m_recent_combo = nullptr;
    QPushButton* m_open_button = nullptr;
    QPushButton* m_validate_button = nullptr;

    std::optional<QString> m_last_validated_path;
    Validation m_validation;
    core::Generation m_validations;
    std::vector<core::BackgroundTask> m_validation_tasks; // the latest last; the others cancelled
    std::optional<PendingOpening> m_pending_opening;
};

ProjectBrowserWidget* create_project_browser(QWidget* parent = nullptr);

} // namespace project
