#pragma once

#include "asset_library/gallery/asset_actions.h"
#include "asset_library/gallery/asset_gallery.h"
#include "core/base/delay.h"
#include "ui/pages/ProjectPage.h"
#include "ui/viewers/floating_viewers.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace SQLite
{
class Database;
}

class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// The "Assets" tab: the project's assets (characters, then locations, then the rest) as a grid of
// cards, 50 a page, with a search by name, a refresh, "Add New Asset", a status line and paging
// controls. From a card the user opens the asset's media dialog, an image in the floating image
// viewer or a 3D model in the floating 3D viewer; at most one of the two viewers is open after each
// such request. The page takes no section: it offers none of the section abilities of the page
// contract. GUI thread only; each load reads the database and the asset folders afresh.
namespace asset_library
{

// The wait between a refresh request and its reload, so the grid container's size settles first.
inline constinit core::Delay REFRESH_DELAY{std::chrono::milliseconds(10)};

class AssetsPage final : public ui::ProjectPage
{
    Q_OBJECT

public:
    // `media_dialogs` builds the media dialog of "View Media"; without it that button reports that
    // the dialog is not part of this build. `floating_viewers` shows images and 3D models; an empty
    // entry reports its viewer missing.
    explicit AssetsPage(const QString& project_path, MediaDialogFactory media_dialogs = {}, QWidget* parent = nullptr,
                        ui::FloatingViewers floating_viewers = {});
    ~AssetsPage() override;
    Q_DISABLE_COPY_MOVE(AssetsPage)

    QString get_project_path() const { return m_project_path; }
    QString db_path() const { return m_db_path; }

    // ---- loading, search and paging ----

    // Counts the matching assets, reads page `page_number` of them and rebuilds the grid; the
    // status line tells the outcome ("Showing <n> assets", "Error loading assets").
    void load_assets(const QString& search_filter = QString(), qint64 page_number = 1,
                     int page_size = DEFAULT_PAGE_SIZE);
    // Empties the search box and, after REFRESH_DELAY, reloads page 1 of every asset.
    void refresh_assets();
    void filter_assets(const QString& search_text);
    void update_search_status(const QString& message);
    void update_pagination_controls();
    // Shows a page of every asset (-1: the last page); a page outside the count of the last load
    // does nothing.
    void go_to_page(qint64 page_number);

    // ---- new assets ----

    void show_add_asset_dialog();
    // Checks the name, creates the asset and reports the outcome in a message box; a created asset
    // requests a refresh.
    void save_new_asset(const QString& asset_name, const QString& asset_type, const std::optional<QString>& file_path);
    // The first "<asset_name>_<i>" that no asset bears, on an open connection. Creation does not
    // use it: whether a name is taken is decided by its folder alone.
    static QString handle_duplicate_name(const QString& asset_name, SQLite::Database& db);

    // ---- viewers and the media dialog ----

    void view_3d_model_in_floating_viewer(const QString& model_path);
    void view_image_in_floating_viewer(const QString& image_path);
    void show_media_viewer(const QString& asset_name, const QString& asset_type);
    // What the cards and the media dialogs are given to reach this page.
    AssetPageActions actions();
    // The media dialogs that are open.
    QList<QDialog*> open_modals() const;

    // ---- state, as the page's own operations read it ----

    qint64 current_page() const { return m_current_page; }
    qint64 total_assets() const { return m_total_assets; }
    int page_size() const { return m_page_size; }
    QPushButton* refresh_button() const { return m_refresh_button; }
    QPushButton* add_asset_button() const { return m_add_asset_button; }
    QLineEdit* search_input() const { return m_search_input; }
    QScrollArea* scroll_area() const { return m_scroll_area; }
    QWidget* grid_container() const { return m_grid_container; }
    QGridLayout* grid_layout() const { return m_grid_layout; }
    QLabel* search_status_label() const { return m_search_status_label; }
    QLabel* page_info_label() const { return m_page_info_label; }
    QPushButton* first_button() const { return m_first_button; }
    QPushButton* prev_button() const { return m_prev_button; }
    QPushButton* next_button() const { return m_next_button; }
    QPushButton* last_button() const { return m_last_button; }
    QSpinBox* page_input() const { return m_page_input; }
    QPushButton* go_button() const { return m_go_button; }

signals:
    void refresh_requested();

private:
    void setup_ui();
    void build_toolbar(QVBoxLayout* layout);
    QWidget* build_pagination();
    void do_refresh_assets();
    void create_grid_layout(const std::vector<core::AssetKey>& assets);
    int measure_container_width();

    QString m_project_path;
    QString m_db_path;
    int m_page_size = DEFAULT_PAGE_SIZE;
    qint64 m_current_page = 1;
    qint64 m_total_assets = 0;
    MediaDialogFactory m_media_dialogs;
    ui::FloatingViewers m_floating_viewers;

    QPushButton* m_refresh_button = nullptr;
    QPushButton* m_add_asset_button = nullptr;
    QLineEdit* m_search_input = nullptr;
    QScrollArea* m_scroll_area = nullptr;
    QWidget* m_grid_container = nullptr;
    QGridLayout* m_grid_layout = nullptr;
    QLabel* m_search_status_label = nullptr;
    QWidget* m_pagination_widget = nullptr;
    QPushButton* m_first_button = nullptr;
    QPushButton* m_prev_button = nullptr;
    QLabel* m_page_info_label = nullptr;
    QPushButton* m_next_button = nullptr;
    QPushButton* m_last_button = nullptr;
    QSpinBox* m_page_input = nullptr;
    QPushButton* m_go_button = nullptr;
};

// The factory of the main window's "Assets" tab: a new page for the project folder, without a
// parent, whose "View Media" opens the asset media dialog of this module and whose images and
// models open in `floating_viewers`.
QWidget* create_assets_page(const QString& project_path, const ui::FloatingViewers& floating_viewers = {});

} // namespace asset_library
