#pragma once

#include "core/base/json_file.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QPushButton;

namespace shots
{

class ShotDetailsWidget;

// The window settings kept in the "shot_details_viewer" section of the application config.json.
struct ShotDetailsViewerSettings
{
    int window_width = 900;
    int window_height = 800;
    core::Json remember_window_position = true; // carried from load to save unchanged
    core::Json always_on_top = false;           // used by its truth value

    bool stays_on_top() const;
};

// Reads the section from `config_path`; defaults when the file is missing (no message) or broken
// ("Error loading config settings: <error>").
ShotDetailsViewerSettings load_shot_details_viewer_settings(const QString& config_path);
// Reads the file afresh, replaces the section whole (four keys, fixed order; other top-level keys
// kept in place) and writes it atomically with indent 4. False after
// "Error saving config settings: <error>"; the file is then unchanged.
bool save_shot_details_viewer_settings(const QString& config_path, const ShotDetailsViewerSettings& settings);

// The modeless window around one ShotDetailsWidget with "OK" and "Cancel". "OK" saves the fields
// and closes only when the save succeeded; every finish stores the window size in config.json.
// Shown with show_dialog(page): the page's open-dialog list keeps it until it finishes, then it is
// deleted. GUI thread.
class ShotDetailsDialog final : public QDialog
{
    Q_OBJECT
public:
    ShotDetailsDialog(const QString& project_path, const QString& shot_name, QWidget* parent = nullptr);
    // Opens the shot by shot_id; the title shows the stored name.
    ShotDetailsDialog(const QString& project_path, qint64 shot_id, QWidget* parent = nullptr);
    ~ShotDetailsDialog() override;
    Q_DISABLE_COPY_MOVE(ShotDetailsDialog)

    const QString& project_path() const { return m_project_path; }
    const QString& shot_name() const { return m_shot_name; }
    const QString& config_path() const { return m_config_path; }
    const ShotDetailsViewerSettings& settings() const { return m_settings; }
    ShotDetailsWidget* shot_details_widget() const { return m_shot_details_widget; }
    QPushButton* ok_button() const { return m_ok_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

    void load_config_settings();
    void save_config_settings();
    void load_shot_data();

    // Shows the dialog modeless. With a parent, the dialog joins the parent's open-dialog list
    // until it finishes and is then deleted (also when the parent goes first).
    void show_dialog(QObject* parent = nullptr);
    // The parent's open shot details dialogs, in the order they were shown.
    static QList<ShotDetailsDialog*> open_modals(const QObject* parent);

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void init(qint64 shot_id_or_minus_one);
    void setup_ui(qint64 shot_id_or_minus_one);

    QString m_project_path;
    QString m_shot_name;
    QString m_config_path;
    ShotDetailsViewerSettings m_settings;
    ShotDetailsWidget* m_shot_details_widget = nullptr;
    QPushButton* m_ok_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

} // namespace shots
