#pragma once

#include "core/base/cancel_check.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// The project archive: a zip file of the project folder, one deflated entry per file under the
// project folder's name, written entry by entry so that a worker can report each file and stop
// within a file. Plain logic: no widget; the listing and the writing may run on a worker.
namespace project::exports
{

struct ArchiveEntry
{
    QString path;     // the file on disk (a name as name_from_local gives it)
    QString arcname;  // its name in the archive, with "/" between the parts (likewise)
    qint64 size = -1; // as listed; -1 when not known
};

struct ArchiveListOptions
{
    // A folder whose path below the project folder contains one of these words is left out with
    // everything below it.
    QStringList excluded_words{QStringLiteral("archives"), QStringLiteral("backups")};
    // Entry names begin with the project folder's name ("MyFilm/data/shots.db").
    bool under_project_name = true;
    core::CancelCheck cancelled; // asked after each folder: the list stops where it got to
};

// Every file of the project folder in the order of a top-down walk, outside the excluded folders.
// Links inside the project are followed into what they lead to, folders included, and each
// resolved folder is listed once: under a path through media/ when one reaches it (the take rows
// name their files there), else under its real path inside the project when it lies there, else
// under the path through the fewest links (see walk_following_links). Names are kept as the bytes
// the file system holds, valid UTF-8 or not (name_from_local). `archive_path` itself stays
// out (an archive saved into the project does not read itself in), and so does the lock file of
// this very process (it says that the running program has the project open). What cannot be
// archived is left out and named in `left_out`, one "Warning: Could not archive ..." line each: a
// link that leads to the project, to a folder above it or back to a folder on the way down (a
// loop), a link to a folder that is archived under another path or left out with an excluded
// folder, a link that leads to nothing, anything that is not a regular file (a named pipe, a
// socket, a device), a folder that cannot be listed, and the temporary file of an archive that a
// crash cut off beside its target (named "<name>.zip.XXXXXX" and holding a zip file without its
// end record). Opens no file but the lock file and those so named.
std::vector<ArchiveEntry> archive_file_list(const QString& project_path, const QString& archive_path,
                                            const ArchiveListOptions& options = {}, QStringList* left_out = nullptr);

struct ArchiveOutcome
{
    bool completed = false; // the archive was written to its end (single files may be missing)
    bool cancelled = false; // stopped; the archive holds the files added so far
    bool discarded = false; // cancelled while the program closes: nothing was kept
    int archived = 0;       // files added
    // A cancelled archive leaves `archive_path` as it was; the files added so far are kept in a zip
    // of its own beside it, `partial_path` ("<name>.partial.zip"), or `partial_error` says why not.
    // Nothing is kept when no file was added.
    QString partial_path;
    QString partial_error;
    QStringList warnings; // "Warning: Could not archive file <path>: <error>", one per file left out
    QString error;        // why the archive could not be made or finished
};

struct ArchiveWriteOptions
{
    // Ends the whole archive at the first file that cannot be added (error set), instead of
    // leaving that file out with a warning.
    bool stop_at_first_failure = false;
    // Before each file: its number (files added + 1) and its name.
    std::function<void(int number, const QString& name)> on_file;
    // Asked before each file and each piece of a file, here and on the compressing threads: a
    // cancel takes effect within a piece (a MiB), and the file being added stays out.
    core::CancelCheck cancelled;
    // Asked once a cancel was seen: true keeps nothing of the files added so far (the program is
    // closing).
    core::CancelCheck discard_on_cancel;
};

// Writes the zip file at `archive_path`: deflate at the library's default level, the files'
// modification times in local time (a file from before 1980 or after 2107, which a zip entry
// cannot hold, is left out like an unreadable one; so is an entry that is no longer a regular
// file), the Zip64 extensions wherever the entry count, a size or an offset needs them. Files up
// to 16 MiB are deflated on a few threads at once, larger ones in pieces by the writer; entries
// follow the list's order. A file that fails part-way is taken back out of the zip, so the zip
// never holds a cut-short file; so is a file whose size or modification time after its read
// differ from those at its open ("the file changed while it was archived"). A write that fails
// gives the system's reason ("No space left on device"). The zip is written to an unnamed file in
// the target's folder, which takes the target's place only when the archive is whole: a failure,
// a cancel or a kill leaves a file that was at `archive_path` whole and no temporary file behind
// (a cancel keeps its files in `partial_path`, unless the program is closing). Where the file
// system has no unnamed files, the zip goes to "<archive_path>.XXXXXX", removed on a failure or
// cancel; only a kill leaves it, and the listing does not pack it.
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
