// The shared gallery page: navigation to a shot, the outline of its card, the title double-click,
// the reflow on a width change and the stop of the workers when the window closes.

#include "storyboard/gallery/GalleryPage.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

const QString HIGHLIGHT_STYLE = QStringLiteral("border: 2px solid palette(highlight);");

// The outline of a card alone: a bare declaration would outline every label and button inside it
// as well. The card is named by its object name ("card" when it has none).
QString highlight_sheet(QWidget* card)
{
    if (card->objectName().isEmpty()) {
        card->setObjectName(QStringLiteral("card"));
    }
    return QStringLiteral("#%1 { %2 }").arg(card->objectName(), HIGHLIGHT_STYLE);
}

// The title label of a card: the first label inside it that carries a shot id.
QLabel* title_of(QWidget* card)
{
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->property("shot_id").isValid()) {
            return label;
        }
    }
    return nullptr;
}

} // namespace

QWidget* GalleryPage::find_card(qint64 shot_id) const
{
    for (QWidget* card : cards()) {
        const QLabel* title = title_of(card);
        if (title && title->property("shot_id").toLongLong() == shot_id) {
            return card;
        }
    }
    return nullptr;
}

void GalleryPage::navigate_to_shot(int shot_id, const QString& shot_name)
{
    Q_UNUSED(shot_name)
    try {
        auto db = core::open_reader(m_db_path);
        const std::optional<qint64> position = gallery_shot_position(*db, shot_id);
        db.reset();
        if (!position) {
            core::console(QStringLiteral("Shot with ID %1 not found in database").arg(shot_id));
            return;
        }
        const int target_page = gallery_page_of_position(*position, m_page_size);
        m_current_page = target_page;
        update_pagination_controls();
        load_shots_data(target_page, m_page_size);
        // The card is looked for once the new cards have been laid out.
        QTimer::singleShot(GALLERY_NAVIGATION_DELAY.ms(), this,
                           [this, shot_id, target_page] { highlight_card(shot_id, target_page); });
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error navigating to shot: ") + core::error_text(e));
    }
}

void GalleryPage::highlight_card(qint64 shot_id, int page)
{
    QWidget* card = find_card(shot_id);
    if (!card) {
        core::console(QStringLiteral("Shot ID %1 found but widget not visible on current page").arg(shot_id));
        return;
    }
    // The scroll area sizes the card grid on a later event (and not at all while the page was
    // hidden): the grid is given its full height now, so that the card's place is known and the
    // scroll bar can reach it.
    const QSize viewport = m_scroll_area->viewport()->size();
    const QSize needed = m_gallery_widget->minimumSizeHint();
    m_gallery_widget->resize(std::max(viewport.width(), needed.width()), std::max(viewport.height(), needed.height()));
    m_gallery_layout->activate();
    m_scroll_area->ensureWidgetVisible(card);
    if (m_highlighted_card && m_highlighted_card != card) {
        m_highlighted_card->setStyleSheet(QString());
    }
    card->setStyleSheet(highlight_sheet(card));
    m_highlighted_card = card;
    core::console(QStringLiteral("Navigated to shot ID: %1 on page %2").arg(shot_id).arg(page));
}

bool GalleryPage::handle_title_double_click(QObject* obj)
{
    auto* title = qobject_cast<QLabel*>(obj);
    if (!title || !title->property("shot_name").isValid() || !title->property("shot_id").isValid()) {
        return false;
    }
    const QString shot_name = title->property("shot_name").toString();
    const QVariant shot_id = title->property("shot_id");
    core::console(QStringLiteral("Double-clicked on shot title: %1 (shot_id: %2)").arg(shot_name, shot_id.toString()));
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ui::ProjectPage::navigate_to_shots_page_signal);
    if (isSignalConnected(signal)) {
        emit navigate_to_shots_page_signal(shot_name, shot_id);
    } else {
        core::console(QStringLiteral("Warning: No suitable navigation method found"));
    }
    return true;
}

bool GalleryPage::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == m_watched_window && event->type() == QEvent::Close) {
        // The window is closing: nothing of this page may run once it has released the project.
        stop_workers();
        return ui::ProjectPage::eventFilter(obj, event);
    }
    if (obj == m_status_label && m_toned_status &&
        (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
        const QString text = m_toned_status(status_on_dark());
        if (m_status_label->text() != text) {
            m_status_label->setText(text);
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && handle_title_double_click(obj)) {
        return true;
    }
    if (card_event(obj, event)) {
        return true;
    }
    if (obj == m_gallery_widget && event->type() == QEvent::Resize) {
        const int width = std::min(m_gallery_widget->width(), m_scroll_area->viewport()->width());
        if (width > 0 && !m_shown_rows.empty() && std::abs(width - m_layout_width) > m_geometry.reflow_threshold) {
            reflow_cards();
        }
    }
    return ui::ProjectPage::eventFilter(obj, event);
}

void GalleryPage::reflow_cards()
{
    m_layout_width = measured_width();
    const int columns = calculate_columns_for_width(m_layout_width);
    const QList<QWidget*> shown = cards();
    for (QWidget* card : shown) {
        m_gallery_layout->removeWidget(card);
    }
    place_cards(shown, columns);
}

void GalleryPage::showEvent(QShowEvent* event)
{
    ui::ProjectPage::showEvent(event);
    // A page shown before its deferred first cards were built builds them now, as it is shown.
    if (m_deferred_rows) {
        build_deferred_cards();
    }
    QWidget* top = window();
    if (top != this && top != m_watched_window) {
        if (m_watched_window) {
            m_watched_window->removeEventFilter(this);
        }
        m_watched_window = top;
        top->installEventFilter(this);
    }
}

} // namespace storyboard
