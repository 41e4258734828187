#pragma once

#include "core/base/delay.h"
#include "storyboard/videos/VideoLoaderWorker.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

// The modal dialog that replaces the video of one final-video take together with its companion
// workflow image (the PNG of the same name beside it). The user chooses one video and one PNG (a
// later choice of a kind replaces the earlier one); both are checked, and "Copy & Overwrite" then
// writes them over the take's target file and its PNG through atomic copies that carry the
// chosen bytes and get their own modification time, so every metadata cache reads the new file
// again. Before anything is written, the project must be this instance's own and both targets
// must lie inside the take's shot folder media/<shot_id>. It then adds a missing workflow row
// when the target's name fits its pattern and clears the video's stale caches. Outcomes show in
// the status line; a success accepts the dialog a second later. Opened by the video takes window
// for one take; pickers go through the dialog seam. GUI thread (copies and pauses included).
namespace storyboard
{

// The pause after a failed copy attempt, and the one between the success text and the accept.
inline constinit core::Delay REPLACE_RETRY_PAUSE{std::chrono::milliseconds(350)};
inline constinit core::Delay REPLACE_ACCEPT_DELAY{std::chrono::milliseconds(1000)};

class VideoReplaceDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int COPY_ATTEMPTS = 3;

    VideoReplaceDialog(QWidget* parent, std::shared_ptr<VideoTakeItem> vid_info, const QString& project_path,
                       const QString& db_path);
    Q_DISABLE_COPY_MOVE(VideoReplaceDialog)

    const VideoTakeItem& vid_info() const { return *m_vid_info; }
    const std::optional<QString>& target_mp4() const { return m_target_mp4; }
    const std::optional<QString>& selected_video() const { return m_selected_video; }
    const std::optional<QString>& selected_png() const { return m_selected_png; }
    QLabel* video_path_label() const { return m_video_path_label; }
    QLabel* png_path_label() const { return m_png_path_label; }
    QPushButton* video_browse_btn() const { return m_video_browse_btn; }
    QPushButton* png_browse_btn() const { return m_png_browse_btn; }
    QLabel* status_label() const { return m_status_label; }
    QPushButton* replace_btn() const { return m_replace_btn; }
    QPushButton* cancel_btn() const { return m_cancel_btn; }

    // Sets target_mp4 and the item's shot folder name, or a message in the status line.
    void determine_target_file();
    // Runs the picker of one kind; a chosen file replaces the earlier one of that kind.
    void select_file(bool is_video);
    // A file of the kind, as the picker would choose it (tests and select_file).
    void choose_file(bool is_video, const QString& path);
    // Enables the replace button when the chosen video and PNG both pass their checks.
    void validate_selection();

    // Copies `source_file` over `target_file` (up to three attempts); throws the last failure.
    bool atomic_replace_file(const QString& source_file, const QString& target_file);
    // Adds the workflow row of a target named video<NN>.mp4 (mask or swap too) when missing.
    void create_workflow_png_database_entry();
    // Removes .cache/<video>.json and the cached thumbnails of the target's shot folder.
    void clear_caches();
    // The shot id of the folder that holds target_mp4 under media/.
    std::optional<qint64> _get_shot_id_for_video();

    // The temporary file beside a target: "<stem>.tmp_replacing<.ext>".
    static QString temporary_path(const QString& target_file);

public slots:
    void perform_replacement();

private:
    void setup_ui();
    void set_status(const QString& text);
    QString shot_folder_name() const;
    // The folder a target must lie in: media/<shot_id>, or the noted shot folder without an id.
    QString expected_shot_folder() const;

    std::shared_ptr<VideoTakeItem> m_vid_info;
    QString m_project_path;
    QString m_db_path;
    std::optional<QString> m_target_mp4;
    std::optional<QString> m_selected_video;
    std::optional<QString> m_selected_png;
    QLabel* m_video_path_label = nullptr;
    QLabel* m_png_path_label = nullptr;
    QPushButton* m_video_browse_btn = nullptr;
    QPushButton* m_png_browse_btn = nullptr;
    QLabel* m_status_label = nullptr;
    QPushButton* m_replace_btn = nullptr;
    QPushButton* m_cancel_btn = nullptr;
};

} // namespace storyboard
