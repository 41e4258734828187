/*
 * Offers the start-up choice between creating a project, opening an existing folder and leaving,
 * and turns the choice into an exit status. show_startup_dialog runs the dialog and then reads the
 * outcome that a button handler stored in it. Both handlers accept the dialog first and do their
 * work afterwards, so acceptance alone says nothing about success: each path after accept() has to
 * store an outcome. An unsuitable folder opens a fresh dialog from within the handler, and its
 * status is passed outwards.
 */
#include "app/startup/startup_dialog.h"

#include "app/startup/components.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace app
{

namespace
{

// The separate project-initialisation program named in the error box (not part of this program).
const QString INIT_COMMAND = QStringLiteral("zepra_init_project <project_folder>");

// The palette(...) entries take their colours from the widget's palette, so the buttons follow the
// application's colours.
const QString BUTTON_STYLE =
    QStringLiteral("QPushButton { background-color: palette(button); color: palette(button-text); border: none; "
                   "border-radius: 8px; font-weight: bold; font-size: 12px; }\n"
                   "QPushButton:hover { background-color: palette(alternate-base); }\n"
                   "QPushButton:pressed { background-color: palette(highlight); }");

// Only asks for the event loop to end. The calling handler keeps running after it, and the exit
// status still comes from what show_startup_dialog returns.
void request_quit()
{
    QCoreApplication::quit();
}

// The parent owns the label, so callers need not delete it. The object name is what lookups such
// as findChild go by.
QLabel* make_label(QWidget* parent, const char* name, const QString& text, const QString& style,
                   Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(style);
    label->setAlignment(alignment);
    return label;
}

// The height is the same for all buttons, only the width varies. The widths in use, 180 + 180 +
// 100 = 460, leave 40 of the dialog's initial 500 pixels for margins and gaps.
QPushButton* make_button(QWidget* parent, const char* name, const QString& text, int width)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(width, 40);
    button->setStyleSheet(BUTTON_STYLE);
    return button;
}

// Records the chosen folder as project_path in config.json of the working folder, keeping every
// other key; throws when the file cannot be read or written or holds no JSON object.
void record_project_path(const QString& folder)
{
    // Filled by the writer on failure and carried in the exception, so that the caller can show
    // the reason to the user.
    QString error;
    if (!core::write_app_config_member(core::config_key::PROJECT_PATH, core::to_std(folder), &error,
                                       core::work_config_path()))
        throw std::runtime_error(error.toStdString());
}

// Shows a new start-up dialog and waits for it before the outcome of the old one is set. Calls
// nest once per rejected folder: after two bad folders, Exit in the third dialog returns 0, the
// second stores and returns that 0, and so does the first.
void reoffer(StartupProjectDialog& dialog)
{
    dialog.set_outcome(StartupProjectDialog::Outcome::Reoffered, show_startup_dialog(dialog.boot_log()));
}

} // namespace

StartupProjectDialog::StartupProjectDialog(const core::BootLog& boot_log) : QDialog(nullptr), m_boot_log(boot_log)
{
    setup_ui();
}

// The second value counts only with Outcome::Reoffered; show_startup_dialog ignores it for the
// other outcomes.
void StartupProjectDialog::set_outcome(Outcome outcome, int reoffered_result)
{
    m_outcome = outcome;
    m_reoffered_result = reoffered_result;
}

void StartupProjectDialog::setup_ui()
{
    setObjectName(QStringLiteral("startup_dialog"));
    setWindowTitle(QStringLiteral("ZEPRA - Project Manager"));
    setModal(true);
    resize(500, 300);

    // Constructing the layout with the dialog installs it; the widgets are children of the dialog
    // and are destroyed with it.
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("layout"));
    layout->addWidget(make_label(
        this, "header", QStringLiteral("🎯 Welcome to ZEPRA - Storyboard Manager"),
        QStringLiteral("font-size: 16px; font-weight: bold; color: #4CAF50; margin-bottom: 10px;"), Qt::AlignCenter));
    layout->addWidget(make_label(this, "subtitle", QStringLiteral("Create a new project or open an existing one"),
                                 QStringLiteral("font-size: 12px; color: #888888; margin-bottom: 20px;"),
                                 Qt::AlignCenter));
    layout->addWidget(make_label(
        this, "features",
        QStringLiteral("✨ New Projects use improved shot_id folder architecture\n"
                       "🗄️  Perfect recovery capability from any corruption\n"
                       "🔄 Shot names can be edited freely\n"
                       "📁 Professional data organization"),
        QStringLiteral(
            "font-size: 11px; color: #666666; background-color: #f8f8f8; padding: 10px; border-radius: 5px;"),
        Qt::AlignLeft));
    layout->addSpacing(20);

    auto* button_layout = new QHBoxLayout;
    button_layout->setObjectName(QStringLiteral("button_layout"));
    auto* new_project_btn = make_button(this, "new_project_btn", QStringLiteral("🚀 Create New Project"), 180);
    auto* browse_btn = make_button(this, "browse_btn", QStringLiteral("📁 Browse for Project"), 180);
    auto* exit_btn = make_button(this, "exit_btn", QStringLiteral("❌ Exit"), 100);
    // A stretch on each side keeps the three buttons centred when the dialog is widened.
    button_layout->addStretch();
    button_layout->addWidget(new_project_btn);
    button_layout->addWidget(browse_btn);
    button_layout->addWidget(exit_btn);
    button_layout->addStretch();
    layout->addLayout(button_layout);

    layout->addWidget(
        make_label(this, "footer",
                   QStringLiteral("💡 Tip: New projects use a modern architecture that prevents data corruption\n"
                                  "   and allows perfect recovery from any filesystem issues."),
                   QStringLiteral("font-size: 10px; color: palette(text); margin-top: 20px;"), Qt::AlignCenter));

    // The handlers run inside the click, while the dialog object still exists, and receive it by
    // reference to store their outcome. Exit stores none: rejecting the dialog is enough, as the
    // outcome is read only after acceptance.
    connect(new_project_btn, &QPushButton::clicked, this, [this] { create_new_project_startup(*this); });
    connect(browse_btn, &QPushButton::clicked, this, [this] { browse_for_project_startup(*this); });
    connect(exit_btn, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns 0 when the user leaves, cancels, or has created or loaded a project, and 1 on an error.
// After a reoffer it returns the status of the later dialog. Standard exceptions are caught here
// and also give 1.
int show_startup_dialog(const core::BootLog& boot_log)
{
    try {
        // Qt widgets need an application object, so this is checked before the dialog is built.
        if (!QApplication::instance())
            throw std::runtime_error("no QApplication exists");
        StartupProjectDialog dialog(boot_log);
        const int result = core::dialogs::run_dialog(dialog);
        // Covers the Exit button as well as closing the window, both of which reject the dialog.
        if (result != QDialog::Accepted) {
            core::console(QStringLiteral("Application startup cancelled by user"));
            return 0;
        }
        switch (dialog.outcome()) {
        case StartupProjectDialog::Outcome::ProjectCreated:
        case StartupProjectDialog::Outcome::ProjectLoaded: {
            const QString line = QStringLiteral("New project created, restarting application...");
            boot_log.log_message(line);
            core::console(line);
            return 0;
        }
        case StartupProjectDialog::Outcome::WizardCancelled:
            boot_log.log_message(QStringLiteral("New project creation cancelled"));
            return 0;
        case StartupProjectDialog::Outcome::ChooserCancelled: {
            const QString line = QStringLiteral("Project folder selection cancelled");
            boot_log.log_message(line);
            core::console(line);
            return 0;
        }
        case StartupProjectDialog::Outcome::Reoffered:
            return dialog.reoffered_result();
        // An accepted dialog without a recorded outcome is treated as an error, just like a failed
        // one, and leads to status 1.
        case StartupProjectDialog::Outcome::Failed:
        case StartupProjectDialog::Outcome::None:
            break;
        }
        boot_log.log_message(QStringLiteral("Startup project dialog ended with an error"));
        return 1;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error in startup dialog: ") + core::error_text(e));
        // A message box needs the application object too; without one the hint goes to the console
        // only.
        if (QApplication::instance()) {
            core::dialogs::information(
                nullptr, QStringLiteral("ZEPRA Startup"),
                QStringLiteral("Please update config.json with your project path or use the new project wizard."));
        } else {
            core::console(QStringLiteral("Please update config.json with your project path"));
        }
        return 1;
    }
}

// Runs the new-project wizard in place of the start-up dialog. Failures are reported here and
// don't escape as standard exceptions; their effect depends on whether the dialog had already been
// accepted.
void create_new_project_startup(StartupProjectDialog& dialog)
{
    // Tells the catch block which side of accept() the error came from.
    bool accepted = false;
    try {
        const auto& factory = components().create_new_project_wizard;
        if (!factory)
            throw std::runtime_error("the new project wizard (new_project_wizard_qt) is not available");
        // Accepted only once the factory is known to exist, so a missing wizard leaves the
        // start-up dialog open for another choice.
        dialog.accept();
        accepted = true;
        // The wizard is created without a parent, so no Qt parent would delete it; the adopting
        // holder takes charge of it.
        auto wizard = core::dialogs::Owned<QDialog>::adopt(factory(nullptr));
        if (!wizard.get())
            throw std::runtime_error("the new project wizard could not be created");
        if (core::dialogs::run_dialog(wizard) == QDialog::Accepted) {
            core::console(QStringLiteral("New project creation completed successfully"));
            dialog.set_outcome(StartupProjectDialog::Outcome::ProjectCreated);
        } else {
            core::console(QStringLiteral("New project creation cancelled"));
            dialog.set_outcome(StartupProjectDialog::Outcome::WizardCancelled);
            request_quit();
        }
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::console(QStringLiteral("Error creating new project: ") + error);
        // Before acceptance the dialog is still in use and no outcome is stored. Afterwards Failed
        // makes show_startup_dialog return 1.
        if (accepted)
            dialog.set_outcome(StartupProjectDialog::Outcome::Failed);
        core::dialogs::critical(nullptr, QStringLiteral("New Project Error"),
                                QStringLiteral("Failed to create new project: ") + error +
                                    QStringLiteral("\n\nPlease use the terminal command:\n") + INIT_COMMAND);
    }
}

// Lets the user pick a folder, checks that it holds data/shots.db and records it in config.json. A
// folder that fails a check, or a path that cannot be recorded, leads to a new dialog; cancelling
// the chooser ends start-up with status 0.
void browse_for_project_startup(StartupProjectDialog& dialog)
{
    try {
        dialog.accept();
        const QString folder = core::dialogs::pick_existing_directory(
            nullptr, QStringLiteral("Select ZEPRA Project Folder"), QDir::home().filePath(QStringLiteral("Documents")));
        if (folder.isEmpty()) {
            dialog.set_outcome(StartupProjectDialog::Outcome::ChooserCancelled);
            request_quit();
            return;
        }
        const QDir chosen(folder);
        // Checked apart from the database so that the message can name what is lacking. Both
        // checks test existence only; the database is not opened.
        if (!QFileInfo::exists(chosen.filePath(QStringLiteral("data")))) {
            core::dialogs::warning(
                nullptr, QStringLiteral("Invalid Project"),
                QStringLiteral("Selected folder does not contain a valid ZEPRA project.\n"
                               "Please select a folder that contains a 'data' subfolder with shots.db"));
            reoffer(dialog);
            return;
        }
        if (!QFileInfo::exists(chosen.filePath(QStringLiteral("data/shots.db")))) {
            core::dialogs::warning(
                nullptr, QStringLiteral("Invalid Project"),
                QStringLiteral("Selected folder does not contain a valid ZEPRA database.\n"
                               "Please select a folder with a valid shots.db file in the data folder"));
            reoffer(dialog);
            return;
        }
        // On Windows, for example, C:/work/film becomes C:\work\film; this form is both stored and
        // printed.
        const QString native = QDir::toNativeSeparators(folder);
        // An inner try keeps a failed configuration write away from the outer handler, which would
        // end with Failed and status 1; here the user gets another dialog instead.
        try {
            record_project_path(native);
        } catch (const std::exception& e) {
            core::dialogs::critical(nullptr, QStringLiteral("Config Error"),
                                    QStringLiteral("Failed to update configuration: ") + core::error_text(e));
            reoffer(dialog);
            return;
        }
        core::console(QStringLiteral("Project loaded: ") + native);
        dialog.set_outcome(StartupProjectDialog::Outcome::ProjectLoaded);
        request_quit();
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error browsing for project: ") + core::error_text(e));
        // No flag is needed as in create_new_project_startup, because accept() is the first step
        // here. The error goes to the console without a message box.
        dialog.set_outcome(StartupProjectDialog::Outcome::Failed);
    }
}

} // namespace app
