#include "project/exports/project_archive.h"

#include "core/base/file_copy.h"
#include "project/exports/archive_files.h"
#include "project/exports/local_names.h"
#include "project/exports/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace project::exports
{

namespace
{

constexpr qint64 DEFLATED_PIECE_BYTES = 256 << 10;
// A file this large may pass 4 GiB once deflated (incompressible bytes grow a little): its entry
// gets room for 64-bit sizes.
constexpr qint64 LARGE_ENTRY_BYTES = 0xf0000000LL;
constexpr int MAX_PARTIAL_NAMES = 100;

bool exists_no_follow(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// How adding one file ended.
enum class Added { Yes, Failed, Cancelled };

// The bytes of the open file `source` read and deflated into the entry begun last, piece by piece,
// asking `cancelled` before each; their CRC and count go to `crc` and `size`.
Added stream_pieces(ZipWriter& zip, QFile& source, const QString& path, const core::CancelCheck& cancelled, uLong* crc,
                    quint64* size, QString* error)
{
    Deflater deflater;
    if (!deflater.ready()) {
        *error = QStringLiteral("the file could not be compressed");
        return Added::Failed;
    }
    QByteArray buffer(CHUNK_BYTES, Qt::Uninitialized);
    QByteArray piece(DEFLATED_PIECE_BYTES, Qt::Uninitialized);
    const auto put = [&zip](const char* bytes, qint64 count) { return zip.write(bytes, count); };
    for (bool last = false; !last;) {
        if (core::is_cancelled(cancelled)) {
            return Added::Cancelled;
        }
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0) {
            *error = source.errorString();
            return Added::Failed;
        }
        piece_read(path);
        last = read == 0;
        *crc = crc32_z(*crc, reinterpret_cast<const Bytef*>(buffer.constData()), static_cast<z_size_t>(read));
        *size += static_cast<quint64>(read);
        if (!deflater.through(buffer.constData(), read, last, piece, put)) {
            *error = QStringLiteral("the file could not be compressed");
            return Added::Failed;
        }
    }
    return Added::Yes;
}

// Adds one file, read and deflated in pieces, asking `cancelled` before each; an entry that cannot
// be added whole, or is cancelled, is taken back out of the archive.
Added add_streamed(ZipWriter& zip, const ArchiveEntry& entry, const core::CancelCheck& cancelled, QString* error)
{
    QFile source;
    struct stat status;
    ZipWriter::Entry info;
    if (!open_regular_file(source, entry.path, &status, error) || !entry_info(status, &info, error)) {
        return Added::Failed;
    }
    info.name = local_name(entry.arcname);
    if (!zip.begin(info, status.st_size >= LARGE_ENTRY_BYTES)) {
        return Added::Failed; // the archive itself cannot be written: zip.error()
    }
    uLong crc = crc32_z(0, nullptr, 0);
    quint64 size = 0;
    Added added = stream_pieces(zip, source, entry.path, cancelled, &crc, &size, error);
    if (added == Added::Yes && (size != static_cast<quint64>(status.st_size) || changed_since(source, status))) {
        *error = CHANGED_WHILE_ARCHIVED;
        added = Added::Failed;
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

bool add_packed(ZipWriter& zip, const ArchiveEntry& entry, const Packed& packed)
{
    ZipWriter::Entry info = packed.info;
    info.name = local_name(entry.arcname);
    return zip.add_deflated(info, packed.deflated, static_cast<quint32>(packed.crc), static_cast<quint64>(packed.size));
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

ArchiveOutcome failed(QSaveFile& target, ArchiveOutcome& outcome, const QString& error)
{
    outcome.error = error;
    outcome.cancelled = false;
    target.cancelWriting();
    return outcome;
}

// Adds entry `index`, which the compressors hand over deflated or leave to be streamed here; why it
// failed goes to `error`.
Added add_entry(ZipWriter& zip, Compressors& compressors, size_t index, const ArchiveEntry& entry,
                const core::CancelCheck& cancelled, QString* error)
{
    const Packed packed = compressors.take(index);
    // A cancel that came while this file was waited for keeps it out, however far its compression
    // got: the file being added when the cancel comes is never in the archive.
    if (core::is_cancelled(cancelled) || packed.state == Packed::State::Cancelled) {
        return Added::Cancelled;
    }
    *error = packed.error;
    if (packed.state == Packed::State::Ready) {
        return add_packed(zip, entry, packed) ? Added::Yes : Added::Failed;
    }
    if (packed.state == Packed::State::Streamed) {
        return add_streamed(zip, entry, cancelled, error);
    }
    return Added::Failed;
}

// Adds the entries in list order, each file that cannot be added named in the outcome's warnings,
// until the end or a cancel; the error that ends the whole archive, if any.
std::optional<QString> add_entries(ZipWriter& zip, const QString& archive_path,
                                   const std::vector<ArchiveEntry>& entries, const ArchiveWriteOptions& options,
                                   ArchiveOutcome& outcome)
{
    Compressors compressors(entries, options.cancelled);
    for (size_t index = 0; index < entries.size(); ++index) {
        const ArchiveEntry& entry = entries[index];
        if (core::is_cancelled(options.cancelled)) {
            outcome.cancelled = true;
            return std::nullopt;
        }
        if (options.on_file) {
            options.on_file(outcome.archived + 1, QFileInfo(entry.arcname).fileName());
        }
        QString error;
        const Added added = add_entry(zip, compressors, index, entry, options.cancelled, &error);
        if (!zip.error().isEmpty()) {
            return QStringLiteral("the archive could not be written: ") + QDir::toNativeSeparators(archive_path) +
                   QStringLiteral(": ") + zip.error();
        }
        if (added == Added::Cancelled) {
            outcome.cancelled = true;
            return std::nullopt;
        }
        if (added == Added::Yes) {
            ++outcome.archived;
        } else if (options.stop_at_first_failure) {
            return QDir::toNativeSeparators(entry.path) + QStringLiteral(": ") + error;
        } else {
            outcome.warnings << could_not_archive(QStringLiteral("file"), entry.path, error);
        }
    }
    return std::nullopt;
}

// The end of an archive whose entries are written: dropped when the program is closing, kept
// beside the target when cancelled, else put in the target's place.
ArchiveOutcome end_archive(QSaveFile& target, ZipWriter& zip, const QString& archive_path,
                           const ArchiveWriteOptions& options, ArchiveOutcome& outcome)
{
    if (outcome.cancelled && core::is_cancelled(options.discard_on_cancel)) {
        outcome.discarded = true; // the program is closing: nothing more is written
        target.cancelWriting();
        return outcome;
    }
    if (!zip.finish()) {
        return failed(target, outcome,
                      QStringLiteral("the archive could not be finished: ") + QDir::toNativeSeparators(archive_path) +
                          QStringLiteral(": ") + zip.error());
    }
    if (outcome.cancelled) {
        keep_partial(target, archive_path, outcome);
        target.cancelWriting();
        return outcome;
    }
    if (!target.commit()) {
        return failed(target, outcome,
                      QStringLiteral("the archive could not be put in place at ") +
                          QDir::toNativeSeparators(archive_path) + QStringLiteral(": ") + target.errorString());
    }
    outcome.completed = true;
    return outcome;
}

} // namespace

ArchiveOutcome write_archive(const QString& archive_path, const std::vector<ArchiveEntry>& entries,
                             const ArchiveWriteOptions& options)
{
    ArchiveOutcome outcome;
    // The archive has a writer of its own instead of core::write_file_atomic, which takes the whole
    // file's bytes at once: an archive streams gigabytes, its writer seeks back into what it wrote
    // (the sizes of an entry written in pieces, an entry taken back), and a cancel keeps the files
    // written so far under a name of their own (keep_partial), which only the open, still unnamed
    // file can give. QSaveFile gives it the same atomic end: the zip takes the target's place
    // whole or not at all. Unbuffered, so that a failed write reports its reason (a short write
    // through the device's buffer leaves it none: "Unknown error"); the writer gathers small
    // records itself.
    QSaveFile target(archive_path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failed(target, outcome,
                      QStringLiteral("Cannot create the archive file ") + QDir::toNativeSeparators(archive_path) +
                          QStringLiteral(": ") + target.errorString());
    }
    ZipWriter zip(target);
    if (const std::optional<QString> error = add_entries(zip, archive_path, entries, options, outcome)) {
        return failed(target, outcome, *error);
    }
    return end_archive(target, zip, archive_path, options, outcome);
}

} // namespace project::exports
