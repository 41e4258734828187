#pragma once

#include "core/base/delay.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;

// The modal dialog that adds 1 to 100 new base-image takes to one shot: for each an empty
// placeholder media/<shot_id>/base_<NN>.png and an unstarred takes row with the take id shot
// creation gives that file, numbered after the highest number the shot uses for base images (the
// shared take numbering: its rows, files present or not, and its numbered files). The numbers are
// worked out once and serve both the files and the rows, which are written together after the
// project's own-write check; a failure takes back the files this add made. Progress and failures
// show in the status line, never in a box; a success accepts the dialog a second later. Opened by
// the image takes dialog with its shot's id. GUI thread.
namespace storyboard
{

// The pause between the success text and the dialog accepting itself.
inline constinit core::Delay ADD_IMAGE_TAKES_ACCEPT_DELAY{std::chrono::milliseconds(1000)};

class AddImageTakeDialog final : public QDialog
{
    Q_OBJECT

public:
    AddImageTakeDialog(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                       QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AddImageTakeDialog)

    const QString& shot_name() const { return m_shot_name; }
    std::optional<qint64> shot_id() const { return m_shot_id; }
    const QString& db_path() const { return m_db_path; }
    QSpinBox* number_input() const { return m_number_input; }
    QLabel* status_label() const { return m_status_label; }
    QPushButton* add_button() const { return m_add_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

    // The shot is in the database (status line and false otherwise).
    bool validate_shot_exists();
    // The highest take number the shot uses for base images: every base-image row, its file there
    // or not, and every numbered base image of the shot's folder; 0 when none; no value after an
    // error (with its status line).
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
