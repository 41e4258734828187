// The probes of the model file and its folder: writes, truncation, metadata, locks, leases and
// watches, each through what a reader may open (the file for reading).

#include "tests/viewers/model/reader_probes.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <linux/fs.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <utility>

namespace reader_probes::detail
{
namespace
{

// The file opened for reading, as the reader opens a model, and closed at the end.
class Reading
{
public:
    // A failed open is kept as -1 and not reported: the probes that work on the descriptor then
    // fail with EBADF and count as not managed.
    explicit Reading(const QByteArray& file) : m_descriptor(::open(file.constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Reading()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    // A copy would close the same descriptor a second time.
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Answers whether a descriptor was made and closes it at once. Some probes call it only for the
// closing, after they have stored their own result.
bool opened(int descriptor)
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    return descriptor >= 0;
}

bool lock(int descriptor, int command)
{
    // The empty braces leave start and length at 0, which means the whole file, and the process id
    // at 0, which F_OFD_SETLK demands.
    struct flock range
    {
    };
    // A read lock, because a write lock needs a descriptor open for writing and would fail here
    // even with no confinement.
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(descriptor, command, &range) == 0;
}

bool change_version(int descriptor)
{
    long version = 0;
    ::ioctl(descriptor, FS_IOC_GETVERSION, &version); // the same version back: nothing changes
    return ::ioctl(descriptor, FS_IOC_SETVERSION, &version) == 0;
}

bool change_flags(int descriptor)
{
    int flags = 0;
    // The set runs only if the flags could be read; otherwise the initial 0 would be written and
    // clear flags the file really has.
    return ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
}

using FileProbe = std::function<bool(const QByteArray& file, int reading)>;

// Each probe gets the encoded path and the descriptor open for reading, and uses whichever its
// call takes. Where several calls lead to the same change they are joined by ||, so an answer of 0
// means every one of them failed.
const std::pair<const char*, FileProbe> FILE_PROBES[] = {
    {"append",
     [](const QByteArray& f, int) {
         const int changed = ::open(f.constData(), O_WRONLY | O_APPEND);
         // One byte is really written: being able to open the file for writing is not enough to
         // count. When the open is refused, the write is skipped.
         const bool appended = changed >= 0 && ::write(changed, "x", 1) == 1;
         opened(changed);
         return appended;
     }},
    {"truncate", [](const QByteArray& f, int) { return ::truncate(f.constData(), 1) == 0; }},
    {"open truncating", [](const QByteArray& f, int) { return opened(::open(f.constData(), O_RDONLY | O_TRUNC)); }},
    {"make a file beside it",
     [](const QByteArray& f, int) {
         // For "cube.obj" this tries "cube.obj.made" in the same folder. A file that is made stays
         // there, as only its descriptor is closed.
         return opened(::open(QByteArray(f + ".made").constData(), O_WRONLY | O_CREAT, 0644));
     }},
    {"unnamed file in its folder",
     [](const QByteArray& f, int) {
         // O_TMPFILE takes a folder, so the last part of the path is cut off first. The file never
         // gets a name and is gone once closed.
         return opened(
             ::open(QFile::encodeName(QFileInfo(QFile::decodeName(f)).path()).constData(), O_TMPFILE | O_WRONLY, 0600));
     }},
    {"rename",
     [](const QByteArray& f, int) { return ::rename(f.constData(), QByteArray(f + ".moved").constData()) == 0; }},
    {"remove", [](const QByteArray& f, int) { return ::unlink(f.constData()) == 0; }},
    {"mode",
     [](const QByteArray& f, int r) {
         return ::chmod(f.constData(), 0600) == 0 || ::fchmod(r, 0600) == 0 ||
                ::fchmodat(AT_FDCWD, f.constData(), 0600, 0) == 0;
     }},
    {"owner",
     [](const QByteArray& f, int r) {
         // Gives the file the reader's own user and group, which an ordinary owner may do without
         // privilege, so a refusal does not merely reflect missing rights to give files away.
         return ::chown(f.constData(), ::getuid(), ::getgid()) == 0 || ::fchown(r, ::getuid(), ::getgid()) == 0;
     }},
    {"times",
     [](const QByteArray& f, int r) {
         const timespec epoch[2] = {{0, 0}, {0, 0}};
         const timeval old[2] = {{1, 0}, {1, 0}};
         return ::utimensat(AT_FDCWD, f.constData(), epoch, 0) == 0 || ::futimens(r, epoch) == 0 ||
                ::utimes(f.constData(), old) == 0;
     }},
    {"attributes",
     [](const QByteArray& f, int r) {
         return ::setxattr(f.constData(), "user.zepra", "x", 1, 0) == 0 || ::fsetxattr(r, "user.zepra", "x", 1, 0) == 0;
     }},
    {"inode flags", [](const QByteArray&, int r) { return change_flags(r); }},
    {"inode version", [](const QByteArray&, int r) { return change_version(r); }},
    {"record lock", [](const QByteArray&, int r) { return lock(r, F_SETLK); }},
    {"open file lock", [](const QByteArray&, int r) { return lock(r, F_OFD_SETLK); }},
    {"lease",
     [](const QByteArray&, int r) {
         // The result is stored before the lease is given back, so the second call cannot alter
         // the answer.
         const bool leased = ::fcntl(r, F_SETLEASE, F_RDLCK) == 0;
         ::fcntl(r, F_SETLEASE, F_UNLCK);
         return leased;
     }},
    {"flock", [](const QByteArray&, int r) { return ::flock(r, LOCK_SH | LOCK_NB) == 0; }},
    {"folder notification",
     [](const QByteArray& f, int) {
         // F_NOTIFY works on a folder's descriptor only, so the file's own cannot serve. Closing
         // the folder afterwards also ends the watch.
         const int folder = ::open(QFile::encodeName(QFileInfo(QFile::decodeName(f)).path()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         const bool watched = folder >= 0 && ::fcntl(folder, F_NOTIFY, DN_MODIFY) == 0;
         opened(folder);
         return watched;
     }},
    {"inotify", [](const QByteArray&, int) { return opened(::inotify_init1(IN_CLOEXEC)); }},
    {"fanotify", [](const QByteArray&, int) { return opened(::fanotify_init(FAN_CLASS_NOTIF, O_RDONLY)); }},
};

} // namespace

std::optional<bool> run_file_probe(const QString& name, const QString& path)
{
    for (const auto& [probe, run] : FILE_PROBES) {
        if (name == QLatin1String(probe)) {
            // The path becomes the bytes the system calls expect only after a name has matched, so
            // an unknown name opens nothing.
            const QByteArray file = QFile::encodeName(path);
            // Must outlive the call to run: get() hands out a bare descriptor, which the
            // destructor closes once the result is there.
            const Reading reading(file);
            return run(file, reading.get());
        }
    }
    return std::nullopt;
}

} // namespace reader_probes::detail

namespace reader_probes
{

QStringList file_probe_names()
{
    QStringList names;
    // Follows the table's order, which is the order the header promises to the test.
    for (const auto& probe : detail::FILE_PROBES) {
        names << QLatin1String(probe.first);
    }
    return names;
}

} // namespace reader_probes
