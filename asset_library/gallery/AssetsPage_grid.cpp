// The Assets page: loading a page of assets and building its grid of cards.

#include "asset_library/gallery/AssetCardWidget.h"
#include "asset_library/gallery/AssetsPage.h"

#include "core/base/console.h"
#include "core/base/error_text.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>

#include <exception>

namespace asset_library
{

// Reads one page of assets and replaces the cards in the grid with it. load_assets stores the
// total, then the page number, and only then rebuilds the grid, the status line and the paging
// controls, so a failed read leaves the old cards and their page number standing. The grid's
// column count comes from the measured width, and each card reaches the page through its signal
// and the callbacks of actions().
void AssetsPage::load_assets(const QString& search_filter, qint64 page_number, int page_size)
{
    try {
        const AssetPageRead read = read_asset_page(m_project_path, search_filter, page_number, page_size);
        // The count can succeed where reading the rows fails, so it is kept before the error
        // check.
        if (read.total) {
            m_total_assets = *read.total;
        }
        if (!read.ok()) {
            throw std::runtime_error(read.error.toStdString());
        }
        m_current_page = page_number;
        create_grid_layout(*read.rows);
        // This counts the rows of this page, not all matches. It is a string so that the
        // two-argument arg() below fills both places in one pass, and a "%1" in the search text
        // stays as typed.
        const QString count = QString::number(read.rows->size());
        update_search_status(search_filter.isEmpty()
                                 ? QStringLiteral("Showing %1 assets").arg(count)
                                 : QStringLiteral("Showing %1 assets matching '%2'").arg(count, search_filter));
        update_pagination_controls();
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading assets data: ") + core::error_text(e));
        update_search_status(QStringLiteral("Error loading assets"));
    }
}

int AssetsPage::measure_container_width()
{
    // A page that was never shown has not been laid out: its widths are Qt's initial ones, not the
    // page's, and count as none.
    if (!m_grid_container->isVisible()) {
        return 0;
    }
    // Cards can force the container wider than the visible area, so the smaller width decides.
    return std::min(m_grid_container->width(), m_scroll_area->viewport()->width());
}

void AssetsPage::create_grid_layout(const std::vector<core::AssetKey>& assets)
{
    // Runs backwards because takeAt moves the later items down by one index.
    for (int index = m_grid_layout->count() - 1; index >= 0; --index) {
        QLayoutItem* item = m_grid_layout->itemAt(index);
        if (item && item->widget()) {
            QLayoutItem* taken = m_grid_layout->takeAt(index);
            // The card may still be handling an event, so it is deleted later; the layout item is
            // no longer owned by the layout and goes at once.
            taken->widget()->deleteLater();
            delete taken;
        }
    }
    // A grid layout keeps a column's stretch after its widgets are gone, so going from 4 columns
    // to 2 would leave empty space on the right.
    for (int column = 0; column < 10; ++column) {
        m_grid_layout->setColumnStretch(column, 0);
    }
    if (assets.empty()) {
        auto* empty = new QLabel(QStringLiteral("No assets found in database"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("font-size: 14px; padding: 20px; border-radius: 6px;"));
        m_grid_layout->addWidget(empty, 0, 0);
        return;
    }
    int container_width = measure_container_width();
    if (container_width <= 0) {
        m_grid_container->adjustSize();
        m_grid_container->updateGeometry();
        QApplication::processEvents();
        container_width = measure_container_width();
    }
    // The load from the constructor ends up here, since the page is not visible yet and both
    // measurements give 0.
    if (container_width <= 0) {
        container_width = FALLBACK_GRID_WIDTH;
    }
    const int columns = calculate_columns_for_width(container_width);
    for (int column = 0; column < columns; ++column) {
        m_grid_layout->setColumnStretch(column, 1);
    }
    const AssetPageActions card_actions = actions();
    for (size_t i = 0; i < assets.size(); ++i) {
        const core::AssetKey& asset = assets[i];
        auto* card =
            new AssetCardWidget(asset.asset_name, asset.asset_type, get_asset_media_count(m_project_path, asset),
                                get_asset_preview_image(m_project_path, asset), card_actions);
        connect(card, &AssetCardWidget::view_media_clicked, this, &AssetsPage::show_media_viewer);
        // Fills row by row: with 3 columns, index 7 goes to row 7 / 3 = 2, column 7 % 3 = 1. The
        // column count must be at least 1, as it is the divisor.
        m_grid_layout->addWidget(card, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
}

} // namespace asset_library
