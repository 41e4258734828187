#pragma once

#include "core/base/delay.h"
#include "core/store/take_numbering.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;

// The form and the flow shared by the dialogs that add 1 to 100 new, empty takes of one kind to
// one shot (base images, videos): the shot check, the numbering after the highest number the
// shot uses for the kind (its rows, files present or not, and its numbered files), and one write
// of the placeholder files and their rows after the project's own-write check; a failure takes
// back the files this add made. Outcomes show in the status line, never in a box; a success
// disables "Add Takes" and accepts the dialog after the kind's delay. GUI thread.
namespace storyboard
{

// The pause between the success text and the dialog accepting itself, one for each kind.
inline constinit core::Delay ADD_IMAGE_TAKES_ACCEPT_DELAY{std::chrono::milliseconds(1000)};
inline constinit core::Delay ADD_VIDEO_TAKES_ACCEPT_DELAY{std::chrono::milliseconds(1000)};

// What one kind of take brings to the dialog: its texts, its numbering, the takes written for each
// new number and the wait before a success closes the dialog.
struct AddTakesKind
{
    QString heading;           // the title's and the header's words, "Add New Image Takes"
    QString explanation;       // the line under the header
    QString success_text;      // the status line of a complete add
    QString failure_text;      // status and console for an unforeseen failure, before ": <error>"
    QString numbering_failure; // status for a failed count, before ": <error>"
    QString created_text;      // console, before the path of each new file of `logged_take_type`
    core::TakeKind numbering = core::TakeKind::BaseImage;
    QStringList take_types; // the takes of one number, in the order they are written
    QString logged_take_type;
    const core::Delay* accept_delay = nullptr;
};

class AddTakesDialogBase : public QDialog
{
    Q_OBJECT

public:
    Q_DISABLE_COPY_MOVE(AddTakesDialogBase)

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
    // The highest take number the shot uses for the kind; 0 when there is none, and 0 with the
    // status line without a shot id; no value after an error (with its status line).
    std::optional<int> get_latest_take_number();
    // The files and rows of the given take numbers, in one write; false with the status line set.
    bool create_takes(const std::vector<int>& numbers);

public slots:
    void add_new_takes();

protected:
    AddTakesDialogBase(AddTakesKind kind, const QString& shot_name, std::optional<qint64> shot_id,
                       const QString& project_path, QWidget* parent);

private:
    void setup_ui();
    void build_count_row(QBoxLayout* layout);
    void build_buttons(QBoxLayout* layout);
    void set_status(const QString& text);
    void log_created(const std::vector<core::PlaceholderTake>& takes) const;

    const AddTakesKind m_kind;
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
