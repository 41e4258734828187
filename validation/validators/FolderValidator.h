#pragma once

#include "validation/validation_result.h"

#include <QString>
#include <QStringList>

#include <filesystem>

namespace validation
{

// Checks that a project folder has the layout of a version 1.0 project: data/, media/ and logs/,
// the three asset folders, the project log, and no leftovers of older versions. Looks only at
// names and kinds of entries; opens no file. Plain value object, runs on the caller's thread.
class FolderValidator final
{
public:
    struct ExpectedStructure
    {
        QStringList required_folders;
        QStringList media_subfolders;
        QStringList required_log_files;
        QStringList allowed_root_files;
    };

    explicit FolderValidator(const QString& project_path);

    QString project_path() const;

    static const QStringList& expected_folders();
    static const QStringList& expected_media_folders();
    static const QStringList& expected_log_files();
    static const QStringList& allowed_root_files();
    // Log files of older versions, in the order they are reported.
    static const QStringList& legacy_log_files();

    // A fresh record; only a missing required folder is an error. A folder that exists but cannot
    // be listed (refused access, a file in its place) throws std::filesystem::filesystem_error.
    ValidationResult validate_structure() const;

    ExpectedStructure get_expected_structure() const;

    // The folder analysis on the console; throws what validate_structure throws. Returns the
    // validation it printed.
    ValidationResult print_structure_analysis() const;

private:
    void _check_required_folders(ValidationResult& result) const;
    void _check_media_folders(ValidationResult& result) const;
    void _check_log_files(ValidationResult& result) const;
    void _check_legacy_files(ValidationResult& result) const;

    std::filesystem::path m_project_path;
};

// Prints the folder analysis of a project. True when the structure passed; a failure is printed
// as "Error during folder validation: <error>" and answers false. Never throws.
bool validate_folder_structure_cli(const QString& project_path);

} // namespace validation
