// The shared gallery page: widgets, page loads, paging controls, search and the card grid.

#include "storyboard/gallery/GalleryPage.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "storyboard/gallery/gallery_search.h"
#include "ui/pages/first_frame.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace storyboard
{
namespace
{

// Name of the property that holds a card's place in the grid. Its presence also tells cards from
// other widgets in the layout, such as the label of an empty page.
constexpr const char* ROW_LABEL = "row_label";
constexpr int EMPTY_LABEL_SPAN = 4;

// Rounds towards minus infinity where plain division cuts towards zero: -50 by 200 gives -(249 /
// 200) = -1, not 0. The divisor has to be positive.
int floor_div(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The scroll area of the cards. Its size hint is the largest one Qt's scroll area gives, which a
// page of cards always reaches: Qt's own would lay out every card's text to measure the page, and
// the window's tabs ask every page for its hints when the window is first shown, the hidden
// storyboards included (that cost about as much as building their cards, at every start).
class CardScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        // With a line height of 16 pixels the hint is 576 by 384, whatever cards the page holds.
        const int line = fontMetrics().height();
        return QSize(36 * line, 24 * line);
    }
};

} // namespace

// Builds the widgets only; no shots are read until the first load_shots_data call.
GalleryPage::GalleryPage(const QString& project_path, std::optional<QString> section_filter, const QString& title,
                         GalleryGeometry geometry, QWidget* parent)
    : ui::ProjectPage(ui::PageAbility::RefreshData | ui::PageAbility::SectionFilter | ui::PageAbility::NavigateToShot |
                          ui::PageAbility::SectionFilterThenRefresh,
                      parent),
      m_project_path(project_path), m_db_path(core::project_db_path(project_path)),
      m_section_filter(std::move(section_filter)), m_geometry(geometry),
      // Built inside a window that is not shown yet (the main window's tabs at start-up): the
      // first cards are built when the page is shown or once the window's first frame is on the
      // screen, whichever comes first, so that the window appears before the hidden storyboards fill.
      m_defer_first_cards(parent && !parent->window()->isVisible())
{
    setup_ui(title);
}

GalleryPage::~GalleryPage()
{
    // The derived part of the page is already gone here, so only the base version can run. A
    // derived page with workers has to end them in its own destructor.
    GalleryPage::stop_workers();
}

void GalleryPage::setup_ui(const QString& title)
{
    auto* layout = new QVBoxLayout(this);
    m_header_label = new QLabel(title, this);
    m_header_label->setObjectName(QStringLiteral("header_label"));
    m_header_label->setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    m_header_label->setAlignment(Qt::AlignLeft);
    layout->addWidget(m_header_label);

    // Creates m_controls_layout, so it has to run before the layout is added below;
    // build_pagination does the same for its widget.
    build_controls();
    layout->addLayout(m_controls_layout);

    m_scroll_area = new CardScrollArea(this);
    m_scroll_area->setObjectName(QStringLiteral("gallery_scroll_area"));
    // Lets the card container follow the viewport's width, on which the number of columns depends.
    m_scroll_area->setWidgetResizable(true);
    m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    m_gallery_widget = new QWidget();
    m_gallery_widget->setObjectName(QStringLiteral("gallery_widget"));
    m_gallery_layout = new QGridLayout(m_gallery_widget);
    m_gallery_layout->setSpacing(10);
    m_gallery_layout->setContentsMargins(10, 10, 10, 10);
    m_gallery_layout->setAlignment(Qt::AlignTop);
    m_scroll_area->setWidget(m_gallery_widget);
    m_gallery_widget->installEventFilter(this);
    layout->addWidget(m_scroll_area, 1);

    build_pagination();
    layout->addWidget(m_pagination_widget);
}

void GalleryPage::build_controls()
{
    m_controls_layout = new QHBoxLayout();
    m_refresh_button = new QPushButton(QStringLiteral("🔄 Refresh Gallery"), this);
    m_refresh_button->setObjectName(QStringLiteral("refresh_button"));
    connect(m_refresh_button, &QPushButton::clicked, this, [this] { on_refresh_clicked(); });
    m_controls_layout->addWidget(m_refresh_button);
    m_search_field = new QLineEdit(this);
    m_search_field->setPlaceholderText(QStringLiteral("Search shots by name..."));
    m_search_field->setFixedWidth(200);
    m_search_field->setObjectName(QStringLiteral("search_field"));
    // The clear button's icon comes from the desktop's icon theme, whose first look-up (the theme's
    // index read and searched) would fall on the window's first frame, which never shows this page.
    ui::after_first_frame(m_search_field, [field = m_search_field] { field->setClearButtonEnabled(true); });
    // Fires on every change of the text, a clear included, and is answered from the rows in memory
    // without a database read.
    connect(m_search_field, &QLineEdit::textChanged, this, &GalleryPage::on_search_text_changed);
    m_controls_layout->addWidget(m_search_field);
    m_controls_layout->addStretch();
    m_status_label = new QLabel(this);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    m_status_label->setTextFormat(Qt::RichText);
    m_status_label->installEventFilter(this); // a theme change recolours its text
    m_controls_layout->addWidget(m_status_label);
}

void GalleryPage::build_pagination()
{
    m_pagination_widget = new QWidget(this);
    m_pagination_widget->setObjectName(QStringLiteral("pagination_widget"));
    auto* row = new QHBoxLayout(m_pagination_widget);
    row->setContentsMargins(0, 0, 0, 0);
    m_first_button = new QPushButton(QStringLiteral("⏮ First"), m_pagination_widget);
    m_prev_button = new QPushButton(QStringLiteral("◀ Prev"), m_pagination_widget);
    m_page_info_label = new QLabel(m_pagination_widget);
    m_page_info_label->setObjectName(QStringLiteral("page_info_label"));
    m_page_info_label->setAlignment(Qt::AlignCenter);
    m_next_button = new QPushButton(QStringLiteral("Next ▶"), m_pagination_widget);
    m_last_button = new QPushButton(QStringLiteral("Last ⏭"), m_pagination_widget);
    row->addWidget(m_first_button);
    row->addWidget(m_prev_button);
    row->addWidget(m_page_info_label);
    row->addWidget(m_next_button);
    row->addWidget(m_last_button);
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("Page:"), m_pagination_widget));
    m_page_input = new QSpinBox(m_pagination_widget);
    m_page_input->setObjectName(QStringLiteral("page_input"));
    // Only the lower bound is fixed here; update_pagination_controls sets the upper one after each
    // load.
    m_page_input->setMinimum(1);
    row->addWidget(m_page_input);
    m_go_button = new QPushButton(QStringLiteral("Go"), m_pagination_widget);
    row->addWidget(m_go_button);
    // The callbacks read the page and the spin box when clicked.
    connect(m_first_button, &QPushButton::clicked, this, [this] { go_to_page(1); });
    connect(m_prev_button, &QPushButton::clicked, this, [this] { go_to_page(m_current_page - 1); });
    connect(m_next_button, &QPushButton::clicked, this, [this] { go_to_page(m_current_page + 1); });
    // Passes -1 for "last", which go_to_page resolves at the time of the click, when the page
    // count may have changed.
    connect(m_last_button, &QPushButton::clicked, this, [this] { go_to_page(-1); });
    connect(m_go_button, &QPushButton::clicked, this, [this] { go_to_page(m_page_input->value()); });
}

void GalleryPage::set_page_size(int page_size)
{
    // Zero and negative sizes count as 1, the same floor that load_shots_data applies to its
    // argument.
    const int size = std::max(1, page_size);
    if (size == m_page_size) {
        return;
    }
    m_page_size = size;
    // A page already on screen is shown again at the new size, from the first page.
    if (m_loaded) {
        load_shots_data(1, m_page_size);
    }
}

int GalleryPage::total_pages() const
{
    return gallery_page_count(m_total_shots, m_page_size);
}

void GalleryPage::set_status(const QString& rich_text)
{
    // Forgetting the toned text first keeps a later recolouring from putting an older status back
    // over this one.
    m_toned_status = nullptr;
    m_status_label->setText(rich_text);
}

// Keeps the function rather than its result, so the same status can be made again for the other
// tone. The function outlives the caller, so it must capture by value, as the callers below do.
void GalleryPage::set_toned_status(std::function<QString(bool)> text)
{
    m_toned_status = std::move(text);
    m_status_label->setText(m_toned_status(status_on_dark()));
}

bool GalleryPage::status_on_dark() const
{
    // Told by the text colour: a theme's style sheet may leave the label's background transparent.
    return m_status_label->palette().color(QPalette::WindowText).lightness() > 128;
}

void GalleryPage::refresh_data(const std::optional<QString>& section, bool skip_section_refresh)
{
    Q_UNUSED(skip_section_refresh)
    if (section) {
        m_section_filter = *section;
    }
    // Starts at page 1 because the old page number means nothing under another filter.
    load_shots_data(1, m_page_size);
}

// Stays on the same page where it still exists; load_shots_data moves to the last page when shots
// have gone.
bool GalleryPage::reload_current_page()
{
    return load_shots_data(m_current_page, m_page_size);
}

// Reads the count and the rows before it changes any field, so a read that throws leaves the page,
// its rows and its cards as they were. A failure is printed and reported as false, never thrown to
// the caller.
bool GalleryPage::load_shots_data(int page_number, int page_size)
{
    try {
        auto db = core::open_reader(m_db_path);
        const qint64 total = count_gallery_shots(*db, m_section_filter);
        const int pages = gallery_page_count(total, std::max(1, page_size));
        // With 4 pages, a request for page 5 reads page 4. The inner max keeps the bounds in order
        // when there are no pages, since clamp must not get an upper bound below the lower one.
        const int page = std::clamp(page_number, 1, std::max(1, pages));
        std::vector<GalleryRow> rows = read_gallery_page(*db, m_section_filter, page, std::max(1, page_size));
        // Gives up the reader before the cards are built, so it isn't held during the slow widget
        // work.
        db.reset();
        m_total_shots = total;
        m_current_page = page;
        // Has to be set before the filter runs: create_cards looks at these unfiltered rows to
        // choose the text of an empty page, and later typing searches them.
        m_original_shots_data = rows;
        m_loaded = true;
        apply_current_search_filter(rows);
        // Reads m_total_shots and m_current_page, so it follows their update.
        update_pagination_controls();
        return true;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading shots data: ") + core::error_text(e));
        return false;
    }
}

void GalleryPage::go_to_page(int page_number)
{
    const int pages = total_pages();
    // With no pages, -1 becomes 0 and fails the range test below, so nothing is loaded.
    if (page_number == -1) {
        page_number = pages;
    }
    if (page_number >= 1 && page_number <= pages) {
        load_shots_data(page_number, m_page_size);
    }
}

void GalleryPage::update_pagination_controls()
{
    const int pages = total_pages();
    m_prev_button->setEnabled(m_current_page > 1);
    m_first_button->setEnabled(m_current_page > 1);
    m_next_button->setEnabled(m_current_page < pages);
    m_last_button->setEnabled(m_current_page < pages);
    // Page 3 at 20 per page with 47 shots shows 41 to 47: 2 * 20 + 1, and 60 cut to the total.
    // Without shots both ends are 0. The products are taken in 64 bits to keep a large page number
    // from overflowing.
    const qint64 start = m_total_shots == 0 ? 0 : qint64(m_current_page - 1) * m_page_size + 1;
    const qint64 end = std::min<qint64>(qint64(m_current_page) * m_page_size, m_total_shots);
    m_page_info_label->setText(QStringLiteral("Page %1 of %2 (%3-%4 of %5 shots)")
                                   .arg(m_current_page)
                                   .arg(std::max(1, pages))
                                   .arg(start)
                                   .arg(end)
                                   .arg(m_total_shots));
    // The maximum goes first because a spin box cuts a value to its range: page 7 under an old
    // maximum of 5 would show as 5.
    m_page_input->setMaximum(std::max(1, pages));
    m_page_input->setValue(m_current_page);
}

// Takes as many columns as fit at the smallest card width, up to max_columns, but never so few
// that cards outgrow max_card_width. For margin 40, widths 200 to 400 and at most 4 columns, a
// width of 1240 allows 3 to 6 and gives 4; a width of 2040 needs at least 5 and gives 5, above the
// limit. The result is at least 1, even for a negative width, so callers may divide by it.
int GalleryPage::calculate_columns_for_width(int container_width) const
{
    const int available = container_width - m_geometry.margin;
    const int most = std::max(1, floor_div(available, m_geometry.min_card_width));
    const int least = std::max(1, floor_div(available, m_geometry.max_card_width));
    return std::max(least, std::min(most, m_geometry.max_columns));
}

// Searches the loaded page only, so the counts in the status refer to this page and not to the
// whole project.
void GalleryPage::on_search_text_changed(const QString& search_text)
{
    m_current_search_text = search_text;
    const std::optional<std::vector<GalleryRow>> rows = rows_matching(m_original_shots_data, search_text);
    if (!rows) {
        return; // not a valid pattern yet: the cards stay until the text reads as one
    }
    const int all = int(m_original_shots_data.size());
    if (search_text.isEmpty()) {
        set_toned_status([all](bool dark) { return showing_all_status(all, dark); });
    } else if (!rows->empty()) {
        set_toned_status(
            [passed = int(rows->size()), all](bool dark) { return found_matches_status(passed, all, dark); });
    } else {
        set_toned_status([search_text](bool dark) { return no_match_typed_status(search_text, dark); });
    }
    create_cards(*rows);
}

// The load-time counterpart of on_search_text_changed: it applies the text already in the search
// field to fresh rows.
void GalleryPage::apply_current_search_filter(const std::vector<GalleryRow>& rows)
{
    const std::optional<std::vector<GalleryRow>> matching = rows_matching(rows, m_current_search_text);
    if (!matching) {
        // Typing can wait for a valid pattern, but a load has no rows to show without one; the
        // exception ends in load_shots_data, which prints it and returns false.
        throw std::runtime_error("the search text is not a valid regular expression");
    }
    create_cards(*matching);
    const int all = int(rows.size());
    if (m_current_search_text.isEmpty()) {
        set_toned_status([all](bool dark) { return showing_all_status(all, dark); });
    } else if (!matching->empty()) {
        set_toned_status(
            [passed = int(matching->size()), all](bool dark) { return found_matches_status(passed, all, dark); });
    } else {
        set_toned_status([](bool dark) { return no_match_on_load_status(dark); });
    }
}

void GalleryPage::clear_cards()
{
    // Runs backwards because taking an item out shifts the ones after it.
    for (int i = m_gallery_layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_gallery_layout->itemAt(i);
        if (QWidget* widget = item ? item->widget() : nullptr) {
            // takeAt hands over the layout item, which has to be deleted apart from the widget it
            // refers to.
            delete m_gallery_layout->takeAt(i);
            // deleteLater acts only back in the event loop, so a card may be cleared while one of
            // its own events is handled. Hiding it now keeps it from showing among the new cards
            // until then.
            widget->hide();
            widget->deleteLater();
        }
    }
    m_shown_rows.clear();
}

int GalleryPage::measured_width()
{
    // The smaller of the two, since the container can still be wider than the viewport from an
    // earlier layout.
    const auto measure = [this] { return std::min(m_gallery_widget->width(), m_scroll_area->viewport()->width()); };
    int width = measure();
    // Before the first layout there may be no usable width: the container is sized once by force,
    // and the fallback width serves if that doesn't help.
    if (width <= 0) {
        m_gallery_widget->adjustSize();
        m_gallery_widget->updateGeometry();
        width = measure();
    }
    return width > 0 ? width : m_geometry.fallback_width;
}

// Replaces the whole grid. The rows passed in must not be m_shown_rows itself, because clear_cards
// empties that before they are read.
void GalleryPage::create_cards(const std::vector<GalleryRow>& rows)
{
    if (m_defer_first_cards) {
        // A later build before the deferred one replaces its rows.
        const bool scheduled = m_deferred_rows.has_value();
        m_deferred_rows = rows;
        if (!scheduled) {
            ui::after_first_frame(this, [this] { build_deferred_cards(); });
        }
        return;
    }
    clear_cards();
    if (rows.empty()) {
        // A page that has shots but none that match says so; an empty page has no shots at all.
        auto* label = new QLabel(m_original_shots_data.empty() ? QStringLiteral("No shots found in database")
                                                               : QStringLiteral("No shots match the search"),
                                 m_gallery_widget);
        label->setObjectName(QStringLiteral("no_shots_label"));
        label->setAlignment(Qt::AlignCenter);
        m_gallery_layout->addWidget(label, 0, 0, 1, EMPTY_LABEL_SPAN);
        return;
    }
    // The width is kept along with the layout made from it.
    m_layout_width = measured_width();
    QList<QWidget*> built;
    for (const GalleryRow& row : rows) {
        built.append(build_card(row));
    }
    // Set only after every card is built; rebuild_card finds a shot's row here. An empty page
    // leaves the list empty.
    m_shown_rows = rows;
    place_cards(built, calculate_columns_for_width(m_layout_width));
    // Comes last, when the grid holds all cards. It is not reached for an empty page or while the
    // build is put off.
    cards_built(rows);
}

// A shot whose card can't be made gets an error card instead, so one bad shot doesn't stop the
// rest of the page.
QWidget* GalleryPage::build_card(const GalleryRow& row)
{
    QWidget* card = nullptr;
    try {
        card = create_card(row);
    } catch (const std::exception& e) {
        const QString name = row.shot.shot_name.isNull() ? QStringLiteral("unknown") : row.shot.shot_name;
        core::console(QStringLiteral("Error creating card for shot %1: %2").arg(name, core::error_text(e)));
        card = create_error_card(name, card_button_texts());
    }
    // Set on error cards as well; place_cards and cards() depend on it.
    card->setProperty(ROW_LABEL, row.label);
    return card;
}

void GalleryPage::rebuild_card(qint64 shot_id)
{
    QWidget* old_card = find_card(shot_id);
    const auto row = std::find_if(m_shown_rows.begin(), m_shown_rows.end(),
                                  [shot_id](const GalleryRow& shown) { return shown.shot.shot_id == shot_id; });
    // The shot may be on another page, hidden by the search or still waiting for the deferred
    // build.
    if (!old_card || row == m_shown_rows.end()) {
        return;
    }
    QWidget* card = build_card(*row);
    // The highlight lives in the card's style sheet, so it is copied over, and the pointer is
    // moved before the old card goes.
    if (m_highlighted_card == old_card) {
        card->setStyleSheet(old_card->styleSheet());
        m_highlighted_card = card;
    }
    // The new card takes over the old one's grid cell. replaceWidget returns the old layout item
    // to its caller and leaves the old widget alive, hence two deletions. The card is destroyed at
    // once, so this must not be called from one of its own event handlers.
    delete m_gallery_layout->replaceWidget(old_card, card);
    delete old_card;
}

void GalleryPage::build_deferred_cards()
{
    // Cleared first, or create_cards would only store the rows again.
    m_defer_first_cards = false;
    // Takes the rows out, so a second call finds none and builds nothing.
    std::optional<std::vector<GalleryRow>> rows = std::exchange(m_deferred_rows, std::nullopt);
    if (rows && !workers_stopped()) {
        create_cards(*rows);
    }
}

void GalleryPage::place_cards(const QList<QWidget*>& cards, int columns)
{
    // A grid never drops columns it once had. After a change from 5 columns to 3, the stretch left
    // on the last two would keep empty space there.
    for (int c = 0; c < m_gallery_layout->columnCount(); ++c) {
        m_gallery_layout->setColumnStretch(c, 0);
    }
    for (int c = 0; c < columns; ++c) {
        m_gallery_layout->setColumnStretch(c, 1);
    }
    for (QWidget* card : cards) {
        // The label alone decides the cell, not the order of the list: label 7 in 3 columns goes
        // to row 2, column 1. columns must be at least 1.
        const int label = card->property(ROW_LABEL).toInt();
        m_gallery_layout->addWidget(card, label / columns, label % columns);
    }
}

QList<QWidget*> GalleryPage::cards() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_gallery_layout->count(); ++i) {
        QWidget* widget = m_gallery_layout->itemAt(i)->widget();
        // Skips items without a widget and the label of an empty page, which carries no such
        // property.
        if (widget && widget->property(ROW_LABEL).isValid()) {
            out.append(widget);
        }
    }
    return out;
}

void GalleryPage::cards_built(const std::vector<GalleryRow>& rows)
{
    Q_UNUSED(rows)
}

QStringList GalleryPage::card_button_texts() const
{
    // With no texts, an error card has no buttons below its message.
    return {};
}

bool GalleryPage::card_event(QObject* obj, QEvent* event)
{
    Q_UNUSED(obj)
    Q_UNUSED(event)
    return false;
}

void GalleryPage::stop_workers()
{
    // Only raises the flag, which also keeps build_deferred_cards from making cards afterwards.
    m_workers_stopped = true;
}

void GalleryPage::stop_before_unlock()
{
    stop_workers();
}

QLabel* GalleryPage::make_title_label(const GalleryShot& shot, QWidget* parent)
{
    const QString name = shot.shot_name;
    // A shot named "A10" with id 42 reads "A10 (42)"; without a name it reads "(42)".
    auto* title = new QLabel(name.isEmpty() ? QStringLiteral("(%1)").arg(shot.shot_id)
                                            : QStringLiteral("%1 (%2)").arg(name).arg(shot.shot_id),
                             parent);
    title->setObjectName(QStringLiteral("title_label"));
    // A shot name is shown as typed, even if it contains something that looks like markup.
    title->setTextFormat(Qt::PlainText);
    title->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    title->setCursor(Qt::PointingHandCursor);
    // Makes the label send move events with no button pressed.
    title->setMouseTracking(true);
    // The properties let whoever handles the label's events tell which shot it stands for.
    title->setProperty("shot_name", name);
    title->setProperty("shot_id", shot.shot_id);
    title->installEventFilter(this);
    return title;
}

QWidget* GalleryPage::create_error_card(const QString& shot_name, const QStringList& button_texts)
{
    auto* card = new QFrame(card_parent());
    card->setObjectName(QStringLiteral("card"));
    card->setFrameShape(QFrame::Box);
    card->setLineWidth(1);
    auto* layout = new QVBoxLayout(card);
    auto* error = new QLabel(QStringLiteral("Error loading shot\n") + shot_name, card);
    error->setObjectName(QStringLiteral("error_label"));
    error->setTextFormat(Qt::PlainText);
    error->setAlignment(Qt::AlignCenter);
    layout->addWidget(error);
    for (const QString& text : button_texts) {
        auto* button = new QPushButton(text, card);
        button->setFixedHeight(30);
        // The buttons keep their place but can't start anything for a shot whose card failed.
        button->setEnabled(false);
        layout->addWidget(button);
    }
    return card;
}

} // namespace storyboard
