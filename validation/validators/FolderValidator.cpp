/*
 * Checks the layout of a project folder by testing for names and listing entries, and gathers the
 * findings in one ValidationResult that four checks fill in turn. The order of the calls in
 * validate_structure is the order of the messages. Only the check for required folders can clear
 * the passed flag; the other three add warnings and information. The checks below media/ and logs/
 * return at once when their folder is absent, since the first check has already reported that.
 * Printing runs the same validation and hands its result back, which the console function reduces
 * to a bool.
 */
#include "validation/validators/FolderValidator.h"

#include "core/base/console.h"
#include "validation/console_analysis.h"
#include "validation/file_system.h"

namespace validation
{

FolderValidator::FolderValidator(const QString& project_path) : m_project_path(fs::to_path(project_path)) {}

QString FolderValidator::project_path() const
{
    return fs::path_text(m_project_path);
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order is the order of the messages.
const QStringList& FolderValidator::expected_folders()
{
    static const QStringList names = {QStringLiteral("data"), QStringLiteral("media"), QStringLiteral("logs")};
    return names;
}

// Also decides what a shot folder is: a directory in media/ whose name is not listed here is
// counted as one. Adding a name therefore takes it out of the shot count and starts a warning when
// it is absent.
const QStringList& FolderValidator::expected_media_folders()
{
    static const QStringList names = {QStringLiteral("characters"), QStringLiteral("locations"),
                                      QStringLiteral("other")};
    return names;
}

const QStringList& FolderValidator::expected_log_files()
{
    static const QStringList names = {QStringLiteral("project_log.log")};
    return names;
}

const QStringList& FolderValidator::legacy_log_files()
{
    static const QStringList names = {QStringLiteral("zepra-side-panel.log"), QStringLiteral("project_events.log"),
                                      QStringLiteral("project_log.txt")};
    return names;
}

// Names are compared exactly, letter case included, so "Project_Config.json" would be reported as
// a stray file.
const QStringList& FolderValidator::allowed_root_files()
{
    static const QStringList names = {QStringLiteral("project_config.json"), QStringLiteral(".zepra_lock")};
    return names;
}

ValidationResult FolderValidator::validate_structure() const
{
    ValidationResult result;
    _check_required_folders(result);
    _check_media_folders(result);
    _check_log_files(result);
    _check_legacy_files(result);
    return result;
}

void FolderValidator::_check_required_folders(ValidationResult& result) const
{
    for (const QString& name : expected_folders()) {
        if (fs::exists(m_project_path / fs::to_path(name))) {
            result.info.append(QStringLiteral("Found required folder: ") + name);
        } else {
            // The flag is only ever lowered, so no later check can undo a failure found here.
            result.passed = false;
            result.errors.append(QStringLiteral("Missing required folder: %1 (needed for v1.0)").arg(name));
        }
    }
}

void FolderValidator::_check_media_folders(ValidationResult& result) const
{
    const fs::stdfs::path media = m_project_path / "media";
    if (!fs::exists(media)) {
        return;
    }
    for (const QString& name : expected_media_folders()) {
        if (fs::exists(media / fs::to_path(name))) {
            result.info.append(QStringLiteral("Found media folder: media/") + name);
        } else {
            result.warnings.append(
                QStringLiteral("Missing media subfolder: media/%1 (will be created when needed)").arg(name));
        }
    }
    // The shot folders are collected first because the line opens with their total, which is known
    // only after the whole listing.
    QStringList shot_folders;
    for (const auto& entry : fs::list(media)) {
        const QString name = fs::name_of(entry.path());
        if (fs::entry_is_directory(entry) && !expected_media_folders().contains(name)) {
            shot_folders.append(name);
        }
    }
    if (shot_folders.isEmpty()) {
        return;
    }
    // The total is filled in before the names are joined on, so a percent sign in a folder name is
    // left alone. If LISTED_ITEMS were 10, 12 folders would give ten names and " (and 2 more)";
    // with fewer folders, mid() returns them all.
    QString line = QStringLiteral("Found %1 shot folders: ").arg(shot_folders.size()) +
                   shot_folders.mid(0, LISTED_ITEMS).join(QStringLiteral(", "));
    if (shot_folders.size() > LISTED_ITEMS) {
        line += QStringLiteral(" (and %1 more)").arg(shot_folders.size() - LISTED_ITEMS);
    }
    result.info.append(line);
}

void FolderValidator::_check_log_files(ValidationResult& result) const
{
    const fs::stdfs::path logs = m_project_path / "logs";
    if (!fs::exists(logs)) {
        return;
    }
    for (const QString& name : expected_log_files()) {
        if (fs::exists(logs / fs::to_path(name))) {
            result.info.append(QStringLiteral("Found required log file: logs/") + name);
        } else {
            result.warnings.append(
                QStringLiteral("Missing required log file: logs/%1 (will be created when needed)").arg(name));
        }
    }
    // The folder is listed once and the legacy names are looked up in it, which keeps the warnings
    // in the order of legacy_log_files() and not in that of the directory.
    const QStringList files = fs::file_names(logs);
    for (const QString& legacy : legacy_log_files()) {
        if (files.contains(legacy)) {
            result.warnings.append(
                QStringLiteral("Found legacy log file: logs/%1 (from old logging system - can be safely deleted)")
                    .arg(legacy));
        }
    }
}

void FolderValidator::_check_legacy_files(ValidationResult& result) const
{
    // A project folder that does not exist is not listed; by now each required folder has been
    // reported as missing.
    if (fs::exists(m_project_path)) {
        QStringList problematic;
        for (const QString& name : fs::file_names(m_project_path)) {
            if (!allowed_root_files().contains(name)) {
                problematic.append(QStringLiteral("    - %1 (user should review if needed)").arg(name));
            }
        }
        if (!problematic.isEmpty()) {
            // The heading carries the full count, because the lines below it may be cut short.
            result.warnings.append(QStringLiteral("Found %1 files in root directory:").arg(problematic.size()));
            append_capped(result.warnings, problematic, QStringLiteral("    ... and %1 more files"));
        }
    }
    if (fs::exists(m_project_path / "workflows")) {
        result.warnings.append(
            QStringLiteral("Found workflows folder (not used in v1.0, can be deleted if no longer needed)"));
    }
    const fs::stdfs::path data = m_project_path / "data";
    // Everything after this return concerns data/, so a check of another folder belongs above it.
    if (!fs::exists(data)) {
        return;
    }
    result.info.append(fs::exists(data / "csv")
                           ? QStringLiteral("Found data/csv folder")
                           : QStringLiteral("data/csv folder not found (will be created when needed)"));
    if (fs::exists(data / "image_metadata_cache.json")) {
        result.info.append(
            QStringLiteral("Found data/image_metadata_cache.json (can be safely deleted if migration issues occur)"));
    }
}

FolderValidator::ExpectedStructure FolderValidator::get_expected_structure() const
{
    // The members are filled by position and all have the same type, so the order here must follow
    // the struct; a swap would still compile.
    return {expected_folders(), expected_media_folders(), expected_log_files(), allowed_root_files()};
}

ValidationResult FolderValidator::print_structure_analysis() const
{
    console_analysis::print_title(QStringLiteral("FOLDER STRUCTURE ANALYSIS"));
    // The title is already printed at this point, so an exception from the validation leaves the
    // title alone on the console.
    const ValidationResult result = validate_structure();
    core::console(QStringLiteral("Project: ") + project_path());
    core::console(QStringLiteral("Overall Status: ") + status_word(result.passed));
    console_analysis::print_sections(result, QStringLiteral("STRUCTURE ERRORS:"), QStringLiteral("STRUCTURE WARNINGS:"),
                                     QStringLiteral("STRUCTURE INFO:"));
    const ExpectedStructure expected = get_expected_structure();
    core::console(QString());
    core::console(QStringLiteral("Expected v1.0 Structure:"));
    core::console(QStringLiteral("  Required folders: ") + expected.required_folders.join(QStringLiteral(", ")));
    core::console(QStringLiteral("  Media subfolders: ") + expected.media_subfolders.join(QStringLiteral(", ")));
    core::console(QStringLiteral("  Required log files: ") + expected.required_log_files.join(QStringLiteral(", ")));
    console_analysis::print_rule();
    return result;
}

bool validate_folder_structure_cli(const QString& project_path)
{
    return console_analysis::run_check(QStringLiteral("Error during folder validation: "), [&project_path] {
        return FolderValidator(project_path).print_structure_analysis().passed;
    });
}

} // namespace validation
