/*
 * Supplies what the project tests share: a clean working folder, a scripted new project wizard, an
 * event loop with a time limit, and CSV input. The wizard helpers build on each other:
 * script_wizard queues the function from finish_wizard, which calls fill_wizard once the dialog
 * runs.
 */
#include "tests/project/project_test_support.h"

#include "core/base/app_paths.h"
#include "core/config/app_config.h"
#include "project/browser/recent_projects.h"
#include "project/wizard/NewProjectWizard.h"

#include "tests/support/DialogRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace project_test
{

WorkFolder::WorkFolder()
{
    // Clears on entry as well as on exit, so files left by an aborted run do not reach this test.
    clear();
}

WorkFolder::~WorkFolder()
{
    clear();
}

void WorkFolder::clear()
{
    const QDir work(core::working_dir());
    for (const char* name : {"config.json", "project_registry_cache.json", "project_registry_cache.json.bak"}) {
        QFile::remove(work.filePath(QLatin1String(name)));
    }
    QDir(work.filePath(QStringLiteral("config_backups"))).removeRecursively();
    QDir(work.filePath(QStringLiteral("logs"))).removeRecursively();
}

QString WorkFolder::config_path() const
{
    return core::work_config_path();
}

void WorkFolder::write_config(const QByteArray& bytes) const
{
    QFile file(config_path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray WorkFolder::config_bytes() const
{
    QFile file(config_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

core::Json WorkFolder::config() const
{
    return core::read_json_file(config_path()).value;
}

QStringList WorkFolder::config_backups() const
{
    return QDir(core::work_file(QStringLiteral("config_backups"))).entryList(QDir::Files);
}

// Fills page by page and stops on the last one, leaving Finish to the caller. An empty location
// keeps the one the wizard proposes, and an empty csv_file leaves the import off.
void fill_wizard(project::NewProjectWizard& wizard, const WizardInput& input)
{
    wizard.restart();
    wizard.findChild<QLineEdit*>(QStringLiteral("name_edit"))->setText(input.name);
    wizard.findChild<QLineEdit*>(QStringLiteral("author_edit"))->setText(input.author);
    wizard.findChild<QTextEdit*>(QStringLiteral("desc_edit"))->setPlainText(input.description);
    wizard.next();
    if (!input.location.isEmpty()) {
        wizard.findChild<QLineEdit*>(QStringLiteral("location_edit"))->setText(input.location);
    }
    wizard.next();
    if (!input.csv_file.isEmpty()) {
        wizard.findChild<QCheckBox*>(QStringLiteral("csv_import_check"))->setChecked(true);
        wizard.findChild<QLineEdit*>(QStringLiteral("csv_file_edit"))->setText(input.csv_file);
    }
}

std::function<int(QDialog&)> finish_wizard(const WizardInput& input)
{
    return [input](QDialog& dialog) {
        auto* wizard = qobject_cast<project::NewProjectWizard*>(&dialog);
        if (!wizard) {
            ADD_FAILURE() << "the dialog is not the new project wizard";
            return int(QDialog::Rejected);
        }
        fill_wizard(*wizard, input);
        // A disabled button ignores click, so the result returned below then shows that the wizard
        // was not accepted.
        wizard->button(QWizard::FinishButton)->click();
        return wizard->result();
    };
}

// ok_boxes must match the number of message boxes that follow the wizard.
void script_wizard(testing_support::DialogRecorder& recorder, const WizardInput& input, int ok_boxes)
{
    recorder.answer_dialog(finish_wizard(input));
    for (int i = 0; i < ok_boxes; ++i) {
        recorder.answer_button(QMessageBox::Ok);
    }
}

// Returns 5 when drive finishes without the application quitting, 99 when the loop is still
// running after 20 seconds, and otherwise the application's own exit code.
int run_in_event_loop(const std::function<void()>& drive)
{
    // The timers belong to a guard that ends with this run: a pending exit would otherwise end an
    // event loop of a later test (a nested loop waiting for a worker, or the next run).
    QObject guard;
    QTimer::singleShot(0, &guard, [drive, &guard] {
        drive();
        QTimer::singleShot(0, &guard, [] { QCoreApplication::exit(5); });
    });
    QTimer::singleShot(20000, &guard, [] { QCoreApplication::exit(99); });
    return QApplication::exec();
}

// Rows are numbered from 1: the names A and B give lines starting "1,A,Intro" and "2,B,Intro".
// Names are inserted without quoting, so a comma in one would shift the columns after it.
QByteArray shots_csv(const QStringList& shot_names)
{
    QByteArray csv = "order_number,shot_name,section,description,image_prompt,colour_scheme_image,time_of_day,"
                     "location,country,year,video_prompt\n";
    int order = 1;
    for (const QString& name : shot_names) {
        csv += QByteArray::number(order++) + ',' + name.toUtf8() + ",Intro,d,p,c,t,l,n,2024,v\n";
    }
    return csv;
}

} // namespace project_test
