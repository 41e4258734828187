#pragma once

#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

// A project made by the one project builder, with SQL run on its database to break it.
class BuiltProject
{
public:
    explicit BuiltProject(int shot_count = 2, const testing_support::ProjectFixtureOptions& options = {})
    {
        ids = testing_support::make_project(project, shot_count, options);
    }

    QString path() const { return project.path(); }
    QString db() const { return core::project_db_path(project.path()); }

    void sql(const char* statement) const
    {
        try {
            SQLite::Database database(db().toStdString(), SQLite::OPEN_READWRITE);
            database.exec(statement);
        } catch (const std::exception& e) {
            ADD_FAILURE() << statement << ": " << e.what();
        }
    }

    testing_support::TempProject project;
    std::vector<qint64> ids;
};

// A fresh working folder (the application folder's logs/, reports and backups) for one test; the
// previous one comes back afterwards.
class WorkingFolder
{
public:
    WorkingFolder() : m_previous(QDir::currentPath())
    {
        core::set_working_dir_override(dir.path());
        QDir::setCurrent(dir.path());
    }
    ~WorkingFolder()
    {
        QDir::setCurrent(m_previous);
        core::set_working_dir_override(m_previous);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // The markdown reports in logs/validation_fail, by name.
    QStringList reports() const
    {
        return QDir(dir.file(QStringLiteral("logs/validation_fail"))).entryList(QDir::Files, QDir::Name);
    }

    testing_support::TempProject dir;

private:
    QString m_previous;
};
