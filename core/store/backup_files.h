#pragma once

#include <QString>

#include <vector>

// Helpers shared by the mapping and settings-file backups: the time text of backup names and the
// age-based clean-up of one name pattern (the copies themselves: core/base/file_copy.h).
namespace core::store_detail
{

// The UTC time text (six fraction digits, none when the microseconds are zero) with "-" for ":".
QString backup_time_text();

// Entries named <prefix>*<suffix>, with the warning printed when one of them cannot be deleted.
struct BackupNamePattern
{
    QString prefix;
    QString suffix;
    QString warning_line; // "Warning: Could not delete old ... %1: %2" (path, error)
};

struct BackupCleanupTexts
{
    QString prefix;       // "shot_name_mapping_backup_"
    QString deleted_line; // "Deleted old mapping backup: %1" (file name); empty: no line per file
    QString warning_line; // "Warning: Could not delete old mapping backup %1: %2" (path, error)
    QString summary_line; // "... %1 ... %2 days" (count, retention days)
    QString failure_line; // "Warning: Could not clean up old mapping backups: %1"
    // The name patterns considered one after the other, all counted together; when empty, the
    // one pattern <prefix>*.json with `warning_line`.
    std::vector<BackupNamePattern> patterns;
};

// Deletes the entries directly in `backup_folder` that match the patterns and whose modification
// time lies strictly before now minus `retention_days` days, pattern by pattern in listing order,
// with the texts given. `keep` (a full path) is never deleted: it is the backup just written.
void cleanup_old_backups(const QString& backup_folder, int retention_days, const BackupCleanupTexts& texts,
                         const QString& keep);

} // namespace core::store_detail
