#include "core/base/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <filesystem>
#include <system_error>

namespace core
{
namespace
{

QMutex g_mutex;
QString g_app_override;
QString g_work_override;

QString resolve_executable_dir()
{
    std::error_code ec;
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
    return QDir(application_dir()).filePath(relative);
}

QString work_file(const QString& relative)
{
    return QDir(working_dir()).filePath(relative);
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
