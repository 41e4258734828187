#include "storyboard/metadata/AsyncMetadataExtractor.h"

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
#include <QMutexLocker>
#include <QScopeGuard>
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

} // namespace

int AsyncMetadataExtractor::default_max_workers()
{
    return std::max(4, QThread::idealThreadCount());
}

AsyncMetadataExtractor::AsyncMetadataExtractor(const QString& project_path, int max_workers, QObject* parent)
    : QObject(parent), m_project_path(project_path), m_cache_manager(MetadataCacheManager::for_project(project_path))
{
    m_executor.setMaxThreadCount(max_workers);
    // A backstop for exits that skip cleanup(): running tools are killed and queued work dropped.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { m_stopping = true; });
    }

    m_eviction_write_timer.setSingleShot(true);
    connect(&m_eviction_write_timer, &QTimer::timeout, this, &AsyncMetadataExtractor::write_eviction_when_quiet);
}

AsyncMetadataExtractor::~AsyncMetadataExtractor()
{
    m_stopping = true;
    m_executor.waitForDone();
}

bool AsyncMetadataExtractor::is_pending(const QString& path_text) const
{
    QMutexLocker lock(&m_lock);
    return m_pending_files.contains(path_text);
}

int AsyncMetadataExtractor::pending_count() const
{
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_pending_files.size());
}

void AsyncMetadataExtractor::extract_metadata_async(const QString& file_path, Callback callback, QObject* context,
                                                    const std::optional<core::FileStamp>& stamp)
{
    if (m_cleaned_up) {
        return;
    }
    const QString& path_text = file_path;
    {
        QMutexLocker lock(&m_lock);
        if (m_pending_files.contains(path_text)) {
            return;
        }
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
    const QPointer<QObject> guard(context);
    const bool with_context = context != nullptr;
    QMutexLocker lock(&m_lock);
    m_pending_files.insert(path_text);
    m_executor.start(
        core::at_background_priority([this, file_path, callback = std::move(callback), guard, with_context] {
            extract_metadata_sync(file_path, callback, guard, with_context);
        }));
}

void AsyncMetadataExtractor::extract_batch_async(const QStringList& file_paths, Callback callback)
{
    if (file_paths.isEmpty() || m_cleaned_up) {
        return;
    }
    QTimer::singleShot(0, this,
                       [this, file_paths, callback = std::move(callback)] { process_batch(file_paths, callback, 0); });
}

void AsyncMetadataExtractor::process_batch(const QStringList& file_paths, const Callback& callback, int index)
{
    if (m_cleaned_up) {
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

void AsyncMetadataExtractor::finish(const QString& path_text)
{
    QMutexLocker lock(&m_lock);
    m_pending_files.remove(path_text);
}

void AsyncMetadataExtractor::note_small_file(const QString& path_text, qint64 size)
{
    bool first = false;
    {
        QMutexLocker lock(&m_lock);
        first = !m_logged_small_files.contains(path_text);
        m_logged_small_files.insert(path_text);
    }
    if (first) {
        log_line(QStringLiteral("File is very small (%1 bytes), likely a placeholder: %2").arg(size).arg(path_text));
    }
}

std::optional<MediaMetadata> AsyncMetadataExtractor::read_media_file(const QString& file_path) const
{
    const QString extension = file_extension(file_path);
    if (is_image_extension(extension)) {
        return extract_image_metadata(file_path);
    }
    if (is_video_extension(extension)) {
        return video_probe::extract_video_metadata(file_path, [this] { return stopping(); });
    }
    throw ExtractionFailure(QStringLiteral("Unsupported file type: ") + extension);
}

void AsyncMetadataExtractor::extract_metadata_sync(const QString& file_path, const Callback& callback,
                                                   const QPointer<QObject>& context, bool with_context)
{
    const QString& path_text = file_path;
    // Runs once the task has ended, its answer or failure sent on every way out.
    const auto when_done = qScopeGuard([this] { after_task(); });
    if (stopping()) {
        finish(path_text);
        return;
    }
    core::FileStamp stamp;
    try {
        stamp = core::stat_file(file_path);
        if (!stamp.exists) {
            throw ExtractionFailure(stamp.error.isEmpty() ? QStringLiteral("File does not exist: ") + path_text
                                                          : stamp.error);
        }
        // Placeholders are known by their size alone and never opened.
        if (stamp.size < PLACEHOLDER_BYTES) {
            if (stamp.size > 0) {
                note_small_file(path_text, stamp.size);
            }
            finish(path_text);
            emit placeholder_skipped(path_text);
            return;
        }
        const std::optional<MediaMetadata> record = read_media_file(file_path);
        if (stopping()) {
            finish(path_text); // a tool killed at exit is no failure of the file
            return;
        }
        if (!record || record->is_empty()) {
            throw ExtractionFailure(QStringLiteral("Could not extract metadata"));
        }
        announce(path_text, *record, stamp, callback, context, with_context);
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        try {
            if (is_recorded_failure(error)) {
                m_cache_manager->set_failed(file_path, error, stamp);
            }
        } catch (...) {
            // The file leaves the pending set whatever happens to its failure record.
        }
        finish(path_text);
        emit extraction_failed(path_text, error);
    }
}

void AsyncMetadataExtractor::after_task()
{
    if (stopping() || pending_count() > 0 || !m_cache_manager->eviction_write_wait()) {
        return;
    }
    QMetaObject::invokeMethod(this, &AsyncMetadataExtractor::write_eviction_when_quiet, Qt::QueuedConnection);
}

void AsyncMetadataExtractor::write_eviction_when_quiet()
{
    // A task in flight asks again when it ends.
    if (m_cleaned_up || stopping() || pending_count() > 0) {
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
    m_executor.start(core::at_background_priority([this] {
        if (stopping()) {
            return;
        }
        try {
            m_cache_manager->save_cache_after_eviction();
        } catch (...) {
            // A cache that cannot be written now is written at the stop.
        }
    }));
}

void AsyncMetadataExtractor::announce(const QString& path_text, const MediaMetadata& record,
                                      const core::FileStamp& stamp, const Callback& callback,
                                      const QPointer<QObject>& context, bool with_context)
{
    if (!record.is_file_facts()) {
        m_cache_manager->set(path_text, record, stamp);
    }
    // Out of the pending set before the announcement: a receiver that asks for the file again
    // must not be refused as a duplicate of a task that has ended.
    finish(path_text);
    if (callback) {
        QMetaObject::invokeMethod(
            this,
            [callback, context, with_context, path_text, record] {
                if (!with_context || context) {
                    callback(path_text, record);
                }
            },
            Qt::QueuedConnection);
    }
    emit metadata_extracted(path_text, record, stamp);
}

std::optional<MediaMetadata> AsyncMetadataExtractor::extract_image_metadata(const QString& file_path) const
{
    if (QString refused; !core::image_reader_may_open(file_path, &refused)) {
        log_line(QStringLiteral("Error extracting image metadata for %1: %2").arg(file_path, refused));
        return std::nullopt;
    }
    QImageReader reader(file_path);
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    QImage::Format format = reader.imageFormat();
    const QString format_name = QString::fromLatin1(reader.format()).toUpper();
    QString error;
    if (!size.isValid() && reader.canRead()) {
        // A format that tells its size only by decoding: decoded as every picture is, under the
        // decode bound, and given up once the extractor stops.
        const core::DecodedImage decoded = core::decode_native_image(file_path, [this] { return stopping(); });
        if (!decoded.image.isNull()) {
            size = decoded.image.size();
            format = decoded.image.format();
        }
        error = decoded.reason;
    }
    if (!size.isValid()) {
        log_line(QStringLiteral("Error extracting image metadata for %1: %2")
                     .arg(file_path, error.isEmpty() ? reader.errorString() : error));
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

void AsyncMetadataExtractor::cleanup()
{
    m_cleaned_up = true;
    m_eviction_write_timer.stop();
    m_executor.waitForDone();
    m_cache_manager->cleanup_old_failed_entries();
    // The manager is the project's one: the first page to stop writes what changed, the others
    // find nothing left to write.
    m_cache_manager->save_cache_if_changed();
}

} // namespace storyboard
