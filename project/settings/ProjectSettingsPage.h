#pragma once

#include "project/settings/project_metadata.h"
#include "project/settings/time_stamps.h"
#include "ui/pages/ProjectPage.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <vector>

class QFrame;
class QLineEdit;
class QScrollArea;
class QShowEvent;
class QTextEdit;
class QWidget;

namespace project
{

// One log file shown in text views: every QTextEdit directly in `log_group`'s layout shows the
// file; a QLabel inside a view is that view's error label.
struct LogGroup
{
    QString name;
    QString path;
    QPointer<QWidget> log_group;
};

// The "Settings" tab: one scrolling card with the project's folder and database, its versions,
// the five editable meta settings with their save button, and the date ranges of its shots, takes
// and assets. The card is built with the page and goes into its scroll area when the page is first
// shown. The record is read once, when the page is built; a save writes the database and
// refreshes nothing. The page takes no section: it offers none of the page contract's abilities.
// It also converts log time stamps into its display time zone for the log groups it may hold
// (none by default). GUI thread only. Construction throws when the record cannot be read.
class ProjectSettingsPage final : public ui::ProjectPage
{
    Q_OBJECT

public:
    // The zone in which the log operations show time stamps.
    static constexpr const char* DEFAULT_DISPLAY_TIME_ZONE = "Australia/Brisbane";

    explicit ProjectSettingsPage(const QString& project_path, QWidget* parent = nullptr);
    ~ProjectSettingsPage() override;
    Q_DISABLE_COPY_MOVE(ProjectSettingsPage)

    const QString& project_path() const { return m_project_path; }
    const QByteArray& display_time_zone() const { return m_display_time_zone; }
    QLineEdit* author_edit() const { return m_author_edit; }
    QLineEdit* description_edit() const { return m_description_edit; }
    QLineEdit* comfyui_output_path_edit() const { return m_comfyui_output_path_edit; }
    QLineEdit* comfyui_URL_edit() const { return m_comfyui_URL_edit; }
    QTextEdit* project_info_edit() const { return m_project_info_edit; }

    void setup_ui();
    QFrame* create_metadata_card();
    // A new card that points the user to the Logs page; placed nowhere.
    QFrame* create_logs_page_note();
    MetadataRecord get_project_metadata() const;

    // ---- log time stamps, in the display time zone ----
    QString parse_and_convert_datetime(const QString& dt_str) const;
    static std::optional<QDateTime> parse_datetime(const QString& dt_str);
    QString convert_log_datetime(const QString& log_content) const;
    QString convert_new_format_datetime(const QString& log_content) const;
    void set_log_groups(std::vector<LogGroup> groups) { m_log_groups = std::move(groups); }
    // Reloads every text view of the log groups from its file, time stamps converted; a failure
    // shows "Error: <reason>" in that view's error label and keeps its text.
    void refresh_logs();

    static bool _validate_url_format(const QString& url) { return validate_url_format(url); }
    static bool _validate_path_format(const QString& path) { return validate_path_format(path); }

signals:
    // Declared for listeners of the page; nothing emits it (a save refreshes nothing).
    void metadata_updated();

public slots:
    // Checks the five values and writes them into the meta table in one transaction; every
    // outcome is a message box over the page.
    void save_metadata_changes();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the card into the scroll area, once.
    void attach_card();

    QString m_project_path;
    QScrollArea* m_scroll_area = nullptr;
    QWidget* m_card_holder = nullptr; // the scroll area's widget once the page has been shown
    QByteArray m_display_time_zone = DEFAULT_DISPLAY_TIME_ZONE;
    QLineEdit* m_author_edit = nullptr;
    QLineEdit* m_description_edit = nullptr;
    QLineEdit* m_comfyui_output_path_edit = nullptr;
    QLineEdit* m_comfyui_URL_edit = nullptr;
    QTextEdit* m_project_info_edit = nullptr;
    std::vector<LogGroup> m_log_groups;
};

// The page for `project_path`, built as a child of `parent`; construction failures reach the caller.
ProjectSettingsPage* create_project_settings_page(const QString& project_path, QWidget* parent = nullptr);

} // namespace project
