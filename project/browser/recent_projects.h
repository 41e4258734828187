#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The recent-projects registry project_registry_cache.json in the working folder, of which the
// project browser is the one owner: the folders the user worked with, newest first, normalised,
// with bookkeeping of the file's use. Every operation reads the file afresh and writes the whole
// object back atomically (indent 4, pure ASCII), keeping members it does not name; each reports a
// failure with one console line and never throws. GUI thread.
namespace project
{

inline constexpr const char* REGISTRY_FILE = "project_registry_cache.json";
// The copy of a registry that could not be read, kept before the file is started afresh.
inline constexpr const char* REGISTRY_BACKUP_SUFFIX = ".bak";
// Entries kept by an addition.
inline constexpr int RECENT_PROJECTS_LIMIT = 10;

QString registry_path();

// The folder made absolute against the working folder, "." and ".." dropped, symbolic links
// resolved as far as the path exists, written with forward slashes; the empty text stays empty.
QString normalize_project_path(const QString& project_path);

// Creates the file, or adds its missing sections (project_registry with recent_projects,
// project_locations and project_metadata; debug_info), and writes it back every time.
void ensure_registry_structure();

// The file's list in its own order, normalised, entries that are not texts skipped. A missing file
// gives an empty list (with a warning line). No value when the file cannot be read as a registry;
// it has then been replaced by a fresh, empty one (after a copy to the .bak file).
std::optional<QStringList> load_project_registry();

// Writes `recent_projects` as the list and counts the save in debug_info. A failure is reported
// and the file replaced by a fresh, empty one; false then.
bool save_project_registry(const QStringList& recent_projects);

// Replaces the file by a fresh, empty registry, after copying an existing file to the .bak file
// (a file that cannot be copied is left in place).
void create_fallback_cache();

// The list with `normalized_path` first, its earlier first occurrence removed, cut to the limit.
QStringList with_recent_project(QStringList recent_projects, const QString& normalized_path);

} // namespace project
