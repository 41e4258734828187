#include "shots/details/video_preview.h"

#include <QtConcurrent/QtConcurrent>

namespace shots
{

bool is_valid_image_file(const QString&) { return false; }
QStringList video_sidecar_candidates(const QString&) { return {}; }
QString video_thumbnail_path(const QString&, const QString&) { return {}; }
std::optional<QString> video_sidecar_or_thumbnail(const QString&, const QString&) { return std::nullopt; }
QString find_ffmpeg() { return {}; }
bool extract_first_frame_with_ffmpeg(const QString&, const QString&, QString*) { return false; }
VideoPreview load_video_preview(const QString&, const QString&, QSize) { return {}; }
QFuture<VideoPreview> load_video_preview_async(const QString& p, const QString& v, QSize box)
{
    return QtConcurrent::run([p, v, box] { return load_video_preview(p, v, box); });
}

} // namespace shots
