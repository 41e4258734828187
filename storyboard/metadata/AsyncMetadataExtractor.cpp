#include "storyboard/metadata/AsyncMetadataExtractor.h"

#include "core/base/background_task.h"
#include "core/base/error_text.h"
#include "core/base/thread_priority.h"
#include "core/media/image_files.h"

#include "core/logging/logging_manager.h"
#include "storyboard/metadata/MetadataCacheManager.h"
#include "storyboard/metadata/media_extensions.h"
#include "storyboard/metadata/video_probe.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

void log_line(const QString& message)
{
    core::log_message_with_verbosity_filter(message);
}

QString or_unknown(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

struct ExtractionFailure : std::runtime_error
{
    explicit ExtractionFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

bool is_recorded_failure(const QString& error)
{
    const QString lower = error.toLower();
    return !lower.contains(QLatin1String("empty")) && !lower.contains(QLatin1String("placeholder"));
}

std::optional<MediaMetadata> extract_image_metadata(const QString& file_path, const core::CancelCheck& cancelled)
{
    if (QString refused; !core::image_reader_may_open(file_path, &refused)) {
        log_line(QStringLiteral("Error extracting image metadata for %1: %2").arg(file_path, refused));
        return std::nullopt;
    }
    // Only the reader of a format the program shows reads the file, never another that the image
    // library would pick by its content: a file of any other format gives no size.
    const QByteArray shown = core::shown_picture_format(file_path);
    QImageReader reader(file_path, shown);
    reader.setAutoDetectImageFormat(false);
    QSize size = shown.isEmpty() ? QSize() : reader.size();
    QImage::Format format = reader.imageFormat();
    const QString format_name = QString::fromLatin1(reader.format()).toUpper();
    QString error;
    if (!size.isValid() && reader.canRead()) {
        // A format that tells its size only by decoding: decoded as every picture is, under the
        // decode bound, and given up once the read is cancelled.
        const core::DecodedImage decoded = core::decode_native_image(file_path, cancelled);
        if (!decoded.image.isNull()) {
            size = decoded.image.size();
            format = decoded.image.format();
        }
        error = decoded.reason;
    }
    if (!size.isValid()) {
        if (!core::is_cancelled(cancelled)) {
            log_line(QStringLiteral("Error extracting image metadata for %1: %2")
                         .arg(file_path, error.isEmpty() ? reader.errorString() : error));
        }
        return std::nullopt;
    }
    MediaMetadata record;
    record.set(metadata_key::TYPE, "image");
    record.set(metadata_key::WIDTH, size.width());
    record.set(metadata_key::HEIGHT, size.height());
    record.set(metadata_key::FORMAT, core::to_std(or_unknown(format_name)));
    record.set(metadata_key::MODE, core::to_std(or_unknown(core::pixel_mode_name(format))));
    return record;
}

// The record from the file's reader (image library or video probe); throws for a file type that
// has none.
std::optional<MediaMetadata> read_media_file(const QString& file_path, const core::CancelCheck& cancelled)
{
    const QString extension = file_extension(file_path);
    if (is_image_extension(extension)) {
        return extract_image_metadata(file_path, cancelled);
    }
    if (is_video_extension(extension)) {
        return video_probe::extract_video_metadata(file_path, cancelled);
    }
    throw ExtractionFailure(QStringLiteral("Unsupported file type: ") + extension);
}

} // namespace

struct AsyncMetadataExtractor::SmallFiles
{
    QMutex mutex;
    QSet<QString> logged;

    void note(const QString& path_text, qint64 size)
    {
        bool first = false;
        {
            QMutexLocker lock(&mutex);
            first = !logged.contains(path_text);
            logged.insert(path_text);
        }
        if (first) {
            log_line(
                QStringLiteral("File is very small (%1 bytes), likely a placeholder: %2").arg(size).arg(path_text));
        }
    }
};

struct AsyncMetadataExtractor::Outcome
{
    enum class Kind {
        Record,
        Failure,
        Placeholder,
        Stopped, // cancelled: nothing is announced
    };
    Kind kind = Kind::Stopped;
    MediaMetadata record;
    QString error;
    core::FileStamp stamp;
};

namespace
{

using Outcome = AsyncMetadataExtractor::Outcome;
using SmallFiles = AsyncMetadataExtractor::SmallFiles;

// The read of one file, on a worker: it uses only what it was given, stores a record or a failure
// in the cache (a cancelled read stores and writes nothing), and never throws.
Outcome read_file(const QString& file_path, MetadataCacheManager& cache, SmallFiles& small_files,
                  const core::CancelCheck& cancelled)
{
    Outcome outcome;
    if (core::is_cancelled(cancelled)) {
        return outcome;
    }
    try {
        outcome.stamp = core::stat_file(file_path);
        if (!outcome.stamp.exists) {
            throw ExtractionFailure(outcome.stamp.error.isEmpty() ? QStringLiteral("File does not exist: ") + file_path
                                                                  : outcome.stamp.error);
        }
        // Placeholders are known by their size alone and never opened.
        if (outcome.stamp.size < AsyncMetadataExtractor::PLACEHOLDER_BYTES) {
            if (outcome.stamp.size > 0) {
                small_files.note(file_path, outcome.stamp.size);
            }
            outcome.kind = Outcome::Kind::Placeholder;
            return outcome;
        }
        std::optional<MediaMetadata> record = read_media_file(file_path, cancelled);
        if (core::is_cancelled(cancelled)) {
            return Outcome{}; // a tool killed at the stop is no failure of the file
        }
        if (!record || record->is_empty()) {
            throw ExtractionFailure(QStringLiteral("Could not extract metadata"));
        }
        if (!record->is_file_facts()) {
            cache.set(file_path, *record, outcome.stamp, cancelled);
        }
        outcome.kind = Outcome::Kind::Record;
        outcome.record = std::move(*record);
    } catch (const std::exception& e) {
        outcome.kind = Outcome::Kind::Failure;
        outcome.error = core::error_text(e);
        try {
            if (is_recorded_failure(outcome.error) && !core::is_cancelled(cancelled)) {
                cache.set_failed(file_path, outcome.error, outcome.stamp, cancelled);
            }
        } catch (...) {
            // The file is announced whatever happens to its failure record.
        }
    }
    return outcome;
}

} // namespace

int AsyncMetadataExtractor::default_max_workers()
{
    return std::max(4, QThread::idealThreadCount());
}

AsyncMetadataExtractor::AsyncMetadataExtractor(const QString& project_path, int max_workers, QObject* parent)
    : QObject(parent), m_project_path(project_path), m_cache_manager(MetadataCacheManager::for_project(project_path)),
      m_lane(core::background_lane("metadata reads", max_workers)), m_small_files(std::make_shared<SmallFiles>())
{
    // A backstop for exits that skip cleanup(): running tools are killed and queued work dropped.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &AsyncMetadataExtractor::request_stop);
    }
    m_eviction_write_timer.setSingleShot(true);
    connect(&m_eviction_write_timer, &QTimer::timeout, this, &AsyncMetadataExtractor::write_eviction_when_quiet);
}

AsyncMetadataExtractor::~AsyncMetadataExtractor()
{
    request_stop();
}

int AsyncMetadataExtractor::max_workers() const
{
    return m_lane->maxThreadCount();
}

bool AsyncMetadataExtractor::is_pending(const QString& path_text) const
{
    return m_pending_files.contains(path_text);
}

int AsyncMetadataExtractor::pending_count() const
{
    return static_cast<int>(m_pending_files.size());
}

void AsyncMetadataExtractor::extract_metadata_async(const QString& file_path, Callback callback, QObject* context,
                                                    const std::optional<core::FileStamp>& stamp)
{
    if (m_stopped || core::process_ending()) {
        return;
    }
    const QString& path_text = file_path;
    if (m_pending_files.contains(path_text)) {
        return;
    }
    const core::FileStamp current = stamp ? *stamp : core::stat_file(file_path);
    if (const std::optional<MediaMetadata> cached = m_cache_manager->get(file_path, current);
        cached && !cached->is_blank()) {
        if (callback) {
            callback(path_text, *cached);
        }
        emit metadata_extracted(path_text, *cached, current);
        return;
    }
    m_pending_files.insert(path_text);
    core::TaskOptions options;
    options.pool = m_lane;
    core::run_in_background(
        this,
        [file_path, cache = m_cache_manager, small_files = m_small_files](const core::CancelCheck& cancelled) {
            return read_file(file_path, *cache, *small_files, cancelled);
        },
        [this, path_text, callback = std::move(callback), guard = QPointer<QObject>(context),
         with_context = context != nullptr](const Outcome& outcome) {
            announce(path_text, outcome, callback, guard, with_context);
        },
        options);
}

void AsyncMetadataExtractor::extract_batch_async(const QStringList& file_paths, Callback callback)
{
    if (file_paths.isEmpty() || m_stopped) {
        return;
    }
    QTimer::singleShot(0, this,
                       [this, file_paths, callback = std::move(callback)] { process_batch(file_paths, callback, 0); });
}

void AsyncMetadataExtractor::process_batch(const QStringList& file_paths, const Callback& callback, int index)
{
    if (m_stopped) {
        return;
    }
    if (index >= file_paths.size()) {
        emit batch_completed();
        return;
    }
    const int end = std::min(index + BATCH_SIZE, static_cast<int>(file_paths.size()));
    for (int i = index; i < end; ++i) {
        extract_metadata_async(file_paths.at(i), callback);
    }
    QTimer::singleShot(METADATA_BATCH_DELAY.ms(), this,
                       [this, file_paths, callback, end] { process_batch(file_paths, callback, end); });
}

void AsyncMetadataExtractor::announce(const QString& path_text, const Outcome& outcome, const Callback& callback,
                                      const QPointer<QObject>& context, bool with_context)
{
    // Out of the pending set before the announcement: a receiver that asks for the file again
    // must not be refused as a duplicate of a read that has ended.
    m_pending_files.remove(path_text);
    switch (outcome.kind) {
    case Outcome::Kind::Record:
        if (callback && (!with_context || context)) {
            callback(path_text, outcome.record);
        }
        emit metadata_extracted(path_text, outcome.record, outcome.stamp);
        break;
    case Outcome::Kind::Failure:
        emit extraction_failed(path_text, outcome.error);
        break;
    case Outcome::Kind::Placeholder:
        emit placeholder_skipped(path_text);
        break;
    case Outcome::Kind::Stopped:
        break;
    }
    write_eviction_when_quiet();
}

void AsyncMetadataExtractor::write_eviction_when_quiet()
{
    // A read in flight asks again when it ends.
    if (m_stopped || !m_pending_files.isEmpty()) {
        return;
    }
    const std::optional<std::chrono::milliseconds> wait = m_cache_manager->eviction_write_wait();
    if (!wait) {
        return;
    }
    if (wait->count() > 0) {
        m_eviction_write_timer.start(*wait);
        return;
    }
    core::TaskOptions options;
    options.pool = m_lane;
    core::run_in_background(
        this,
        [cache = m_cache_manager](const core::CancelCheck& cancelled) {
            try {
                cache->save_cache_after_eviction(cancelled);
            } catch (...) {
                // A cache that cannot be written now is written at the stop.
            }
            return true;
        },
        [](bool) {}, options);
}

void AsyncMetadataExtractor::request_stop()
{
    m_stopped = true;
    m_eviction_write_timer.stop();
    // Queued reads never start; a running one sees its cancel check answer true (its tool is
    // killed within a poll), writes no cache file and reaches nobody.
    core::cancel_background_tasks(this);
    m_pending_files.clear();
}

void AsyncMetadataExtractor::cleanup()
{
    request_stop();
    m_cache_manager->cleanup_old_failed_entries();
    // The manager is the project's one: the first page to stop writes what changed, the others
    // find nothing left to write. A read's write under way ends at its next cancel check first.
    m_cache_manager->save_cache_if_changed();
}

} // namespace storyboard
