/*
 * Reads, changes, replaces and backs up the JSON settings object in the project root, with
 * get_project_config_path as the single source of its path. Two ways of writing the whole file
 * stand side by side: write_project_settings replaces it directly, while save_project_config first
 * checks the target and keeps a copy of unreadable content, then calls the former. Loading through
 * load_project_config turns failures into an empty object, whereas read_project_settings hands
 * them to the caller. No state is kept between calls, so each works on the file as it is on disk.
 */
#include "core/store/project_settings_file.h"

#include "core/base/console.h"
#include "core/base/file_copy.h"
#include "core/store/backup_files.h"

#include <QDir>
#include <QFileInfo>

namespace core
{
namespace
{

// The prefix covers both kinds of copies made here, the regular backups and the kept unreadable
// files, so both fall under the same age limit. `keep` is the path the clean-up has to spare; an
// empty one names no file.
void cleanup_project_config_backups(const QString& project_path, int retention_days, const QString& keep)
{
    store_detail::BackupCleanupTexts texts;
    texts.prefix = QStringLiteral("project_config_backup_");
    texts.deleted_line = QStringLiteral("Deleted old project config backup: %1");
    texts.warning_line = QStringLiteral("Warning: Could not delete old project config backup %1: %2");
    texts.summary_line = QStringLiteral("🧹 Cleaned up %1 old project_config_backup files (> %2 days)");
    texts.failure_line = QStringLiteral("Warning: Could not clean up old project config backups: %1");
    store_detail::cleanup_old_backups(QDir(project_path).filePath(QStringLiteral("data/backup")), retention_days, texts,
                                      keep);
}

// A settings file that cannot be read is kept as a byte copy in data/backup/ before it is
// replaced, so that nothing in it is lost. The copy carries its own (current) time, so the
// 30-day clean-up keeps it. False when the copy could not be made: the file is then not replaced.
bool keep_unreadable_file(const QString& project_path, const QString& path, QString* error)
{
    // A missing file or a folder at this path has nothing to keep. Readable means that it parses:
    // a file holding a plain JSON array passes here and is replaced without a copy.
    if (!QFileInfo(path).isFile() || read_json_file(path).ok()) {
        return true;
    }
    const QString backup_dir = QDir(project_path).filePath(QStringLiteral("data/backup"));
    const QString copy =
        QDir(backup_dir)
            .filePath(QStringLiteral("project_config_backup_%1.json").arg(store_detail::backup_time_text()));
    QString copy_error;
    // When the folder cannot be made, the copy is not tried and copy_error stays empty; the
    // message then names the folder instead.
    if (!QDir().mkpath(backup_dir) || !copy_file_atomic(path, copy, CopiedMetadata::None, &copy_error)) {
        *error = QStringLiteral("cannot keep a copy of the unreadable settings file before replacing it: %1")
                     .arg(copy_error.isEmpty() ? QDir::toNativeSeparators(backup_dir) : copy_error);
        return false;
    }
    console(QStringLiteral("Unreadable project config kept as: %1").arg(QDir::toNativeSeparators(copy)));
    return true;
}

} // namespace

QString get_project_config_path(const QString& project_path)
{
    return QDir(project_path).filePath(QString::fromLatin1(PROJECT_CONFIG_FILE));
}

std::optional<Json> read_project_settings(const QString& project_path, QString* error, bool* missing)
{
    return read_json_object(get_project_config_path(project_path), error, missing);
}

bool write_project_settings_member(const QString& project_path, const char* key, const Json& value, int indent,
                                   QString* error)
{
    const auto set = [&](Json& settings) {
        settings[key] = value;
        return true;
    };
    // Any outcome other than Written is reported as false, so true means that the file was really
    // rewritten.
    return update_json_object(get_project_config_path(project_path), indent, set, error) == JsonUpdate::Written;
}

bool write_project_settings(const QString& project_path, const Json& settings, QString* error)
{
    return write_json_file(get_project_config_path(project_path), settings, PROJECT_CONFIG_INDENT, error);
}

Json load_project_config(const QString& project_path)
{
    const QString path = get_project_config_path(project_path);
    const QFileInfo info(path);
    // Tested before reading so that a project without settings loads without an error line on the
    // console.
    if (!info.exists()) {
        return Json::object();
    }
    const JsonReadResult read = read_json_file(path);
    if (!read.ok()) {
        console(QStringLiteral("Error loading project config: %1").arg(read.error));
        return Json::object();
    }
    return read.value;
}

bool save_project_config(const QString& project_path, const Json& config)
{
    const QString path = get_project_config_path(project_path);
    QString error;
    const QFileInfo info(path);
    // The branches run from the broadest obstacle to the narrowest, and the first that applies
    // supplies the error text. A settings file that does not exist yet passes them all and is
    // created by the write. In the last branch the order matters: the copy of unreadable content
    // has to succeed before the write may replace it.
    if (!QFileInfo(project_path).isDir()) {
        error = QStringLiteral("No such file or directory: '%1'").arg(QDir::toNativeSeparators(path));
    } else if (info.isDir()) {
        error = QStringLiteral("Is a directory: '%1'").arg(QDir::toNativeSeparators(path));
    } else if (info.exists() && !info.isWritable()) {
        // The file is replaced through a temporary file; a read-only file still refuses the write.
        error = QStringLiteral("Permission denied: '%1'").arg(QDir::toNativeSeparators(path));
    } else if (keep_unreadable_file(project_path, path, &error) &&
               write_project_settings(project_path, config, &error)) {
        return true;
    }
    console(QStringLiteral("Error saving project config: %1").arg(error));
    return false;
}

std::optional<QString> backup_project_config(const QString& project_path)
{
    const QString source = get_project_config_path(project_path);
    if (!QFileInfo::exists(source)) {
        console(QStringLiteral("No project_config.json exists to backup"));
        return std::nullopt;
    }
    QString error;
    const QString backup_dir = QDir(project_path).filePath(QStringLiteral("data/backup"));
    // An existing backup folder counts as success, and isDir() confirms that a folder is what
    // stands there.
    if (!QDir().mkpath(backup_dir) || !QFileInfo(backup_dir).isDir()) {
        error = QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(backup_dir));
    } else {
        const QString target =
            QDir(backup_dir)
                .filePath(QStringLiteral("project_config_backup_%1.json").arg(store_detail::backup_time_text()));
        // The clean-up runs only after a successful copy, so a failed backup deletes no older one.
        // Age follows the copied modification time, not the moment of the backup: settings last
        // changed 40 days ago give a copy that counts as 40 days old at once.
        if (copy_file_atomic(source, target, CopiedMetadata::TimesAndPermissions, &error)) {
            // The copy keeps the source's modification time, so the clean-up is told to spare it.
            cleanup_project_config_backups(project_path, 30, target);
            console(QStringLiteral("Project config backup created: %1").arg(QDir::toNativeSeparators(target)));
            return target;
        }
    }
    console(QStringLiteral("Error creating project config backup: %1").arg(error));
    return std::nullopt;
}

void _cleanup_old_project_config_backups(const QString& project_path, int retention_days)
{
    cleanup_project_config_backups(project_path, retention_days, QString());
}

} // namespace core
