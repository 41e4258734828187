#pragma once

#include <QString>

class QDialog;
class QWidget;

// The simple project creation behind the "New Project Setup" dialog, the main window's fallback
// when the new project wizard is not there: a whole project (the folder tree, the database with
// its tables, indexes and meta defaults, a first shot with its placeholder takes and mapping entry,
// project_config.json), then config.json switched to it. GUI thread.
namespace project
{

// The name of the first shot a simple creation writes.
inline constexpr const char* SIMPLE_PROJECT_FIRST_SHOT = "Shot 1";

// `location` joined with `project_name`, as typed (neither made absolute nor resolved).
QString simple_project_folder(const QString& project_name, const QString& location);

// Writes the project into `project_folder` (which may exist: nothing there is removed) and, last,
// sets config.json's project_path of the working folder to its absolute path. The first shot is
// added only to a database without shots. False with `error` after the first failed step; what
// the steps before it wrote stays, and config.json is then unchanged.
bool write_simple_project(const QString& project_folder, QString* error = nullptr);

// "Create Project": checks the two texts (warnings over `dialog`, which stays open), asks before
// writing into an existing folder and checks that no other instance holds it, writes the project
// (a failure: the "Error" box over `dialog`), then offers to restart in a box over `main_window`:
// OK asks the application to quit, anything else rejects `dialog`.
void create_project_simple(const QString& project_name, const QString& location, QDialog* dialog, QWidget* main_window);

} // namespace project
