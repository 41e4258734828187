/*
 * Builds small projects on disk for the clean-up tests: rows for shots, takes and assets, media
 * files of a chosen size, and readers for the rows, the sizes and the log. Each database helper
 * opens its own connection and closes it on return, so no connection stays open between calls.
 * Rows and files are written by separate steps, which lets a test make a row without a file or a
 * file without a row. A second class keeps one file from being deleted while it lives and undoes
 * that in its destructor.
 */
#include "tests/cleanup/cleanup_fixture.h"

#include "core/base/database.h"
#include "tests/support/media_files.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cleanup_testing
{
namespace
{

void bind_optional(SQLite::Statement& statement, int index, const std::optional<QString>& value)
{
    // A missing value is stored as NULL, which bind() with only an index does, and so stays
    // distinct from an empty text.
    if (value) {
        core::bind_text(statement, index, *value);
    } else {
        statement.bind(index);
    }
}

bool set_immutable(const QString& path, bool on)
{
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    // The flags are read first and written back with only the immutable bit changed, so the file's
    // other flags survive. Either call fails on a file system without such flags, and setting this
    // bit also needs privilege; the result is then false.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

testing_support::ProjectFixtureOptions without_takes()
{
    testing_support::ProjectFixtureOptions options;
    options.with_takes = false;
    return options;
}

Project::Project(int shots, const testing_support::ProjectFixtureOptions& options)
    : m_ids(testing_support::make_project(m_dir, shots, options))
{
}

SQLite::Database Project::db() const
{
    // Opened without the create flag, so a missing database throws instead of being replaced by an
    // empty one.
    return SQLite::Database(core::project_db_path(path()).toStdString(), SQLite::OPEN_READWRITE);
}

qint64 Project::add_shot(const std::optional<QString>& name) const
{
    SQLite::Database d = db();
    SQLite::Statement insert(d, "INSERT INTO shots (order_number, shot_name, section) VALUES (1, ?, 'Intro')");
    bind_optional(insert, 1, name);
    insert.exec();
    // SQLite keeps the last row id per connection, so it has to be asked of the connection that
    // did the insert.
    return d.getLastInsertRowid();
}

void Project::add_take(const QString& take_id, qint64 shot_id, const std::optional<QString>& take_type,
                       const std::optional<QString>& file_path) const
{
    SQLite::Database d = db();
    SQLite::Statement insert(
        d, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES (?, ?, ?, ?, 0)");
    core::bind_text(insert, 1, take_id);
    insert.bind(2, static_cast<int64_t>(shot_id));
    bind_optional(insert, 3, take_type);
    bind_optional(insert, 4, file_path);
    insert.exec();
}

void Project::add_asset(const std::optional<QString>& name, const QString& asset_type, const QString& file_path) const
{
    SQLite::Database d = db();
    SQLite::Statement count(d, "SELECT COUNT(*) FROM assets");
    count.executeStep();
    SQLite::Statement insert(d, "INSERT INTO assets (id_key, asset_name, asset_type, file_path, starred) "
                                "VALUES (?, ?, ?, ?, 0)");
    // The number is the row count plus one, padded to four digits: with three assets stored the
    // next is asset_0004. It is unique only while no asset row has been deleted.
    core::bind_text(insert, 1,
                    QStringLiteral("asset_%1").arg(count.getColumn(0).getInt() + 1, 4, 10, QLatin1Char('0')));
    bind_optional(insert, 2, name);
    core::bind_text(insert, 3, asset_type);
    core::bind_text(insert, 4, file_path);
    insert.exec();
}

QString Project::add_take_with_file(qint64 shot_id, const QString& take_id, const char* take_type, const QString& name,
                                    int bytes) const
{
    // The path is relative to the project: shot 3 and a.mp4 give media/3/a.mp4. With NO_FILE the
    // row still names this path, but nothing is written there.
    const QString rel = QStringLiteral("media/%1/%2").arg(shot_id).arg(name);
    add_take(take_id, shot_id, QLatin1String(take_type), rel);
    if (bytes != NO_FILE) {
        write(rel, bytes);
    }
    return rel;
}

void Project::add_empty_takes(qint64 shot_id, const QString& prefix, const char* take_type,
                              const QStringList& names) const
{
    SQLite::Database d = db();
    // One transaction covers all the rows, so a long list costs a single commit. If an insert
    // throws, the rows are rolled back, but files already written stay.
    SQLite::Transaction rows(d);
    SQLite::Statement insert(
        d, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES (?, ?, ?, ?, 0)");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString rel = QStringLiteral("media/%1/%2").arg(shot_id).arg(names.at(i));
        core::bind_text(insert, 1, prefix + QString::number(i));
        insert.bind(2, static_cast<int64_t>(shot_id));
        core::bind_text(insert, 3, QLatin1String(take_type));
        core::bind_text(insert, 4, rel);
        insert.exec();
        // A statement that has run must be reset before it can take new values and run again.
        insert.reset();
        write(rel, 0);
    }
    rows.commit();
}

bool Project::has_take(const QString& take_id) const
{
    SQLite::Database d = db();
    SQLite::Statement query(d, "SELECT COUNT(*) FROM takes WHERE take_id = ?");
    core::bind_text(query, 1, take_id);
    return query.executeStep() && query.getColumn(0).getInt() > 0;
}

int Project::take_count() const
{
    SQLite::Database d = db();
    SQLite::Statement query(d, "SELECT COUNT(*) FROM takes");
    // The -1 marks a query that gave no row, so it cannot be mistaken for an empty table.
    return query.executeStep() ? query.getColumn(0).getInt() : -1;
}

void Project::write(const QString& relative, int bytes) const
{
    m_dir.write(relative, QByteArray(bytes, 'x'));
}

void Project::write_png(const QString& relative) const
{
    testing_support::write_png(file(relative));
}

qint64 Project::size(const QString& relative) const
{
    // QFileInfo gives 0 for a missing file as well, so a size of 0 does not prove that the file
    // exists.
    return QFileInfo(file(relative)).size();
}

QStringList Project::log_lines() const
{
    return QString::fromUtf8(m_dir.read(QStringLiteral("logs/project_log.log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool Project::logged(const QString& fragment) const
{
    return count_logged(fragment) > 0;
}

int Project::count_logged(const QString& fragment) const
{
    int count = 0;
    // Counts lines, not occurrences: a line that holds the fragment twice adds one. The log is
    // read again on each call, so new lines are seen.
    for (const QString& line : log_lines()) {
        count += line.contains(fragment) ? 1 : 0;
    }
    return count;
}

UndeletableFile::UndeletableFile(const QString& path) : m_path(path)
{
    m_immutable = set_immutable(path, true);
    // Deleting a file needs write permission on its folder, not on the file, so the fallback makes
    // the folder read-only. Root ignores permission bits, so for root only the immutable flag can
    // work.
    if (!m_immutable && geteuid() != 0) {
        m_read_only_folder = ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0555) == 0;
    }
}

UndeletableFile::~UndeletableFile()
{
    // Undoes only what the constructor managed to do. This object must go before the project
    // folder is removed, or the file would block that removal too.
    if (m_immutable) {
        set_immutable(m_path, false);
    }
    if (m_read_only_folder) {
        ::chmod(QFile::encodeName(QFileInfo(m_path).path()).constData(), 0755);
    }
}

} // namespace cleanup_testing
