// The Assets page: its widgets, the refresh, the search, the status line and the paging controls.

#include "asset_library/gallery/AssetsPage.h"

#include "asset_library/media/MediaViewerDialog.h"
#include "core/base/database.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace asset_library
{

// Builds the page's widgets once and turns the user's input into calls of load_assets, which reads
// the data and rebuilds the grid. Typing in the search box, the paging buttons and a refresh all
// end there. Each load leaves m_current_page and m_total_assets behind, and these decide which
// paging buttons are enabled and which page requests go_to_page accepts. The widgets must exist
// before the first load, which fills the grid and the paging controls, so the constructor runs
// setup_ui first.
AssetsPage::AssetsPage(const QString& project_path, MediaDialogFactory media_dialogs, QWidget* parent,
                       ui::FloatingViewers floating_viewers)
    : ui::ProjectPage(ui::PageAbilities(), parent), m_project_path(project_path),
      m_db_path(core::project_db_path(project_path)), m_media_dialogs(std::move(media_dialogs)),
      m_floating_viewers(std::move(floating_viewers))
{
    setup_ui();
    load_assets();
    // save_new_asset emits this signal instead of calling refresh_assets itself, so without the
    // connection a new asset would not appear until the next load.
    connect(this, &AssetsPage::refresh_requested, this, &AssetsPage::refresh_assets);
}

AssetsPage::~AssetsPage() = default;

void AssetsPage::setup_ui()
{
    auto* layout = new QVBoxLayout();

    auto* header_label = new QLabel(QStringLiteral("Assets"), this);
    header_label->setFont(QFont(QStringLiteral("Arial"), 18, QFont::Bold));
    header_label->setAlignment(Qt::AlignLeft);
    layout->addWidget(header_label);

    build_toolbar(layout);

    m_scroll_area = new QScrollArea(this);
    // The container follows the viewport's width, so the column stretches set by
    // create_grid_layout can share the whole width among the cards.
    m_scroll_area->setWidgetResizable(true);
    m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid_container = new QWidget();
    m_grid_layout = new QGridLayout(m_grid_container);
    m_grid_layout->setSpacing(5);
    m_grid_layout->setContentsMargins(5, 5, 5, 5);
    // The scroll area takes ownership of the container, which was created without a parent.
    m_scroll_area->setWidget(m_grid_container);
    layout->addWidget(m_scroll_area);

    m_search_status_label = new QLabel(QStringLiteral("Loading assets..."), this);
    m_search_status_label->setObjectName(QStringLiteral("search_status_label"));
    // The status line repeats the user's search text. As plain text, a search such as "<b>" is
    // shown literally and not taken for markup.
    m_search_status_label->setTextFormat(Qt::PlainText);
    m_search_status_label->setAlignment(Qt::AlignLeft);
    m_search_status_label->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; padding: 2px 0; }"));
    layout->addWidget(m_search_status_label);

    m_pagination_widget = build_pagination();
    layout->addWidget(m_pagination_widget);
    setLayout(layout);
}

void AssetsPage::build_toolbar(QVBoxLayout* layout)
{
    auto* button_layout = new QHBoxLayout();
    m_refresh_button = new QPushButton(QStringLiteral("🔄 Refresh Gallery"), this);
    connect(m_refresh_button, &QPushButton::clicked, this, &AssetsPage::refresh_assets);
    m_add_asset_button = new QPushButton(QStringLiteral("Add New Asset"), this);
    connect(m_add_asset_button, &QPushButton::clicked, this, &AssetsPage::show_add_asset_dialog);
    auto* search_layout = new QHBoxLayout();
    search_layout->setContentsMargins(20, 0, 0, 0);
    m_search_input = new QLineEdit(this);
    m_search_input->setPlaceholderText(QStringLiteral("Search assets by name..."));
    m_search_input->setFixedWidth(200);
    // textChanged also fires when code changes the text, so the clear() in refresh_assets comes
    // through filter_assets too.
    connect(m_search_input, &QLineEdit::textChanged, this, &AssetsPage::filter_assets);
    search_layout->addWidget(m_search_input);
    button_layout->addWidget(m_refresh_button);
    button_layout->addWidget(m_add_asset_button);
    button_layout->addLayout(search_layout);
    button_layout->addStretch();
    layout->addLayout(button_layout);
}

QWidget* AssetsPage::build_pagination()
{
    auto* widget = new QWidget(this);
    auto* pagination_layout = new QHBoxLayout(widget);
    m_first_button = new QPushButton(QStringLiteral("⏮ First"), widget);
    connect(m_first_button, &QPushButton::clicked, this, [this] { go_to_page(1); });
    m_prev_button = new QPushButton(QStringLiteral("◀ Prev"), widget);
    // The lambda reads m_current_page at the click, so the button needs no rewiring after a load.
    connect(m_prev_button, &QPushButton::clicked, this, [this] { go_to_page(m_current_page - 1); });
    m_page_info_label = new QLabel(widget);
    m_page_info_label->setAlignment(Qt::AlignCenter);
    m_next_button = new QPushButton(QStringLiteral("Next ▶"), widget);
    connect(m_next_button, &QPushButton::clicked, this, [this] { go_to_page(m_current_page + 1); });
    m_last_button = new QPushButton(QStringLiteral("Last ⏭"), widget);
    // go_to_page turns -1 into the last page at the click, from the asset count known by then.
    connect(m_last_button, &QPushButton::clicked, this, [this] { go_to_page(-1); });

    auto* page_input_layout = new QHBoxLayout();
    page_input_layout->addWidget(new QLabel(QStringLiteral("Page:"), widget));
    m_page_input = new QSpinBox(widget);
    m_page_input->setMinimum(1);
    page_input_layout->addWidget(m_page_input);
    m_go_button = new QPushButton(QStringLiteral("Go"), widget);
    connect(m_go_button, &QPushButton::clicked, this, [this] { go_to_page(m_page_input->value()); });
    page_input_layout->addWidget(m_go_button);

    pagination_layout->addWidget(m_first_button);
    pagination_layout->addWidget(m_prev_button);
    pagination_layout->addWidget(m_page_info_label);
    pagination_layout->addWidget(m_next_button);
    pagination_layout->addWidget(m_last_button);
    pagination_layout->addStretch();
    pagination_layout->addLayout(page_input_layout);
    return widget;
}

void AssetsPage::refresh_assets()
{
    // If the box held text, this alone loads page 1 of all assets at once through filter_assets.
    // An already empty box emits nothing, and then the delayed load is the only one.
    m_search_input->clear();
    // With the page as the timer's context, the call is dropped if the page is destroyed during
    // the delay.
    QTimer::singleShot(REFRESH_DELAY.ms(), this, &AssetsPage::do_refresh_assets);
}

void AssetsPage::do_refresh_assets()
{
    m_grid_container->adjustSize();
    m_grid_container->updateGeometry();
    // Lets the pending layout events run, so that load_assets measures a settled container width.
    // Other waiting events run here too, so state read before this call may have changed after it.
    QApplication::processEvents();
    load_assets(QString(), 1, m_page_size);
}

void AssetsPage::filter_assets(const QString& search_text)
{
    // Starts again at page 1, since the page shown before may lie beyond the end of the new
    // result.
    load_assets(search_text);
}

void AssetsPage::update_search_status(const QString& message)
{
    if (m_search_status_label) {
        m_search_status_label->setText(message);
    }
}

void AssetsPage::update_pagination_controls()
{
    const qint64 pages = total_pages(m_total_assets, m_page_size);
    m_prev_button->setEnabled(m_current_page > 1);
    m_next_button->setEnabled(m_current_page < pages);
    m_first_button->setEnabled(m_current_page > 1);
    m_last_button->setEnabled(m_current_page < pages);
    const qint64 start = (m_current_page - 1) * m_page_size + 1;
    // The last page may be partly filled: with 120 assets, 50 a page, page 3 gives start 2 * 50 +
    // 1 = 101 and end min(150, 120) = 120. The qint64 page number keeps the products out of int
    // range limits.
    const qint64 end = std::min(m_current_page * m_page_size, m_total_assets);
    m_page_info_label->setText(QStringLiteral("Page %1 of %2 (%3-%4 of %5 assets)")
                                   .arg(m_current_page)
                                   .arg(pages)
                                   .arg(start)
                                   .arg(end)
                                   .arg(m_total_assets));
    // The spin box holds an int while the counts are qint64, so both values are capped before the
    // cast. The maximum comes first because setValue clamps to the current range and would cut off
    // a higher page number.
    m_page_input->setMaximum(static_cast<int>(std::min<qint64>(pages, std::numeric_limits<int>::max())));
    m_page_input->setValue(static_cast<int>(std::min<qint64>(m_current_page, std::numeric_limits<int>::max())));
}

void AssetsPage::go_to_page(qint64 page_number)
{
    const qint64 pages = total_pages(m_total_assets, m_page_size);
    // Must come before the range check, which would reject -1.
    if (page_number == -1) {
        page_number = pages;
    }
    if (page_number < 1 || page_number > pages) {
        return;
    }
    // A page of a search pages the search result, with the search still in the box.
    load_assets(m_search_input->text(), page_number, m_page_size);
    // load_assets updates the controls only when it succeeds. After a failed read the total may be
    // new while the page number is still the old one, so this call brings the controls, including
    // the number in the page box, back in line with both.
    update_pagination_controls();
}

QWidget* create_assets_page(const QString& project_path, const ui::FloatingViewers& floating_viewers)
{
    return new AssetsPage(project_path, media_dialog_factory(project_path), nullptr, floating_viewers);
}

} // namespace asset_library
