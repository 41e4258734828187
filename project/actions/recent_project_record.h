#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace project
{

class ProjectBrowserWidget;

// The lines one caller writes while it records a project among the recent projects.
struct RecentProjectLines
{
    QString added;          // after the registry was saved
    QString failure_prefix; // "<prefix><error>" when the browser or the registry failed
};

// Where the lines go: each line is written to the boot log (information or error level) and printed.
struct RecentProjectLog
{
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> error;
};

// Puts `project_path` (normalised) first among the recent projects through a project browser made
// by `create_browser` with `parent` and never shown; with `save_again` the registry is saved once
// more. Then reads the registry back and reports "Recent projects cache now contains <n> projects"
// ("Could not read cache file for verification: <error>" when it cannot be read). The browser is
// deleted before this returns. Never throws. GUI thread.
void record_recent_project(const std::function<ProjectBrowserWidget*(QWidget*)>& create_browser, QWidget* parent,
                           const QString& project_path, bool save_again, const RecentProjectLines& lines,
                           const RecentProjectLog& log);

} // namespace project
