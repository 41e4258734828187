#pragma once

#include <QByteArray>
#include <QString>

// Atomic file writes: the JSON files, the lock file, replaced media files, thumbnails and reports
// are written whole or not at all.
namespace core
{

// Whether an atomic write waits for its bytes to reach the disk before its rename.
enum class Flush {
    ToDisk, // a power cut leaves the old file or the new one
    // No flush (each costs milliseconds), for a file whose loss at a power cut costs nothing: a
    // report, or a backup copy of a file that stays in place. A kill or a failure still leaves the
    // old file or the new one whole; only a power cut may leave the new one empty.
    None,
};

// Writes bytes atomically; a failure leaves the old file whole. Creates the parent folder. The
// bytes go to a temporary file in the same folder (an unnamed one where the file system has them,
// named only once it is whole and, unless `flush` is None, synced), which is renamed over the
// target; an existing target keeps its permissions, a symbolic link is written through to its
// target, and a directory or a read-only file is refused. A writer killed before its rename can leave its temporary
// ".<name>.<8 hex digits>.zepra-tmp"; the next write (or JSON read) of the file removes every such
// leftover that no live writer holds (each holds a lock on its own until the rename).
bool write_file_atomic(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                       Flush flush = Flush::ToDisk);
// Removes what writers of `path` killed before their rename left beside it: every temporary of the
// file that no live writer holds. The JSON reads call it, so that a leftover goes at the next read
// of its file as well.
void remove_stale_temporaries(const QString& path);
// Tests only: false makes writes use the named temporary they use where the file system has no
// unnamed files.
void set_unnamed_temporaries_for_testing(bool allowed);

} // namespace core
