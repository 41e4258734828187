/*
 * Builds a shot's card with loading texts in place of facts, then lets its owner replace them
 * piece by piece as results come in. The constructor makes all the parts and reads no file; the
 * title, the count, the thumbnail and the metadata arrive later through separate calls that may
 * come in any order. The count badge floats over the thumbnail area outside its layout, so each
 * change of the count or of the content positions it again. Handles of running fills are kept in
 * the card and cancelled in its destructor.
 */
#include "storyboard/videos/VideoCard.h"

#include "storyboard/gallery/shown_picture.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace storyboard
{
namespace
{

// Logical pixels left free between the count badge and the right and bottom edges of the thumbnail
// area.
constexpr int BADGE_INSET = 2;

// The three metadata lines share one object name, so a style rule reaches them together, while a
// search by that name cannot tell them apart; the accessors and the panel's properties can.
QLabel* metadata_line(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("metadata_label"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* card_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedHeight(30);
    return button;
}

} // namespace

VideoCard::VideoCard(const GalleryShot& shot, const QString& video_path, QWidget* parent)
    : QFrame(parent), m_shot(shot), m_video_path(video_path)
{
    setObjectName(QStringLiteral("card"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    m_thumbnail_widget = new QFrame(this);
    m_thumbnail_widget->setObjectName(QStringLiteral("thumbnail_widget"));
    m_thumbnail_widget->setFixedSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    // With tracking on, mouse moves are reported here even when no button is pressed.
    m_thumbnail_widget->setMouseTracking(true);
    auto* thumbnail_layout = new QVBoxLayout(m_thumbnail_widget);
    // The picture covers the whole area, so the layout adds no margin around it.
    thumbnail_layout->setContentsMargins(0, 0, 0, 0);
    // Copies for code that meets only the widget, such as an event filter. They are set once, so
    // they stay true only because the card's shot and path do not change after construction.
    m_thumbnail_widget->setProperty("video_path", video_path);
    m_thumbnail_widget->setProperty("shot_name", shot.shot_name);
    m_thumbnail_widget->setProperty("shot_id", shot.shot_id);
    // The badge is a child of the area but is not put into its layout. That lets it overlap the
    // picture and leaves index 0 of the layout to the content, which thumbnail_content() and
    // replace_thumbnail_content() rely on.
    m_media_count_label = new QLabel(m_thumbnail_widget);
    m_media_count_label->setObjectName(QStringLiteral("media_count_label"));
    m_media_count_label->setAlignment(Qt::AlignCenter);
    m_media_count_label->setStyleSheet(
        QStringLiteral("background-color: rgba(0, 0, 0, 0.8); color: white; border-radius: 4px; padding: 2px 6px; "
                       "font-size: 12px; font-weight: bold; min-width: 30px; max-width: 30px; text-align: center;"));
    // Clicks and moves on the badge go to the area beneath it, so its corner reacts like the rest
    // of the thumbnail.
    m_media_count_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_thumbnail_widget, 0, Qt::AlignHCenter);

    m_info_widget = new QFrame(this);
    m_info_widget->setObjectName(QStringLiteral("info_widget"));
    m_info_widget->setFixedHeight(120);
    auto* info_layout = new QVBoxLayout(m_info_widget);
    // Only a null section reads "Unknown"; an empty but non-null one leaves nothing after
    // "Section: ".
    const QString section = shot.section.isNull() ? QStringLiteral("Unknown") : shot.section;
    m_section_label = new QLabel(QStringLiteral("Section: ") + section, m_info_widget);
    m_section_label->setObjectName(QStringLiteral("section_label"));
    m_section_label->setTextFormat(Qt::PlainText);
    m_section_label->setFont(QFont(QStringLiteral("Arial"), 10));
    // Italic in the theme's own text colour: a fixed grey is faint on one theme or the other.
    m_section_label->setStyleSheet(QStringLiteral("font-style: italic;"));
    info_layout->addWidget(m_section_label);
    m_metadata_label = metadata_line(QStringLiteral("Loading metadata..."), m_info_widget);
    m_fps_label = metadata_line(QStringLiteral("Loading FPS..."), m_info_widget);
    m_duration_label = metadata_line(QStringLiteral("Loading duration..."), m_info_widget);
    info_layout->addWidget(m_metadata_label);
    info_layout->addWidget(m_fps_label);
    info_layout->addWidget(m_duration_label);
    m_info_widget->setProperty("video_path", video_path);
    // The labels are stored as QObject pointers, so a reader has to take that type out of the
    // variant and cast it back to QLabel.
    m_info_widget->setProperty("metadata_label", QVariant::fromValue<QObject*>(m_metadata_label));
    m_info_widget->setProperty("fps_label", QVariant::fromValue<QObject*>(m_fps_label));
    m_info_widget->setProperty("duration_label", QVariant::fromValue<QObject*>(m_duration_label));
    layout->addWidget(m_info_widget);

    m_view_button = card_button(QStringLiteral("🎬 View Videos"), this);
    m_view_button->setObjectName(QStringLiteral("view_button"));
    m_view_workflow_button = card_button(QStringLiteral("📋 View Workflow"), this);
    m_view_workflow_button->setObjectName(QStringLiteral("view_workflow_button"));
    m_export_workflow_button = card_button(QStringLiteral("📤 Export Workflow"), this);
    m_export_workflow_button->setObjectName(QStringLiteral("export_workflow_button"));
    layout->addWidget(m_view_button);
    layout->addWidget(m_view_workflow_button);
    layout->addWidget(m_export_workflow_button);
}

// Runs before the base class deletes the child labels, so the fills are cancelled while their
// targets still exist.
VideoCard::~VideoCard()
{
    cancel_fills();
}

// Clearing the list makes a second call harmless, and the card can hold new tasks afterwards.
void VideoCard::cancel_fills()
{
    for (const core::BackgroundTask& task : m_tasks) {
        task.cancel();
    }
    m_tasks.clear();
}

// Handles of finished fills stay in the list too, until cancel_fills() empties it.
void VideoCard::hold_task(const core::BackgroundTask& task)
{
    m_tasks.push_back(task);
}

// Inserting the title makes the panel its parent and owner. A second call would put another title
// above the first instead of replacing it.
void VideoCard::set_title(QLabel* title)
{
    static_cast<QVBoxLayout*>(m_info_widget->layout())->insertWidget(0, title);
}

void VideoCard::set_media_count(int count)
{
    // More digits can make the label wider, so it is placed again after each change of text.
    m_media_count_label->setText(QString::number(count));
    place_badge();
}

// Sizes the badge to its text first, because the position depends on that size. A badge of 42 x 20
// in the 280 x 170 area lands at x = 280 - 42 - 2 = 236 and y = 170 - 20 - 2 = 148.
void VideoCard::place_badge()
{
    m_media_count_label->adjustSize();
    m_media_count_label->move(m_thumbnail_widget->width() - m_media_count_label->width() - BADGE_INSET,
                              m_thumbnail_widget->height() - m_media_count_label->height() - BADGE_INSET);
    // A content label added later would otherwise be stacked above the badge and hide it.
    m_media_count_label->raise();
}

// Null until the first placeholder or picture has been set.
QLabel* VideoCard::thumbnail_content() const
{
    QLayoutItem* item = m_thumbnail_widget->layout()->itemAt(0);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

// Swaps the single content item and takes ownership of the new label. takeAt() hands over the
// layout item without its widget, so both are disposed of separately. The old label is hidden at
// once because deleteLater() only takes effect back in the event loop; until then it would still
// show in the area.
void VideoCard::replace_thumbnail_content(QLabel* label)
{
    QLayout* layout = m_thumbnail_widget->layout();
    if (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    label->setParent(m_thumbnail_widget);
    layout->addWidget(label);
    label->show();
    place_badge();
}

void VideoCard::show_placeholder(QLabel* placeholder)
{
    // A placeholder may also replace an earlier picture, so the flag has to be reset here.
    m_has_thumbnail = false;
    replace_thumbnail_content(placeholder);
}

QSize VideoCard::thumbnail_box() const
{
    return device_box(m_thumbnail_widget, QSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT));
}

void VideoCard::show_thumbnail(const QImage& image)
{
    auto* label = new QLabel();
    label->setObjectName(QStringLiteral("thumbnail_label"));
    label->setAlignment(Qt::AlignCenter);
    label->setMouseTracking(true);
    // A picture that covers the area is cut to it: a very wide or tall one would otherwise be kept
    // at its whole covering size, most of it never shown.
    label->setPixmap(
        shown_pixmap(image, thumbnail_box(), Qt::KeepAspectRatioByExpanding, m_thumbnail_widget->devicePixelRatioF()));
    // The label keeps the area's size and shows the middle of the picture.
    label->setMinimumSize(1, 1);
    // With the Ignored policy the pixmap's own size has no say in the layout, so a large picture
    // cannot push against the fixed area.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_has_thumbnail = true;
    replace_thumbnail_content(label);
}

void VideoCard::show_metadata(const MediaMetadata* metadata)
{
    // Set for an empty answer as well: the flag says that an answer was shown, not that facts were
    // found.
    m_metadata_shown = true;
    if (!metadata || metadata->is_empty()) {
        m_metadata_label->setText(QStringLiteral("No metadata"));
        m_fps_label->setText(QStringLiteral("No FPS"));
        m_duration_label->setText(QStringLiteral("No duration"));
        return;
    }
    // The lines are filled from top to bottom, and the first missing field ends the work. A record
    // with width 1920 and height 1080 but no frame rate changes the first line only.
    if (!metadata->has(metadata_key::WIDTH) || !metadata->has(metadata_key::HEIGHT)) {
        return;
    }
    m_metadata_label->setText(QStringLiteral("Width: %1px | Height: %2px")
                                  .arg(metadata->integer(metadata_key::WIDTH))
                                  .arg(metadata->integer(metadata_key::HEIGHT)));
    if (!metadata->has(metadata_key::FPS)) {
        return;
    }
    // Two fixed decimals: 23.976 shows as "FPS: 23.98" and 25 as "FPS: 25.00".
    m_fps_label->setText(QStringLiteral("FPS: %1").arg(metadata->number(metadata_key::FPS), 0, 'f', 2));
    if (!metadata->has(metadata_key::DURATION_FORMATTED)) {
        return;
    }
    m_duration_label->setText(QStringLiteral("Duration: ") + metadata->text(metadata_key::DURATION_FORMATTED));
}

} // namespace storyboard
