/*
 * Builds the card of one shot, a fixed-size preview above an info block and two buttons, and
 * switches what its preview label shows. The constructor leaves the preview blank and the metadata
 * line on a loading text; the title arrives separately through set_title(). After that the preview
 * holds either a notice or a picture, each replacing the other, and m_has_preview records which.
 * No image file is read here: the picture is handed in as a QImage.
 */
#include "storyboard/gallery/ImageCard.h"

#include "storyboard/gallery/shown_picture.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace storyboard
{

ImageCard::ImageCard(const GalleryShot& shot, QWidget* parent) : QFrame(parent), m_shot(shot)
{
    // The page's outline style selects the card by this name, so the border stays off the labels
    // and buttons inside it.
    setObjectName(QStringLiteral("card"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // The card stretches to its column's width but keeps the height its contents ask for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    m_preview_label = new QLabel(this);
    m_preview_label->setObjectName(QStringLiteral("image_preview"));
    // A fixed size keeps the card's height the same when a notice gives way to a picture.
    m_preview_label->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    m_preview_label->setAlignment(Qt::AlignCenter);
    m_preview_label->setWordWrap(true);
    // Move events then reach the label without a button held down.
    m_preview_label->setMouseTracking(true);
    layout->addWidget(m_preview_label, 0, Qt::AlignHCenter);

    auto* info = new QWidget(this);
    info->setObjectName(QStringLiteral("info_widget"));
    auto* info_layout = new QVBoxLayout(info);
    info_layout->setContentsMargins(2, 2, 2, 2);
    info_layout->setSpacing(3);
    m_section_label = new QLabel(
        QStringLiteral("Section: ") + (shot.section.isEmpty() ? QStringLiteral("Unknown") : shot.section), info);
    m_section_label->setObjectName(QStringLiteral("section_label"));
    // Markup characters in a section name are shown as typed.
    m_section_label->setTextFormat(Qt::PlainText);
    m_section_label->setFont(QFont(QStringLiteral("Arial"), 10));
    // The theme's dimmed text (its placeholder colour) stays readable on light and dark themes and
    // follows a theme change.
    m_section_label->setForegroundRole(QPalette::PlaceholderText);
    m_section_label->setStyleSheet(QStringLiteral("font-style: italic;"));
    info_layout->addWidget(m_section_label);
    m_metadata_label = new QLabel(QStringLiteral("Loading metadata..."), info);
    m_metadata_label->setObjectName(QStringLiteral("metadata_label"));
    m_metadata_label->setTextFormat(Qt::PlainText);
    info_layout->addWidget(m_metadata_label);
    layout->addWidget(info);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(5);
    m_view_images_button = new QPushButton(QStringLiteral("📷 View Images"), this);
    m_view_images_button->setObjectName(QStringLiteral("view_images_button"));
    m_view_images_button->setFixedHeight(30);
    m_view_metadata_button = new QPushButton(QStringLiteral("📋 View Metadata"), this);
    m_view_metadata_button->setObjectName(QStringLiteral("view_metadata_button"));
    m_view_metadata_button->setFixedHeight(30);
    buttons->addWidget(m_view_images_button);
    buttons->addWidget(m_view_metadata_button);
    layout->addLayout(buttons);
}

void ImageCard::set_title(QLabel* title)
{
    // Found by the object name given in the constructor; renaming it there alone would make this
    // lookup null. Index 0 puts the title above the section line, and the layout reparents it into
    // the card.
    auto* info = findChild<QWidget*>(QStringLiteral("info_widget"));
    static_cast<QVBoxLayout*>(info->layout())->insertWidget(0, title);
}

void ImageCard::set_image_path(const QString& image_path)
{
    m_image_path = image_path;
    // Stored on the label too, so code holding just the label can read them. The picture shown
    // does not change.
    m_preview_label->setProperty("image_path", image_path);
    m_preview_label->setProperty("shot_name", m_shot.shot_name);
}

void ImageCard::show_notice(const QString& rich_text)
{
    m_has_preview = false;
    // Setting a pixmap clears a QLabel's text, so the text has to come second.
    m_preview_label->setPixmap(QPixmap());
    m_preview_label->setText(rich_text);
}

void ImageCard::show_loading()
{
    show_notice(QStringLiteral("Loading..."));
}

void ImageCard::show_no_image()
{
    show_notice(QStringLiteral("<div style='font-size: 16px; padding: 20px;'>❌ No Image</div>"));
}

void ImageCard::show_missing_file()
{
    show_notice(QStringLiteral("<div style='font-size: 16px; padding: 20px;'>❌ No Image File</div>"));
}

void ImageCard::show_empty_file()
{
    show_notice(QStringLiteral("Empty File"));
}

void ImageCard::show_unreadable(const QString& reason)
{
    show_notice(refusal_text(reason));
}

QSize ImageCard::preview_box() const
{
    return device_box(m_preview_label, QSize(PREVIEW_WIDTH, PREVIEW_HEIGHT));
}

void ImageCard::show_preview(const QImage& image)
{
    m_has_preview = true;
    // The reverse order of show_notice(): setting the text last would drop the new pixmap.
    m_preview_label->setText(QString());
    m_preview_label->setPixmap(
        shown_pixmap(image, preview_box(), Qt::KeepAspectRatio, m_preview_label->devicePixelRatioF()));
}

void ImageCard::set_metadata_text(const QString& text)
{
    m_metadata_label->setText(text);
}

} // namespace storyboard
