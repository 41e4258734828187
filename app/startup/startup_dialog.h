#pragma once

#include "core/logging/boot_log.h"

#include <QDialog>

namespace app
{

// The start-up project dialog: offered when start-up has no configuration to work with. Create a
// new project (the new project wizard), choose an existing project folder (recorded as
// project_path in config.json of the working folder), or leave. Neither choice opens a project in
// this process: the program ends and the project opens at the next start. GUI thread only.
class StartupProjectDialog final : public QDialog
{
    Q_OBJECT

public:
    // What the choice handler did after it accepted the dialog.
    enum class Outcome {
        None,             // rejected (Exit, the close button, Escape)
        ProjectCreated,   // the wizard created a project
        ProjectLoaded,    // a chosen folder was recorded in config.json
        WizardCancelled,  // the wizard was cancelled or closed
        ChooserCancelled, // the folder chooser gave no folder
        Reoffered,        // a new dialog was offered; its result is the result
        Failed,           // an error after the dialog was accepted
    };

    // `boot_log` (start-up's, which outlives the dialog) also serves a dialog offered again.
    explicit StartupProjectDialog(const core::BootLog& boot_log);
    Q_DISABLE_COPY_MOVE(StartupProjectDialog)

    const core::BootLog& boot_log() const { return m_boot_log; }
    Outcome outcome() const { return m_outcome; }
    int reoffered_result() const { return m_reoffered_result; }
    void set_outcome(Outcome outcome, int reoffered_result = 0);

private:
    void setup_ui();

    const core::BootLog& m_boot_log;
    Outcome m_outcome = Outcome::None;
    int m_reoffered_result = 0;
};

// Builds and runs a fresh dialog. 0 for a deliberate Exit, a created or chosen project, or a
// cancelled wizard or folder chooser (each logged as what happened, in `boot_log` too); 1 when an
// error ended it.
int show_startup_dialog(const core::BootLog& boot_log);

// The two choice handlers, each given the dialog that it closes.
void create_new_project_startup(StartupProjectDialog& dialog);
void browse_for_project_startup(StartupProjectDialog& dialog);

} // namespace app
