/*
 * Replaces the application config.json by a template whose project_path is set to a chosen folder,
 * either alone or along with a project tree copied into a project_default sub-folder. Both entry
 * points back up and prune first, then work inside one try block: the helpers report trouble by
 * throwing, and the catch turns it into a message box and a false return. The rewrite of
 * config.json comes last, so a throw before it skips the rewrite.
 */
#include "core/config/config_template_reset.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/config/config_backups.h"
#include "core/config/config_state.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace core
{

namespace
{

const char* const CONFIG_TEMPLATE = "templates/config.json.backup-template";
const char* const PROJECT_TEMPLATE = "templates/project_default";

// Carries a readable text from the helpers to the catch blocks below, which show it in the failure
// box.
class RecoveryError : public std::runtime_error
{
public:
    explicit RecoveryError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString last_component(const QString& text)
{
    // Skipping empty parts makes a trailing slash harmless: "D:/Work/Desktop/" gives "Desktop".
    // Text without any part, such as "/", gives an empty string.
    const QStringList parts = QDir::fromNativeSeparators(text).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Reads a JSON object; throws RecoveryError with the reader's description otherwise.
Json read_object(const QString& path)
{
    const JsonReadResult read = read_json_file(path);
    if (!read.ok()) {
        throw RecoveryError(read.error);
    }
    // The object gets a member set by key later, which a list or a plain value at the root could
    // not take.
    if (!read.value.is_object()) {
        throw RecoveryError(QStringLiteral("'%1' does not hold a JSON object").arg(QFileInfo(path).fileName()));
    }
    return read.value;
}

// Replaces config.json by the template's object with project_path set (in place when present,
// else last); throws on failure.
void write_with_project_path(Json config, const QString& project_folder)
{
    config[config_key::PROJECT_PATH] = to_std(absolute_config_path(project_folder));
    QString error;
    if (!write_app_config(config, &error, work_config_path())) {
        throw RecoveryError(error);
    }
}

void recovery_failed(const QString& error)
{
    dialogs::critical(nullptr, QStringLiteral("Recovery Failed"), QStringLiteral("Error during recovery: ") + error);
}

// Copies the template tree into `target`, keeping each file's modification time. Files already
// present in the target are kept as they are (an existing project is never overwritten).
void copy_template_tree(const QString& source, const QString& target)
{
    const QDir source_dir(source);
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QFileInfo info = it.fileInfo();
        // The path below the source is kept: data/shots.db in the template goes to data/shots.db
        // in the target.
        const QString to = QDir(target).filePath(source_dir.relativeFilePath(from));
        if (info.isDir()) {
            if (!QDir().mkpath(to)) {
                throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(to));
            }
            continue;
        }
        // exists() follows links and is false for one whose target is gone, so isSymLink() is
        // asked as well to leave such a link alone.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            continue;
        }
        // The parent is made here too, so the copy does not depend on the folder's own entry
        // having come first.
        if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
            throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(QFileInfo(to).absolutePath()));
        }
        QFile file(from);
        if (!file.copy(to)) {
            throw RecoveryError(QStringLiteral("Cannot copy '%1' to '%2': %3").arg(from, to, file.errorString()));
        }
        QFile copied(to);
        // The time can only be set on an open file, and ReadWrite opens it without truncating. If
        // the open fails, the copy stays with whatever time it has.
        if (copied.open(QIODevice::ReadWrite)) {
            copied.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        }
    }
}

} // namespace

bool apply_config_template(const QString& target_location)
{
    backup_config_file();
    cleanup_old_config_backups(30);
    const QString template_path = work_file(QString::fromLatin1(CONFIG_TEMPLATE));
    if (!QFileInfo::exists(template_path)) {
        console(QStringLiteral("Error: Config template not found"));
        return false;
    }
    try {
        Json config = read_object(template_path);
        const QString name = last_component(target_location);
        // A folder that already holds a project is taken as it is, whatever its name: pointing at
        // its (missing) project_default sub-folder would lose the project the user just chose.
        const bool container = !is_valid_zepra_project(target_location) &&
                               (name.isEmpty() || name == QLatin1String("Documents") ||
                                name == QLatin1String("ZEPRA Projects") || name == QLatin1String("Desktop"));
        // With no project there, "D:/Work/Desktop" becomes "D:/Work/Desktop/project_default",
        // while "D:/Work/Film" is used unchanged. The names are compared case-sensitively, so
        // "desktop" counts as an ordinary project folder.
        const QString folder = container ? QDir(QDir::fromNativeSeparators(target_location))
                                               .filePath(QString::fromLatin1(DEFAULT_PROJECT_FOLDER))
                                         : target_location;
        write_with_project_path(std::move(config), folder);
        return true;
    } catch (const std::exception& e) {
        recovery_failed(error_text(e));
        return false;
    }
}

bool apply_full_template(const QString& target_location)
{
    backup_config_file();
    cleanup_old_config_backups(30);
    try {
        // An absolute target passes through absoluteFilePath unchanged; a relative one is taken
        // from the working folder. The sub-folder is added whatever the target's name.
        const QString folder = QDir(QDir(working_dir()).absoluteFilePath(QDir::fromNativeSeparators(target_location)))
                                   .filePath(QString::fromLatin1(DEFAULT_PROJECT_FOLDER));
        if (!QDir().mkpath(folder)) {
            throw RecoveryError(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(folder)));
        }
        const QString project_template = work_file(QString::fromLatin1(PROJECT_TEMPLATE));
        if (QFileInfo::exists(project_template)) {
            copy_template_tree(project_template, folder);
            console(QStringLiteral("Copied project template to: ") + QDir::toNativeSeparators(folder));
        }
        const QString template_path = work_file(QString::fromLatin1(CONFIG_TEMPLATE));
        if (!QFileInfo::exists(template_path)) {
            console(QStringLiteral("Error: Config template not found"));
            return false;
        }
        // Not reached when a folder or file copy above has thrown, so project_path is not pointed
        // at a half-copied project.
        write_with_project_path(read_object(template_path), folder);
        console(QStringLiteral("Applied full template to: ") + target_location);
        return true;
    } catch (const std::exception& e) {
        recovery_failed(error_text(e));
        return false;
    }
}

} // namespace core
