#pragma once

#include "core/base/background_task.h"
#include "core/base/settings_value.h"
#include "viewers/model/model_mesh.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QSettings;
class QWebEngineView;

// The floating 3D viewer: the single always-on-top tool window in which the asset pages show one
// 3D model at a time (PLY, OBJ, STL, GLB, FBX), turning in an embedded web view, with a button
// that stores the current view as the model's 280 x 180 thumbnail beside it.
//
// Reached only through its class: view_model(model, project) builds the window on first use (for
// that project folder) and afterwards raises and reuses it; is_open() and close_viewer() let the
// asset gallery keep it and the image viewer apart. The window owns one web view for its whole
// life and replaces its page for every model; it is deleted when it closes.
//
// A model is checked on the GUI thread (missing, empty, unsupported suffix: a warning box), then
// read and reduced towards 15000 faces by the model reader process (ModelRead: a crash or an
// endless read of the mesh library ends that process, not the program) and turned into its page
// on a worker, so the window stays responsive while a large mesh loads: meanwhile the view reads
// "Loading 3D Model..." and the information line names the file, and the page is shown once the
// worker is done (model_loaded). A model that cannot be read (refused, corrupt, unsupported,
// crashing the reader, past its time or memory limit) replaces the shown one by its error in the
// view and the information line. Closing the window kills a read still running.
//
// Size and position are remembered in the per-user settings store "ZEPRA" / "Floating3DViewer"
// and in the assets_page_viewer section of a config.json (the project's when it has one, else the
// application's), read at construction and written at close. GUI thread only.
namespace viewers
{

class ConsoleWebPage;
class ElidedLabel;
class ModelRead;

// The per-user settings store of the window and its one entry.
inline constexpr core::SettingsStoreName MODEL_VIEWER_STORE{"ZEPRA", "Floating3DViewer"};
inline const core::SettingsValue<QByteArray> MODEL_VIEWER_GEOMETRY{"window_geometry", QByteArray()};

// Members of the assets_page_viewer section of config.json, in the order they are written.
namespace model_viewer_key
{
inline constexpr const char* WINDOW_WIDTH = "window_width";
inline constexpr const char* WINDOW_HEIGHT = "window_height";
inline constexpr const char* REMEMBER_WINDOW_POSITION = "remember_window_position";
inline constexpr const char* ALWAYS_ON_TOP = "always_on_top";
} // namespace model_viewer_key

class Floating3DViewer final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_WIDTH = 800;
    static constexpr int DEFAULT_HEIGHT = 600;
    static constexpr int MIN_WIDTH = 400;
    static constexpr int MIN_HEIGHT = 300;

    // ---- class-level operations ----

    // The open window, raised and activated; without one, a new window for `project_path` (none
    // without a project folder). An open window keeps the project folder it was built with.
    static Floating3DViewer* get_instance(const QString& project_path = QString());
    static bool is_open();
    static void close_viewer();
    // Loads the model into the single window: false when no window could be had or the file was
    // refused (the window has said why); true once its loading has begun. Throws when the window
    // cannot be built.
    static bool view_model(const QString& model_path, const QString& project_path = QString());

    explicit Floating3DViewer(const QString& project_path, QWidget* parent = nullptr);
    ~Floating3DViewer() override;
    Q_DISABLE_COPY_MOVE(Floating3DViewer)

    // ---- models ----

    // Checks the file (warning boxes "Model Not Found" and "Invalid 3D Model") and starts reading
    // it; false after a refusal. The model is shown, or its failure printed, when the read ends.
    bool load_model(const QString& model_path);
    // Exists, is not empty, and ends in one of the six accepted suffixes (any letter case).
    static bool is_valid_3d_file(const QString& file_path);
    // "<file name> - <V> vertices, <F> faces" of the shown model; enables the thumbnail button.
    void update_info_label();
    // The model's title for the window caption (asset, shot or file name).
    QString extract_title_from_path(const QString& model_path) const;

    // ---- the page ----

    // Removes the current temporary page file, when there is one.
    void cleanup_temp_file();
    void on_load_finished(bool success);

    // ---- view thumbnails ----

    // The Save Thumbnail button: captures the view and stores it as the model's thumbnail.
    void save_current_view_as_thumbnail();
    // Writes the finished 280 x 180 picture as PNG to the model's thumbnail file, or ready-made
    // PNG bytes unchanged; both throw std::runtime_error on a failure (no model, a model outside
    // the project folder, a project held by another instance, a missing model folder, a failed
    // write).
    void save_thumbnail_to_file_custom(const QImage& image);
    void save_thumbnail_to_file(const QByteArray& image_data);

    void raise_and_focus();

    // ---- state ----

    QString project_path() const { return m_project_path; }
    QString current_model_path() const { return m_current_model_path; }
    const std::optional<TriangleMesh>& current_model_mesh() const { return m_current_model_mesh; }
    std::optional<QString> temp_html_file() const { return m_temp_html_file; }
    bool is_loading() const { return m_loading; }
    ModelRead* model_read() const { return m_read; }
    QScrollArea* scroll_area() const { return m_scroll_area; }
    QWebEngineView* web_view() const { return m_web_view; }
    ConsoleWebPage* web_page() const { return m_web_page; }
    ElidedLabel* info_label() const { return m_info_label; }
    QPushButton* save_thumbnail_button() const { return m_save_thumbnail_button; }

signals:
    void viewer_closed();
    void model_loaded(const QString& model_path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct LoadedModel;

    void setup_ui();
    void setup_connections();
    void ensure_stays_on_top();
    // Exports the mesh and builds its page on a worker, which then moves the mesh out of `mesh`
    // into what it hands to show_loaded_model.
    void build_page(const QString& model_path, const QUrl& script, const std::shared_ptr<TriangleMesh>& mesh);
    void show_loaded_model(const QString& model_path, LoadedModel loaded);
    // While the model is read: the loading page and "Loading 3D model <file name>...".
    void show_loading(const QString& model_path);
    // The view shows no model any more: no thumbnail, the window's first title.
    void forget_shown_model();
    // A model that could not be read or turned into a page: printed, and shown in the view and
    // the information line in place of the model shown before.
    void show_load_failure(const QString& model_path, const QString& console_line, const QString& error);
    void process_screenshot_for_thumbnail(const QImage& capture);
    void reset_thumbnail_button();
    // Where a thumbnail of the current model goes, after the checks every thumbnail write passes.
    QString checked_thumbnail_path() const;

    // Settings: the config.json section first, the settings store second; written back at close.
    QString config_file_path() const;
    void load_config_settings();
    void load_settings();
    void save_settings();
    void save_config_settings();

    QString m_project_path;
    std::unique_ptr<QSettings> m_settings;
    QString m_current_model_path;
    std::optional<TriangleMesh> m_current_model_mesh;
    std::optional<QString> m_temp_html_file;
    core::Generation m_loads;
    bool m_loading = false;
    QString m_loading_path;      // the file being read, absolute and cleaned, while m_loading
    ModelRead* m_read = nullptr; // the reader process of the model being read

    QScrollArea* m_scroll_area = nullptr;
    QWebEngineView* m_web_view = nullptr;
    ConsoleWebPage* m_web_page = nullptr;
    ElidedLabel* m_info_label = nullptr;
    QPushButton* m_save_thumbnail_button = nullptr;
};

} // namespace viewers
