/*
 * Builds small but real projects on disk for tests, then changes them and reads them back.
 * make_project lays out folders and schema first, writes shots and takes in one transaction, and
 * only then passes the new ids to the mapping file; the TestProject constructors that are given
 * shots run through it and keep those ids. The state the helpers share is the files below the
 * project root: a database helper opens its own connection and closes it on return. Failed set-up
 * steps are recorded as gtest failures, while SQL errors outside make_project leave as exceptions.
 */
#include "tests/support/project_fixture.h"

#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/base/json_file.h"
#include "core/base/take_id.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"
#include "tests/support/media_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testing_support
{

std::vector<qint64> make_project(const TempProject& project, const QList<FixtureShot>& shots,
                                 const ProjectFixtureOptions& options)
{
    std::vector<qint64> ids;
    const QString root = project.path();
    if (!core::create_project_structure(root) || !core::init_project_db(root)) {
        ADD_FAILURE() << "could not create the fixture project in " << root.toStdString();
        return ids;
    }
    // A config the test wrote beforehand is kept, so a test that needs its own settings writes
    // them before calling this.
    if (!project.exists(QStringLiteral("project_config.json"))) {
        project.write(QStringLiteral("project_config.json"), "{}");
    }
    try {
        auto db = core::open_database(core::project_db_path(root), core::DbOpen::ReadWrite);
        if (!db) {
            ADD_FAILURE() << "could not open the fixture database";
            return ids;
        }
        // Declared after the connection, so an exception below destroys it first and rolls the
        // rows back while the database is still open.
        SQLite::Transaction transaction(*db);
        SQLite::Statement insert_shot(*db, "INSERT INTO shots (order_number, shot_name, section) VALUES (?, ?, ?)");
        SQLite::Statement insert_take(*db, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) "
                                           "VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < shots.size(); ++i) {
            const FixtureShot& shot = shots.at(i);
            // A shot without a number of its own takes its place in the list: with numbers 0, 7, 0
            // the rows get 1, 7, 3.
            insert_shot.bind(1, shot.order_number > 0 ? shot.order_number : i + 1);
            core::bind_text(insert_shot, 2, shot.name);
            core::bind_text(insert_shot, 3, shot.section);
            insert_shot.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the next round needs this.
            insert_shot.reset();
            // Read before the takes are inserted, since their inserts on this connection can
            // change the last row id.
            const qint64 id = db->getLastInsertRowid();
            ids.push_back(id);
            if (!options.with_takes) {
                continue;
            }
            const QString folder = QStringLiteral("media/%1").arg(id);
            project.mkdir(folder);
            const struct
            {
                const char* type;
                const char* file;
                const char* stem;
                bool starred;
            } takes[] = {
                {"base_image", "base_01.png", "base_01", options.star_base_image},
                {"final_video", "video_01.mp4", "video_01", false},
                {"video_workflow", "video_01.png", "video_01", false},
            };
            for (const auto& take : takes) {
                const QString rel = folder + QLatin1Char('/') + QLatin1String(take.file);
                project.write(rel, QByteArray());
                // The mp4 and the png share the stem video_01, so the take type is what tells
                // their ids' inputs apart.
                core::bind_text(insert_take, 1,
                                core::make_take_id(id, QLatin1String(take.type), QLatin1String(take.stem)));
                insert_take.bind(2, static_cast<int64_t>(id));
                insert_take.bind(3, take.type);
                core::bind_text(insert_take, 4, rel);
                insert_take.bind(5, take.starred ? 1 : 0);
                insert_take.exec();
                insert_take.reset();
            }
        }
        // Without the commit the destructor would undo every row, although the media files written
        // above would stay.
        transaction.commit();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "fixture database: " << e.what();
        return ids;
    }
    if (options.with_mapping) {
        std::vector<std::pair<qint64, QString>> entries;
        // Both lists run in step: ids gained one entry per shot, in the same order, so index i
        // names the same shot in each.
        for (int i = 0; i < shots.size() && i < static_cast<int>(ids.size()); ++i) {
            entries.emplace_back(ids[i], shots.at(i).name);
        }
        if (!core::ShotNameMapping(root).add_entries(entries)) {
            ADD_FAILURE() << "could not write the fixture mapping file";
        }
    }
    return ids;
}

std::vector<qint64> make_project(const TempProject& project, int shot_count, const ProjectFixtureOptions& options)
{
    QList<FixtureShot> shots;
    for (int i = 1; i <= shot_count; ++i) {
        FixtureShot shot;
        shot.name = QStringLiteral("Shot %1").arg(i);
        // The first half is rounded up: 5 shots give (5 + 1) / 2 = 3, so shots 1 to 3 are Intro
        // and 4 and 5 are Main; a single shot is Intro.
        shot.section = i <= (shot_count + 1) / 2 ? QStringLiteral("Intro") : QStringLiteral("Main");
        shots.append(shot);
    }
    return make_project(project, shots, options);
}

// The project folder must already exist. A failed ASSERT_TRUE leaves only this function, so the
// calling test runs on, marked as failed. An existing lock file is overwritten.
void lock_by_other_instance(const QString& project_path)
{
    QFile lock(QDir(project_path).filePath(QStringLiteral(".zepra_lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(R"({"locked": true, "locked_by": "someone@elsewhere-host-x", "locked_at": "2026-01-01T10:00:00+00:00",)"
               R"( "project_path": "/x", "process_id": 1, "expires_at": "2099-01-01T10:00:00+00:00"})");
}

QString make_project_shell(const QString& folder)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("data"));
    dir.mkpath(QStringLiteral("media"));
    dir.mkpath(QStringLiteral("logs"));
    // The folders above must exist before this loop, because opening a file does not create its
    // parents. An empty database file passes the size check, as writing nothing returns 0.
    // Existing files of these names are truncated.
    for (const auto& [name, bytes] : {std::pair<const char*, QByteArray>{"data/shots.db", QByteArray()},
                                      std::pair<const char*, QByteArray>{"project_config.json", QByteArray("{}")}}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            ADD_FAILURE() << "could not write " << file.fileName().toStdString();
        }
    }
    return folder;
}

// A database that does not open gives a recorded failure and an empty list, which callers cannot
// tell from a query without rows; a faulty statement throws instead.
std::vector<QStringList> rows(const QString& db_path, const char* sql)
{
    std::vector<QStringList> out;
    auto db = core::open_database(db_path, core::DbOpen::ReadOnly);
    if (!db) {
        ADD_FAILURE() << "cannot open " << db_path.toStdString();
        return out;
    }
    SQLite::Statement query(*db, sql);
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            const SQLite::Column c = query.getColumn(i);
            row.append(c.isNull() ? QStringLiteral("NULL") : QString::fromUtf8(c.getText()));
        }
        out.push_back(row);
    }
    return out;
}

QString scalar(const QString& db_path, const char* sql)
{
    const auto r = rows(db_path, sql);
    // No row gives a null QString, whereas a NULL cell arrives from rows() as the text "NULL".
    return r.empty() || r.front().isEmpty() ? QString() : r.front().front();
}

void exec(const QString& db_path, const char* sql)
{
    auto db = core::open_database(db_path, core::DbOpen::ReadWrite);
    ASSERT_NE(db, nullptr) << db_path.toStdString();
    db->exec(sql);
}

void exec_sql(const TempProject& project, const QString& sql)
{
    // The temporary UTF-8 bytes live until the end of this full expression, so the pointer stays
    // valid for the whole call.
    exec(core::project_db_path(project.path()), sql.toUtf8().constData());
}

// The check does not stop the test, so the caller still receives the result's value after a failed
// read.
core::Json read_json(const QString& path)
{
    const core::JsonReadResult r = core::read_json_file(path);
    EXPECT_TRUE(r.ok()) << path.toStdString() << ": " << r.error.toStdString();
    return r.value;
}

QStringList log_lines(const TempProject& project)
{
    return QString::fromUtf8(project.read(QStringLiteral("logs/project_log.log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList event_messages(const TempProject& project)
{
    QStringList messages;
    for (const QString& line : log_lines(project)) {
        const int at = int(line.indexOf(QStringLiteral(" [INFO] ")));
        // Lines without the marker (-1) and lines with nothing before it (0) are skipped. The
        // marker is 8 characters long: in "T [INFO] Saved" it is found at 1, and the message
        // starts at 9.
        if (at > 0) {
            messages << line.mid(at + 8);
        }
    }
    return messages;
}

TestProject::TestProject()
{
    m_dir.make_layout();
    EXPECT_TRUE(core::init_project_db(m_dir.path()));
}

// m_dir has to stay declared before m_ids, since members are initialised in declaration order and
// make_project needs the folder.
TestProject::TestProject(int shot_count, const ProjectFixtureOptions& options)
    : m_ids(make_project(m_dir, shot_count, options))
{
}

TestProject::TestProject(const QList<FixtureShot>& shots, const ProjectFixtureOptions& options)
    : m_ids(make_project(m_dir, shots, options))
{
}

QString TestProject::db() const
{
    return core::project_db_path(m_dir.path());
}

void TestProject::write_png(const QString& relative, int width, int height) const
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    testing_support::write_png(m_dir.file(relative), width, height);
}

qint64 TestProject::add_shot(const QString& name, std::optional<qint64> order, const QString& section)
{
    SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(db, "INSERT INTO shots (order_number, shot_name, section) VALUES (?, ?, ?)");
    if (order) {
        insert.bind(1, static_cast<int64_t>(*order));
    } else {
        // Binding an index without a value stores NULL, which gives a shot that has no order
        // number.
        insert.bind(1);
    }
    insert.bind(2, name.toStdString());
    insert.bind(3, section.toStdString());
    insert.exec();
    return db.getLastInsertRowid();
}

// The name goes into the SQL text as it stands, so it must not contain an apostrophe; add_shot
// binds its values and has no such limit.
void TestProject::add_shot_with_id(qint64 id, const QString& name, qint64 order)
{
    exec(QStringLiteral("INSERT INTO shots (shot_id, order_number, shot_name, section) VALUES (%1, %2, '%3', 'Intro')")
             .arg(id)
             .arg(order)
             .arg(name));
}

// Shot 3 with "base_image" and "a.png" gives the id "id-3-base_image-a.png" and the path
// "media/3/a.png"; take_starred needs that id. With make_file false the row names a file that this
// call does not create.
void TestProject::add_take(qint64 shot_id, const QString& take_type, const QString& file_name, bool make_file)
{
    const QString rel = QStringLiteral("media/%1/%2").arg(shot_id).arg(file_name);
    exec(QStringLiteral(
             "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES ('%1', %2, '%3', '%4', 0)")
             .arg(QStringLiteral("id-%1-%2-%3").arg(shot_id).arg(take_type, file_name))
             .arg(shot_id)
             .arg(take_type, rel));
    if (make_file) {
        write(rel, QByteArray());
    }
}

void TestProject::exec(const QString& sql)
{
    SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READWRITE);
    db.exec(sql.toStdString());
}

// The query must yield a row, as SELECT COUNT(*) does; reading a column without one throws.
qint64 TestProject::count(const QString& sql) const
{
    SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql.toStdString());
    q.executeStep();
    return q.getColumn(0).getInt64();
}

QStringList TestProject::column(const QString& sql) const
{
    SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql.toStdString());
    QStringList out;
    while (q.executeStep()) {
        out << (q.getColumn(0).isNull() ? QStringLiteral("<NULL>") : QString::fromUtf8(q.getColumn(0).getText()));
    }
    return out;
}

QString TestProject::text(const QString& sql) const
{
    const QStringList values = column(sql);
    return values.isEmpty() ? QString() : values.front();
}

QString TestProject::shot_text(qint64 shot_id, const char* column) const
{
    SQLite::Database d(db().toStdString(), SQLite::OPEN_READWRITE);
    // A parameter can stand for a value but not for a column name, so the name is joined into the
    // text and only the id is bound.
    SQLite::Statement q(d, std::string("SELECT ") + column + " FROM shots WHERE shot_id = ?");
    q.bind(1, static_cast<int64_t>(shot_id));
    if (!q.executeStep()) {
        return QStringLiteral("<missing>");
    }
    return q.getColumn(0).isNull() ? QStringLiteral("<null>") : QString::fromStdString(q.getColumn(0).getString());
}

int TestProject::take_starred(const QString& take_id) const
{
    SQLite::Database d(db().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement q(d, "SELECT starred FROM takes WHERE take_id = ?");
    q.bind(1, take_id.toStdString());
    // A NULL in the column reads as 0, so only -1 tells that the take is absent.
    return q.executeStep() ? q.getColumn(0).getInt() : -1;
}

void TestProject::lock_elsewhere() const
{
    // Used only to ask where the lock file belongs; the lock itself is written by hand to carry a
    // foreign owner.
    core::ProjectLockManager manager;
    QFile f(manager.get_lock_file_path(path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"locked_by\": \"someone@elsewhere\", \"process_id\": 1, \"hostname\": \"elsewhere-host\", "
            "\"locked_at\": \"2026-01-01T00:00:00Z\"}");
}

QStringList TestProject::media_tree() const
{
    QStringList out;
    const QString root = file(QStringLiteral("media"));
    // Hidden and System also bring in dot files and broken links, so leftovers of that kind show
    // up in a comparison; folders are listed too, even empty ones.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(root).relativeFilePath(it.next());
    }
    // The iterator promises no order, so two listings of the same tree compare equal only once
    // sorted.
    out.sort();
    return out;
}

} // namespace testing_support
