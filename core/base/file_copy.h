#pragma once

#include <QString>

class QFileDevice;

// Copies of files that never leave a half-written target: the bytes go to a temporary file in the
// target's folder, which is then renamed over the target. Used for backups, for the files that
// creation copies into the media tree and for replaced media files. Any thread.
namespace core
{

// What a copy takes over from its source besides the bytes.
enum class CopiedMetadata {
    None,                // the copy has the time of the copy; an existing target keeps its permission bits
    Times,               // the source's access and modification times
    TimesAndPermissions, // those times and the source's permission bits
};

// Copies `source` to `target` through a temporary file in the target's folder (no folder is
// created); a failure leaves an existing target whole and fills `error`.
bool copy_file_atomic(const QString& source, const QString& target, CopiedMetadata keep, QString* error = nullptr);

// Gives the bytes written so far to `file`, a file open for writing (a QSaveFile before its commit
// or cancel, say), a name of their own: a hard link to the same file where the file system allows
// it, else a copy through a temporary file in the folder of `name`. A file at `name` is never
// replaced: that fails like any other failure, with the reason in `error`. Afterwards `file` is
// only to be committed or cancelled.
bool link_open_file(QFileDevice& file, const QString& name, QString* error = nullptr);

// Sets a file's access and modification times to now.
bool touch_file_times(const QString& path, QString* error = nullptr);

} // namespace core
