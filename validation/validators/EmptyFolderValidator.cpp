/*
 * Looks for empty folders in a project's media tree and turns each into a warning.
 * validate_empty_folders first makes sure media/ exists, then filters the items of a MediaTree,
 * either the caller's or one of its own, and closes with a summary entry. The console analysis
 * runs the same check and prints its record. Nothing here clears passed, so empty folders alone do
 * not fail a project.
 */
#include "validation/validators/EmptyFolderValidator.h"

#include "core/base/console.h"
#include "validation/console_analysis.h"
#include "validation/file_system.h"
#include "validation/media_tree.h"

#include <QDir>

namespace validation
{

// m_media_path is built from m_project_path, so the project path must stay declared first in the
// class.
EmptyFolderValidator::EmptyFolderValidator(const QString& project_path)
    : m_project_path(fs::to_path(project_path)), m_media_path(m_project_path / "media")
{
}

QString EmptyFolderValidator::project_path() const
{
    return fs::path_text(m_project_path);
}

QString EmptyFolderValidator::media_path() const
{
    return fs::path_text(m_media_path);
}

std::vector<fs::stdfs::path> EmptyFolderValidator::_find_empty_folders(MediaTree& media) const
{
    // A folder that cannot be listed is neither reported nor entered; a kind that cannot be told
    // ends the walk with what was found so far.
    std::vector<fs::stdfs::path> found;
    for (const MediaTree::Item& item : media.items()) {
        // Cancelling ends the loop in the same way as a Stop item: the folders found up to then
        // are still returned.
        if (item.kind == MediaTree::Kind::Stop || media.cancelled()) {
            break;
        }
        // An empty relative path would stand for media/ itself, which is not reported even when it
        // holds nothing. The thumbnails exception looks at the folder's own name only, not at its
        // parents.
        if (item.kind == MediaTree::Kind::Folder && item.empty && !item.relative.isEmpty() &&
            item.name.toLower() != QStringLiteral("thumbnails")) {
            found.push_back(m_media_path / fs::to_path(item.relative));
        }
    }
    return found;
}

ValidationResult EmptyFolderValidator::validate_empty_folders(MediaTree* media) const
{
    ValidationResult result;
    if (!fs::exists(m_media_path)) {
        result.info.append(MARK_INFO +
                           QStringLiteral("Media directory does not exist, skipping empty folder validation"));
        return result;
    }
    // Declared outside the call so that the reference passed to the walk stays valid; it goes
    // unused when the caller shares a tree.
    MediaTree own(media_path());
    const std::vector<fs::stdfs::path> empty = _find_empty_folders(media ? *media : own);
    for (const fs::stdfs::path& folder : empty) {
        // lexically_relative compares the paths as text without asking the disk, so both sides are
        // cleaned first to have the same form. On Windows a folder b inside a is reported as
        // media/a\b.
        const QString relative = fs::path_text(fs::clean(folder).lexically_relative(fs::clean(m_media_path)));
        result.warnings.append(MARK_WARNING + QStringLiteral("Empty folder detected: media/") +
                               QDir::toNativeSeparators(relative));
    }
    if (empty.empty()) {
        result.info.append(QStringLiteral("No empty folders found in media directory"));
    } else {
        result.info.append(MARK_INFO + QStringLiteral("Found %1 empty folder(s) in media directory").arg(empty.size()));
    }
    return result;
}

ValidationResult EmptyFolderValidator::print_empty_folder_analysis() const
{
    console_analysis::print_title(QStringLiteral("EMPTY FOLDER ANALYSIS"));
    const ValidationResult result = validate_empty_folders();
    core::console(QStringLiteral("Project: ") + project_path());
    core::console(QStringLiteral("Media Path: ") + media_path());
    core::console(QStringLiteral("Overall Status: ") + status_word(result.passed));
    console_analysis::print_sections(result, QStringLiteral("VALIDATION ERRORS:"),
                                     QStringLiteral("EMPTY FOLDER WARNINGS:"), QStringLiteral("VALIDATION INFO:"));
    console_analysis::print_rule();
    return result;
}

bool validate_empty_folders_cli(const QString& project_path)
{
    return console_analysis::run_check(QStringLiteral("Error during empty folder validation: "), [&project_path] {
        return EmptyFolderValidator(project_path).print_empty_folder_analysis().passed;
    });
}

} // namespace validation
