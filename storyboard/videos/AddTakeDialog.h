#pragma once

#include "core/base/delay.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;

// The modal dialog that adds 1 to 100 new, empty video takes to one shot: for each an empty
// media/<shot_id>/video_<NN>.mp4 with its companion video_<NN>.png and their final_video and
// video_workflow rows, with the take ids shot creation gives those files. The numbers follow the
// highest one in use by the shot's final-video rows (files present or not) and by the video_<NN>
// files in its folder (the shared take numbering), so no file of the folder is ever taken over;
// they are worked out once and serve both the files and the rows, written
// together after the project's own-write check. A failure takes back the files this add made.
// Outcomes show in the status line, never in a box; a success disables "Add Takes" and accepts
// the dialog a second later. Opened by the video takes window with its shot's id. GUI thread.
namespace storyboard
{

// The pause between the success text and the dialog accepting itself.
inline constinit core::Delay ADD_VIDEO_TAKES_ACCEPT_DELAY{std::chrono::milliseconds(1000)};

class AddTakeDialog final : public QDialog
{
    Q_OBJECT

public:
    AddTakeDialog(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                  QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AddTakeDialog)

    const QString& shot_name() const { return m_shot_name; }
    std::optional<qint64> shot_id() const { return m_shot_id; }
    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    QSpinBox* number_input() const { return m_number_input; }
    QLabel* status_label() const { return m_status_label; }
    QPushButton* add_button() const { return m_add_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

    // The shot is in the database (status line and false otherwise).
    bool validate_shot_exists();
    // The highest take number among the shot's final-video rows and the video_<NN> files of its
    // folder; 0 when there is none; no value after an error (with its status line).
    std::optional<int> get_latest_take_number();
    // The files and rows of the given take numbers, in one write; false with the status line set.
    bool create_takes(const std::vector<int>& numbers);

public slots:
    void add_new_takes();

private:
    void setup_ui();
    void set_status(const QString& text);

    QString m_shot_name;
    std::optional<qint64> m_shot_id;
    QString m_project_path;
    QString m_db_path;
    QSpinBox* m_number_input = nullptr;
    QLabel* m_status_label = nullptr;
    QPushButton* m_add_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

} // namespace storyboard
