#pragma once

#include "core/base/background_task.h"
#include "core/base/settings_value.h"
#include "viewers/image/picture_label.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSettings;
class QVBoxLayout;

// The floating image viewer: the single always-on-top tool window in which the shot editor, the
// image storyboard and the asset gallery show one image at a time, with zoom, fit and drag panning,
// titled with the shot or asset the image belongs to.
//
// Reached only through its class: view_image(image, project) builds the window on first use (for
// that project folder) and afterwards raises and reuses it; is_open() and close_viewer() let the
// asset gallery keep it and the 3D viewer apart. The window is deleted when it closes, and the next
// view_image builds a fresh one.
//
// Size, position and zoom are remembered in two places: the image_viewer_settings section of the
// application config.json (read first, at construction) and the per-user settings store "ZEPRA" /
// "FloatingImageViewer" (read second); a close writes the settings store, then the section. GUI
// thread only.
namespace viewers
{

inline constexpr core::SettingsStoreName IMAGE_VIEWER_STORE{"ZEPRA", "FloatingImageViewer"};
inline const core::SettingsValue<QByteArray> IMAGE_VIEWER_GEOMETRY{"window_geometry", QByteArray()};
inline const core::SettingsValue<int> IMAGE_VIEWER_ZOOM{"zoom_level", 100};

// Members of the image_viewer_settings section of config.json.
namespace image_viewer_key
{
inline constexpr const char* WINDOW_WIDTH = "window_width";
inline constexpr const char* WINDOW_HEIGHT = "window_height";
inline constexpr const char* REMEMBER_WINDOW_POSITION = "remember_window_position";
inline constexpr const char* ALWAYS_ON_TOP = "always_on_top";
inline constexpr const char* DEFAULT_ZOOM = "default_zoom";
} // namespace image_viewer_key

class FloatingImageViewer;

// A picture (QPixmap on the GUI thread, QImage on the worker that decodes it) drawn at `size` (one of
// FloatingImageViewer::drawn_size), smooth.
template <typename Picture> Picture drawn_at(const Picture& picture, QSize size);

class FloatingImageViewer final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ZOOM_STEP = 25;
    static constexpr int MIN_ZOOM = 10;
    static constexpr int MAX_ZOOM = 800;
    // Largest side of a drawn picture, in pixels (a zoom beyond it draws the picture this large).
    static constexpr int MAX_DRAWN_SIDE = 16384;
    static constexpr int CENTER_DELAY_MS = 10;
    static constexpr int SCROLL_DELAY_MS = 5;

    // ---- class-level operations ----

    // The open window, raised and activated; without one, a new window for `project_path` (none
    // without a project folder). An open window keeps the project folder it was built with.
    static FloatingImageViewer* get_instance(const QString& project_path = QString());
    static bool is_open();
    static void close_viewer();
    // Shows the image in the single window; false when no window could be had or the image was
    // refused (the window has said why). Throws when the window cannot be built.
    static bool view_image(const QString& image_path, const QString& project_path = QString());

    explicit FloatingImageViewer(const QString& project_path, QWidget* parent = nullptr);
    ~FloatingImageViewer() override;
    Q_DISABLE_COPY_MOVE(FloatingImageViewer)

    // ---- image, title and information line ----

    // Starts showing the image at the current zoom: false after a refusal (no file, not an image
    // file), which a message box has shown. The picture is decoded on a worker and shown when it
    // arrives (image_loaded), the window answering meanwhile; a picture that does not decode is
    // reported then, in the "Error Loading Image" box, and the picture shown before stays. A later
    // load replaces one still under way.
    bool load_image(const QString& image_path);
    // A picture is being decoded for the window.
    bool is_loading() const { return m_loading; }
    // Exists, is not empty, and ends in .png, .jpg, .jpeg, .bmp, .gif, .tif, .tiff or .webp (any
    // letter case); the content is not read.
    static bool is_valid_image_file(const QString& file_path);
    QString extract_title_from_path(const QString& image_path) const;
    // "1.5KB", "2.3MB"; "Unknown" when the size cannot be read.
    static QString get_file_size(const QString& file_path);
    // One decimal and a unit of B, KB, MB, GB, TB or PB, in steps of 1024: "1023.0B", "1.0KB".
    static QString format_file_size(qint64 bytes);
    void update_info_label();

    // ---- zoom, fit and pan ----

    void display_image();
    // The picture as display_image draws it at `zoom`: its size cut toward zero at that zoom, then
    // kept within 1..MAX_DRAWN_SIDE a side with its proportions.
    static QSize drawn_size(const QSize& picture, int zoom);
    void center_image_in_viewport();
    void zoom_in();
    void zoom_out();
    void reset_zoom();
    void fit_to_window();
    void raise_and_focus();

    // ---- state, as the window's own operations read it ----

    QString project_path() const { return m_project_path; }
    QString current_image_path() const { return m_current_image_path; }
    bool has_image() const { return m_current_pixmap.has_value(); }
    // The picture's own size, which the zoom and the information line speak of: the pixmap's, or
    // larger when the picture was decoded reduced to fit the decode bound (it is then drawn enlarged).
    QSize picture_size() const { return m_picture_size; }
    const QPixmap& current_pixmap() const;
    int zoom_level() const { return m_zoom_level; }
    std::optional<int> default_zoom() const { return m_default_zoom; }
    bool is_panning() const { return m_is_panning; }
    QScrollArea* scroll_area() const { return m_scroll_area; }
    QFrame* image_frame() const { return m_image_frame; }
    QLabel* image_label() const { return m_image_label; }
    QLabel* zoom_label() const { return m_zoom_label; }
    QLabel* info_label() const { return m_info_label; }

signals:
    void viewer_closed();
    void image_loaded(const QString& image_path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();
    QHBoxLayout* build_zoom_row();
    QHBoxLayout* build_info_row();
    void setup_connections();
    void set_zoom(int zoom);
    // Puts the drawn picture into the label and sizes the frame to it.
    void show_drawn(const QPixmap& drawn);
    // Has the label draw the picture enlarged to `size` (a zoom past 100 %) and sizes the frame to it.
    void show_enlarged(QSize size);
    // Sizes the frame to the drawn picture and centres it once the layout has settled.
    void frame_drawn(QSize size);
    // The worker's picture of `picture_size` arrived for `path` (decoded whole, and drawn at `zoom` when
    // that draws it smaller; larger, the label draws it enlarged itself).
    void picture_decoded(const QString& path, QImage picture, QSize picture_size, QImage drawn, int zoom,
                         const QString& reason);
    void ensure_stays_on_top();

    // Settings: the config.json section first, the settings store second; written back at close.
    void load_config_settings();
    void load_settings();
    void save_settings();
    void save_config_settings();

    QString m_project_path;
    std::unique_ptr<QSettings> m_settings;
    QString m_current_image_path;
    std::optional<QPixmap> m_current_pixmap;
    QSize m_picture_size;
    int m_zoom_level = 100;
    std::optional<int> m_default_zoom;
    const int m_min_zoom = MIN_ZOOM;
    const int m_max_zoom = MAX_ZOOM;
    bool m_is_panning = false;
    std::optional<QPointF> m_last_mouse_pos;
    bool m_loading = false;
    core::Generation m_loads;    // a load replaced by a later one delivers nothing
    core::BackgroundTask m_load; // the decode under way

    QScrollArea* m_scroll_area = nullptr;
    QFrame* m_image_frame = nullptr;
    QVBoxLayout* m_image_layout = nullptr;
    PictureLabel* m_image_label = nullptr;
    QLabel* m_zoom_label = nullptr;
    QLabel* m_info_label = nullptr;
};

template <typename Picture> Picture drawn_at(const Picture& picture, QSize size)
{
    Picture drawn = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (drawn.isNull()) {
        // A side of one pixel can round to none with the proportions kept.
        drawn = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return drawn;
}

} // namespace viewers
