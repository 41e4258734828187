/*
 * Opens the files listed for an archive, derives their zip time and mode, and deflates the smaller
 * ones in memory ahead of the writer. The writer calls take once for each entry in list order;
 * take first lets fill queue more files, then waits for the front one's task. That task runs pack,
 * which opens, reads, checks for changes and deflates, and reports the outcome in the state of a
 * Packed. The queue and its counters are touched only by the calling thread, while the tasks share
 * the stop check with it.
 */
#include "project/exports/archive_files.h"

#include "core/base/thread_priority.h"
#include "project/exports/folder_walk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace project::exports
{

namespace
{

// The listed bytes of the files compressed ahead of the writer, at most (and at least one file).
constexpr qint64 AHEAD_BYTES = 64 << 20;
constexpr int MAX_COMPRESSORS = 4;
// With four threads the queue holds at most 4 * 4 = 16 files.
constexpr int AHEAD_PER_COMPRESSOR = 4;

std::function<void(const QString&)> g_piece_read_hook;
std::atomic_bool g_has_piece_read_hook{false};

} // namespace

void set_piece_read_hook_for_testing(std::function<void(const QString& path)> hook)
{
    // The flag drops before the function is replaced and rises only afterwards, so a reading
    // thread that sees it raised here finds the finished function.
    g_has_piece_read_hook = false;
    g_piece_read_hook = std::move(hook);
    g_has_piece_read_hook = static_cast<bool>(g_piece_read_hook);
}

void piece_read(const QString& path)
{
    if (g_has_piece_read_hook.load()) {
        g_piece_read_hook(path);
    }
}

QString could_not_archive(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("Warning: Could not archive ") + what + QLatin1Char(' ') + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + reason;
}

qint64 file_size(const QString& path)
{
    struct stat status;
    // A failure counts as 0 bytes, so fill still queues the file and pack reports why it cannot be
    // opened.
    return ::stat(local_name(path).constData(), &status) == 0 ? static_cast<qint64>(status.st_size) : 0;
}

bool changed_since(const QFile& file, const struct stat& before)
{
    // The change time as well: a program that rewrites a file in place and puts its modification
    // time back (as a copy that keeps times does) leaves size and modification time as they were,
    // but the system moves the change time on every write and every change of the times.
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    struct stat now;
    // Asks the open handle, not the path, so the file compared is the one that was read; a failed
    // fstat counts as a change.
    return ::fstat(file.handle(), &now) != 0 || now.st_size != before.st_size || !same(now.st_mtim, before.st_mtim) ||
           !same(now.st_ctim, before.st_ctim);
}

bool open_regular_file(QFile& file, const QString& path, struct stat* status, QString* error)
{
    // O_NONBLOCK lets the open of a named pipe return at once. The type is then checked on the
    // descriptor, so the file checked is the file read.
    const int fd = ::open(local_name(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return false;
    }
    // QFile closes the descriptor only once this open succeeds; until then each failure has to
    // close it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

bool entry_info(const struct stat& status, ZipWriter::Entry* entry, QString* error)
{
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec).toLocalTime();
    const QDate date = modified.date();
    const QTime time = modified.time();
    // The year is stored in seven bits counted from 1980, so 1980 + 127 = 2107 is the last that
    // fits. The local year decides, as the fields below are local too.
    if (date.year() < 1980) {
        *error = QStringLiteral("ZIP does not support timestamps before 1980");
        return false;
    }
    if (date.year() > 2107) {
        *error = QStringLiteral("ZIP does not support timestamps after 2107");
        return false;
    }
    // Seconds are stored halved, so an odd one is rounded down: 13:45:31 gives 13 << 11 | 45 << 5
    // | 15 = 28079.
    entry->dos_time = static_cast<quint16>((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    entry->dos_date = static_cast<quint16>(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    // A regular file and its permissions.
    entry->external_attributes = (0100000u | (static_cast<quint32>(status.st_mode) & 0777u)) << 16;
    return true;
}

namespace
{

const QString CANNOT_COMPRESS = QStringLiteral("the file could not be compressed");

// Reads the open file `source` whole into `data` (one byte larger than its listed size, which
// shows a file that grew), asking `stop` before each piece: the bytes read, or -1 with `packed`
// saying why not.
qint64 read_whole(QFile& source, const QString& path, const core::CancelCheck& stop, QByteArray& data, Packed& packed)
{
    qint64 read = 0;
    for (;;) {
        if (core::is_cancelled(stop)) {
            packed.state = Packed::State::Cancelled;
            return -1;
        }
        // For a file listed with 100 bytes the buffer has 101: an unchanged file gives 100 and
        // then 0 at its end, while a grown one fills the last byte and returns 101.
        const qint64 got = source.read(data.data() + read, std::min(CHUNK_BYTES, data.size() - read));
        if (got < 0) {
            packed.error = source.errorString();
            return -1;
        }
        piece_read(path);
        read += got;
        if (got == 0 || read == data.size()) {
            return read;
        }
    }
}

// Deflates the first `size` bytes of `data` into `packed`, piece by piece, asking `stop` before each.
void deflate_whole(const QByteArray& data, qint64 size, const core::CancelCheck& stop, Packed& packed)
{
    packed.crc = crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(size));
    packed.size = size;
    Deflater deflater;
    if (!deflater.ready()) {
        packed.error = CANNOT_COMPRESS;
        return;
    }
    // Room for the worst case is set aside first, because into makes a single deflate call and
    // fails when input is left over.
    packed.deflated.resize(static_cast<qsizetype>(deflater.bound(size)));
    qint64 produced = 0;
    // The end is tested inside the loop because an empty file also needs one finishing call: with
    // size 0 the first pass has count 0 and last true. A file of 2.5 MiB takes three passes.
    for (qint64 done = 0;; done += CHUNK_BYTES) {
        if (core::is_cancelled(stop)) {
            packed.state = Packed::State::Cancelled;
            return;
        }
        const qint64 count = std::min(CHUNK_BYTES, size - done);
        const bool last = done + count == size;
        if (!deflater.into(data.constData() + done, count, last, packed.deflated, &produced)) {
            packed.error = CANNOT_COMPRESS;
            return;
        }
        if (last) {
            break;
        }
    }
    packed.deflated.resize(static_cast<qsizetype>(produced));
    packed.state = Packed::State::Ready;
}

} // namespace

Packed pack(const QString& path, const core::CancelCheck& stop)
{
    Packed packed;
    QFile source;
    struct stat status;
    if (!open_regular_file(source, path, &status, &packed.error) || !entry_info(status, &packed.info, &packed.error)) {
        return packed;
    }
    // Goes by the size at the open, which may be larger than the one fill went by.
    if (status.st_size > IN_MEMORY_BYTES) {
        packed.state = Packed::State::Streamed;
        return packed;
    }
    QByteArray data(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    const qint64 read = read_whole(source, path, stop, data, packed);
    if (read < 0) {
        return packed;
    }
    if (read > status.st_size) {
        packed.state = Packed::State::Streamed; // it grew since: read it to its end in pieces
        return packed;
    }
    // Fewer bytes than listed means the file shrank. The check comes before deflating, which works
    // from memory and no longer depends on the file.
    if (read != status.st_size || changed_since(source, status)) {
        packed.error = CHANGED_WHILE_ARCHIVED;
        return packed;
    }
    deflate_whole(data, read, stop, packed);
    return packed;
}

// The entries are held by reference and must outlive this object. The tasks call `cancelled` from
// several threads at once.
Compressors::Compressors(const std::vector<ArchiveEntry>& entries, core::CancelCheck cancelled)
    : m_entries(entries), m_cancelled(std::move(cancelled))
{
    m_pool.setObjectName(QStringLiteral("compressors")); // the name of its threads
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MAX_COMPRESSORS));
    m_stop = [this] { return m_gone.load() || core::is_cancelled(m_cancelled); };
}

Compressors::~Compressors()
{
    // Set before the wait, so queued tasks return at their start and running ones at their next
    // piece. The wait is needed because the tasks use this object.
    m_gone = true;
    m_pool.waitForDone();
}

Packed Compressors::take(size_t index)
{
    // Guarantees a front element as long as entries remain; a call after the last entry would find
    // the queue empty.
    fill();
    Ahead ahead = std::move(m_ahead.front());
    m_ahead.pop_front();
    m_ahead_bytes -= ahead.bytes;
    Q_ASSERT(ahead.index == index);
    if (!ahead.task) {
        Packed streamed;
        streamed.state = Packed::State::Streamed;
        return streamed;
    }
    return ahead.task->result();
}

void Compressors::fill()
{
    const size_t most = static_cast<size_t>(m_pool.maxThreadCount() * AHEAD_PER_COMPRESSOR);
    // An empty queue admits a file whatever its size, so take can always proceed. The bytes are
    // tested before the addition: 60 MiB queued still admits a file of 16 MiB, and the 76 MiB then
    // hold back the next.
    while (m_next < m_entries.size() && (m_ahead.empty() || (m_ahead.size() < most && m_ahead_bytes < AHEAD_BYTES))) {
        const ArchiveEntry& entry = m_entries[m_next];
        Ahead ahead;
        ahead.index = m_next++;
        const qint64 size = entry.size >= 0 ? entry.size : file_size(entry.path);
        // A larger file gets no task and counts 0 bytes, but keeps its place in the queue so that
        // the order matches the list.
        if (size <= IN_MEMORY_BYTES) {
            ahead.bytes = size;
            ahead.task = QtConcurrent::run(&m_pool, core::at_callers_priority([this, path = entry.path] {
                if (m_stop()) {
                    Packed cancelled;
                    cancelled.state = Packed::State::Cancelled;
                    return cancelled;
                }
                return pack(path, m_stop);
            }));
        }
        m_ahead_bytes += ahead.bytes;
        m_ahead.push_back(std::move(ahead));
    }
}

} // namespace project::exports
