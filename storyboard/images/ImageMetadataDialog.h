#pragma once

#include "core/base/background_task.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// A stand-alone viewer of any image file's width and height (through the cached size lookup of
// image_metadata.h), file size, modification time, format and pixel mode, with a short advanced
// summary as JSON, and control over the size cache: whether the lookup may use it, which cache
// file applies ("Auto-detect" and "Global": the one beside the program; "Project-specific": the
// one of the nearest ancestor folder holding a config.json) and a button that deletes that file.
// The format, pixel mode and advanced summary are read off the GUI thread and shown when ready.
// Its boxes and pickers go through the dialog seam. GUI thread.
namespace storyboard
{

class ImageMetadataDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ImageMetadataDialog(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageMetadataDialog)

    const std::optional<QString>& current_image_path() const { return m_current_image_path; }
    void set_current_image_path(const QString& path);

    QLineEdit* file_path_edit() const { return m_file_path_edit; }
    QPushButton* browse_button() const { return m_browse_button; }
    QLabel* width_value() const { return m_width_value; }
    QLabel* height_value() const { return m_height_value; }
    QLabel* size_value() const { return m_size_value; }
    QLabel* modified_value() const { return m_modified_value; }
    QLabel* format_value() const { return m_format_value; }
    QLabel* mode_value() const { return m_mode_value; }
    QCheckBox* use_cache_checkbox() const { return m_use_cache_checkbox; }
    QComboBox* cache_combo() const { return m_cache_combo; }
    QTextEdit* advanced_text() const { return m_advanced_text; }
    QPushButton* refresh_button() const { return m_refresh_button; }
    QPushButton* clear_cache_button() const { return m_clear_cache_button; }
    QPushButton* close_button() const { return m_close_button; }

    // The project folder for the cache: with "Project-specific" and an image, the nearest folder
    // of the image's path (the image's own first) that holds an entry "config.json"; else none.
    std::optional<QString> get_project_path() const;
    // The cache file that Refresh reads and writes under the current choice.
    QString get_cache_file() const;

    // "512 B", "1.5 KB", "3.2 MB"
    static QString format_file_size(qint64 bytes);

signals:
    void metadata_updated(const QVariantMap& metadata);

public slots:
    void browse_image();
    void refresh_metadata();
    void clear_cache();
    void clear_metadata_display();
    void update_metadata_display(const QVariantMap& metadata);

private:
    void setup_ui();
    void show_advanced_metadata();

    std::optional<QString> m_current_image_path;
    QLineEdit* m_file_path_edit = nullptr;
    QPushButton* m_browse_button = nullptr;
    QLabel* m_width_value = nullptr;
    QLabel* m_height_value = nullptr;
    QLabel* m_size_value = nullptr;
    QLabel* m_modified_value = nullptr;
    QLabel* m_format_value = nullptr;
    QLabel* m_mode_value = nullptr;
    QCheckBox* m_use_cache_checkbox = nullptr;
    QComboBox* m_cache_combo = nullptr;
    QTextEdit* m_advanced_text = nullptr;
    QPushButton* m_refresh_button = nullptr;
    QPushButton* m_clear_cache_button = nullptr;
    QPushButton* m_close_button = nullptr;
    core::Generation m_advanced_loads;
};

// Makes the dialog, preloads and refreshes `image_path` when one is given, runs it modally and
// returns its result code.
int show_image_metadata_dialog(QWidget* parent = nullptr, const QString& image_path = QString());

} // namespace storyboard
