#include "core/base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core
{
namespace
{

// The temporaries of a file "<name>" are ".<name>.<8 hex digits>.zepra-tmp" beside it (the name cut
// so that they stay within NAME_MAX). Each writer holds an exclusive flock on its temporary from
// before the name exists until it has been renamed over the target, and the lock dies with the
// writer's process, so a temporary whose lock can be taken belongs to nobody: a writer killed
// between naming its file and the rename. The next write of the file removes those.
constexpr char TEMPORARY_SUFFIX[] = ".zepra-tmp";
constexpr qsizetype TEMPORARY_DIGITS = 8;
constexpr int TEMPORARY_ATTEMPTS = 16;

std::atomic_bool g_unnamed_temporaries{true};

QByteArray temporary_prefix(const QByteArray& name)
{
    constexpr qsizetype room = NAME_MAX - 2 - TEMPORARY_DIGITS - qsizetype(sizeof TEMPORARY_SUFFIX - 1);
    return '.' + name.left(room) + '.';
}

bool is_temporary_of(const char* entry, const QByteArray& prefix)
{
    const QByteArrayView name(entry);
    const QByteArrayView suffix(TEMPORARY_SUFFIX);
    if (name.size() != prefix.size() + TEMPORARY_DIGITS + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix)) {
        return false;
    }
    for (const char c : name.sliced(prefix.size(), TEMPORARY_DIGITS)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

QByteArray new_temporary_name(const QByteArray& prefix)
{
    return prefix + QByteArray::number(QRandomGenerator::global()->generate64() | (quint64(1) << 32), 16).right(8) +
           TEMPORARY_SUFFIX;
}

// Removes the temporary `name` of the folder when no live writer holds it.
void remove_if_unheld(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat opened = {};
    struct stat named = {};
    // The name is checked again once the lock is held: a cleaner that went first may have removed
    // the file, and the name never comes back (each temporary's name is new).
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
        ::unlinkat(folder, name, 0);
    }
    ::close(fd);
}

void remove_unheld_temporaries(const QByteArray& folder, const QByteArray& prefix)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (is_temporary_of(entry->d_name, prefix)) {
            remove_if_unheld(::dirfd(dir), entry->d_name);
        }
    }
    ::closedir(dir);
}

QString system_error(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder of a file's temporaries and the start of their names.
struct TemporaryPlace
{
    QByteArray folder;
    QByteArray prefix;
};

TemporaryPlace temporary_place(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return {slash < 0    ? QByteArray(".")
            : slash == 0 ? QByteArray("/")
                         : target.left(slash),
            temporary_prefix(target.mid(slash + 1))};
}

// One write of the bytes to a temporary, then over the target.
class AtomicWrite final
{
public:
    AtomicWrite(const QByteArray& target, std::optional<mode_t> mode, Flush flush)
        : m_target(target), m_mode(mode), m_flush(flush)
    {
        const TemporaryPlace place = temporary_place(target);
        m_folder = place.folder;
        m_prefix = place.prefix;
    }
    ~AtomicWrite() { discard(); }
    Q_DISABLE_COPY_MOVE(AtomicWrite)

    enum class Outcome {
        Written,
        Failed,
        NoUnnamedFiles, // the file system has no unnamed files: write through a named temporary
    };

    void remove_stale_temporaries() const { remove_unheld_temporaries(m_folder, m_prefix); }

    // An unnamed file in the folder, named only once its bytes are written and synced: a kill
    // before that leaves nothing behind.
    Outcome through_unnamed_file(const QByteArray& bytes)
    {
        m_fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            return Outcome::NoUnnamedFiles;
        }
        ::flock(m_fd, LOCK_EX); // nobody else can reach the file yet
        if (!fill(bytes)) {
            return Outcome::Failed;
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
            const QByteArray name = m_folder + '/' + new_temporary_name(m_prefix);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(m_fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0) {
                m_name = name;
                return rename_over_target();
            }
            if (errno != EEXIST) {
                discard();
                return Outcome::NoUnnamedFiles;
            }
        }
        return fail(EEXIST);
    }

    // A named temporary, locked as soon as it exists; a kill leaves it for the next write to remove.
    Outcome through_named_file(const QByteArray& bytes)
    {
        for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS && m_fd < 0; ++attempt) {
            const QByteArray name = m_folder + '/' + new_temporary_name(m_prefix);
            const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) {
                    continue;
                }
                return fail(errno);
            }
            // Between the creation and the lock a cleaner may have taken the new file for a stale
            // one: it then holds the lock or has removed the name, and this writer starts again.
            struct stat opened = {};
            struct stat named = {};
            const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
            if (locked && ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
                m_fd = fd;
                m_name = name;
            } else {
                ::close(fd);
            }
        }
        if (m_fd < 0) {
            return fail(EEXIST);
        }
        return fill(bytes) ? rename_over_target() : Outcome::Failed;
    }

    const QString& error() const { return m_error; }

private:
    bool fill(const QByteArray& bytes)
    {
        if (m_mode) {
            ::fchmod(m_fd, *m_mode); // the target keeps its permissions
        }
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                fail(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += n;
        }
        // A file system that cannot sync (EINVAL) keeps the bytes all the same.
        if (m_flush == Flush::ToDisk && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
            fail(errno);
            return false;
        }
        return true;
    }

    Outcome rename_over_target()
    {
        if (::rename(m_name.constData(), m_target.constData()) != 0) {
            return fail(errno);
        }
        m_name.clear();
        ::close(std::exchange(m_fd, -1)); // the lock goes with the file
        return Outcome::Written;
    }

    Outcome fail(int code)
    {
        m_error = system_error(code);
        discard();
        return Outcome::Failed;
    }

    // Removes the temporary's name while its lock is held, then closes it.
    void discard()
    {
        if (!m_name.isEmpty()) {
            ::unlink(m_name.constData());
            m_name.clear();
        }
        if (m_fd >= 0) {
            ::close(std::exchange(m_fd, -1));
        }
    }

    QByteArray m_target;
    QByteArray m_folder;
    QByteArray m_prefix;
    std::optional<mode_t> m_mode;
    Flush m_flush;
    int m_fd = -1;
    QByteArray m_name; // the temporary's path once it has one
    QString m_error;
};

// The file a write replaces: a symbolic link is followed to its target, as far as it leads.
QString final_target(const QString& path)
{
    QFileInfo info(path);
    int depth = 128;
    while (--depth > 0 && info.isSymLink()) {
        info.setFile(info.symLinkTarget());
    }
    return depth > 0 ? info.absoluteFilePath() : QFileInfo(path).absoluteFilePath();
}

} // namespace

void remove_stale_temporaries(const QString& path)
{
    const TemporaryPlace place = temporary_place(QFile::encodeName(final_target(path)));
    remove_unheld_temporaries(place.folder, place.prefix);
}

void set_unnamed_temporaries_for_testing(bool allowed)
{
    g_unnamed_temporaries.store(allowed);
}

bool write_file_atomic(const QString& path, const QByteArray& bytes, QString* error, Flush flush)
{
    const auto fail = [&](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return fail(QStringLiteral("Cannot create folder '%1'").arg(info.absolutePath()));
    }
    const QString target = final_target(path);
    const QByteArray local = QFile::encodeName(target);
    struct stat existing = {};
    std::optional<mode_t> mode;
    if (::stat(local.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return fail(QStringLiteral("Filename refers to a directory"));
        }
        if (!QFileInfo(target).isWritable()) {
            return fail(QStringLiteral("Existing file %1 is not writable").arg(QDir::toNativeSeparators(target)));
        }
        mode = existing.st_mode & 07777;
    }
    AtomicWrite write(local, mode, flush);
    write.remove_stale_temporaries();
    AtomicWrite::Outcome outcome = AtomicWrite::Outcome::NoUnnamedFiles;
    if (g_unnamed_temporaries.load()) {
        outcome = write.through_unnamed_file(bytes);
    }
    if (outcome == AtomicWrite::Outcome::NoUnnamedFiles) {
        outcome = write.through_named_file(bytes);
    }
    return outcome == AtomicWrite::Outcome::Written || fail(write.error());
}

} // namespace core
