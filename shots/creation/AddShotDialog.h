#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace shots
{

// The texts of a new shot as the user typed them (trimmed and defaulted by insert_new_shot).
struct NewShotFields
{
    QString shot_name;
    QString section;
    QString description;
    QString image_prompt;
    QString colour_scheme_image;
    QString video_prompt;
};

// Where the new shot goes relative to the reference order number.
enum class ShotPlacement
{
    First,  // an empty project: nothing shifts
    Before, // shots at or after the reference order move up by one
    After,  // shots after the reference order move up by one
};

struct InsertShotResult
{
    bool ok = false;
    qint64 shot_id = 0;
    QString error; // the failure text, shown after "Error adding new shot: "
};

// Inserts one shot in one transaction: the order shift, the shots row, media/<shot_id>/ with
// empty base_01.png, video_01.mp4 and video_01.png and their three takes rows (base image
// starred), then the mapping entry once committed. A failure leaves nothing behind: the
// transaction is rolled back and the folder and files this call created are removed.
// Passes the project's own-write check first. Blank fields take their default texts.
InsertShotResult insert_new_shot(const QString& project_path, const QString& db_path, const NewShotFields& fields,
                                 ShotPlacement placement, qint64 selected_order, qint64 new_order);

// The modal form that adds one shot before or after a reference shot, or the first shot of an
// empty project. Lives for one modal run on the GUI thread.
class AddShotDialog final : public QDialog
{
    Q_OBJECT

public:
    AddShotDialog(const QString& selected_shot_name, qint64 selected_order, const QString& project_path,
                  const QString& db_path, QWidget* parent = nullptr, bool is_first_shot = false);
    Q_DISABLE_COPY_MOVE(AddShotDialog)

    const QString& selected_shot_name() const { return m_selected_shot_name; }
    qint64 selected_order() const { return m_selected_order; }
    qint64 order_number() const { return m_order_number; }
    bool is_first_shot() const { return m_is_first_shot; }

    QRadioButton* before_radio() const { return m_before_radio; }
    QRadioButton* after_radio() const { return m_after_radio; }
    QLineEdit* shot_name_input() const { return m_shot_name_input; }
    QLabel* char_counter() const { return m_char_counter; }
    QLineEdit* section_input() const { return m_section_input; }
    QTextEdit* description_input() const { return m_description_input; }
    QTextEdit* image_prompt_input() const { return m_image_prompt_input; }
    QLineEdit* colour_scheme_input() const { return m_colour_scheme_input; }
    QTextEdit* video_prompt_input() const { return m_video_prompt_input; }
    QPushButton* submit_button() const { return m_submit_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }
    QLineEdit* order_input() const { return m_order_input; }

    // True for HH:MM:SS:FF (hours 00-23, minutes and seconds 00-59, frames 00-29).
    static bool validate_timecode_format(const QString& timecode);

signals:
    void shot_added();

public slots:
    void update_char_counter(const QString& text);
    void update_order_number();
    void on_shot_added();
    void submit_new_shot();

private:
    void setup_ui();

    QString m_selected_shot_name;
    qint64 m_selected_order = 1;
    QString m_project_path;
    QString m_db_path;
    bool m_is_first_shot = false;
    qint64 m_order_number = 1;

    QRadioButton* m_before_radio = nullptr;
    QRadioButton* m_after_radio = nullptr;
    QLineEdit* m_shot_name_input = nullptr;
    QLabel* m_char_counter = nullptr;
    QLineEdit* m_section_input = nullptr;
    QTextEdit* m_description_input = nullptr;
    QTextEdit* m_image_prompt_input = nullptr;
    QLineEdit* m_colour_scheme_input = nullptr;
    QTextEdit* m_video_prompt_input = nullptr;
    QPushButton* m_submit_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
    QLineEdit* m_order_input = nullptr;
};

} // namespace shots
