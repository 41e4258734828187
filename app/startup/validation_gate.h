#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The project validation gate of start-up: runs the project validator over the project folder and,
// when the project fails, shows the validation report in a modal dialog and answers false. When the
// validator is missing or fails with an error, start-up goes on without validation.
namespace app
{

// What the gate reads of the validator's summary.
struct ValidationSummary
{
    QString project_path;
    bool validation_passed = true;
    QStringList errors;
    QStringList warnings;
    QStringList info;
};

// Runs one validation of a project folder (a fresh validator) and returns its summary; throws a
// std::exception when the validator fails. The gate uses the component registry's
// validate_project entry; empty while the validator is not part of the build.
using ProjectValidation = std::function<ValidationSummary(const QString& project_path)>;

// The report text shown in the "Project Validation Failed" dialog.
QString validation_report_text(const ValidationSummary& summary);

// True: start-up may go on (passed, or the validator unavailable or failing). False: validation
// failed and the report has been shown and closed. Never throws.
bool check_project_validation_gui(const QString& project_path, QWidget* parent = nullptr);

} // namespace app
