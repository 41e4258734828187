#pragma once

#include "core/base/cancel_check.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// The project archive: a zip file of the project folder, one deflated entry per file under the
// project folder's name, written entry by entry in chunks so that a worker can report each file
// and stop between files. Plain logic: no widget; the file list is made on the caller's thread,
// the writing may run on a worker.
namespace project::exports
{

struct ArchiveEntry
{
    QString path;    // the file on disk
    QString arcname; // its name in the archive, with "/" between the parts
};

struct ArchiveListOptions
{
    // A folder whose path below the project folder contains one of these words is left out with
    // everything below it.
    QStringList excluded_words{QStringLiteral("archives"), QStringLiteral("backups")};
    // Entry names begin with the project folder's name ("MyFilm/data/shots.db").
    bool under_project_name = true;
};

// Every file of the project folder in the order of a top-down walk, outside the excluded folders.
// Links inside the project are followed into what they lead to, folders included (their files are
// listed under the link's path); `archive_path` itself stays out (an archive saved into the project
// does not read itself in). What cannot be archived is left out and named in `left_out`, one
// "Warning: Could not archive ..." line each: a link that leads back into a folder above it, a link
// that leads to nothing, and anything that is not a regular file (a named pipe, a socket, a
// device) and a folder that cannot be listed. Opens no file.
std::vector<ArchiveEntry> archive_file_list(const QString& project_path, const QString& archive_path,
                                            const ArchiveListOptions& options = {}, QStringList* left_out = nullptr);

struct ArchiveOutcome
{
    bool completed = false; // the archive was written to its end (single files may be missing)
    bool cancelled = false; // stopped between two files; the archive holds the files added so far
    bool discarded = false; // cancelled and not written: `archive_path` was left as it was
    int archived = 0;       // files added
    QStringList warnings;   // "Warning: Could not archive file <path>: <error>", one per file left out
    QString error;          // why the archive could not be made or finished
};

struct ArchiveWriteOptions
{
    // Ends the whole archive at the first file that cannot be added (error set), instead of
    // leaving that file out with a warning.
    bool stop_at_first_failure = false;
    // Before each file: its number (files added + 1) and its name.
    std::function<void(int number, const QString& name)> on_file;
    core::CancelCheck cancelled; // asked before each file
    // Asked once a cancel was seen: true leaves `archive_path` as it was (the program is closing).
    core::CancelCheck discard_on_cancel;
};

// Writes the zip file at `archive_path`: deflate at the library's default level, the files'
// modification times in local time (a file from before 1980, which a zip entry cannot hold, is left
// out like an unreadable one; so is an entry that is no longer a regular file), Zip64 where a size
// or the entry count needs it. The zip is written to a temporary file beside `archive_path` and
// renamed over it once closed, also after a cancel (it then holds the files added so far); a
// failure, or a cancel with `discard_on_cancel`, removes the temporary file, and a file that was at
// `archive_path` before stays whole.
ArchiveOutcome write_archive(const QString& archive_path, const std::vector<ArchiveEntry>& entries,
                             const ArchiveWriteOptions& options = {});

// What the archive's progress display and its worker share: the file being added, and the
// cancellation. The worker writes, the GUI thread reads.
struct ArchiveControl
{
    std::atomic_bool cancel{false};
    std::atomic_bool discard{false}; // with `cancel`: the program is closing, write nothing
    std::atomic_int number{0};
    std::atomic_bool update_posted{false};
    QMutex mutex;
    QString name; // under `mutex`
};

} // namespace project::exports
