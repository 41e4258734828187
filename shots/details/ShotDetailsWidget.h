#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"
#include "shots/details/take_record.h"
#include "ui/viewers/floating_viewers.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;

namespace shots
{

// How long a success line stays in the editor's status label before it clears itself.
inline constinit core::Delay STATUS_CLEAR_DELAY{std::chrono::milliseconds(3000)};

class ShotDetailsManager;

// Container of one take row: carries the take record (and, for video rows, the manager).
class TakeRowWidget final : public QWidget
{
    Q_OBJECT
public:
    TakeRowWidget(const Record& take, ShotDetailsManager* manager, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TakeRowWidget)

    const Record& take() const { return m_take; }
    ShotDetailsManager* details_manager() const { return m_manager; }

private:
    Record m_take;
    ShotDetailsManager* m_manager = nullptr;
};

// The editor of one shot: a header, then the "Database Fields", "Image Takes" and "Video Takes"
// tabs. Owns its ShotDetailsManager and its take rows. Once the shot is loaded, every write goes to
// the loaded shot_id. Video previews are decoded on the thread pool and posted back to their rows.
// A double-click on a take opens it in the floating viewer it was given (set_floating_viewers).
// GUI thread.
class ShotDetailsWidget final : public QWidget
{
    Q_OBJECT
public:
    // Opens the shot by name (then by id text when no name matches).
    ShotDetailsWidget(const QString& project_path, const QString& shot_name, QWidget* parent = nullptr);
    // Opens the shot by its shot_id; the header shows the stored name.
    ShotDetailsWidget(const QString& project_path, qint64 shot_id, QWidget* parent = nullptr);
    ~ShotDetailsWidget() override;
    Q_DISABLE_COPY_MOVE(ShotDetailsWidget)

    const QString& project_path() const { return m_project_path; }
    const QString& shot_name() const { return m_shot_name; }
    std::optional<qint64> shot_id() const { return m_shot_id; }
    ShotDetailsManager* details_manager() const { return m_details_manager.get(); }

    // The floating image viewer and video player a double-clicked take opens in (none by default).
    void set_floating_viewers(ui::FloatingViewers viewers) { m_floating_viewers = std::move(viewers); }
    const ui::FloatingViewers& floating_viewers() const { return m_floating_viewers; }

    void load_shot_data();
    void refresh_shot_details(const QString& shot_name = QString());
    void clear_status();

    // Writes the name and the nine fields; true when the save was committed.
    bool save_changes();
    // Moves the shot to the order number typed in the order input; true when committed.
    bool save_order();

    void setup_media_tabs(const RecordList& takes_info);
    void add_image_take_to_tab(const Record& take);
    void add_video_take_to_tab(const Record& take);

    void open_floating_image_viewer(const QString& image_path);
    void open_floating_video_player(const QString& video_path);

    void setup_navigation_buttons(QVBoxLayout* parent_layout);
    void navigate_shot(const QString& shot_name);

    // Video previews still being made off the GUI thread.
    int pending_previews() const { return m_pending_previews; }

    QLabel* header_label() const { return m_header_label; }
    QTabWidget* main_tab_widget() const { return m_main_tab_widget; }
    QLineEdit* shot_name_input() const { return m_shot_name_input; }
    QLineEdit* order_input() const { return m_order_input; }
    QPushButton* order_save_button() const { return m_order_save_button; }
    QLineEdit* section_input() const { return m_section_input; }
    QLineEdit* color_scheme_input() const { return m_color_scheme_input; }
    QLineEdit* time_of_day_input() const { return m_time_of_day_input; }
    QLineEdit* location_input() const { return m_location_input; }
    QLineEdit* country_input() const { return m_country_input; }
    QLineEdit* year_input() const { return m_year_input; }
    QTextEdit* description_input() const { return m_description_input; }
    QTextEdit* image_prompt_input() const { return m_image_prompt_input; }
    QTextEdit* video_prompt_input() const { return m_video_prompt_input; }
    QPushButton* save_button() const { return m_save_button; }
    QLabel* status_label() const { return m_status_label; }
    QVBoxLayout* images_layout() const { return m_images_layout; }
    QVBoxLayout* videos_layout() const { return m_videos_layout; }

signals:
    void shot_updated(const QString& shot_name);
    void shot_navigated(const QString& shot_name);
    // Emitted when the last pending video preview of a load has been shown.
    void previews_finished();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void init();
    void setup_ui();
    void setup_database_tab();
    void setup_images_tab();
    void setup_videos_tab();
    void show_success(const QString& text);
    void show_error(const QString& text);
    // The shot id every write goes to: the loaded one, else the current name resolved as the
    // editor always did.
    std::optional<qint64> resolve_shot_for_write(QString* error);
    void preview_done(quint64 generation);
    // Previews still queued for rows that are replaced, or for a widget that goes, are not made.
    void cancel_previews();

    QString m_project_path;
    QString m_shot_name;
    std::optional<qint64> m_shot_id;
    std::unique_ptr<ShotDetailsManager> m_details_manager;
    ui::FloatingViewers m_floating_viewers;

    QLabel* m_header_label = nullptr;
    QTabWidget* m_main_tab_widget = nullptr;
    QLineEdit* m_shot_name_input = nullptr;
    QLineEdit* m_order_input = nullptr;
    QPushButton* m_order_save_button = nullptr;
    QLineEdit* m_section_input = nullptr;
    QLineEdit* m_color_scheme_input = nullptr;
    QLineEdit* m_time_of_day_input = nullptr;
    QLineEdit* m_location_input = nullptr;
    QLineEdit* m_country_input = nullptr;
    QLineEdit* m_year_input = nullptr;
    QTextEdit* m_description_input = nullptr;
    QTextEdit* m_image_prompt_input = nullptr;
    QTextEdit* m_video_prompt_input = nullptr;
    QPushButton* m_save_button = nullptr;
    QLabel* m_status_label = nullptr;
    QTimer* m_status_timer = nullptr;
    QWidget* m_images_media_widget = nullptr;
    QVBoxLayout* m_images_layout = nullptr;
    QWidget* m_videos_media_widget = nullptr;
    QVBoxLayout* m_videos_layout = nullptr;

    core::Generation m_load_generation;
    int m_pending_previews = 0;
};

} // namespace shots
