#pragma once

#include "core/base/cancel_check.h"
#include "storyboard/images/ReportDialog.h"
#include "storyboard/images/report_text.h"

#include <QString>

#include <optional>

// The modal report on one video file: its technical properties from the video metadata lookup
// and the workflow or prompt data stored in its companion PNG (the image of the same name beside
// it), built off the GUI thread (the lookup may run ffprobe and ffmpeg) and shown, copied and
// saved as every report dialog does (ReportDialog.h). Changes nothing in the project. Opened by
// the Videos tab's card action. GUI thread.
namespace storyboard
{

class VideoMetadataDialog final : public ReportDialog
{
    Q_OBJECT

public:
    VideoMetadataDialog(const QString& video_path, const QString& project_path, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VideoMetadataDialog)

    // The report, whole and bounded for display, built on the calling thread (blocks while the
    // lookup runs its tools; `cancelled` answering true kills them, and the report is then of no use).
    static MetadataReport build_report(const QString& video_path, const QString& project_path,
                                       const core::CancelCheck& cancelled = {});
    // The workflow or prompt text of the video's companion PNG; none without a non-empty one.
    // A PNG that cannot be read prints "Error reading workflow PNG: <error>".
    static std::optional<QString> workflow_text(const QString& video_path);

    const QString& video_path() const { return media_path(); }
};

} // namespace storyboard
