#pragma once

#include "core/config/RecoveryDialog.h"

#include <QString>
#include <QStringList>

// The single start-up call that decides whether config.json is usable and, when it is not, leads
// the user through the recovery dialog and asks for a restart. GUI thread, before the main window.
namespace core
{

// True only when config.json is "VALID" now; false otherwise, also after a successful recovery
// (the user was told to restart). The recovery dialog offers `new_project_wizard` for a new
// project. Never throws.
bool check_and_recover_config(const NewProjectWizardService& new_project_wizard = {});

// Makes sure a QApplication exists, runs the recovery dialog modally and returns its result code
// (0 when it could not be shown). Never throws.
int show_recovery_dialog(const QString& error_type, const QString& error_details,
                         const QStringList& suggested_projects = {},
                         const NewProjectWizardService& new_project_wizard = {});

} // namespace core
