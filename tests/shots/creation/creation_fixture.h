/*
 * Sets up a temporary project with its folders and database schema and gives tests short calls to
 * seed it and read it back. File paths are relative to the project root. The SQL helpers open a
 * connection of their own for the length of one call, so the fixture holds no database handle
 * while the code under test runs. Seeding goes straight to the database without asking for the
 * project lock, which lets a test change data even after lock_elsewhere().
 */
#pragma once

#include "core/base/database.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/project_db.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <optional>

// A real project for the creation and bulk tests: the folder layout and the database schema,
// plus small helpers to add rows and read them back.
namespace creation_testing
{

class TestProject
{
public:
    TestProject()
    {
        m_tmp.make_layout();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and can't be
        // used in a constructor.
        EXPECT_TRUE(core::init_project_db(m_tmp.path()));
    }

    QString path() const { return m_tmp.path(); }
    QString db() const { return core::project_db_path(m_tmp.path()); }
    QString file(const QString& relative) const { return m_tmp.file(relative); }
    bool exists(const QString& relative) const { return QFileInfo::exists(m_tmp.file(relative)); }
    void write(const QString& relative, const QByteArray& bytes) const { m_tmp.write(relative, bytes); }
    QByteArray read(const QString& relative) const { return m_tmp.read(relative); }
    void mkdir(const QString& relative) const { m_tmp.mkdir(relative); }

    // Inserts a shot row directly; returns its id.
    qint64 add_shot(const QString& name, std::optional<qint64> order, const QString& section = QStringLiteral("Intro"))
    {
        SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(db, "INSERT INTO shots (order_number, shot_name, section) VALUES (?, ?, ?)");
        if (order) {
            insert.bind(1, static_cast<int64_t>(*order));
        } else {
            // Binding an index without a value stores NULL, which gives a shot without an order
            // number.
            insert.bind(1);
        }
        insert.bind(2, name.toStdString());
        insert.bind(3, section.toStdString());
        insert.exec();
        // The last row id belongs to the connection, so it has to be read from the one that did
        // the insert.
        return db.getLastInsertRowid();
    }

    // Inserts a shot with an explicit id.
    void add_shot_with_id(qint64 id, const QString& name, qint64 order)
    {
        // The name goes into the SQL text as it is, so it must not contain a single quote;
        // add_shot() binds its values and takes any name.
        exec(QStringLiteral("INSERT INTO shots (shot_id, order_number, shot_name, section) VALUES (%1, %2, '%3', 'Intro')")
                 .arg(id)
                 .arg(order)
                 .arg(name));
    }

    // A takes row plus its (empty) file.
    void add_take(qint64 shot_id, const QString& take_type, const QString& file_name, bool make_file = true)
    {
        const QString rel = QStringLiteral("media/%1/%2").arg(shot_id).arg(file_name);
        // The id is made from shot, type and file name, as in id-1-base_image-base_01.png, so
        // adding the same take twice gives the same id. Takes start out unstarred.
        exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES ('%1', %2, '%3', '%4', 0)")
                 .arg(QStringLiteral("id-%1-%2-%3").arg(shot_id).arg(take_type, file_name))
                 .arg(shot_id)
                 .arg(take_type, rel));
        // Without the file the row points at nothing, which is how a test sets up a missing take.
        if (make_file) {
            write(rel, QByteArray());
        }
    }

    void exec(const QString& sql)
    {
        SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql.toStdString());
    }

    // Reads the first column of the first row as a number, so it serves for ids and flags as well
    // as for COUNT(*). The query has to return a row, since reading a column without one throws; a
    // NULL reads as 0.
    qint64 count(const QString& sql) const
    {
        SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, sql.toStdString());
        q.executeStep();
        return q.getColumn(0).getInt64();
    }

    // The first column of every row, as text ("<NULL>" for NULL).
    QStringList column(const QString& sql) const
    {
        SQLite::Database db(this->db().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, sql.toStdString());
        QStringList out;
        while (q.executeStep()) {
            out << (q.getColumn(0).isNull() ? QStringLiteral("<NULL>") : QString::fromUtf8(q.getColumn(0).getText()));
        }
        return out;
    }

    // An empty result gives a null string, while a stored NULL gives "<NULL>", so the two can be
    // told apart.
    QString text(const QString& sql) const
    {
        const QStringList values = column(sql);
        return values.isEmpty() ? QString() : values.front();
    }

    // A lock file that names another owner, so own writes are refused.
    void lock_elsewhere() const
    {
        core::ProjectLockManager manager;
        // The path comes from the lock manager itself, so the file lies where the code under test
        // looks for it.
        QFile f(manager.get_lock_file_path(path()));
        // A failed assertion leaves only this helper; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"locked_by\": \"someone@elsewhere\", \"process_id\": 1, \"hostname\": \"elsewhere-host\", "
                "\"locked_at\": \"2026-01-01T00:00:00Z\"}");
    }

    QString log() const { return QString::fromUtf8(read(QStringLiteral("logs/project_log.log"))); }

    // Every entry below media/ (relative paths), for before/after comparisons.
    QStringList media_tree() const
    {
        QStringList out;
        const QString root = file(QStringLiteral("media"));
        // Hidden and System are needed for a full listing: without System, Qt leaves out dangling
        // links. Links to folders are listed but not entered, as FollowSymlinks is not set.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            out << QDir(root).relativeFilePath(it.next());
        }
        // The iterator promises no order, and the lists are compared entry by entry.
        out.sort();
        return out;
    }

private:
    testing_support::TempProject m_tmp;
};

} // namespace creation_testing
