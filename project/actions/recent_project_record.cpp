/*
 * Records a project among the recent ones through a temporary browser widget, then reads the
 * registry file back to count what it now holds. The two stages fail separately: an error in the
 * first is written with the caller's prefix and ends the call, while an error in the second only
 * adds a line. A wrongly shaped registry becomes an exception in recent_count, which the second
 * stage reports.
 */
#include "project/actions/recent_project_record.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "project/browser/ProjectBrowserWidget.h"
#include "project/browser/recent_projects.h"

#include <QFileInfo>

#include <memory>
#include <stdexcept>

namespace project
{
namespace
{

// The length of project_registry.recent_projects; a missing section counts as empty.
qsizetype recent_count(const core::Json& registry)
{
    // Checked first because the lookups below expect an object. A file holding
    // {"project_registry": {"recent_projects": ["a", "b"]}} gives 2.
    if (!registry.is_object()) {
        throw std::runtime_error("the file does not hold a JSON object");
    }
    const auto section = registry.find("project_registry");
    if (section == registry.end()) {
        return 0;
    }
    if (!section->is_object()) {
        throw std::runtime_error("project_registry is not an object");
    }
    const auto list = section->find("recent_projects");
    if (list == section->end()) {
        return 0;
    }
    if (!list->is_array()) {
        throw std::runtime_error("recent_projects is not a list");
    }
    return static_cast<qsizetype>(list->size());
}

} // namespace

void record_recent_project(const std::function<ProjectBrowserWidget*(QWidget*)>& create_browser, QWidget* parent,
                           const QString& project_path, bool save_again, const RecentProjectLines& lines,
                           const RecentProjectLog& log)
{
    const auto write = [](const std::function<void(const QString&)>& sink, const QString& line) {
        // Calling an empty std::function would throw, so a caller may leave a sink unset; the
        // console gets the line either way.
        if (sink) {
            sink(line);
        }
        core::console(line);
    };
    try {
        if (!create_browser) {
            throw std::runtime_error("the project browser is not available");
        }
        // Used for its registry only, and gone before this returns.
        std::unique_ptr<ProjectBrowserWidget> browser(create_browser(parent));
        if (!browser) {
            throw std::runtime_error("the project browser could not be created");
        }
        browser->add_to_recent_projects(normalize_project_path(project_path));
        // The call above has already saved, unless the path normalised to nothing and it returned
        // early.
        if (save_again) {
            browser->save_project_registry();
        }
        browser.reset();
        write(log.message, lines.added);
    } catch (const std::exception& e) {
        write(log.error, lines.failure_prefix + core::error_text(e));
        return;
    }

    const QString cache_file = registry_path();
    // A registry file that is not there ends the call quietly, without a count line or an error.
    if (!QFileInfo::exists(cache_file)) {
        return;
    }
    try {
        const core::JsonReadResult read = core::read_json_file(cache_file);
        if (read.status != core::JsonReadStatus::Ok) {
            throw std::runtime_error(read.error.isEmpty() ? "the file is not valid JSON" : read.error.toStdString());
        }
        write(log.message,
              QStringLiteral("Recent projects cache now contains %1 projects").arg(recent_count(read.value)));
    } catch (const std::exception& e) {
        write(log.error, QStringLiteral("Could not read cache file for verification: ") + core::error_text(e));
    }
}

} // namespace project
