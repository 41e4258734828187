#pragma once

#include "storyboard/metadata/MediaMetadata.h"

#include <QWidget>

class QLabel;
class QTextEdit;

// A read-only panel of one video metadata record: the file facts, the video properties and the
// whole record as JSON text. Filled by its owner (the metadata extractor widget), which puts it in
// a scroll area. GUI thread.
namespace storyboard
{

namespace video_display
{
// The texts the panel shows for a record's values (exposed for the tests of each rule).
QString file_size_text(const MediaMetadata& record);  // "1.00 MB"; "N/A"
QString modified_text(const MediaMetadata& record);   // "2024-03-05 14:07:09" as written, no zone shift; "N/A"
QString resolution_text(const MediaMetadata& record); // "1920 x 1080"; "N/A" unless both above 0
QString fps_text(const MediaMetadata& record);        // "29.97 fps"; "N/A"
QString duration_text(const MediaMetadata& record);   // duration_formatted, else the formatted duration; "N/A"
QString codec_text(const MediaMetadata& record);      // upper case; "UNKNOWN"
QString json_text(const MediaMetadata& record);       // indent 2, pure ASCII, the record's order; "{}"
} // namespace video_display

class VideoMetadataDisplay final : public QWidget
{
    Q_OBJECT

public:
    VideoMetadataDisplay();
    Q_DISABLE_COPY_MOVE(VideoMetadataDisplay)

    // Shows `metadata` in every row and the JSON text, and keeps it as metadata().
    void update_metadata(const MediaMetadata& metadata);
    const MediaMetadata& metadata() const { return m_metadata; }

    QLabel* file_name_value() const { return m_file_name_value; }
    QLabel* file_path_value() const { return m_file_path_value; }
    QLabel* file_size_value() const { return m_file_size_value; }
    QLabel* modified_value() const { return m_modified_value; }
    QLabel* resolution_value() const { return m_resolution_value; }
    QLabel* fps_value() const { return m_fps_value; }
    QLabel* duration_value() const { return m_duration_value; }
    QLabel* codec_value() const { return m_codec_value; }
    QTextEdit* metadata_text() const { return m_metadata_text; }

private:
    void setup_ui();
    QWidget* build_basic_group();
    QWidget* build_video_group();
    QWidget* build_advanced_group();

    MediaMetadata m_metadata;
    QLabel* m_file_name_value = nullptr;
    QLabel* m_file_path_value = nullptr;
    QLabel* m_file_size_value = nullptr;
    QLabel* m_modified_value = nullptr;
    QLabel* m_resolution_value = nullptr;
    QLabel* m_fps_value = nullptr;
    QLabel* m_duration_value = nullptr;
    QLabel* m_codec_value = nullptr;
    QTextEdit* m_metadata_text = nullptr;
};

} // namespace storyboard
