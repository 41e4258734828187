#pragma once

#include <QString>

// The two folders the program works from, kept apart in one place:
// the application folder holds the executable and its data files (assets/, templates/, config.json);
// the working folder is where files opened by bare name land (the program is started in its own folder).
// Both can be overridden by tests.
namespace core
{

// Folder of the running executable; resolved from the process itself, so it works before any
// QCoreApplication exists.
QString application_dir();

// The process's current folder.
QString working_dir();

// A path under the application folder, or under the working folder.
QString app_file(const QString& relative);
QString work_file(const QString& relative);

// The purely textual clean-up of a path text: repeated separators and "." components dropped, no
// trailing separator, the platform's separators; ".." and letter case stay, nothing is made
// absolute or resolved. An empty text gives ".".
QString normal_path_text(const QString& path);

// The final component of normal_path_text(path); empty for a root or ".".
QString path_file_name(const QString& path);

// Test overrides; an empty string restores the real folder.
void set_application_dir_override(const QString& dir);
void set_working_dir_override(const QString& dir);

} // namespace core
