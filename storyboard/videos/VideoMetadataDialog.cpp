/*
 * Builds a text report on a video from its metadata record and from the workflow stored in the PNG
 * beside it. The dialog hands the work to its base class as a function over copied paths, and the
 * static builder touches no widget, so it can run on a worker thread. Missing basics or a failed
 * lookup turn the whole report into an error report, while a missing workflow costs only its own
 * section.
 */
#include "storyboard/videos/VideoMetadataDialog.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "storyboard/images/image_report.h"
#include "storyboard/metadata/MediaMetadata.h"
#include "storyboard/metadata/video_metadata.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace storyboard
{
namespace
{

const QString NO_RECORD = QStringLiteral("  No metadata available for this video file.\n");
const QString NO_WORKFLOW = QStringLiteral("  No workflow or prompt data found in associated PNG file.\n");

// Ends the basic part of the report: build_report() catches the exception and shows its text as
// the error report.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Only the last suffix is replaced: for "media/7/clip.v2.mp4" the suffix is "mp4", four characters
// with its dot are cut, and the result is "media/7/clip.v2.png". A name without a suffix simply
// gets ".png" added.
QString companion_png(const QString& video_path)
{
    const QFileInfo info(video_path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return QDir(info.path()).filePath(stem + QStringLiteral(".png"));
}

// A value of the record as the report writes it: text as it is, numbers in their plain form.
QString value_text(const MediaMetadata& record, const char* key)
{
    // The key has to be present; the callers test has() before they come here.
    const core::Json& value = record.json()[key];
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

QString optional_line(const MediaMetadata& record, const char* label, const char* key)
{
    const QString value = record.has(key) ? value_text(record, key) : QStringLiteral("Unknown");
    return QStringLiteral("  %1: %2\n").arg(QLatin1String(label), value);
}

// Width, height, frame rate and duration are required, and the first one missing fails the report
// with its key in quotes as the message. The other properties are optional and read "Unknown" when
// the record lacks them.
QString basic_information(const MediaMetadata& record, qint64 size)
{
    for (const char* key :
         {metadata_key::WIDTH, metadata_key::HEIGHT, metadata_key::FPS, metadata_key::DURATION_FORMATTED}) {
        if (!record.has(key)) {
            fail(QStringLiteral("'%1'").arg(QLatin1String(key)));
        }
    }
    const core::Json& fps = record.json()[metadata_key::FPS];
    // Tested before the conversion below, so a frame rate stored as text gives this readable
    // message instead of the JSON library's type error.
    if (!fps.is_number()) {
        fail(QStringLiteral("the frame rate is not a number"));
    }
    const QString width = value_text(record, metadata_key::WIDTH);
    const QString height = value_text(record, metadata_key::HEIGHT);
    QString text = QStringLiteral("Basic Information:\n");
    text += optional_line(record, "Format", "format");
    text += optional_line(record, "Codec", metadata_key::CODEC);
    text += QStringLiteral("  Width: %1px | Height: %2px\n").arg(width, height);
    text += QStringLiteral("  Resolution: %1x%2\n").arg(width, height);
    text += optional_line(record, "Aspect Ratio", "display_aspect_ratio");
    // Integers and fractions get the same form: 25 is written as "25.00 fps".
    text += QStringLiteral("  Frame Rate: %1 fps\n").arg(fps.get<double>(), 0, 'f', 2);
    text +=
        QStringLiteral("  Duration: ") + value_text(record, metadata_key::DURATION_FORMATTED) + QStringLiteral("\n");
    text += optional_line(record, "Bit Rate", "bit_rate");
    text += QStringLiteral("  File Size: %1 bytes\n\n").arg(size);
    return text;
}

} // namespace

VideoMetadataDialog::VideoMetadataDialog(const QString& video_path, const QString& project_path, QWidget* parent)
    : ReportDialog(QStringLiteral("Video Metadata - "), video_path, parent)
{
    // The paths are captured by value because the function may still run after the constructor's
    // arguments are gone.
    load_report([video_path, project_path](const core::CancelCheck& cancelled) {
        return build_report(video_path, project_path, cancelled);
    });
}

MetadataReport VideoMetadataDialog::build_report(const QString& video_path, const QString& project_path,
                                                 const core::CancelCheck& cancelled)
{
    const QString name = QFileInfo(video_path).fileName();
    ReportBuilder report;
    report.add(QStringLiteral("Video Metadata for ") + name + QStringLiteral("\n") + QString(50, QLatin1Char('=')) +
               QStringLiteral("\n\n"));
    // An exception in this block discards the heading already added, since the error report is
    // returned in its place.
    try {
        const QFileInfo video(video_path);
        if (!video.exists()) {
            fail(QStringLiteral("No such file or directory: '%1'").arg(QDir::toNativeSeparators(video_path)));
        }
        // The second argument allows a cached record to answer.
        const std::optional<MediaMetadata> record =
            get_video_info_with_fallback(video_path, true, project_path, cancelled);
        // Without a record the report ends here with the file size as its only fact, and the
        // companion PNG is not opened.
        if (!record || record->is_empty()) {
            report.add(QStringLiteral("Basic Information:\n  File Size: %1 bytes\n\nWorkflow/Prompt Data:\n")
                           .arg(video.size()) +
                       NO_RECORD);
            return report.finish();
        }
        report.add(basic_information(*record, video.size()));
        // The lookup may have been stopped halfway, so the PNG is not read for a report that will
        // be thrown away.
        if (core::is_cancelled(cancelled)) {
            return report.finish(); // nobody waits for it
        }
    } catch (const std::exception& e) {
        return error_report(core::error_text(e));
    }
    report.add(QStringLiteral("Workflow/Prompt Data:\n"));
    if (const std::optional<QString> workflow = workflow_text(video_path)) {
        report.add_workflow(*workflow);
    } else {
        report.add(NO_WORKFLOW);
    }
    return report.finish();
}

// An empty result has two causes that the report shows alike: no PNG beside the video, or a PNG
// without usable text. Only a read error also leaves a console line.
std::optional<QString> VideoMetadataDialog::workflow_text(const QString& video_path)
{
    const QString png = companion_png(video_path);
    if (!QFileInfo::exists(png)) {
        return std::nullopt;
    }
    QString error;
    std::optional<QString> text = embedded_workflow_text(png, &error);
    if (!error.isEmpty()) {
        core::console(QStringLiteral("Error reading workflow PNG: ") + error);
    }
    return text;
}

} // namespace storyboard
