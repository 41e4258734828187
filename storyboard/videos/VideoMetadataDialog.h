#pragma once

#include "core/base/background_task.h"
#include "storyboard/images/report_text.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QPlainTextEdit;

// The modal report on one video file: its technical properties from the video metadata lookup
// and the workflow or prompt data stored in its companion PNG (the image of the same name beside
// it), as one read-only plain text that can be copied or saved. The report is built once, off the
// GUI thread (the lookup may run ffprobe and ffmpeg), and shown when ready in its form bounded for
// display; copy and save give the whole report (the workflow uncut), an error report included, and
// the text shown while the report is not ready. Changes nothing in the project. Opened by the Videos
// tab's card action; its boxes and pickers go through the dialog seam. GUI thread.
namespace storyboard
{

class VideoMetadataDialog final : public QDialog
{
    Q_OBJECT

public:
    VideoMetadataDialog(const QString& video_path, const QString& project_path, QWidget* parent = nullptr);
    ~VideoMetadataDialog() override;
    Q_DISABLE_COPY_MOVE(VideoMetadataDialog)

    // The report, whole and bounded for display, built on the calling thread (blocks while the
    // lookup runs its tools).
    static MetadataReport build_report(const QString& video_path, const QString& project_path);
    // The workflow or prompt text of the video's companion PNG; none without a non-empty one.
    // A PNG that cannot be read prints "Error reading workflow PNG: <error>".
    static std::optional<QString> workflow_text(const QString& video_path);

    const QString& video_path() const { return m_video_path; }
    QPlainTextEdit* metadata_text() const { return m_metadata_text; }
    QPushButton* copy_button() const { return m_copy_button; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* close_button() const { return m_close_button; }
    // Whether the report has been put into the text area.
    bool report_shown() const { return m_report_shown; }

public slots:
    void copy_to_clipboard();
    void save_metadata();

private:
    void setup_ui();
    void load_metadata();

    QString m_video_path;
    QString m_project_path;
    QPlainTextEdit* m_metadata_text = nullptr;
    QPushButton* m_copy_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_close_button = nullptr;
    core::BackgroundTask m_report_task;
    bool m_report_shown = false;
    QString m_whole_report; // what copy and save give
};

} // namespace storyboard
