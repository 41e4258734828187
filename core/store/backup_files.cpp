/*
 * Builds the time text for backup names and removes backups that have outlived their retention.
 * The clean-up turns the retention into one cut-off time, lists the folder once, and offers each
 * name that fits a pattern to the deleting helper, which checks the kept path, the age and the
 * kind of entry. Trouble with a single entry is printed and the run goes on; a standard exception
 * ends the run with a printed line and does not reach the caller.
 */
#include "core/store/backup_files.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace core::store_detail
{

QString backup_time_text()
{
    QString text = clock::utc_iso_micros(clock::now());
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    return text;
}

namespace
{

QString errno_text(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool matches(const QString& name, const BackupNamePattern& pattern)
{
    // The length test stops prefix and suffix from sharing characters: with "ab" and "bc", the
    // name "abc" passes both other tests but is shorter than 4.
    return name.startsWith(pattern.prefix) && name.endsWith(pattern.suffix) &&
           name.size() >= pattern.prefix.size() + pattern.suffix.size();
}

// Deletes one matching entry when it was last modified before the cut-off; an entry that cannot
// be read or deleted (a folder among them) gets the pattern's warning and stays.
bool delete_if_old(const QDir& dir, const QString& name, const BackupNamePattern& pattern, const QString& keep,
                   qint64 cutoff_us)
{
    const QString path = dir.filePath(name);
    if (!keep.isEmpty() && QFileInfo(path).absoluteFilePath() == keep) {
        return false;
    }
    struct stat st
    {
    };
    // lstat looks at a symbolic link itself, so the link's own age decides, and unlink below
    // removes the link, not its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        console(pattern.warning_line.arg(QDir::toNativeSeparators(path), errno_text(errno)));
        return false;
    }
    // Both times are in whole microseconds; the division drops the remaining nanoseconds.
    const qint64 mtime_us = qint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
    if (mtime_us >= cutoff_us) {
        return false;
    }
    // A folder is never passed to unlink; it is given EISDIR directly and so takes the same
    // warning path as a failed deletion.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : (::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno);
    if (error != 0) {
        console(pattern.warning_line.arg(QDir::toNativeSeparators(path), errno_text(error)));
        return false;
    }
    return true;
}

} // namespace

void cleanup_old_backups(const QString& backup_folder, int retention_days, const BackupCleanupTexts& texts,
                         const QString& keep)
{
    try {
        const QFileInfo folder_info(backup_folder);
        if (!folder_info.exists()) {
            return;
        }
        using namespace std::chrono;
        const qint64 now_us = duration_cast<microseconds>(clock::now().time_since_epoch()).count();
        // The cast comes first so that the product is computed in 64 bits: 30 days are
        // 2,592,000,000,000 microseconds, far beyond a 32-bit int.
        const qint64 cutoff_us = now_us - qint64(retention_days) * 24 * 60 * 60 * 1000000;
        const QString keep_clean = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();

        QDir dir(backup_folder);
        // QDir::System brings broken symbolic links into the listing, which Qt otherwise leaves
        // out.
        const QStringList names =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::vector<BackupNamePattern> patterns = texts.patterns;
        if (patterns.empty()) {
            patterns.push_back({texts.prefix, QStringLiteral(".json"), texts.warning_line});
        }
        int deleted = 0;
        for (const BackupNamePattern& pattern : patterns) {
            for (const QString& name : names) {
                if (matches(name, pattern) && delete_if_old(dir, name, pattern, keep_clean, cutoff_us)) {
                    ++deleted;
                    if (!texts.deleted_line.isEmpty()) {
                        console(texts.deleted_line.arg(name));
                    }
                }
            }
        }
        if (deleted > 0) {
            console(texts.summary_line.arg(deleted).arg(retention_days));
        }
    } catch (const std::exception& e) {
        console(texts.failure_line.arg(error_text(e)));
    }
}

} // namespace core::store_detail
