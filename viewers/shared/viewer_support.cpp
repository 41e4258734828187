/*
 * Small helpers around a viewer's file, window flags and settings store. Both file functions work
 * from one core::stat_file call and report its error on the console, so a failure reaches the
 * caller only as a fallback text or a refusal.
 */
#include "viewers/shared/viewer_support.h"

#include "core/base/console.h"
#include "core/base/file_names.h"
#include "core/base/file_stamp.h"

#include <QSettings>
#include <QWidget>

namespace viewers::viewer_support
{

QString format_file_size(qint64 bytes)
{
    double size = static_cast<double>(bytes);
    for (const char* unit : {"B", "KB", "MB", "GB", "TB"}) {
        // The unit is chosen before rounding: 1536 bytes become 1.5KB, while 1048575 bytes stay
        // just under 1024 KB and print as 1024.0KB.
        if (size < 1024.0) {
            return QString::number(size, 'f', 1) + QLatin1String(unit);
        }
        size /= 1024.0;
    }
    return QString::number(size, 'f', 1) + QStringLiteral("PB");
}

QString file_size_text(const QString& file_path)
{
    const core::FileStamp stamp = core::stat_file(file_path);
    if (!stamp.exists) {
        core::console(QStringLiteral("Error getting file size: ") +
                      (stamp.error.isEmpty() ? QStringLiteral("No such file or directory") : stamp.error));
        return QStringLiteral("Unknown");
    }
    return format_file_size(stamp.size);
}

bool is_valid_viewer_file(const QString& file_path, const QStringList& extensions, const QString& what)
{
    const core::FileStamp stamp = core::stat_file(file_path);
    // The error is tested first so that an unreadable status is reported; a missing or empty file
    // is refused without a console line.
    if (!stamp.error.isEmpty()) {
        core::console(QStringLiteral("Error checking %1 file validity: %2").arg(what, stamp.error));
        return false;
    }
    if (!stamp.exists || stamp.size == 0) {
        return false;
    }
    // Only the file's extension is lower-cased, so the entries of `extensions` must be in lower
    // case to match.
    return extensions.contains(core::file_extension(file_path).toLower());
}

void ensure_stays_on_top(QWidget& window)
{
    if (!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        window.setWindowFlags(window.windowFlags() | Qt::WindowStaysOnTopHint);
    }
}

bool sync_settings(QSettings& settings, QString* error)
{
    // status() is read after sync() so that it covers the outcome of this write.
    settings.sync();
    if (settings.status() == QSettings::NoError) {
        return true;
    }
    if (error) {
        *error = settings.status() == QSettings::AccessError ? QStringLiteral("the settings store cannot be written")
                                                             : QStringLiteral("the settings store is damaged");
    }
    return false;
}

} // namespace viewers::viewer_support
