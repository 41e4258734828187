/*
 * Checks the files a project needs and gathers the findings in one ValidationResult.
 * validate_files runs the steps for configuration, database, media, video workflow and leftovers
 * in turn, and each appends to the same record, so the call order sets the message order. The two
 * media steps share one MediaTree. A missing or broken required configuration file or database
 * clears passed, while optional configuration files and leftovers add only warnings or notes.
 */
#include "validation/validators/FileValidator.h"

#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/store/catalogue.h"
#include "validation/file_system.h"
#include "validation/media_tree.h"
#include "validation/schema/schema_store.h"
#include "validation/validators/FolderValidator.h"

namespace validation
{

namespace
{

// How a configuration file reads: parsed, not JSON, or not readable at all (a folder, refused
// access, bytes that are not UTF-8).
enum class ConfigRead {
    Parsed,
    NotJson,
    Unreadable,
};

// Overwrites `failure` on every call, so the text belongs to the latest file and is meaningful
// only when the result is not Parsed. Any status other than Ok and NotJson, including one added
// later, counts as Unreadable.
ConfigRead read_config(const fs::stdfs::path& path, QString& failure)
{
    const core::JsonReadResult read = core::read_json_file(fs::to_text(path));
    failure = read.error;
    switch (read.status) {
    case core::JsonReadStatus::Ok:
        return ConfigRead::Parsed;
    case core::JsonReadStatus::NotJson:
        return ConfigRead::NotJson;
    default:
        return ConfigRead::Unreadable;
    }
}

} // namespace

// The text and the database path are derived from m_project_path, which therefore has to be
// declared before both.
FileValidator::FileValidator(const QString& project_path)
    : m_project_path(fs::to_path(project_path)), m_project_text(fs::path_text(m_project_path)),
      m_db_path(m_project_path / "data" / "shots.db")
{
}

QString FileValidator::project_path() const
{
    return fs::path_text(m_project_path);
}

QString FileValidator::db_text() const
{
    return fs::to_text(m_db_path);
}

const QStringList& FileValidator::expected_config_files()
{
    static const QStringList names = {QStringLiteral("project_config.json")};
    return names;
}

const QStringList& FileValidator::optional_config_files()
{
    static const QStringList names = {QStringLiteral("image_metadata_cache.json")};
    return names;
}

ValidationResult FileValidator::validate_files(MediaTree* media) const
{
    // The fallback tree lives until the function ends, because both media steps use it through the
    // reference when no shared tree is given.
    MediaTree own(media_text());
    MediaTree& tree = media ? *media : own;
    ValidationResult result;
    _validate_config_files(result);
    _validate_database_file(result);
    _validate_media_files(result, tree);
    _validate_video_workflow_files(result, tree);
    _validate_legacy_files(result);
    return result;
}

QString FileValidator::media_text() const
{
    return fs::path_text(m_project_path / "media");
}

void FileValidator::_validate_config_files(ValidationResult& result) const
{
    QString failure;
    for (const QString& name : expected_config_files()) {
        // Required files sit directly in the project folder, whereas the optional ones below are
        // looked up in data/.
        const fs::stdfs::path path = m_project_path / fs::to_path(name);
        if (!fs::exists(path)) {
            result.passed = false;
            result.errors.append(MARK_ERROR + QStringLiteral("Missing required configuration file: ") + name);
            continue;
        }
        result.info.append(MARK_OK + QStringLiteral("Found configuration file: ") + name);
        // A required file with another extension would only have to exist; its content is not
        // read.
        if (!name.endsWith(QStringLiteral(".json"))) {
            continue;
        }
        switch (read_config(path, failure)) {
        case ConfigRead::Parsed:
            result.info.append(MARK_OK + QStringLiteral("Valid JSON format: ") + name);
            break;
        case ConfigRead::NotJson:
            // The earlier "Found" entry stays, so a malformed project_config.json shows up both as
            // found and as an error.
            result.passed = false;
            result.errors.append(MARK_ERROR + QStringLiteral("Invalid JSON in %1: %2").arg(name, failure));
            break;
        case ConfigRead::Unreadable:
            result.passed = false;
            result.errors.append(MARK_ERROR + QStringLiteral("Error reading %1: %2").arg(name, failure));
            break;
        }
    }
    for (const QString& name : optional_config_files()) {
        const fs::stdfs::path path = m_project_path / "data" / fs::to_path(name);
        if (!fs::exists(path)) {
            continue;
        }
        result.info.append(MARK_INFO + QStringLiteral("Found optional file: ") + name);
        switch (read_config(path, failure)) {
        case ConfigRead::Parsed:
            result.info.append(MARK_OK + QStringLiteral("Valid JSON format: ") + name);
            break;
        case ConfigRead::NotJson:
            // passed is left alone here: a broken cache file may simply be deleted, so it must not
            // fail the project.
            result.warnings.append(MARK_WARNING +
                                   QStringLiteral("Invalid JSON in %1: %2 (can be deleted)").arg(name, failure));
            break;
        case ConfigRead::Unreadable:
            result.warnings.append(MARK_WARNING +
                                   QStringLiteral("Error reading %1: %2 (can be deleted)").arg(name, failure));
            break;
        }
    }
}

void FileValidator::_validate_database_file(ValidationResult& result) const
{
    // The early return keeps an absent file from being reported a second time as a failed open.
    // The test stands outside the try, so an exception from it reaches the caller.
    if (!fs::exists(m_db_path)) {
        result.passed = false;
        result.errors.append(MARK_ERROR + QStringLiteral("Database file not found: data/shots.db"));
        return;
    }
    try {
        // An open that fails (a folder, an unreadable file) is a database error, as a refused read is.
        const core::Connection db = core::open_reader(db_text());
        const qsizetype tables = core::table_names(*db).size();
        // SQLite accepts a zero-byte file as a valid database without tables, so opening and
        // reading alone do not show that the project has data. This case warns but does not fail.
        if (tables == 0) {
            result.warnings.append(MARK_WARNING + QStringLiteral("Database exists but contains no tables"));
        } else {
            result.info.append(QStringLiteral("Database is readable with %1 tables").arg(tables));
        }
    } catch (const std::exception& e) {
        // Both kinds of exception fail the check; the kind only selects the wording in front of
        // the error text.
        result.passed = false;
        result.errors.append(MARK_ERROR +
                             (core::is_database_error(e) ? QStringLiteral("Database corruption or access error: ")
                                                         : QStringLiteral("Error accessing database: ")) +
                             core::error_text(e));
    }
}

void FileValidator::_validate_legacy_files(ValidationResult& result) const
{
    const fs::stdfs::path logs = m_project_path / "logs";
    if (fs::exists(logs)) {
        // The folder is listed once and each legacy name is looked up in that list. The match is
        // exact, including case.
        const QStringList files = fs::file_names(logs);
        for (const QString& legacy : FolderValidator::legacy_log_files()) {
            if (files.contains(legacy)) {
                result.warnings.append(
                    MARK_WARNING +
                    QStringLiteral("Found legacy log file: logs/%1 (can be safely deleted)").arg(legacy));
            }
        }
    }
    if (fs::exists(m_project_path / "workflows")) {
        result.warnings.append(
            MARK_WARNING +
            QStringLiteral("Found workflows folder (not used in v1.0, can be deleted if no longer needed)"));
    }
    // Files directly in the project folder with "backup" in their name; a folder that cannot be
    // listed yields nothing here.
    QStringList backups;
    // Matches are collected apart from the result because the listing can throw halfway; clearing
    // them then makes this step report all matches or none. It also keeps a listing failure from
    // discarding the findings of the earlier steps.
    try {
        for (const auto& entry : fs::list(m_project_path)) {
            const QString name = fs::name_of(entry.path());
            // Old_BACKUP.zip matches, but a folder called backup does not. The name is tested
            // first, so the file test runs only for matching entries.
            if (name.contains(QStringLiteral("backup"), Qt::CaseInsensitive) && fs::entry_is_file(entry)) {
                backups.append(MARK_INFO + QStringLiteral("Found backup file: %1 (review if still needed)").arg(name));
            }
        }
    } catch (const std::exception&) {
        backups.clear();
    }
    result.info += backups;
}

} // namespace validation
