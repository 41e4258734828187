#pragma once

#include "storyboard/images/starred_image_backend.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QEvent;
class QFrame;
class QGridLayout;
class QPushButton;
class QScrollArea;
class QWidget;

// The per-shot window of base-image takes: one tile per take with its picture (decoded at the
// size shown), file name, pixel size and buttons that star it, replace its picture, zero it out
// and add new takes, in as many columns as the width allows. Starring accepts the dialog; "✕ Close"
// accepts it too; both then refresh the gallery through its hook. Replace, delete and add keep it
// open and reload the tiles. Every write passes the project's own-write check.
//
// Opened modeless by the image gallery, its parent, which hands it the two operations it calls
// back (no search up the parent chain). Boxes, pickers and the add dialog go through the dialog
// seam. GUI thread.
namespace storyboard
{

struct ImageModalHooks
{
    // The gallery's view_image_in_floating_viewer.
    std::function<void(const QString& image_path)> view_image;
    // The gallery's refresh_gallery_preserve_page, run when the dialog is accepted.
    std::function<void()> refresh_gallery;
};

class ImageModalDialog final : public QDialog
{
    Q_OBJECT

public:
    // `shot_id` no value: the gallery found no id for the name ("Unknown" in the title).
    ImageModalDialog(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                     ImageModalHooks hooks = {}, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageModalDialog)

    static constexpr int MIN_TILE_WIDTH = 220;
    static constexpr int MAX_TILE_WIDTH = 300;
    static constexpr int PICTURE_WIDTH = 220;
    static constexpr int PICTURE_HEIGHT = 140;
    static constexpr int RELAYOUT_THRESHOLD = 50;

    const QString& shot_name() const { return m_shot_name; }
    std::optional<qint64> shot_id() const { return m_shot_id; }
    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    const QString& section() const { return m_section; }
    const StarredImageMap& starred_images() const { return m_starred_images; }
    QScrollArea* scroll_area() const { return m_scroll_area; }
    QWidget* grid_widget() const { return m_grid_widget; }
    QGridLayout* grid_layout() const { return m_grid_layout; }
    QPushButton* close_button() const { return m_close_button; }
    // The "Add Take…" of the bottom row, shown while no tile carries one.
    QPushButton* bottom_add_button() const { return m_bottom_add_button; }
    std::optional<int> last_resize_width() const { return m_last_resize_width; }
    // The number of columns the tiles were last laid out in (0: no tile yet).
    int columns() const { return m_columns; }

    void load_images();
    static int calculate_modal_columns_for_width(int container_width);
    QFrame* create_image_widget(const QString& img_path, const QString& take_id, const BaseImageTake& img_info,
                                bool is_starred, bool is_last_take = false, bool deletable = false);

    // The shot's section, "Unknown" when it has none or cannot be read.
    QString get_shot_section();
    // Whether the shot has more than one base-image row (emptied and missing files count).
    bool can_delete_image_take();

public slots:
    void select_image(const QString& img_path, const QString& take_id);
    void replace_image(const QString& img_path);
    void confirm_delete_image_take(const QString& img_path, const QString& take_id);
    void add_take();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void setup_ui();
    void clear_tiles();

    QString m_shot_name;
    std::optional<qint64> m_shot_id;
    QString m_project_path;
    ImageModalHooks m_hooks;
    StarredImageMap m_starred_images;
    QString m_db_path;
    QString m_section;
    QScrollArea* m_scroll_area = nullptr;
    QWidget* m_grid_widget = nullptr;
    QGridLayout* m_grid_layout = nullptr;
    QPushButton* m_close_button = nullptr;
    QPushButton* m_bottom_add_button = nullptr;
    std::optional<int> m_last_resize_width;
    int m_columns = 0;
};

} // namespace storyboard
