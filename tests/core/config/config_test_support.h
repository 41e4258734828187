/*
 * Builds a throwaway folder tree for one configuration test and points the application folder, the
 * working folder and HOME into it for as long as the object lives. The constructor first records
 * the three previous values, and the destructor puts them back. The file helpers write config.json
 * into either folder or both, so a test can tell which of the two the code under test used.
 */
#pragma once

#include "core/base/app_paths.h"
#include "tests/support/project_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Private application, working and home folders for one configuration test, restored afterwards.
class ConfigFolders
{
public:
    ConfigFolders() : m_old_app(core::application_dir()), m_old_work(core::working_dir()), m_old_home(qgetenv("HOME"))
    {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("app"));
        root.mkpath(QStringLiteral("work"));
        root.mkpath(QStringLiteral("home"));
        core::set_application_dir_override(app());
        core::set_working_dir_override(work());
        qputenv("HOME", home().toUtf8());
    }
    // The body runs before m_root is destroyed, so the overrides stop pointing into the temporary
    // tree before that tree is deleted.
    ~ConfigFolders()
    {
        core::set_application_dir_override(m_old_app);
        core::set_working_dir_override(m_old_work);
        qputenv("HOME", m_old_home);
    }
    Q_DISABLE_COPY_MOVE(ConfigFolders)

    QString root() const { return m_root.path(); }
    QString app() const { return QDir(m_root.path()).filePath(QStringLiteral("app")); }
    QString work() const { return QDir(m_root.path()).filePath(QStringLiteral("work")); }
    QString home() const { return QDir(m_root.path()).filePath(QStringLiteral("home")); }
    QString path(const QString& relative) const { return QDir(m_root.path()).filePath(relative); }

    // Missing parent folders are created first, because QFile creates a file but no folder.
    // Earlier content is replaced.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    // A file that cannot be opened and an empty file both give an empty array, so a caller cannot
    // tell them apart.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // config.json in the application folder and in the working folder (one file in real use).
    void write_app_config(const QByteArray& bytes) const { write(QDir(app()).filePath("config.json"), bytes); }
    void write_work_config(const QByteArray& bytes) const { write(QDir(work()).filePath("config.json"), bytes); }
    void write_both_configs(const QByteArray& bytes) const
    {
        write_app_config(bytes);
        write_work_config(bytes);
    }
    QByteArray work_config() const { return read(QDir(work()).filePath("config.json")); }

private:
    QTemporaryDir m_root;
    QString m_old_app;
    QString m_old_work;
    QByteArray m_old_home;
};
