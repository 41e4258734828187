#include "project/exports/project_archive.h"

#include "core/base/app_paths.h"
#include "core/base/file_copy.h"
#include "core/lock/project_lock_manager.h"
#include "project/exports/folder_walk.h"
#include "project/exports/zip_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace project::exports
{

namespace
{

// Files are read, deflated and checked for a cancel in pieces of this size.
constexpr qint64 CHUNK_BYTES = 1 << 20;
constexpr qint64 DEFLATED_PIECE_BYTES = 256 << 10;
// zlib's largest hash table: the same deflate level and format, in about a seventh less time on
// incompressible media than with its default of 8.
constexpr int MEM_LEVEL = MAX_MEM_LEVEL;
// A file this large may pass 4 GiB once deflated (incompressible bytes grow a little): its entry
// gets room for 64-bit sizes.
constexpr qint64 LARGE_ENTRY_BYTES = 0xf0000000LL;
// Files up to this size are read and deflated whole on the compressing threads; larger ones are
// streamed through the writer in pieces.
constexpr qint64 IN_MEMORY_BYTES = 16 << 20;
// The listed bytes of the files compressed ahead of the writer, at most (and at least one file).
constexpr qint64 AHEAD_BYTES = 64 << 20;
constexpr int MAX_COMPRESSORS = 4;
constexpr int AHEAD_PER_COMPRESSOR = 4;
constexpr int MAX_PARTIAL_NAMES = 100;
// Where a zip file's end record can lie: in its last 22 bytes, or before a comment of up to 64 KiB.
constexpr qint64 END_RECORD_SEARCH = 22 + 0xffff;

bool excluded(const QString& relative_folder, const QStringList& words)
{
    for (const QString& word : words) {
        if (relative_folder.contains(word)) {
            return true;
        }
    }
    return false;
}

QString could_not_archive(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("Warning: Could not archive ") + what + QLatin1Char(' ') + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + reason;
}

// "<name>.zip.XXXXXX": the name of the temporary file of an archive writer where the file system
// has no unnamed files, which stays behind when the writer is killed.
bool has_archive_temporary_name(const QString& name)
{
    constexpr qsizetype SUFFIX = 7; // ".XXXXXX"
    if (name.size() <= 4 + SUFFIX || name.at(name.size() - SUFFIX) != QLatin1Char('.')) {
        return false;
    }
    for (qsizetype i = name.size() - SUFFIX + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            return false;
        }
    }
    return QStringView(name).chopped(SUFFIX).endsWith(u".zip", Qt::CaseInsensitive);
}

bool exists_no_follow(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Opens `path` for reading only when it is a regular file: a named pipe put in its place would
// otherwise block the open (and the archive) for good.
bool open_regular_file(QFile& file, const QString& path, struct stat* status, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

// A zip file cut off by a kill: it begins like one (a local header) but has no end record.
bool is_cut_off_archive(const QString& path)
{
    QFile file;
    struct stat status;
    QString error;
    if (!open_regular_file(file, path, &status, &error) || file.read(4) != QByteArrayLiteral("PK\x03\x04")) {
        return false;
    }
    const qint64 from = std::max<qint64>(0, status.st_size - END_RECORD_SEARCH);
    if (!file.seek(from)) {
        return false;
    }
    return !file.read(END_RECORD_SEARCH).contains(QByteArrayLiteral("PK\x05\x06"));
}

// The entry's time (local, as zip entries hold it) and mode from the file's status; false for a
// time the two-byte date of a zip entry cannot hold (before 1980 or after 2107).
bool entry_info(const struct stat& status, ZipWriter::Entry* entry, QString* error)
{
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec).toLocalTime();
    const QDate date = modified.date();
    const QTime time = modified.time();
    if (date.year() < 1980) {
        *error = QStringLiteral("ZIP does not support timestamps before 1980");
        return false;
    }
    if (date.year() > 2107) {
        *error = QStringLiteral("ZIP does not support timestamps after 2107");
        return false;
    }
    entry->dos_time = static_cast<quint16>((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    entry->dos_date = static_cast<quint16>(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    // A regular file and its permissions.
    entry->external_attributes = (0100000u | (static_cast<quint32>(status.st_mode) & 0777u)) << 16;
    return true;
}

// Raw deflate (method 8) at the default level.
class Deflater final
{
public:
    Deflater()
    {
        m_ready = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MEM_LEVEL,
                               Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ready) {
            deflateEnd(&m_stream);
        }
    }
    Q_DISABLE_COPY_MOVE(Deflater)

    bool ready() const { return m_ready; }
    uLong bound(qint64 size) { return deflateBound(&m_stream, static_cast<uLong>(size)); }

    // Deflates `size` bytes (`last`: the end of the input) into `out` from `*produced` on, which
    // must have room for them.
    bool into(const char* data, qint64 size, bool last, QByteArray& out, qint64* produced)
    {
        feed(data, size);
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + *produced);
        m_stream.avail_out = static_cast<uInt>(out.size() - *produced);
        const int status = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
        *produced = out.size() - m_stream.avail_out;
        return last ? status == Z_STREAM_END : status == Z_OK && m_stream.avail_in == 0;
    }

    // Deflates `size` bytes (`last`: the end of the input), handing each piece of output to `put`.
    template <typename Put> bool through(const char* data, qint64 size, bool last, QByteArray& piece, Put put)
    {
        feed(data, size);
        for (;;) {
            m_stream.next_out = reinterpret_cast<Bytef*>(piece.data());
            m_stream.avail_out = static_cast<uInt>(piece.size());
            const int status = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) {
                return false;
            }
            const qint64 produced = piece.size() - m_stream.avail_out;
            if (produced > 0 && !put(piece.constData(), produced)) {
                return false;
            }
            if (last ? status == Z_STREAM_END : m_stream.avail_out != 0) {
                return true;
            }
        }
    }

private:
    void feed(const char* data, qint64 size)
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = static_cast<uInt>(size);
    }

    z_stream m_stream{};
    bool m_ready = false;
};

// How adding one file ended.
enum class Added { Yes, Failed, Cancelled };

// Adds one file, read and deflated in pieces, asking `cancelled` before each; an entry that cannot
// be added whole, or is cancelled, is taken back out of the archive.
Added add_streamed(ZipWriter& zip, const ArchiveEntry& entry, QByteArray& buffer, QByteArray& piece,
                   const core::CancelCheck& cancelled, QString* error)
{
    QFile source;
    struct stat status;
    ZipWriter::Entry info;
    if (!open_regular_file(source, entry.path, &status, error) || !entry_info(status, &info, error)) {
        return Added::Failed;
    }
    info.name = entry.arcname.toUtf8();
    Deflater deflater;
    if (!deflater.ready()) {
        *error = QStringLiteral("the file could not be compressed");
        return Added::Failed;
    }
    if (!zip.begin(info, status.st_size >= LARGE_ENTRY_BYTES)) {
        return Added::Failed; // the archive itself cannot be written: zip.error()
    }
    buffer.resize(CHUNK_BYTES);
    piece.resize(DEFLATED_PIECE_BYTES);
    uLong crc = crc32_z(0, nullptr, 0);
    quint64 size = 0;
    const auto put = [&zip](const char* bytes, qint64 count) { return zip.write(bytes, count); };
    Added added = Added::Yes;
    for (bool last = false; !last;) {
        if (core::is_cancelled(cancelled)) {
            added = Added::Cancelled;
            break;
        }
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0) {
            *error = source.errorString();
            added = Added::Failed;
            break;
        }
        last = read == 0;
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.constData()), static_cast<z_size_t>(read));
        size += static_cast<quint64>(read);
        if (!deflater.through(buffer.constData(), read, last, piece, put)) {
            *error = QStringLiteral("the file could not be compressed");
            added = Added::Failed;
            break;
        }
    }
    if (added == Added::Yes && !zip.end(static_cast<quint32>(crc), size)) {
        *error = QStringLiteral("the file grew past 4 GiB while it was archived");
        added = Added::Failed;
    }
    if (added != Added::Yes) {
        zip.drop();
    }
    return added;
}

// A file read and deflated whole on a compressing thread, or why it was not.
struct Packed
{
    enum class State { Ready, Streamed, Failed, Cancelled };
    State state = State::Failed;
    QByteArray deflated;
    uLong crc = 0;
    qint64 size = 0;
    ZipWriter::Entry info;
    QString error;
};

// Reads and deflates a file of up to IN_MEMORY_BYTES, asking `stop` before each piece; a larger
// file (one that grew since the listing as well) is left to the writer.
Packed pack(const QString& path, const core::CancelCheck& stop)
{
    Packed packed;
    QFile source;
    struct stat status;
    if (!open_regular_file(source, path, &status, &packed.error) || !entry_info(status, &packed.info, &packed.error)) {
        return packed;
    }
    if (status.st_size > IN_MEMORY_BYTES) {
        packed.state = Packed::State::Streamed;
        return packed;
    }
    // One byte more than listed shows a file that grew.
    QByteArray data(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    qint64 read = 0;
    for (;;) {
        if (core::is_cancelled(stop)) {
            packed.state = Packed::State::Cancelled;
            return packed;
        }
        const qint64 got = source.read(data.data() + read, std::min(CHUNK_BYTES, data.size() - read));
        if (got < 0) {
            packed.error = source.errorString();
            return packed;
        }
        read += got;
        if (got == 0 || read == data.size()) {
            break;
        }
    }
    if (read > status.st_size) {
        packed.state = Packed::State::Streamed; // it grew since: read it to its end in pieces
        return packed;
    }
    packed.crc = crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(read));
    packed.size = read;
    Deflater deflater;
    if (!deflater.ready()) {
        packed.error = QStringLiteral("the file could not be compressed");
        return packed;
    }
    packed.deflated.resize(static_cast<qsizetype>(deflater.bound(read)));
    qint64 produced = 0;
    for (qint64 done = 0;;) {
        if (core::is_cancelled(stop)) {
            packed.state = Packed::State::Cancelled;
            return packed;
        }
        const qint64 count = std::min(CHUNK_BYTES, read - done);
        const bool last = done + count == read;
        if (!deflater.into(data.constData() + done, count, last, packed.deflated, &produced)) {
            packed.error = QStringLiteral("the file could not be compressed");
            return packed;
        }
        done += count;
        if (last) {
            break;
        }
    }
    packed.deflated.resize(static_cast<qsizetype>(produced));
    packed.state = Packed::State::Ready;
    return packed;
}

bool add_packed(ZipWriter& zip, const ArchiveEntry& entry, const Packed& packed)
{
    ZipWriter::Entry info = packed.info;
    info.name = entry.arcname.toUtf8();
    return zip.add_deflated(info, packed.deflated, static_cast<quint32>(packed.crc), static_cast<quint64>(packed.size));
}

// Deflates the files ahead of the writer on a few threads, within a bound of memory, and hands
// them over in list order; each stops within a piece once `cancelled` answers true or the
// compressors go. Lives on the writer's thread; its end drops what was not taken.
class Compressors final
{
public:
    Compressors(const std::vector<ArchiveEntry>& entries, core::CancelCheck cancelled)
        : m_entries(entries), m_cancelled(std::move(cancelled))
    {
        m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MAX_COMPRESSORS));
        m_stop = [this] { return m_gone.load() || core::is_cancelled(m_cancelled); };
    }
    ~Compressors()
    {
        m_gone = true;
        m_pool.waitForDone();
    }
    Q_DISABLE_COPY_MOVE(Compressors)

    // Entry `index`, which must be the one after the entry taken last.
    Packed take(size_t index)
    {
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

private:
    struct Ahead
    {
        size_t index = 0;
        qint64 bytes = 0;
        std::optional<QFuture<Packed>> task; // none: streamed by the writer
    };

    void fill()
    {
        const size_t most = static_cast<size_t>(m_pool.maxThreadCount() * AHEAD_PER_COMPRESSOR);
        while (m_next < m_entries.size() &&
               (m_ahead.empty() || (m_ahead.size() < most && m_ahead_bytes < AHEAD_BYTES))) {
            const ArchiveEntry& entry = m_entries[m_next];
            Ahead ahead;
            ahead.index = m_next++;
            const qint64 size = entry.size >= 0 ? entry.size : QFileInfo(entry.path).size();
            if (size <= IN_MEMORY_BYTES) {
                ahead.bytes = size;
                ahead.task = QtConcurrent::run(&m_pool, [this, path = entry.path] {
                    if (m_stop()) {
                        Packed cancelled;
                        cancelled.state = Packed::State::Cancelled;
                        return cancelled;
                    }
                    return pack(path, m_stop);
                });
            }
            m_ahead_bytes += ahead.bytes;
            m_ahead.push_back(std::move(ahead));
        }
    }

    const std::vector<ArchiveEntry>& m_entries;
    const core::CancelCheck m_cancelled;
    core::CancelCheck m_stop;
    QThreadPool m_pool;
    std::atomic_bool m_gone{false};
    std::deque<Ahead> m_ahead;
    qint64 m_ahead_bytes = 0;
    size_t m_next = 0;
};

// "film.partial.zip" beside "film.zip"; "film.partial-2.zip" and so on when that is taken.
QString partial_name(const QString& archive_path, int attempt)
{
    const bool zip = archive_path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
    const QString number = attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString();
    return (zip ? archive_path.chopped(4) : archive_path) + QStringLiteral(".partial") + number +
           (zip ? archive_path.right(4) : QString());
}

// A cancelled archive is not whole: its files go under a name of their own, never over a file.
void keep_partial(QSaveFile& written, const QString& archive_path, ArchiveOutcome& outcome)
{
    if (outcome.archived == 0) {
        return;
    }
    QString error;
    for (int attempt = 1; attempt <= MAX_PARTIAL_NAMES; ++attempt) {
        const QString name = partial_name(archive_path, attempt);
        if (core::link_open_file(written, name, &error)) {
            outcome.partial_path = name;
            return;
        }
        if (!exists_no_follow(name)) {
            break; // a real failure, not a taken name
        }
        error.clear(); // the link refuses a taken name: the next one is tried
    }
    outcome.partial_error = error.isEmpty() ? QStringLiteral("no free name beside the archive") : error;
}

QString left_out_reason(const FolderLeftOut& left_out)
{
    const QString target = QDir::toNativeSeparators(left_out.target);
    switch (left_out.reason) {
    case FolderLeftOut::Reason::Loop:
        return QStringLiteral("the link leads back to ") + target;
    case FolderLeftOut::Reason::OwnPath:
        return QStringLiteral("the link leads to ") + target + QStringLiteral(", which is archived under its own path");
    case FolderLeftOut::Reason::Skipped:
        return QStringLiteral("the link leads to ") + target + QStringLiteral(", which is left out of the archive");
    case FolderLeftOut::Reason::Elsewhere:
        return QStringLiteral("the folder ") + target + QStringLiteral(" is archived as ") +
               QDir::toNativeSeparators(left_out.walked_as);
    case FolderLeftOut::Reason::Unreadable:
        break;
    }
    return QStringLiteral("the folder cannot be read");
}

} // namespace

std::vector<ArchiveEntry> archive_file_list(const QString& project_path, const QString& archive_path,
                                            const ArchiveListOptions& options, QStringList* left_out)
{
    std::vector<ArchiveEntry> entries;
    QStringList skipped;
    const QDir project(project_path);
    const QString project_name = core::path_file_name(project_path);
    const QString resolved_target = QFileInfo(archive_path).canonicalFilePath();
    // The lock file of this very process says that the program has the project open; an archive
    // unpacked elsewhere is not open anywhere.
    const core::LockFileState lock = core::read_lock_file(project_path);
    const QString own_lock = lock.own() ? QFileInfo(lock.path).fileName() : QString();
    const auto visit = [&](const QString& folder, const QString& resolved, const std::vector<WalkedFile>& files) {
        const QString relative_folder = project.relativeFilePath(folder);
        const bool top = relative_folder == QLatin1String(".");
        const QString prefix = (options.under_project_name ? project_name + QLatin1Char('/') : QString()) +
                               (top ? QString() : relative_folder + QLatin1Char('/'));
        const QString resolved_prefix = resolved.endsWith(QLatin1Char('/')) ? resolved : resolved + QLatin1Char('/');
        const QString folder_prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        for (const WalkedFile& file : files) {
            const QString path = folder_prefix + file.name;
            if (top && file.name == own_lock && !file.link) {
                continue;
            }
            if (!resolved_target.isEmpty() &&
                (file.link ? QFileInfo(path).canonicalFilePath() : resolved_prefix + file.name) == resolved_target) {
                continue;
            }
            if (file.kind != core::fs::EntryKind::File) {
                skipped << could_not_archive(QStringLiteral("file"), path,
                                             file.kind == core::fs::EntryKind::Missing
                                                 ? QStringLiteral("the link leads to nothing")
                                                 : QStringLiteral("not a regular file"));
                continue;
            }
            if (has_archive_temporary_name(file.name) && is_cut_off_archive(path)) {
                skipped << could_not_archive(QStringLiteral("file"), path,
                                             QStringLiteral("the temporary file of an archive that was cut off"));
                continue;
            }
            entries.push_back({path, prefix + file.name, QFileInfo(path).size()});
        }
        return !core::is_cancelled(options.cancelled);
    };
    const auto folder_left_out = [&](const FolderLeftOut& folder) {
        skipped << could_not_archive(QStringLiteral("folder"), folder.folder, left_out_reason(folder));
    };
    LinkWalkOptions walk;
    walk.skipped = [&](const QString& folder) {
        return excluded(project.relativeFilePath(folder), options.excluded_words);
    };
    walk.cancelled = options.cancelled;
    walk_following_links(project_path, visit, folder_left_out, walk);
    if (left_out) {
        *left_out = skipped;
    }
    return entries;
}

ArchiveOutcome write_archive(const QString& archive_path, const std::vector<ArchiveEntry>& entries,
                             const ArchiveWriteOptions& options)
{
    ArchiveOutcome outcome;
    QSaveFile target(archive_path);
    const auto fail = [&](const QString& error) {
        outcome.error = error;
        outcome.cancelled = false;
        target.cancelWriting();
        return outcome;
    };
    if (!target.open(QIODevice::WriteOnly)) {
        return fail(QStringLiteral("Cannot create the archive file ") + QDir::toNativeSeparators(archive_path) +
                    QStringLiteral(": ") + target.errorString());
    }
    ZipWriter zip(target);
    const auto broken = [&] {
        return fail(QStringLiteral("the archive could not be written: ") + QDir::toNativeSeparators(archive_path) +
                    QStringLiteral(": ") + zip.error());
    };
    {
        Compressors compressors(entries, options.cancelled);
        QByteArray buffer;
        QByteArray piece;
        for (size_t index = 0; index < entries.size(); ++index) {
            const ArchiveEntry& entry = entries[index];
            if (core::is_cancelled(options.cancelled)) {
                outcome.cancelled = true;
                break;
            }
            if (options.on_file) {
                options.on_file(outcome.archived + 1, QFileInfo(entry.arcname).fileName());
            }
            const Packed packed = compressors.take(index);
            QString error = packed.error;
            Added added = Added::Failed;
            if (packed.state == Packed::State::Cancelled) {
                added = Added::Cancelled;
            } else if (packed.state == Packed::State::Ready) {
                added = add_packed(zip, entry, packed) ? Added::Yes : Added::Failed;
            } else if (packed.state == Packed::State::Streamed) {
                added = add_streamed(zip, entry, buffer, piece, options.cancelled, &error);
            }
            if (!zip.error().isEmpty()) {
                return broken();
            }
            if (added == Added::Cancelled) {
                outcome.cancelled = true;
                break;
            }
            if (added == Added::Yes) {
                ++outcome.archived;
                continue;
            }
            if (options.stop_at_first_failure) {
                return fail(QDir::toNativeSeparators(entry.path) + QStringLiteral(": ") + error);
            }
            outcome.warnings << could_not_archive(QStringLiteral("file"), entry.path, error);
        }
    }
    if (outcome.cancelled && core::is_cancelled(options.discard_on_cancel)) {
        outcome.discarded = true; // the program is closing: nothing more is written
        target.cancelWriting();
        return outcome;
    }
    if (!zip.finish()) {
        return fail(QStringLiteral("the archive could not be finished: ") + QDir::toNativeSeparators(archive_path) +
                    QStringLiteral(": ") + zip.error());
    }
    if (outcome.cancelled) {
        keep_partial(target, archive_path, outcome);
        target.cancelWriting();
        return outcome;
    }
    if (!target.commit()) {
        return fail(QStringLiteral("the archive could not be put in place at ") +
                    QDir::toNativeSeparators(archive_path) + QStringLiteral(": ") + target.errorString());
    }
    outcome.completed = true;
    return outcome;
}

} // namespace project::exports
