/*
 * Puts empty media files for a shot on disk and inserts the matching takes rows. Each folder and
 * file made on the way is recorded in the CreatedMedia passed along, because a database rollback
 * does not reach the disk. write_placeholder_takes joins the two halves: the transaction undoes
 * the rows and remove_all the media. Whoever calls create_placeholder_takes or PlaceholderWriter
 * directly has to arrange both.
 */
#include "core/store/placeholder_takes.h"

#include "core/base/clock.h"
#include "core/base/error_text.h"
#include "core/base/file_copy.h"
#include "core/base/safe_paths.h"
#include "core/base/take_id.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core
{
namespace
{

// Being noreturn, it can end a function that returns a value, as in shot_folder, with no return
// after it.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The project's media/ folder, made when asked; it must be a folder inside the project.
QString media_folder(const QString& project_path, qint64 shot_id, MediaFolder mode, CreatedMedia& created)
{
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    const QFileInfo info(media);
    // exists() follows links, so a dangling link reads as absent; the isSymLink() test keeps it
    // out of this branch and leaves it to the folder check below.
    if (!info.exists() && !info.isSymLink()) {
        if (mode == MediaFolder::MustExist) {
            fail(QStringLiteral("No such file or directory: '%1'")
                     .arg(native(QDir(media).filePath(QString::number(shot_id)))));
        }
        if (!QDir().mkpath(media)) {
            fail(QStringLiteral("Cannot create folder '%1'").arg(native(media)));
        }
        // Recorded only when made here, so taking back a failure leaves a media/ that was already
        // there.
        created.add_folder(media);
    }
    // A fresh QFileInfo is needed: `info` may still hold the answer from before the folder was
    // made.
    if (!QFileInfo(media).isDir() || !is_inside(project_path, media)) {
        fail(QStringLiteral("The media folder is not a folder inside the project: %1").arg(native(media)));
    }
    return media;
}

// media/<shot_id>/, made when missing; a folder left behind under the id is used as it is, but
// never through a symbolic link: the placeholders would be written wherever it points. The make
// comes first, so a new folder costs one system call; only a name already taken is looked at.
QString shot_folder(const QString& media, qint64 shot_id, CreatedMedia& created)
{
    const QString folder = QDir(media).filePath(QString::number(shot_id));
    const QByteArray name = QFile::encodeName(folder);
    // mkdir makes one level only, so media/ must already exist; the process's umask narrows the
    // 0777.
    if (::mkdir(name.constData(), 0777) == 0) {
        created.add_folder(folder);
        return folder;
    }
    struct stat status = {};
    // errno is tested before lstat runs, which could overwrite it. lstat describes the link
    // itself, where stat would describe its target.
    if (errno == EEXIST && ::lstat(name.constData(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            fail(QStringLiteral("Cannot create folder '%1': a symbolic link stands in its place").arg(native(folder)));
        }
        if (S_ISDIR(status.st_mode)) {
            return folder;
        }
    }
    // Reached when mkdir failed for another reason, when lstat failed, or when something other
    // than a folder holds the name.
    fail(QStringLiteral("Cannot create folder '%1'").arg(native(folder)));
}

} // namespace

std::vector<PlaceholderTake> first_placeholder_takes(bool star_base_image)
{
    // The id names are left empty, so both video files yield video_01; only their take types keep
    // the inputs of the two take ids apart.
    return {
        {QStringLiteral("base_01.png"), QLatin1String(TAKE_BASE_IMAGE), star_base_image},
        {QStringLiteral("video_01.mp4"), QLatin1String(TAKE_FINAL_VIDEO), false},
        {QStringLiteral("video_01.png"), QLatin1String(TAKE_VIDEO_WORKFLOW), false},
    };
}

bool CreatedMedia::remove_all(QString* error)
{
    bool ok = true;
    // A file that is already gone counts as removed. The loop goes on after a failure, so `error`
    // ends up with the last one.
    for (auto it = m_files.crbegin(); it != m_files.crend(); ++it) {
        if (QFileInfo::exists(*it) && !QFile::remove(*it)) {
            ok = false;
            if (error) {
                *error = QStringLiteral("cannot remove %1").arg(*it);
            }
        }
    }
    // Newest first takes the inner folder before the outer: with media and media/7 recorded,
    // media/7 goes first.
    for (auto it = m_folders.crbegin(); it != m_folders.crend(); ++it) {
        QString folder_error;
        if (QFileInfo::exists(*it) && !remove_tree_no_follow(*it, &folder_error)) {
            ok = false;
            if (error) {
                *error = folder_error;
            }
        }
    }
    // The record is emptied even after a failure, so a second call has nothing left to try.
    forget();
    return ok;
}

void CreatedMedia::forget()
{
    m_folders.clear();
    m_files.clear();
}

bool ensure_placeholder_file(const QString& path, bool* created, QString* error)
{
    if (created) {
        *created = false;
    }
    const auto failed = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    // One exclusive create: it never follows a link in the file's place (it finds the name taken),
    // and only a taken name costs a look at what stands there.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        if (created) {
            *created = true;
        }
        return true;
    }
    // Saved at once because lstat may change errno, and the text should give the reason the create
    // failed.
    const int open_error = errno;
    struct stat status = {};
    if (open_error != EEXIST || ::lstat(name.constData(), &status) != 0) {
        return failed(qt_error_string(open_error));
    }
    if (S_ISLNK(status.st_mode)) {
        return failed(QStringLiteral("a symbolic link stands in its place"));
    }
    if (!S_ISREG(status.st_mode)) {
        return failed(QStringLiteral("it exists and is not a file"));
    }
    // `created` stays false here, so the caller does not record the file and a later cleanup keeps
    // it.
    return touch_file_times(path, error);
}

void create_placeholder_takes(SQLite::Database& db, const QString& project_path, qint64 shot_id,
                              const std::vector<PlaceholderTake>& takes, const PlaceholderOptions& options,
                              CreatedMedia& created)
{
    // The writer lives for this one call, so media/ is checked anew each time.
    PlaceholderWriter(db, project_path, options, created).write(shot_id, takes);
}

PlaceholderWriter::PlaceholderWriter(SQLite::Database& db, const QString& project_path,
                                     const PlaceholderOptions& options, CreatedMedia& created)
    : m_project_path(project_path), m_options(options), m_created(created), m_insert(db, options.conflict)
{
}

PlaceholderWriter::~PlaceholderWriter() = default;

void PlaceholderWriter::write(qint64 shot_id, const std::vector<PlaceholderTake>& takes)
{
    // Filled only once media_folder has succeeded; after a throw it is still empty and the next
    // write checks again.
    if (m_media.isEmpty()) {
        m_media = media_folder(m_project_path, shot_id, m_options.media, m_created);
    }
    const QString folder = shot_folder(m_media, shot_id, m_created);
    // All files come before the first row, so a file that cannot be made ends the call with no row
    // inserted for this shot.
    for (const PlaceholderTake& take : takes) {
        const QString path = native(QDir(folder).filePath(take.file_name));
        bool made = false;
        QString error;
        if (!ensure_placeholder_file(path, &made, &error)) {
            fail(QStringLiteral("Error creating file %1: %2").arg(path, error));
        }
        if (made) {
            m_created.add_file(path);
        }
    }
    for (const PlaceholderTake& take : takes) {
        Take row;
        // Only the last extension is dropped: video_01.mp4 gives video_01, and a.b.mp4 gives a.b.
        const QString id_name = take.id_name.isEmpty() ? QFileInfo(take.file_name).completeBaseName() : take.id_name;
        row.take_id = make_take_id(shot_id, take.take_type, id_name);
        row.shot_id = shot_id;
        row.take_type = take.take_type;
        // Stored relative to the project with forward slashes, as in media/7/base_01.png, unlike
        // the native path used on disk. The file name is filled in last, so a %1 inside it is not
        // replaced.
        row.file_path = QStringLiteral("media/%1/%2").arg(shot_id).arg(take.file_name);
        row.starred = take.starred ? 1 : 0;
        // Only a null text asks for the clock; an empty text that is not null would be stored as
        // it is.
        row.created_date = m_options.created_date.isNull() ? clock::utc_iso_micros() : m_options.created_date;
        m_insert.run(row);
    }
}

PlaceholderWrite write_placeholder_takes(const QString& project_path, qint64 shot_id,
                                         const std::vector<PlaceholderTake>& takes)
{
    PlaceholderWrite write;
    QString refusal;
    auto db = open_for_writing(project_path, &refusal);
    if (!db) {
        // Nothing has been made on disk yet, so this return needs no cleanup.
        write.error = QStringLiteral("Error creating media files: ") + refusal;
        return write;
    }
    CreatedMedia created;
    try {
        // Scoped to the try block, so on an exception its destructor has run before the handlers
        // and the removal of files below.
        ImmediateTransaction transaction(*db);
        PlaceholderOptions options;
        options.media = MediaFolder::CreateIfMissing;
        options.conflict = TakeConflict::Replace;
        create_placeholder_takes(*db, project_path, shot_id, takes, options, created);
        // A commit that throws goes to the handlers like any other failure, so `ok` is set only
        // after it.
        transaction.commit();
        write.ok = true;
        return write;
    } catch (const SQLite::Exception& e) {
        // The library's exception derives from std::runtime_error, so this handler must stand
        // before the general one.
        write.error = QStringLiteral("Error updating database: ") + error_text(e);
    } catch (const std::exception& e) {
        // The creator names the file it could not make; any other failure is the folder's.
        const QString error = error_text(e);
        write.error = error.startsWith(QLatin1String("Error creating file "))
                          ? error
                          : QStringLiteral("Error creating media files: ") + error;
    }
    // The result is not passed on: the caller gets the text of the failure that led here.
    created.remove_all();
    return write;
}

} // namespace core
