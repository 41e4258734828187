#pragma once

#include "validation/validation_result.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <utility>
#include <vector>

namespace validation
{

class MediaTree;

// The facts behind a project's files, as flags and counts.
struct FileAnalysis
{
    struct ConfigFlags
    {
        bool exists = false;
        bool readable = false;
        bool valid_json = false;
    };
    struct MediaCounts
    {
        qint64 referenced = 0;
        qint64 missing = 0;
        qint64 orphaned = 0; // never counted here
    };
    std::vector<std::pair<QString, ConfigFlags>> config_files;
    QString database_status; // "valid (<n> tables)", "corrupted" or "missing"
    MediaCounts media_files;
    QStringList legacy_files; // "logs/<name>"
};

// Checks what a project folder holds: project_config.json, the optional metadata cache, the
// database file, the media files against the takes and assets tables, the workflow images of
// final videos, and leftovers of older versions. Only reads (the database read-only). Plain value
// object, runs on the caller's thread.
class FileValidator final
{
public:
    explicit FileValidator(const QString& project_path);

    QString project_path() const;
    // The clean text of <project>/media, the root of the walk of the media check.
    QString media_text() const;

    static const QStringList& expected_config_files();
    static const QStringList& optional_config_files();

    // A fresh record; only the configuration file and the database can fail it. A logs/ that
    // exists but cannot be listed, or an existence test the file system refuses, throws
    // std::filesystem::filesystem_error.
    // `media`, when given, is the walk of media/ that the run shares with its other checks.
    ValidationResult validate_files(MediaTree* media = nullptr) const;

    // Flags and counts; throws only where validate_files would (existence tests, listing logs/).
    FileAnalysis get_file_analysis() const;

    // The file analysis on the console; throws what the two above throw. Returns the validation.
    ValidationResult print_file_analysis() const;

private:
    void _validate_config_files(ValidationResult& result) const;
    void _validate_database_file(ValidationResult& result) const;
    void _validate_media_files(ValidationResult& result, MediaTree& media) const;
    void _validate_video_workflow_files(ValidationResult& result, MediaTree& media) const;
    void _validate_legacy_files(ValidationResult& result) const;

    // Whether a file below the project folder lies in a thumbnails folder (any letter case), and
    // whether its project-relative path is a file_path of the assets table (either separator).
    bool _is_in_thumbnails_directory(const std::filesystem::path& file_path) const;
    bool _is_file_in_assets_table(const std::filesystem::path& file_path) const;

    // The path text of a stored path joined to the project folder, as walked entries are written
    // (a stored absolute path stands for itself).
    QString full_text(const QString& stored_path) const;
    // A walked entry's path relative to the project folder.
    QString relative_text(const std::filesystem::path& file_path) const;
    QString db_text() const;

    std::filesystem::path m_project_path;
    QString m_project_text; // the clean text of m_project_path
    std::filesystem::path m_db_path;
};

// Prints the file analysis of a project. True when the file check passed; a failure is printed as
// "Error during file validation: <error>" and answers false. Never throws.
bool validate_file_integrity_cli(const QString& project_path);

} // namespace validation
