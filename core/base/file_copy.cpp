/*
 * Copies files by writing a temporary file and renaming it over the target, and gives still open
 * files a second name. copy_file_atomic() and the fallback of link_open_file() share save_copy(),
 * which streams the bytes and commits only after a successful flush. Times and permissions are
 * applied by path once the renamed file is in place. Failures return false and put the reason in
 * the optional error string.
 */
#include "core/base/file_copy.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace core
{
namespace
{

QString errno_text(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A null `error` means the caller does not want the reason.
void set_error(QString* error, const QString& reason, const QString& path)
{
    if (error) {
        *error = QStringLiteral("%1: '%2'").arg(reason, path);
    }
}

// times[0] is the access time and times[1] the modification time, as utimensat() expects.
bool set_times(const QString& path, const struct timespec times[2], QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::utimensat(AT_FDCWD, native.constData(), times, 0) != 0) {
        set_error(error, errno_text(errno), path);
        return false;
    }
    return true;
}

bool copy_bytes(QFile& in, QSaveFile& out, QString* error)
{
    // 1 << 20 is 1048576 bytes, which bounds the memory used: a file of 2.5 MiB takes three
    // rounds.
    constexpr qint64 CHUNK = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(CHUNK);
        // The read error needs its own test: a failed read gives an empty array, whose write of 0
        // bytes would match its size.
        if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size()) {
            if (error) {
                *error = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
            }
            return false;
        }
    }
    // Flushed here: commit() does not notice a failed flush of its buffer (a full disk) and would
    // rename a cut-short copy over the target.
    if (!out.flush()) {
        set_error(error, out.errorString(), out.fileName());
        return false;
    }
    return true;
}

bool take_metadata(const QString& source, const QString& target, CopiedMetadata keep, QString* error)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(source).constData(), &st) != 0) {
        set_error(error, errno_text(errno), source);
        return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!set_times(target, times, error)) {
        return false;
    }
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    if (keep == CopiedMetadata::TimesAndPermissions &&
        ::chmod(QFile::encodeName(target).constData(), st.st_mode & 07777) != 0) {
        set_error(error, errno_text(errno), target);
        return false;
    }
    return true;
}

// The bytes of `in` from where it stands to its end into `target`, through a temporary file in the
// target's folder that is renamed over it.
bool save_copy(QFile& in, const QString& target, QString* error)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        set_error(error, out.errorString(), target);
        return false;
    }
    if (!copy_bytes(in, out, error)) {
        // Discards the temporary file; the target is untouched until commit() renames over it.
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        set_error(error, out.errorString(), target);
        return false;
    }
    return true;
}

} // namespace

bool copy_file_atomic(const QString& source, const QString& target, CopiedMetadata keep, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        set_error(error, in.errorString(), source);
        return false;
    }
    // Metadata waits for save_copy() to succeed, because it is set on the renamed file.
    return save_copy(in, target, error) && (keep == CopiedMetadata::None || take_metadata(source, target, keep, error));
}

bool link_open_file(QFileDevice& file, const QString& name, QString* error)
{
    // Flushed first, since bytes still in the buffer of `file` would be missing when its content
    // is read through another descriptor.
    if (!file.flush() || file.handle() < 0) {
        set_error(error, file.errorString(), name);
        return false;
    }
    const QByteArray target = QFile::encodeName(name);
    const QByteArray open_file = "/proc/self/fd/" + QByteArray::number(file.handle());
    // Following the link makes linkat() link the open file itself, not the entry under /proc.
    if (::linkat(AT_FDCWD, open_file.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    struct stat st
    {
    };
    // The fallback would rename over an existing file, so anything at `name` ends the call here.
    // lstat() does not follow links, so a dangling symbolic link counts too.
    if (errno == EEXIST || ::lstat(target.constData(), &st) == 0) {
        set_error(error, errno_text(EEXIST), name);
        return false;
    }
    // No hard links on this file system (a FAT drive, say): a copy, read through a second handle.
    const int copy = ::dup(file.handle());
    QFile in;
    // A duplicated descriptor shares its offset with `file`, so seek(0) is needed to copy from the
    // start, and it moves the position of `file` as well.
    if (copy < 0 || !in.open(copy, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) || !in.seek(0)) {
        // AutoCloseHandle covers the descriptor only once `in` is open; before that it must be
        // closed by hand.
        if (copy >= 0 && !in.isOpen()) {
            ::close(copy);
        }
        set_error(error, copy < 0 ? errno_text(errno) : in.errorString(), name);
        return false;
    }
    return save_copy(in, name, error);
}

bool touch_file_times(const QString& path, QString* error)
{
    // UTIME_NOW in the nanoseconds field makes the system use the current time and ignore the
    // seconds.
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    return set_times(path, times, error);
}

} // namespace core
