/*
 * Answers where the program's two base folders are, builds file paths on them and tidies path
 * texts. An override, when set, wins over the real folder; the path-text functions work on the
 * characters alone and never ask the file system.
 */
#include "core/base/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace core
{
namespace
{

// Guards both overrides, which any thread may read while another sets them. It is not recursive,
// so code holding it must not call the folder functions.
QMutex g_mutex;
QString g_app_override;
QString g_work_override;

QString resolve_executable_dir()
{
    std::error_code ec;
    // The error_code overload reports failure without throwing, which leads to the fallback on the
    // current folder.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return QFileInfo(QString::fromStdString(exe.string())).absolutePath();
    }
    return QDir::currentPath();
}

} // namespace

QString application_dir()
{
    QMutexLocker lock(&g_mutex);
    if (!g_app_override.isEmpty()) {
        return g_app_override;
    }
    // Resolved at the first call that finds no override and then kept, even if it was the
    // fallback. The working folder is asked for anew each time.
    static const QString dir = resolve_executable_dir();
    return dir;
}

QString working_dir()
{
    QMutexLocker lock(&g_mutex);
    if (!g_work_override.isEmpty()) {
        return g_work_override;
    }
    return QDir::currentPath();
}

QString app_file(const QString& relative)
{
    // QDir::filePath() returns an absolute `relative` unchanged.
    return QDir(application_dir()).filePath(relative);
}

QString work_file(const QString& relative)
{
    return QDir(working_dir()).filePath(relative);
}

QString normal_path_text(const QString& path)
{
    const QString text = QDir::fromNativeSeparators(path);
    // Most texts are clean already (the validators normalise every take path).
    const bool clean = !text.isEmpty() && text != QLatin1String(".") && !text.contains(QLatin1String("//")) &&
                       !text.contains(QLatin1String("/./")) && !text.startsWith(QLatin1String("./")) &&
                       !text.endsWith(QLatin1String("/.")) && (text.size() == 1 || !text.endsWith(QLatin1Char('/')));
    // Each test above matches something the rebuild below would change, so a new rule there needs
    // its test here as well.
    if (clean) {
        return QDir::toNativeSeparators(text);
    }
    // Splitting loses the leading separator, so it is remembered: "//a/./b/" becomes the parts a
    // and b, then "/a/b". A relative text with no parts left, such as "./", becomes ".".
    const bool absolute = text.startsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    QString joined = parts.join(QLatin1Char('/'));
    if (absolute) {
        joined.prepend(QLatin1Char('/'));
    } else if (joined.isEmpty()) {
        joined = QStringLiteral(".");
    }
    return QDir::toNativeSeparators(joined);
}

QString path_file_name(const QString& path)
{
    const QString clean = QDir::fromNativeSeparators(normal_path_text(path));
    if (clean == QLatin1String("/") || clean == QLatin1String(".")) {
        return {};
    }
    // Without a separator lastIndexOf() gives -1, so the cut starts at 0 and the whole text is the
    // name.
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}

void set_application_dir_override(const QString& dir)
{
    QMutexLocker lock(&g_mutex);
    g_app_override = dir;
}

void set_working_dir_override(const QString& dir)
{
    QMutexLocker lock(&g_mutex);
    g_work_override = dir;
}

} // namespace core
