/*
 * Keeps a test's files under one temporary folder: file() turns a relative path into a full one,
 * and the other methods work through it.
 */
#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testing_support
{

TempProject::TempProject() = default;

QString TempProject::file(const QString& relative) const
{
    // An absolute argument comes back unchanged, outside the folder.
    return QDir(m_dir.path()).filePath(relative);
}

void TempProject::make_layout() const
{
    // Parents come from mkpath, so "data/csv" also makes "data".
    for (const char* sub :
         {"data/csv", "data/backup", "data/saves", "logs", "media/characters", "media/locations", "media/other"}) {
        mkdir(QString::fromLatin1(sub));
    }
}

void TempProject::mkdir(const QString& relative) const
{
    QDir().mkpath(file(relative));
}

void TempProject::write(const QString& relative, const QByteArray& bytes) const
{
    const QString target = file(relative);
    // QFile creates no folders; without this, open fails for "logs/a.txt" before logs exists.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
}

QByteArray TempProject::read(const QString& relative) const
{
    QFile f(file(relative));
    // An unreadable file gives the same empty result as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TempProject::exists(const QString& relative) const
{
    return QFileInfo::exists(file(relative));
}

} // namespace testing_support
