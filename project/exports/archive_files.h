#pragma once

#include "core/base/cancel_check.h"
#include "project/exports/project_archive.h"
#include "project/exports/zip_writer.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <zlib.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

class QFile;

// Reading the project's files for the archive: each opened only when it is a regular file, its
// zip time and mode, and its bytes deflated whole on a few threads ahead of the writer (files up to
// IN_MEMORY_BYTES) or piece by piece by the writer. Every step asks for a cancel before each piece.
namespace project::exports
{

// Files are read, deflated and checked for a cancel in pieces of this size.
constexpr qint64 CHUNK_BYTES = 1 << 20;
// Files up to this size are read and deflated whole on the compressing threads; larger ones are
// streamed through the writer in pieces.
constexpr qint64 IN_MEMORY_BYTES = 16 << 20;
// zlib's largest hash table: the same deflate level and format, in about a seventh less time on
// incompressible media than with its default of 8.
constexpr int MEM_LEVEL = MAX_MEM_LEVEL;

// Opens `path` (a name as name_from_local gives it) for reading only when it is a regular file: a
// named pipe put in its place would otherwise block the open (and the archive) for good.
bool open_regular_file(QFile& file, const QString& path, struct stat* status, QString* error);

// "Warning: Could not archive <what> <path>: <reason>", the line that names what the archive left
// out ("file" or "folder").
QString could_not_archive(const QString& what, const QString& path, const QString& reason);

// The size of the file at `path` (a name as name_from_local gives it), links followed; 0 when it
// cannot be read.
qint64 file_size(const QString& path);

// Why a file is left out when its size, modification time or change time after its read differ
// from those at its open: another program wrote it meanwhile, so the bytes read may be half old,
// half new.
inline const QString CHANGED_WHILE_ARCHIVED = QStringLiteral("the file changed while it was archived");

// Whether the file open as `file` (read from `before` on) no longer has the size, modification
// time and change time it had then.
bool changed_since(const QFile& file, const struct stat& before);

// Tests only: called on the reading thread after each piece of a file was read, with the file's
// path, to change the file as another program would while it is archived. Set it while no archive
// is written; an empty function removes it.
void set_piece_read_hook_for_testing(std::function<void(const QString& path)> hook);
// Calls that hook, when there is one.
void piece_read(const QString& path);

// The entry's time (local, as zip entries hold it) and mode from the file's status; false for a
// time the two-byte date of a zip entry cannot hold (before 1980 or after 2107).
bool entry_info(const struct stat& status, ZipWriter::Entry* entry, QString* error);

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
// file (one that grew since the listing, or while it was read, as well) is left to the writer. A
// file that changed otherwise while it was read fails with CHANGED_WHILE_ARCHIVED.
Packed pack(const QString& path, const core::CancelCheck& stop);

// Deflates the files ahead of the writer on a few threads of its own, within a bound of memory, and
// hands them over in list order; each stops within a piece once `cancelled` answers true or the
// compressors go. The threads run at the writer's priority: the user waits for the archive, so the
// writer runs at the window's (core::WorkPriority::Window), and a stop never waits for work below
// it. A pool of its own, not the shared window_pool(), so that the writer never waits behind other
// work for a thread. Lives on the writer's thread; its end drops what was not taken.
class Compressors final
{
public:
    Compressors(const std::vector<ArchiveEntry>& entries, core::CancelCheck cancelled);
    ~Compressors();
    Q_DISABLE_COPY_MOVE(Compressors)

    // Entry `index`, which must be the one after the entry taken last.
    Packed take(size_t index);

private:
    struct Ahead
    {
        size_t index = 0;
        qint64 bytes = 0;
        std::optional<QFuture<Packed>> task; // none: streamed by the writer
    };

    void fill();

    const std::vector<ArchiveEntry>& m_entries;
    const core::CancelCheck m_cancelled;
    core::CancelCheck m_stop;
    QThreadPool m_pool;
    std::atomic_bool m_gone{false};
    std::deque<Ahead> m_ahead;
    qint64 m_ahead_bytes = 0;
    size_t m_next = 0;
};

} // namespace project::exports
