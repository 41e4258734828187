#pragma once

#include "storyboard/metadata/MediaMetadata.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The video metadata tool: a path field with a file picker, a button that looks the video up in
// the background (one VideoMetadataWorker per extraction), a progress bar with a status line and
// the metadata panel in a scroll area. VideoMetadataManager frames one extractor with a title and
// a line of instructions. A host window embeds either; neither sets a window title, size or style.
// GUI thread.
namespace storyboard
{

class VideoMetadataDisplay;
class VideoMetadataWorker;

class VideoMetadataExtractor final : public QWidget
{
    Q_OBJECT

public:
    // An empty project path means none (the lookup's cache then lies beside the program).
    explicit VideoMetadataExtractor(const QString& project_path = QString());
    // A running extraction is cancelled (its tools killed); its worker deletes itself when done.
    ~VideoMetadataExtractor() override;
    Q_DISABLE_COPY_MOVE(VideoMetadataExtractor)

    // The record the panel shows: empty before the first extraction, during one and after a failure.
    MediaMetadata get_current_metadata() const;
    // Waits for a running extraction to end (its result is still shown afterwards); at once without one.
    void stop_extraction();

    QString project_path() const { return m_project_path; }
    VideoMetadataWorker* current_worker() const { return m_current_worker; }
    QLineEdit* file_path_edit() const { return m_file_path_edit; }
    QPushButton* browse_button() const { return m_browse_button; }
    QPushButton* extract_button() const { return m_extract_button; }
    QProgressBar* progress_bar() const { return m_progress_bar; }
    QLabel* status_label() const { return m_status_label; }
    VideoMetadataDisplay* metadata_display() const { return m_metadata_display; }

signals:
    void metadata_extracted(const storyboard::MediaMetadata& metadata);

public slots:
    void browse_file();
    void extract_metadata();
    void update_progress(int value);
    void on_metadata_ready(const storyboard::MediaMetadata& metadata);
    void on_error_occurred(const QString& error_message);

private:
    void setup_ui();
    void set_controls_enabled(bool enabled);

    QString m_project_path;
    QPointer<VideoMetadataWorker> m_current_worker;
    QLineEdit* m_file_path_edit = nullptr;
    QPushButton* m_browse_button = nullptr;
    QPushButton* m_extract_button = nullptr;
    QProgressBar* m_progress_bar = nullptr;
    QLabel* m_status_label = nullptr;
    VideoMetadataDisplay* m_metadata_display = nullptr;
};

class VideoMetadataManager final : public QWidget
{
    Q_OBJECT

public:
    explicit VideoMetadataManager(const QString& project_path = QString());
    Q_DISABLE_COPY_MOVE(VideoMetadataManager)

    MediaMetadata get_metadata() const;
    void stop_extraction();

    VideoMetadataExtractor* extractor() const { return m_extractor; }

private:
    void setup_ui();

    QString m_project_path;
    VideoMetadataExtractor* m_extractor = nullptr;
};

} // namespace storyboard
