#pragma once

// The one builder of test projects, and the helpers that read and change what it built.

#include "core/base/database.h"
#include "core/base/json_file.h"
#include "tests/support/TempProject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <vector>

namespace testing_support
{

// One shot of a fixture project.
struct FixtureShot
{
    QString name;
    QString section;
    int order_number = 0; // 0: its position in the list, from 1
};

struct ProjectFixtureOptions
{
    bool with_takes = true; // media/<shot_id>/ with empty base_01.png, video_01.mp4, video_01.png and their takes rows
    bool star_base_image = true; // the base image take starred, as the add-shot dialog does
    bool with_mapping = true;    // data/shot_name_mapping.json with one entry per shot
};

// Makes a real project inside `project`: the folder layout and empty project log
// (create_project_structure), data/shots.db (init_project_db), project_config.json ("{}" unless
// one is there), the given shots with their placeholder takes, and the mapping file. Returns the
// shot ids in list order. Fails the current test (ADD_FAILURE) when a step fails.
std::vector<qint64> make_project(const TempProject& project, const QList<FixtureShot>& shots,
                                 const ProjectFixtureOptions& options = {});

// The same with `shot_count` shots named "Shot 1", "Shot 2", ... in section "Intro" (first
// half) and "Main" (the rest).
std::vector<qint64> make_project(const TempProject& project, int shot_count = 0,
                                 const ProjectFixtureOptions& options = {});

// Writes a lock file naming another owner on another host, so the own-write check refuses every
// write to the project.
void lock_by_other_instance(const QString& project_path);

// The folders and files the project checks look for (data/, media/, logs/, an empty
// data/shots.db that is no database, project_config.json "{}") in `folder`, created with its
// parents; returns `folder`. For tests of configuration and start-up that never open the database.
QString make_project_shell(const QString& folder);

// ---- queries on a database file (each opens its own connection; a failure fails the test) ----

// Every row of a query, each cell as text ("NULL" for a null value).
std::vector<QStringList> rows(const QString& db_path, const char* sql);
// The first cell of the first row, or an empty text.
QString scalar(const QString& db_path, const char* sql);
void exec(const QString& db_path, const char* sql);
// One statement on the project's database.
void exec_sql(const TempProject& project, const QString& sql);

// A JSON file's value; a file that cannot be read or parsed fails the test.
core::Json read_json(const QString& path);

// The lines of the project log, without empty ones.
QStringList log_lines(const TempProject& project);
// The messages of the project log's info lines ("<stamp> [INFO] <message>" -> "<message>").
QStringList event_messages(const TempProject& project);

// A project for one test in its own temporary folder, removed afterwards, with helpers that add
// rows and read them back. Built either bare (the folder layout and an empty database) or, given
// shots, as the whole project of make_project.
class TestProject
{
public:
    // TempProject::make_layout and data/shots.db (init_project_db).
    TestProject();
    explicit TestProject(int shot_count, const ProjectFixtureOptions& options = {});
    explicit TestProject(const QList<FixtureShot>& shots, const ProjectFixtureOptions& options = {});
    Q_DISABLE_COPY_MOVE(TestProject)

    const TempProject& dir() const { return m_dir; }
    // The ids of the shots it was built with, in list order.
    const std::vector<qint64>& ids() const { return m_ids; }

    QString path() const { return m_dir.path(); }
    QString db() const;
    QString db_path() const { return db(); }
    QString file(const QString& relative) const { return m_dir.file(relative); }
    bool exists(const QString& relative) const { return m_dir.exists(relative); }
    void write(const QString& relative, const QByteArray& bytes) const { m_dir.write(relative, bytes); }
    QByteArray read(const QString& relative) const { return m_dir.read(relative); }
    void mkdir(const QString& relative) const { m_dir.mkdir(relative); }
    // A PNG of the given size at `relative`.
    void write_png(const QString& relative, int width = 40, int height = 30) const;

    // Inserts a shot row; returns its id.
    qint64 add_shot(const QString& name, std::optional<qint64> order, const QString& section = QStringLiteral("Intro"));
    // Inserts a shot with an explicit id.
    void add_shot_with_id(qint64 id, const QString& name, qint64 order);
    // A takes row for media/<shot_id>/<file_name>, plus its (empty) file.
    void add_take(qint64 shot_id, const QString& take_type, const QString& file_name, bool make_file = true);

    void exec(const QString& sql);
    qint64 count(const QString& sql) const;
    // The first column of every row, as text ("<NULL>" for NULL).
    QStringList column(const QString& sql) const;
    QString text(const QString& sql) const;
    // One column of a shot ("<null>" for NULL, "<missing>" without the shot).
    QString shot_text(qint64 shot_id, const char* column) const;
    // A take's starred value, -1 without the take.
    int take_starred(const QString& take_id) const;

    // A lock file that names another owner, so own writes are refused.
    void lock_elsewhere() const;
    QString log() const { return QString::fromUtf8(read(QStringLiteral("logs/project_log.log"))); }
    // Every entry below media/ (relative paths, sorted), for before/after comparisons.
    QStringList media_tree() const;

private:
    TempProject m_dir;
    std::vector<qint64> m_ids;
};

} // namespace testing_support
