#include "storyboard/videos/VideoLoaderWorker.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/safe_paths.h"

#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

QString id_text(std::optional<qint64> shot_id)
{
    return shot_id ? QString::number(*shot_id) : QStringLiteral("None");
}

const int video_take_list_type = qRegisterMetaType<storyboard::VideoTakeList>("storyboard::VideoTakeList");

} // namespace

bool VideoTakeItem::same_take(const VideoTakeItem& other) const
{
    return take_id == other.take_id && file_path == other.file_path && full_path == other.full_path
           && starred == other.starred && exists == other.exists && filename == other.filename
           && shot_id == other.shot_id;
}

VideoTakeList get_final_videos_for_shot(const QString& project_path, const QString& shot_name,
                                        std::optional<qint64> shot_id)
{
    try {
        QString error;
        auto db = core::open_database(core::project_db_path(project_path), core::DbOpen::ReadOnly, &error);
        if (!db) {
            throw std::runtime_error(error.toStdString());
        }
        if (!shot_id) {
            core::console(QStringLiteral("ERROR: get_final_videos_for_shot called without shot_id: ") + shot_name);
            return {};
        }
        SQLite::Statement query(*db, "SELECT t.take_id, t.file_path, t.starred FROM takes t "
                                     "JOIN shots s ON t.shot_id = s.shot_id "
                                     "WHERE s.shot_id = ? AND t.take_type = 'final_video' ORDER BY t.take_id");
        query.bind(1, static_cast<int64_t>(*shot_id));
        VideoTakeList videos;
        while (query.executeStep()) {
            if (query.getColumn(1).isNull()) {
                throw std::runtime_error("a final video take has no file_path");
            }
            auto item = std::make_shared<VideoTakeItem>();
            item->take_id = core::column_text(query.getColumn(0));
            item->file_path = core::column_text(query.getColumn(1));
            item->full_path = core::media_file_path(project_path, item->file_path);
            const SQLite::Column starred = query.getColumn(2);
            item->starred = !starred.isNull() && starred.getInt64() != 0;
            const QFileInfo info(item->full_path);
            item->exists = info.exists() || info.isSymLink();
            item->filename = info.fileName();
            item->shot_id = shot_id;
            videos.push_back(std::move(item));
        }
        return videos;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting final videos for shot: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

VideoLoaderWorker::VideoLoaderWorker(Parameters parameters) : m_parameters(std::move(parameters))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

VideoLoaderWorker::~VideoLoaderWorker()
{
    wait();
}

QString VideoLoaderWorker::db_path() const
{
    return core::project_db_path(m_parameters.project_path);
}

void VideoLoaderWorker::run()
{
    try {
        core::console(QStringLiteral("VideoLoaderWorker: Starting to load videos for shot %1 (ID: %2)")
                          .arg(m_parameters.shot_name, id_text(m_parameters.shot_id)));
        VideoTakeList videos =
            get_final_videos_for_shot(m_parameters.project_path, m_parameters.shot_name, m_parameters.shot_id);
        core::console(QStringLiteral("VideoLoaderWorker: Found %1 final videos").arg(videos.size()));
        if (!is_cancelled()) {
            emit videos_loaded(videos);
        }
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error loading videos: ") + QString::fromUtf8(e.what());
        core::console(QStringLiteral("VideoLoaderWorker: ") + message);
        if (!is_cancelled()) {
            emit error_occurred(message);
        }
    }
}

} // namespace storyboard
