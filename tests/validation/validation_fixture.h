#pragma once

#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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

// Ends a child process in the middle of a write transaction, as a crash or a kill would: the
// transaction's pages spill into the database file (a cache of two pages), the journal that
// would undo them stays behind, hot.
inline void cut_off_a_write(const QString& db_path)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("PRAGMA cache_size=2");
            db.exec("BEGIN");
            for (int i = 0; i < 200; ++i) {
                db.exec("INSERT INTO shots (order_number, shot_name, description) "
                        "VALUES (1000, 'cut off', hex(randomblob(2000)))");
            }
            db.exec("DELETE FROM takes");
            ::_exit(0); // before the connection's destructor could roll the transaction back
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}
