/*
 * Holds the state and widgets of the form for one new shot and exposes them through accessors. The
 * constructor receives the reference shot's name and order, and the slots keep the character
 * counter and the order number up to date and submit the form. Code that opens the form connects
 * to shot_added before the modal run, as run_form in add_new_shot.cpp does.
 */
#pragma once

#include "core/store/shot_insertion.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace shots
{

// The modal form that adds one shot before or after a reference shot, or the first shot of an
// empty project. Lives for one modal run on the GUI thread.
class AddShotDialog final : public QDialog
{
    Q_OBJECT

public:
    // For a first shot there is no reference, so create_first_shot_form passes the placeholder
    // name "NEW_SHOT", order 1 and is_first_shot true. That flag comes after parent, so a caller
    // must spell out parent, even as nullptr, to set it.
    AddShotDialog(const QString& selected_shot_name, qint64 selected_order, const QString& project_path,
                  const QString& db_path, QWidget* parent = nullptr, bool is_first_shot = false);
    Q_DISABLE_COPY_MOVE(AddShotDialog)

    const QString& selected_shot_name() const { return m_selected_shot_name; }
    qint64 selected_order() const { return m_selected_order; }
    qint64 order_number() const { return m_order_number; }
    bool is_first_shot() const { return m_is_first_shot; }

    // These accessors are const but hand out non-const pointers, so the widgets can be changed
    // even through a const dialog.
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
    // run_form ties this to the caller's refresh callback, with the dialog itself as context
    // object.
    void shot_added();

public slots:
    void update_char_counter(const QString& text);
    void update_order_number();
    void on_shot_added();
    void submit_new_shot();

private:
    void setup_ui();

    // Held by value, so the form does not depend on the caller's strings staying alive.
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
