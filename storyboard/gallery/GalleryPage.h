#pragma once

#include "core/base/delay.h"
#include "storyboard/gallery/gallery_store.h"
#include "ui/pages/ProjectPage.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QEvent;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QSpinBox;

// What the two storyboard galleries (the Images and the Videos tab) share: a page of one card per
// shot, in storyboard order (order_number, then shot_id) and restricted to the section filter,
// with its header, refresh button, search field, status line, scrolling card grid and paging
// controls; the search over the page shown; the reflow of the cards when the width changes;
// navigation to a shot (its page, its card brought into view and outlined); the double-click on a
// card's title that asks the window to select the shot in the Shots table.
//
// A gallery derives from it, builds its cards in create_card() (a card's title comes from
// make_title_label()) and loads its first page at the end of its own constructor:
//
//     MyGallery(...) : GalleryPage(project_path, section_filter, QStringLiteral("My Storyboard"), {}, parent)
//     {
//         ...
//         load_shots_data(1, page_size());
//     }
//
// The paging controls follow every load; a page beyond the last one loads the last one. The page
// stops its workers (stop_workers) when the window asks it to before the lock goes
// (stop_before_unlock, shown or not), when its window closes and when it goes. GUI thread only.
namespace storyboard
{

// The pause between loading a shot's page and looking for its card (tests shorten it).
inline constinit core::Delay GALLERY_NAVIGATION_DELAY{std::chrono::milliseconds(100)};

// How cards are laid out: as many columns of at least min_card_width as fit the width less
// margin, at most max_columns, more only when each can be max_card_width wide.
struct GalleryGeometry
{
    int margin = 20;
    int min_card_width = 280;
    int max_card_width = 350;
    int max_columns = 6;
    int fallback_width = 1200; // when nothing has a width yet
    int reflow_threshold = 50; // pixels of width change that reflow the cards
};

class GalleryPage : public ui::ProjectPage
{
    Q_OBJECT
    Q_PROPERTY(int page_size READ page_size WRITE set_page_size)

public:
    static constexpr int DEFAULT_PAGE_SIZE = 50;

    ~GalleryPage() override;
    Q_DISABLE_COPY_MOVE(GalleryPage)

    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    std::optional<QString> section_filter() const override { return m_section_filter; }
    void set_section_filter(const QString& section) override { m_section_filter = section; }
    int page_size() const { return m_page_size; }
    // A page already loaded is loaded again from page 1 at the new size.
    void set_page_size(int page_size);
    int current_page() const { return m_current_page; }
    qint64 total_shots() const { return m_total_shots; }
    int total_pages() const;
    const std::vector<GalleryRow>& original_shots_data() const { return m_original_shots_data; }
    const QString& current_search_text() const { return m_current_search_text; }
    const GalleryGeometry& geometry_rules() const { return m_geometry; }

    QLabel* header_label() const { return m_header_label; }
    QPushButton* refresh_button() const { return m_refresh_button; }
    QLineEdit* search_field() const { return m_search_field; }
    QLabel* status_label() const { return m_status_label; }
    QScrollArea* scroll_area() const { return m_scroll_area; }
    QWidget* gallery_widget() const { return m_gallery_widget; }
    QGridLayout* gallery_layout() const { return m_gallery_layout; }
    QWidget* pagination_widget() const { return m_pagination_widget; }
    QPushButton* first_button() const { return m_first_button; }
    QPushButton* prev_button() const { return m_prev_button; }
    QLabel* page_info_label() const { return m_page_info_label; }
    QPushButton* next_button() const { return m_next_button; }
    QPushButton* last_button() const { return m_last_button; }
    QSpinBox* page_input() const { return m_page_input; }
    QPushButton* go_button() const { return m_go_button; }
    // The card outlined by the last navigation; null once it is gone.
    QWidget* highlighted_card() const { return m_highlighted_card; }

    // Every card and error card of the grid, in grid order.
    QList<QWidget*> cards() const;
    // The card whose title carries the shot id, or nullptr.
    QWidget* find_card(qint64 shot_id) const;

    // ---- the page contract ----

    // Takes the section when one is given, then loads page 1 at the page's own page size.
    void refresh_data(const std::optional<QString>& section = std::nullopt, bool skip_section_refresh = false) override;
    // Loads the shot's page, then after GALLERY_NAVIGATION_DELAY brings its card into view and
    // outlines it. Reports on the console only.
    void navigate_to_shot(int shot_id, const QString& shot_name) override;
    // Stops the workers and the metadata loader, which saves its cache: the window is closing.
    void stop_before_unlock() override;

    // ---- pages ----

    // Counts the section's shots, reads the page (the last one when `page_number` lies beyond it),
    // builds its cards through the search and updates the paging controls. False after a failure
    // ("Error loading shots data: <error>"), which leaves the cards shown.
    bool load_shots_data(int page_number = 1, int page_size = DEFAULT_PAGE_SIZE);
    // Reloads the page shown.
    bool reload_current_page();
    // -1: the last page. A page outside 1 to the last one does nothing.
    void go_to_page(int page_number);
    void update_pagination_controls();
    int calculate_columns_for_width(int container_width) const;
    void clear_cards();

public slots:
    void on_search_text_changed(const QString& search_text);

protected:
    GalleryPage(const QString& project_path, std::optional<QString> section_filter, const QString& title,
                GalleryGeometry geometry = {}, QWidget* parent = nullptr);

    // The card of one row. A failure (an exception) gives the row's error card.
    virtual QWidget* create_card(const GalleryRow& row) = 0;
    // The parent to build a card in: the grid's widget, so that placing the card in the grid does not
    // style every widget of it a second time.
    QWidget* card_parent() const { return m_gallery_widget; }
    // The texts of a card's buttons, shown disabled on the error card of a row that failed.
    virtual QStringList card_button_texts() const;
    // After each build of at least one card.
    virtual void cards_built(const std::vector<GalleryRow>& rows);
    // Builds the card of a shot shown now again, in its place (what its row shows has changed).
    void rebuild_card(qint64 shot_id);
    // "🔄 Refresh Gallery".
    virtual void on_refresh_clicked() = 0;
    // Stops the page's background work: the page's window is closing, or the page is going. A
    // gallery that overrides it calls the base, and calls it from its own destructor as well.
    virtual void stop_workers();
    bool workers_stopped() const { return m_workers_stopped; }
    // Events of the page's own filtered objects other than the title double-click and the grid's
    // resize; true consumes the event.
    virtual bool card_event(QObject* obj, QEvent* event);

    // A card's title "<shot_name> (<shot_id>)" carrying the properties shot_name and shot_id, with
    // the page as its event filter.
    QLabel* make_title_label(const GalleryShot& shot, QWidget* parent);
    // "Error loading shot" above the name, with the card's buttons disabled.
    QWidget* create_error_card(const QString& shot_name, const QStringList& button_texts);
    void set_status(const QString& rich_text);
    // A coloured status text, `text(dark)` for the theme the status line stands on, made again
    // whenever the theme changes so that its colour stays readable.
    void set_toned_status(std::function<QString(bool)> text);
    // Whether the status line stands on a dark theme (its coloured texts take lighter tones).
    bool status_on_dark() const;
    QHBoxLayout* controls_layout() const { return m_controls_layout; }

    bool eventFilter(QObject* obj, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui(const QString& title);
    void build_controls();
    void build_pagination();
    void apply_current_search_filter(const std::vector<GalleryRow>& rows);
    void create_cards(const std::vector<GalleryRow>& rows);
    QWidget* build_card(const GalleryRow& row);
    void build_deferred_cards();
    void place_cards(const QList<QWidget*>& cards, int columns);
    int measured_width();
    void reflow_cards();
    void highlight_card(qint64 shot_id, int page);
    bool handle_title_double_click(QObject* obj);

    QString m_project_path;
    QString m_db_path;
    std::optional<QString> m_section_filter;
    GalleryGeometry m_geometry;
    int m_page_size = DEFAULT_PAGE_SIZE;
    qint64 m_total_shots = 0;
    int m_current_page = 1;
    std::vector<GalleryRow> m_original_shots_data;
    QString m_current_search_text;
    std::function<QString(bool)> m_toned_status; // the status text shown, while it is a coloured one
    std::vector<GalleryRow> m_shown_rows;
    int m_layout_width = 0; // the width the cards were laid out for
    QPointer<QWidget> m_highlighted_card;
    QPointer<QWidget> m_watched_window;
    bool m_workers_stopped = false;
    bool m_loaded = false;
    bool m_defer_first_cards = false;
    std::optional<std::vector<GalleryRow>> m_deferred_rows; // the rows of the first cards, while deferred

    QLabel* m_header_label = nullptr;
    QHBoxLayout* m_controls_layout = nullptr;
    QPushButton* m_refresh_button = nullptr;
    QLineEdit* m_search_field = nullptr;
    QLabel* m_status_label = nullptr;
    QScrollArea* m_scroll_area = nullptr;
    QWidget* m_gallery_widget = nullptr;
    QGridLayout* m_gallery_layout = nullptr;
    QWidget* m_pagination_widget = nullptr;
    QPushButton* m_first_button = nullptr;
    QPushButton* m_prev_button = nullptr;
    QLabel* m_page_info_label = nullptr;
    QPushButton* m_next_button = nullptr;
    QPushButton* m_last_button = nullptr;
    QSpinBox* m_page_input = nullptr;
    QPushButton* m_go_button = nullptr;
};

} // namespace storyboard
