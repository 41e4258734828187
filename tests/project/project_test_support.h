#pragma once

#include "core/base/json_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

class QDialog;

// Failure messages show texts as written.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace project
{
class NewProjectWizard;
}

namespace testing_support
{
class DialogRecorder;
}

namespace project_test
{

// The files a project switch and the browser write into the (shared) working folder, removed
// before and after each test: config.json, config_backups/, the recent-projects registry and its
// copy, the validation logs.
class WorkFolder final
{
public:
    WorkFolder();
    ~WorkFolder();
    Q_DISABLE_COPY_MOVE(WorkFolder)

    QString config_path() const;
    void write_config(const QByteArray& bytes) const;
    QByteArray config_bytes() const;
    core::Json config() const;
    // Files in config_backups/.
    QStringList config_backups() const;

private:
    static void clear();
};

// What a test types into the wizard's pages.
struct WizardInput
{
    QString name = QStringLiteral("film_01");
    QString author = QStringLiteral("Ann");
    QString description = QStringLiteral("A short film");
    QString location; // empty: the page's default is left
    QString csv_file; // empty: no import
};

// Fills the pages and goes to the last page, as a user pressing Next would.
void fill_wizard(project::NewProjectWizard& wizard, const WizardInput& input);

// A dialog handler for the dialog recorder: fills the wizard, presses Finish, returns its result.
std::function<int(QDialog&)> finish_wizard(const WizardInput& input);

// Scripts the recorder for a run of the wizard: the wizard finished with `input`, then OK for each
// of the next `ok_boxes` boxes (the wizard's two, and the caller's own).
void script_wizard(testing_support::DialogRecorder& recorder, const WizardInput& input, int ok_boxes);

// Runs `drive` inside the application's event loop, as the File menu runs its dialogs; returns the
// loop's exit code: 0 when the program asked to quit, 5 when `drive` ended without that.
int run_in_event_loop(const std::function<void()>& drive);

// A shots CSV with the required columns and the given shot names.
QByteArray shots_csv(const QStringList& shot_names);

} // namespace project_test
