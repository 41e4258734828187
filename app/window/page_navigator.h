#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>

class QTableView;
class QTabWidget;
class QWidget;

namespace app
{

// The window's pages in the order of their tabs; each names one row of the page table.
enum class PageId : std::size_t {
    Shots,
    Images,
    Videos,
    Assets,
    Unused,
    Settings,
    Logs,
    Routing,
};
inline constexpr std::size_t PAGE_COUNT = 8;

// Cross-page navigation of the main window: keeps each row's page (guarded, so a page that is
// gone is never reached), shows it wherever the user moved its tab, and hands a shot to a
// storyboard or selects it in the Shots table. Owned by the window; GUI thread.
class PageNavigator final : public QObject
{
    Q_OBJECT

public:
    // `tabs` holds the pages and outlives the navigator (both belong to the window).
    PageNavigator(QTabWidget& tabs, QObject* parent);
    Q_DISABLE_COPY_MOVE(PageNavigator)

    void set_page(PageId id, QWidget* page);
    // The page built for a row, or nullptr when its tab failed or the page is gone.
    QWidget* page_of(PageId id) const;
    // Makes the row's page the current tab, wherever the user moved it; false without the page.
    bool show_page(PageId id);

public slots:
    void navigate_to_image_storyboard(int shot_id, const QString& shot_name);
    void navigate_to_video_storyboard(int shot_id, const QString& shot_name);
    void navigate_to_shots_page_with_selection_and_id(const QString& shot_name, const QVariant& shot_id);
    void navigate_to_shots_page_with_selection(const QString& shot_name);

private:
    void navigate_to_storyboard(PageId id, const QString& kind, int shot_id, const QString& shot_name);
    // Shows the Shots page and gives its table, or nullptr (with a console line) when the page
    // or its table is missing.
    QTableView* show_shots_table();

    QTabWidget& m_tabs;
    std::array<QPointer<QWidget>, PAGE_COUNT> m_pages;
};

} // namespace app
