/*
 * Numbers new placeholder takes after the highest ones in use, creates their files and stores
 * their rows. The write check and the opening of the database come first; then the rows are
 * scanned for the latest numbers, and the loop creates each file before storing its row. One
 * prepared insert serves the whole batch inside one transaction. Helpers report trouble by
 * throwing, and the functions that take a database or its path return it as text.
 */
#include "shots/creation/take_numbering.h"

#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/base/take_id.h"
#include "core/lock/own_write_check.h"
#include "shots/creation/placeholder_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots
{

namespace
{

struct TakeFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& text)
{
    throw TakeFailure(text.toStdString());
}

QString full_path_of(const QString& project_path, const QString& stored)
{
    // An absolute stored path is used unchanged. A relative one is resolved against the project:
    // "media/7/base_01.png" in "/p" becomes "/p/media/7/base_01.png".
    if (QFileInfo(stored).isAbsolute()) {
        return stored;
    }
    return QDir::toNativeSeparators(QDir(project_path).filePath(stored));
}

// Scans the matching rows and keeps the largest number found, or 0 when there is none, so that
// numbering starts at 1. One listed file that is absent ends the scan with an exception.
int latest_of_kind(SQLite::Database& db, const QString& project_path, std::optional<qint64> shot_id,
                   const QString& shot_name, const QString& take_type)
{
    std::unique_ptr<SQLite::Statement> query;
    if (shot_id) {
        query = std::make_unique<SQLite::Statement>(db, "SELECT file_path FROM takes WHERE shot_id = ? AND take_type = ?");
        query->bind(1, static_cast<int64_t>(*shot_id));
    } else {
        // Several shots may carry the same name; the rows of all of them count.
        query = std::make_unique<SQLite::Statement>(
            db, "SELECT t.file_path FROM takes t JOIN shots s ON t.shot_id = s.shot_id "
                "WHERE s.shot_name = ? AND t.take_type = ?");
        core::bind_text(*query, 1, shot_name);
    }
    // The take type is the second parameter in both queries, so one bind serves either.
    core::bind_text(*query, 2, take_type);
    int latest = 0;
    while (query->executeStep()) {
        if (query->getColumn(0).isNull()) {
            continue;
        }
        const QString stored = core::column_text(query->getColumn(0));
        const QString full = full_path_of(project_path, stored);
        if (!QFileInfo::exists(full)) {
            fail(QStringLiteral("File not found: %1. Please check file integrity.").arg(full));
        }
        // A file whose name carries no number had to exist but does not change the result. After
        // base_07 a later base_03 leaves 7 in place.
        if (const auto number = take_number_of_file(full); number && *number > latest) {
            latest = *number;
        }
    }
    return latest;
}

// Makes sure media/<shot_id>/ exists and the file is in it; returns the file's full path.
QString create_take_file(const QString& project_path, std::optional<qint64> shot_id, const QString& shot_name,
                         const QString& filename, QStringList& created_files)
{
    // This test also guards the caller, which dereferences the id for store_take only after this
    // function has returned.
    if (!shot_id) {
        fail(QStringLiteral("Cannot create take file: shot_id is None for shot '%1'").arg(shot_name));
    }
    const QString folder = QDir(project_path).filePath(QStringLiteral("media/%1").arg(*shot_id));
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(folder)));
    }
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(filename));
    bool created = false;
    QString error;
    if (!ensure_placeholder_file(path, &created, &error)) {
        fail(QStringLiteral("Error creating file %1: %2").arg(path, error));
    }
    // A file that existed before is only touched, so it is not listed as created.
    if (created) {
        created_files << path;
    }
    return path;
}

void store_take(SQLite::Statement& insert, qint64 shot_id, const QString& base_filename, const QString& take_type,
                const QString& filename)
{
    // The statement is reused for each row, and SQLite refuses new bindings on a statement that
    // has been stepped and not reset.
    insert.reset();
    // The id is built from the name without extension. video_04.png and video_04.mp4 therefore
    // pass the same name, and the take type tells their ids apart.
    core::bind_text(insert, 1, generate_uuid_take_id(shot_id, take_type, base_filename));
    insert.bind(2, static_cast<int64_t>(shot_id));
    core::bind_text(insert, 3, take_type);
    // The row holds a path relative to the project with forward slashes, not the native full path
    // used for the file.
    core::bind_text(insert, 4, QStringLiteral("media/%1/").arg(shot_id) + filename);
    insert.bind(5, 0);
    core::bind_text(insert, 6, core::clock::utc_iso_micros());
    insert.exec();
}

} // namespace

QString generate_uuid_take_id(qint64 shot_id, const QString& take_type, const QString& filename)
{
    return core::make_take_id(shot_id, take_type, filename);
}

QString take_number_text(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

std::optional<int> take_number_of_file(const QString& file_path)
{
    // Checked before toInt, which would also accept a sign as in "+7".
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // "video_12.png" splits into "video" and "12" and gives 12. "12.png" has a single part and
    // gives no value, and so does "base_01.v2.png", whose last part is "01.v2".
    const QStringList parts = QFileInfo(file_path).completeBaseName().split(QLatin1Char('_'));
    if (parts.size() < 2 || !digits.match(parts.last()).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int number = parts.last().toInt(&ok);
    // A run of digits too large for an int ends here, without a value.
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

std::optional<LatestTakeNumbers> get_latest_take_numbers(SQLite::Database& db, const QString& project_path,
                                                        std::optional<qint64> shot_id, const QString& shot_name,
                                                        QString* error)
{
    try {
        LatestTakeNumbers numbers;
        numbers.base_image = latest_of_kind(db, project_path, shot_id, shot_name, QStringLiteral("base_image"));
        numbers.final_video = latest_of_kind(db, project_path, shot_id, shot_name, QStringLiteral("final_video"));
        return numbers;
    } catch (const std::exception& e) {
        if (error) {
            *error = QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }
}

AddTakesResult add_placeholder_takes(const QString& project_path, const QString& db_path,
                                     std::optional<qint64> shot_id, const QString& shot_name, int count)
{
    AddTakesResult result;
    QString error;
    if (!core::check_own_write(project_path, &error)) {
        result.error = error;
        return result;
    }
    auto db = core::open_database(db_path, core::DbOpen::ReadWrite, &error);
    if (!db) {
        result.error = error;
        return result;
    }
    try {
        const auto latest = get_latest_take_numbers(*db, project_path, shot_id, shot_name, &error);
        if (!latest) {
            // Hands the text of the failed lookup to the catch block below, which fills the
            // result.
            fail(error);
        }
        // Rolls back when destroyed without a commit, so an exception in the loop leaves no new
        // rows. Files made until then stay on disk and stay listed in the result.
        SQLite::Transaction transaction(*db);
        // A row that meets an existing unique key replaces it instead of ending the batch.
        SQLite::Statement insert(*db, "INSERT OR REPLACE INTO takes (take_id, shot_id, take_type, file_path, starred, "
                                      "created_date) VALUES (?, ?, ?, ?, ?, ?)");
        // A count of zero or less skips the loop and still ends as a success without new takes.
        for (int i = 1; i <= count; ++i) {
            // With 3 as the latest base image, the first pass makes base_04.
            const QString base = QString(QStringLiteral("base_") + take_number_text(latest->base_image + i));
            create_take_file(project_path, shot_id, shot_name, QString(base + QStringLiteral(".png")),
                             result.created_files);
            store_take(insert, *shot_id, base, QStringLiteral("base_image"), QString(base + QStringLiteral(".png")));

            // Videos follow their own highest number, so base_04 may be made in the same pass as
            // video_10.
            const QString video = QString(QStringLiteral("video_") + take_number_text(latest->final_video + i));
            create_take_file(project_path, shot_id, shot_name, QString(video + QStringLiteral(".png")),
                             result.created_files);
            store_take(insert, *shot_id, video, QStringLiteral("video_workflow"), QString(video + QStringLiteral(".png")));
            create_take_file(project_path, shot_id, shot_name, QString(video + QStringLiteral(".mp4")),
                             result.created_files);
            store_take(insert, *shot_id, video, QStringLiteral("final_video"), QString(video + QStringLiteral(".mp4")));
        }
        transaction.commit();
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace shots
