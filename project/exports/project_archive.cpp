#include "project/exports/project_archive.h"

#include "core/base/app_paths.h"
#include "core/base/file_copy.h"
#include "project/exports/folder_walk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <minizip/zip.h>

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

constexpr qint64 CHUNK_BYTES = 1 << 20;
// zlib's largest hash table: the same deflate level and format, in about a seventh less time on
// incompressible media than with its default of 8.
constexpr int MEM_LEVEL = MAX_MEM_LEVEL;
constexpr unsigned long MADE_BY_UNIX = (3ul << 8) | 20ul;
constexpr unsigned long UTF8_NAMES_FLAG = 0x800;
constexpr qint64 ZIP64_SIZE = 0xffffffffLL;
// Files up to this size are read and deflated whole on the compressing threads; larger ones are
// streamed through the writer in chunks.
constexpr qint64 IN_MEMORY_BYTES = 16 << 20;
// The listed bytes of the files compressed ahead of the writer, at most (and at least one file).
constexpr qint64 AHEAD_BYTES = 64 << 20;
constexpr int MAX_COMPRESSORS = 4;
constexpr int AHEAD_PER_COMPRESSOR = 4;
constexpr int MAX_PARTIAL_NAMES = 100;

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

// "<name>.zip.XXXXXX": the temporary file of an archive writer where the file system has no
// unnamed files, which stays behind when the writer is killed.
bool is_archive_temporary(const QString& name)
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

// The entry's time (local, as zip entries hold it) and mode from the file's status; false for a
// time before 1980, which a zip entry cannot hold.
bool entry_info(const struct stat& status, zip_fileinfo* zi, QString* error)
{
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec).toLocalTime();
    if (modified.date().year() < 1980) {
        *error = QStringLiteral("ZIP does not support timestamps before 1980");
        return false;
    }
    std::memset(zi, 0, sizeof *zi);
    zi->tmz_date.tm_sec = static_cast<uInt>(modified.time().second());
    zi->tmz_date.tm_min = static_cast<uInt>(modified.time().minute());
    zi->tmz_date.tm_hour = static_cast<uInt>(modified.time().hour());
    zi->tmz_date.tm_mday = static_cast<uInt>(modified.date().day());
    zi->tmz_date.tm_mon = static_cast<uInt>(modified.date().month() - 1);
    zi->tmz_date.tm_year = static_cast<uInt>(modified.date().year());
    zi->external_fa = (0100000ul | (status.st_mode & 0777)) << 16; // a regular file and its permissions
    return true;
}

// Starts the entry `arcname`: deflated, or `raw` when the caller hands over deflated bytes.
bool open_entry(zipFile zip, const QString& arcname, const zip_fileinfo& info, bool raw, qint64 size, QString* error)
{
    const QByteArray name = arcname.toUtf8();
    bool ascii = true;
    for (const char c : name) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                0, MADE_BY_UNIX, ascii ? 0 : UTF8_NAMES_FLAG, size >= ZIP64_SIZE ? 1 : 0) != ZIP_OK) {
        *error = QStringLiteral("the archive refused the entry");
        return false;
    }
    return true;
}

// Adds one file, read and deflated in chunks; false with `error` when it could not be added whole.
bool add_streamed(zipFile zip, const ArchiveEntry& entry, QByteArray& buffer, QString* error)
{
    QFile source;
    struct stat status;
    zip_fileinfo info;
    if (!open_regular_file(source, entry.path, &status, error) || !entry_info(status, &info, error) ||
        !open_entry(zip, entry.arcname, info, false, status.st_size, error)) {
        return false;
    }
    buffer.resize(CHUNK_BYTES);
    bool whole = true;
    while (whole) {
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0) {
            *error = source.errorString();
            whole = false;
        } else if (read == 0) {
            break;
        } else if (zipWriteInFileInZip(zip, buffer.constData(), static_cast<unsigned>(read)) != ZIP_OK) {
            *error = QStringLiteral("the archive could not be written");
            whole = false;
        }
    }
    if (zipCloseFileInZip(zip) != ZIP_OK && whole) {
        *error = QStringLiteral("the archive could not be written");
        whole = false;
    }
    return whole;
}

// A file read and deflated whole on a compressing thread, or why it was not.
struct Packed
{
    enum class State { Ready, Streamed, Failed };
    State state = State::Failed;
    QByteArray deflated;
    uLong crc = 0;
    qint64 size = 0;
    zip_fileinfo info{};
    QString error;
};

bool deflate_whole(const QByteArray& data, QByteArray* deflated)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    deflated->resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated->data());
    stream.avail_out = static_cast<uInt>(deflated->size());
    const int status = deflate(&stream, Z_FINISH);
    deflated->resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

Packed pack(const QString& path)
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
    QByteArray data(static_cast<qsizetype>(status.st_size), Qt::Uninitialized);
    const qint64 read = source.read(data.data(), data.size());
    char more;
    if (read < 0) {
        packed.error = source.errorString();
        return packed;
    }
    if (source.read(&more, 1) != 0) {
        packed.state = Packed::State::Streamed; // it grew since: read it to its end in chunks
        return packed;
    }
    data.resize(static_cast<qsizetype>(read));
    packed.crc = crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(data.size()));
    packed.size = read;
    if (!deflate_whole(data, &packed.deflated)) {
        packed.error = QStringLiteral("the file could not be compressed");
        return packed;
    }
    packed.state = Packed::State::Ready;
    return packed;
}

bool add_packed(zipFile zip, const ArchiveEntry& entry, const Packed& packed, QString* error)
{
    if (!open_entry(zip, entry.arcname, packed.info, true, packed.size, error)) {
        return false;
    }
    const bool written =
        zipWriteInFileInZip(zip, packed.deflated.constData(), static_cast<unsigned>(packed.deflated.size())) == ZIP_OK;
    if (zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(packed.size), packed.crc) != ZIP_OK || !written) {
        *error = QStringLiteral("the archive could not be written");
        return false;
    }
    return true;
}

// Deflates the files ahead of the writer on a few threads, within a bound of memory, and hands
// them over in list order. Lives on the writer's thread; its end drops what was not taken.
class Compressors final
{
public:
    explicit Compressors(const std::vector<ArchiveEntry>& entries) : m_entries(entries)
    {
        m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MAX_COMPRESSORS));
    }
    ~Compressors()
    {
        m_stop = true;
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
                ahead.task =
                    QtConcurrent::run(&m_pool, [this, path = entry.path] { return m_stop ? Packed{} : pack(path); });
            }
            m_ahead_bytes += ahead.bytes;
            m_ahead.push_back(std::move(ahead));
        }
    }

    const std::vector<ArchiveEntry>& m_entries;
    QThreadPool m_pool;
    std::atomic_bool m_stop{false};
    std::deque<Ahead> m_ahead;
    qint64 m_ahead_bytes = 0;
    size_t m_next = 0;
};

// minizip's file functions over the QSaveFile that the archive is written to.
voidpf ZCALLBACK device_open(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK device_read(voidpf, voidpf, void*, uLong)
{
    return 0;
}

uLong ZCALLBACK device_write(voidpf, voidpf stream, const void* bytes, uLong size)
{
    auto* file = static_cast<QSaveFile*>(stream);
    return file->write(static_cast<const char*>(bytes), static_cast<qint64>(size)) == static_cast<qint64>(size) ? size
                                                                                                                : 0;
}

ZPOS64_T ZCALLBACK device_tell(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(static_cast<QSaveFile*>(stream)->pos());
}

long ZCALLBACK device_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* file = static_cast<QSaveFile*>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = file->pos();
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = file->size();
    } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
        return -1;
    }
    return file->seek(base + static_cast<qint64>(offset)) ? 0 : -1;
}

int ZCALLBACK device_close(voidpf, voidpf stream)
{
    return static_cast<QSaveFile*>(stream)->flush() ? 0 : -1;
}

int ZCALLBACK device_error(voidpf, voidpf stream)
{
    return static_cast<QSaveFile*>(stream)->error() == QFileDevice::NoError ? 0 : 1;
}

zipFile open_zip(QSaveFile& file)
{
    zlib_filefunc64_def functions{device_open, device_read,  device_write, device_tell,
                                  device_seek, device_close, device_error, &file};
    return zipOpen2_64(QFile::encodeName(file.fileName()).constData(), APPEND_STATUS_CREATE, nullptr, &functions);
}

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

} // namespace

std::vector<ArchiveEntry> archive_file_list(const QString& project_path, const QString& archive_path,
                                            const ArchiveListOptions& options, QStringList* left_out)
{
    std::vector<ArchiveEntry> entries;
    QStringList skipped;
    const QDir project(project_path);
    const QString project_name = core::path_file_name(project_path);
    const QString resolved_target = QFileInfo(archive_path).canonicalFilePath();
    const auto visit = [&](const QString& folder, const QString& resolved, const QFileInfoList& files) {
        const QString relative_folder = project.relativeFilePath(folder);
        const bool top = relative_folder == QLatin1String(".");
        if (!top && excluded(relative_folder, options.excluded_words)) {
            return !core::is_cancelled(options.cancelled);
        }
        const QString prefix = (options.under_project_name ? project_name + QLatin1Char('/') : QString()) +
                               (top ? QString() : relative_folder + QLatin1Char('/'));
        const QString resolved_prefix = resolved.endsWith(QLatin1Char('/')) ? resolved : resolved + QLatin1Char('/');
        for (const QFileInfo& file : files) {
            const QString name = file.fileName();
            if (!resolved_target.isEmpty() &&
                (file.isSymLink() ? file.canonicalFilePath() : resolved_prefix + name) == resolved_target) {
                continue;
            }
            if (!file.isFile()) {
                skipped << could_not_archive(QStringLiteral("file"), file.filePath(),
                                             file.exists() ? QStringLiteral("not a regular file")
                                                           : QStringLiteral("the link leads to nothing"));
                continue;
            }
            if (is_archive_temporary(name)) {
                skipped << could_not_archive(QStringLiteral("file"), file.filePath(),
                                             QStringLiteral("the temporary file of an archive that was cut off"));
                continue;
            }
            entries.push_back({file.filePath(), prefix + name, file.size()});
        }
        return !core::is_cancelled(options.cancelled);
    };
    const auto folder_left_out = [&](const QFileInfo& folder, const QString& reason) {
        const QString relative = project.relativeFilePath(folder.filePath());
        if (!excluded(relative, options.excluded_words)) {
            skipped << could_not_archive(QStringLiteral("folder"), folder.filePath(), reason);
        }
    };
    walk_following_links(project_path, visit, folder_left_out);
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
    zipFile zip = target.open(QIODevice::WriteOnly) ? open_zip(target) : nullptr;
    if (!zip) {
        return fail(QStringLiteral("Cannot create the archive file ") + QDir::toNativeSeparators(archive_path) +
                    QStringLiteral(": ") + target.errorString());
    }
    {
        Compressors compressors(entries);
        QByteArray buffer;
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
            const bool added = packed.state == Packed::State::Ready      ? add_packed(zip, entry, packed, &error)
                               : packed.state == Packed::State::Streamed ? add_streamed(zip, entry, buffer, &error)
                                                                         : false;
            if (added) {
                ++outcome.archived;
                continue;
            }
            if (options.stop_at_first_failure) {
                zipClose(zip, nullptr);
                return fail(QDir::toNativeSeparators(entry.path) + QStringLiteral(": ") + error);
            }
            outcome.warnings << could_not_archive(QStringLiteral("file"), entry.path, error);
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK) {
        return fail(QStringLiteral("the archive could not be finished: ") + QDir::toNativeSeparators(archive_path));
    }
    if (outcome.cancelled) {
        if (core::is_cancelled(options.discard_on_cancel)) {
            outcome.discarded = true;
        } else {
            keep_partial(target, archive_path, outcome);
        }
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
