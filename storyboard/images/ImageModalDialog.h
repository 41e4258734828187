#pragma once

#include "storyboard/gallery/takes_window.h"
#include "storyboard/images/starred_image_backend.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// The per-shot window of base-image takes: one tile per take with its picture (decoded at the
// size shown), file name, pixel size and buttons that star it, replace its picture, zero it out
// and add new takes, in as many columns as the width allows. Starring accepts the dialog; "✕ Close"
// accepts it too; both then refresh the gallery through its host. Replace, delete and add keep it
// open and reload the tiles; a replacement is checked, decoded and written on a worker at the
// window's priority, its tile showing that it is under way, its box shown when it ends. Every write
// passes the project's own-write check.
//
// Opened modeless by the image gallery, its parent and host. GUI thread.
namespace storyboard
{

class ReplacementOrder;

class ImageModalDialog final : public TakesWindow
{
    Q_OBJECT

public:
    // `shot_id` no value: the gallery found no id for the name ("Unknown" in the title).
    ImageModalDialog(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                     QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageModalDialog)

    static constexpr int MIN_TILE_WIDTH = 220;
    static constexpr int MAX_TILE_WIDTH = 300;
    static constexpr int PICTURE_WIDTH = 220;
    static constexpr int PICTURE_HEIGHT = 140;
    static constexpr int RELAYOUT_THRESHOLD = 50;

    const StarredImageMap& starred_images() const { return m_starred_images; }
    QScrollArea* scroll_area() const { return m_scroll_area; }
    // The visible width of the grid, that the tiles are laid out for.
    int visible_width() const;
    std::optional<int> last_resize_width() const { return m_last_resize_width; }
    // The number of columns the tiles were last laid out in (0: no tile yet).
    int columns() const { return m_columns; }
    // Whether a replacement of the take at `img_path` is under way; its tile shows so meanwhile.
    bool is_replacing(const QString& img_path) const { return m_replacing.value(img_path) > 0; }

    void load_images();
    static int calculate_modal_columns_for_width(int container_width);
    QFrame* create_image_widget(const QString& img_path, const QString& take_id, const BaseImageTake& img_info,
                                bool is_starred, bool is_last_take = false, bool deletable = false);
    bool can_delete_image_take() { return can_delete_take(); }

public slots:
    void select_image(const QString& img_path, const QString& take_id);
    void replace_image(const QString& img_path);
    void confirm_delete_image_take(const QString& img_path, const QString&) { confirm_delete_take(img_path); }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void reload_tiles() override { load_images(); }
    bool zero_out_take(const QString& path, QString* error) override;
    QDialog* create_add_dialog() override;

private:
    void setup_ui();
    void reflow();
    // Counts a replacement of the take at `img_path` in (+1) or out (-1), and shows on its tile
    // whether one is under way.
    void set_replacing(const QString& img_path, int change);

    StarredImageMap m_starred_images;
    QScrollArea* m_scroll_area = nullptr;
    std::optional<int> m_last_resize_width;
    int m_columns = 0;
    std::shared_ptr<ReplacementOrder> m_replacements; // made at the first Replace, shared with its workers
    QHash<QString, int> m_replacing;                  // take path: replacements under way
};

} // namespace storyboard
