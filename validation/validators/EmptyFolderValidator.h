#pragma once

#include "validation/validation_result.h"

#include <QString>

#include <filesystem>
#include <vector>

namespace validation
{

class MediaTree;

// Finds the folders below a project's media/ that hold nothing at all and reports each as a
// warning (never an error). Folders named thumbnails (any case) are not reported; links to
// folders are not followed. Only reads. Plain value object, runs on the caller's thread.
class EmptyFolderValidator final
{
public:
    explicit EmptyFolderValidator(const QString& project_path);

    QString project_path() const;
    QString media_path() const;

    // A fresh record that always passes. A failure of the existence test of media/ throws
    // std::filesystem::filesystem_error; failures inside the walk only end it.
    // `media`, when given, is the walk of media/ that the run shares with its other checks.
    ValidationResult validate_empty_folders(MediaTree* media = nullptr) const;

    // The empty-folder analysis on the console; throws what validate_empty_folders throws.
    ValidationResult print_empty_folder_analysis() const;

private:
    // The innermost empty folders in walk order, each as media_path joined with its path below it.
    std::vector<std::filesystem::path> _find_empty_folders(MediaTree& media) const;

    std::filesystem::path m_project_path;
    std::filesystem::path m_media_path;
};

// Prints the empty-folder analysis of a project. True unless it broke off; a failure is printed
// as "Error during empty folder validation: <error>". Never throws.
bool validate_empty_folders_cli(const QString& project_path);

} // namespace validation
