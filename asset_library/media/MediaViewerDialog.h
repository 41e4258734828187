#pragma once

#include "asset_library/gallery/asset_actions.h"
#include "core/base/delay.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

class QCloseEvent;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// The media dialog of one asset: every regular file lying directly in the asset's folder as a tile
// (its name, a 200 x 150 preview, a star, "Replace" and "Delete"), four to a row in a scroll area
// bounded by the screen, with "Add Media" and "Close" below. The grid pictures the folder, not the
// database: the database is asked only whether each file is the starred one. Every change (star,
// add, replace, delete) ends in a complete rebuild of the grid from the folder, MEDIA_REFRESH_DELAY
// later. Double-clicks on image and 3D model previews open the file in the page's floating viewers.
//
// The Assets page opens it modeless, as its child, and reloads its grid when it finishes. The
// dialog works on the page's project folder and database. GUI thread only; image previews are
// decoded on the thread pool and shown when ready.
namespace asset_library
{

// The wait between a change and the rebuild of the grid.
inline constinit core::Delay MEDIA_REFRESH_DELAY{std::chrono::milliseconds(100)};
// The wait between a deletion and its rebuild request.
inline constinit core::Delay DELETE_REFRESH_DELAY{std::chrono::milliseconds(100)};
// The wait between a window close request and the dialog's end.
inline constinit core::Delay MEDIA_CLOSE_DELAY{std::chrono::milliseconds(50)};

inline constexpr int GRID_COLUMNS = 4;
inline constexpr int PREVIEW_WIDTH = 200;
inline constexpr int PREVIEW_HEIGHT = 150;

class MediaViewerDialog final : public QDialog
{
    Q_OBJECT

public:
    // `asset_folder_path` is the folder the page found for the asset (media/<type folder>/<name>
    // below `project_path`); `actions` reach the page's viewers and its reload.
    MediaViewerDialog(const QString& project_path, const QString& asset_name, const QString& asset_type,
                      const QString& asset_folder_path, AssetPageActions actions = {}, QWidget* parent = nullptr);
    ~MediaViewerDialog() override;
    Q_DISABLE_COPY_MOVE(MediaViewerDialog)

    // ---- the project ----

    QString get_project_path() const { return m_project_path; }
    QString get_db_path() const;

    // ---- the grid ----

    // Lists the asset folder and builds one tile per file ("No Media" warning without a folder).
    void load_media_files();
    // Builds the tile of one file and appends it at the next free place of the grid.
    void add_media_file_to_grid(const QString& file_path);
    // The preview of a file by its kind: an image, a 3D model's thumbnail, or a text label.
    QWidget* create_preview(const QString& file_path);
    QWidget* create_image_preview_for_media(const QString& file_path);
    QWidget* create_3d_thumbnail_preview_for_media(const QString& file_path);
    // Releases the embedded 3D mesh views of the tiles, then rebuilds the grid MEDIA_REFRESH_DELAY later.
    void refresh_viewer();
    // Releases every embedded 3D mesh view in a widget tree.
    static void _cleanup_widget_tree(QWidget* widget);

    // ---- the operations behind the buttons ----

    // Whether the file is the asset's starred file; false on any failure (printed).
    bool is_starred_safe(const QString& file_path) const;
    bool is_starred(const QString& file_path) const { return is_starred_safe(file_path); }
    // Makes the file the starred one; without a row for it the old star stays and a warning says so.
    void toggle_star(const QString& file_path);
    void add_media();
    void add_media_file_to_database(const QString& file_path);
    void replace_media(const QString& old_file_path);
    void delete_media(const QString& file_path);
    // Deletes the whole asset after its confirmation; the dialog then closes and the page reloads.
    void delete_entire_asset();

    // ---- state ----

    QString asset_name() const { return m_asset_name; }
    QString asset_type() const { return m_asset_type; }
    QString asset_folder_path() const { return m_asset_folder_path; }
    QStringList media_files() const { return m_media_files; }
    const QList<QFrame*>& media_widgets() const { return m_media_widgets; }
    QGridLayout* media_grid() const { return m_media_grid; }
    QScrollArea* scroll_area() const { return m_scroll_area; }
    QPushButton* add_media_button() const { return m_add_media_button; }
    QPushButton* close_button() const { return m_close_button; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup_ui();
    QWidget* build_tile_buttons(const QString& file_path, bool starred);
    QFrame* make_preview_frame(const QString& inner_name, QLabel** label, const QString& label_name);
    void _complete_refresh();
    void delete_entire_asset_cleanup();
    void fit_to_grid();

    QString m_project_path;
    QString m_asset_name;
    QString m_asset_type;
    QString m_asset_folder_path;
    AssetPageActions m_actions;
    QStringList m_media_files;
    QList<QFrame*> m_media_widgets;
    bool m_finishing = false;     // done() is running: its close request goes through
    bool m_close_pending = false; // a close request waits for MEDIA_CLOSE_DELAY

    QGridLayout* m_media_grid = nullptr;
    QWidget* m_grid_container = nullptr;
    QScrollArea* m_scroll_area = nullptr;
    QPushButton* m_add_media_button = nullptr;
    QPushButton* m_close_button = nullptr;
};

// The factory the Assets page of `project_path` opens its media dialogs with.
MediaDialogFactory media_dialog_factory(const QString& project_path);

} // namespace asset_library
