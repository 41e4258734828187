// The clean-up of old validation reports and configuration backups in the working folder.
#include "core/store/backup_files.h"
#include "validation/run/ValidationReporter.h"

namespace validation
{

void ValidationReporter::_cleanup_old_validation_reports(int retention_days) const
{
    core::store_detail::BackupCleanupTexts texts;
    texts.patterns = {
        {QString(), QStringLiteral(".md"), QStringLiteral("Warning: Could not delete old validation report %1: %2")},
        {QString(), QStringLiteral(".json"), QStringLiteral("Warning: Could not delete old JSON report %1: %2")},
    };
    texts.summary_line = QStringLiteral("\U0001F9F9 Cleaned up %1 old validation reports (> %2 days)");
    texts.failure_line = QStringLiteral("Warning: Could not clean up old validation reports: %1");
    // The relative folder (the program runs in its working folder), so the notices name it as such.
    core::store_detail::cleanup_old_backups(validation_fail_dir(), retention_days, texts, QString());
}

void ValidationReporter::_cleanup_old_config_backups(int retention_days) const
{
    core::store_detail::BackupCleanupTexts texts;
    texts.patterns = {{QStringLiteral("config_backup_"), QStringLiteral(".json"),
                       QStringLiteral("Warning: Could not delete old config backup %1: %2")}};
    texts.summary_line = QStringLiteral("\U0001F9F9 Cleaned up %1 old config backups (> %2 days)");
    texts.failure_line = QStringLiteral("Warning: Could not clean up old config backups: %1");
    core::store_detail::cleanup_old_backups(QStringLiteral("config_backups"), retention_days, texts, QString());
}

} // namespace validation
