/*
 * Judges one project folder in stages of growing cost: the layout on disk, the facts from its
 * database, then the full validator. A stage that fails ends the run with a message, and standard
 * exceptions become such messages too, so the caller gets them as a ValidationOutcome. The facts
 * read in the second stage are kept until the validator has finished, and both together fill the
 * ProjectInfo.
 */
#include "project/browser/ProjectValidationWorker.h"

#include "core/base/app_paths.h"
#include "core/base/error_text.h"
#include "project/browser/browser_store.h"
#include "validation/run/ProjectValidator.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <utility>

namespace project
{

namespace
{

bool entry_exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The fallback stands in for a missing key only: without an author row the result is "Unknown",
// with an empty author it is the empty text.
QString meta_value(const ProjectFacts& facts, const char* key, const char* fallback)
{
    const auto it = facts.meta.constFind(QLatin1String(key));
    return it == facts.meta.constEnd() ? QString::fromUtf8(fallback) : *it;
}

// The validation fields keep their defaults here; run sets them once the validator has answered.
ProjectInfo info_from(const ProjectFacts& facts)
{
    ProjectInfo info;
    info.project_name = meta_value(facts, "project_name", "Unknown");
    info.description = meta_value(facts, "description", "No description available");
    info.author = meta_value(facts, "author", "Unknown");
    info.created_at = meta_value(facts, "created_at", "Unknown");
    info.schema_version = meta_value(facts, "schema_version", "Unknown");
    info.app_version = meta_value(facts, "app_version", "Unknown");
    info.shot_count = facts.shot_count;
    info.media_count = facts.media_count;
    return info;
}

} // namespace

ProjectValidationWorker::ProjectValidationWorker(QString project_path) : m_project_path(std::move(project_path)) {}

// success starts as false and is set only on the last path, together with project_info, so each
// earlier return is a failure without information.
ValidationOutcome ProjectValidationWorker::run(const core::CancelCheck& cancelled) const
{
    ValidationOutcome outcome;
    outcome.project_path = m_project_path;
    // Captures the outcome by reference and returns a copy, so the message travels with the
    // project path already set.
    const auto fail = [&outcome](const QString& message) {
        outcome.message = message;
        return outcome;
    };
    ProjectFacts facts;
    QString folder;
    try {
        folder = core::work_file(m_project_path);
        if (!entry_exists(folder)) {
            return fail(QStringLiteral("Project path does not exist."));
        }
        // Gathers all the missing folders before failing: without media and logs, the message ends
        // in "media, logs".
        QStringList missing;
        for (const char* name : {"data", "media", "logs"}) {
            if (!entry_exists(QDir(folder).filePath(QLatin1String(name)))) {
                missing << QLatin1String(name);
            }
        }
        if (!missing.isEmpty()) {
            return fail(QStringLiteral("Missing required folders: ") + missing.join(QStringLiteral(", ")));
        }
        if (!entry_exists(QDir(folder).filePath(QStringLiteral("data/shots.db")))) {
            return fail(QStringLiteral("Database file (shots.db) not found."));
        }
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Validation error: ") + core::error_text(e));
    }
    // A try block of its own lets a failed read be reported as a database error, apart from the
    // validation errors.
    try {
        facts = read_project_facts(folder);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Database error: ") + core::error_text(e));
    }
    // The stages above do not ask for cancellation, so this is the last chance to stop before the
    // long one.
    if (core::is_cancelled(cancelled)) {
        return fail(QStringLiteral("Validation cancelled."));
    }
    try {
        validation::ProjectValidator validator(folder);
        ProjectInfo info = info_from(facts);
        info.validation_passed = validator.validate_project(cancelled);
        // Asked again because validate_project returns a plain bool: after a cancelled run, that
        // value and the counts must not pass for a verdict.
        if (core::is_cancelled(cancelled)) {
            return fail(QStringLiteral("Validation cancelled."));
        }
        info.validation_errors = validator.validation_errors().size();
        info.validation_warnings = validator.validation_warnings().size();
        outcome.success = true;
        outcome.message = QStringLiteral("Project validation completed");
        outcome.project_info = std::move(info);
        return outcome;
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Validation error: ") + core::error_text(e));
    }
}

} // namespace project
