#pragma once

#include "storyboard/gallery/gallery_store.h"

#include <QFrame>
#include <QImage>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;

// One shot's card on the Images tab: the preview of its starred base image, its title (made by the
// page, which watches its double-clicks), its section, the image's size, and the buttons that open
// the shot's takes and the image's metadata. The card only shows what the page tells it; the page
// decides which state applies and fills it. GUI thread.
namespace storyboard
{

class ImageCard final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int PREVIEW_WIDTH = 280;
    static constexpr int PREVIEW_HEIGHT = 170;

    explicit ImageCard(const GalleryShot& shot, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageCard)

    const GalleryShot& shot() const { return m_shot; }
    // The starred image's path text; empty while the shot has none.
    const QString& image_path() const { return m_image_path; }

    QLabel* preview_label() const { return m_preview_label; }
    QLabel* section_label() const { return m_section_label; }
    QLabel* metadata_label() const { return m_metadata_label; }
    QPushButton* view_images_button() const { return m_view_images_button; }
    QPushButton* view_metadata_button() const { return m_view_metadata_button; }

    // The title goes first in the information panel.
    void set_title(QLabel* title);
    void set_image_path(const QString& image_path);

    // The preview area's states.
    void show_loading();
    void show_no_image();
    void show_missing_file();
    void show_empty_file();
    // "No Preview", with the reason under it when one is known (a picture too large to show, a
    // file the checks refused).
    void show_unreadable(const QString& reason = QString());
    // The preview box in the pixels of the card's screen (PREVIEW_WIDTH x PREVIEW_HEIGHT times its
    // device pixel ratio): the size to decode the preview at.
    QSize preview_box() const;
    // Shows the picture fitted into preview_box(): a larger one (decoded for another screen, say) is
    // scaled down first, so the card never keeps more than it shows.
    void show_preview(const QImage& image);
    bool has_preview() const { return m_has_preview; }

    void set_metadata_text(const QString& text);

private:
    void show_notice(const QString& rich_text);

    GalleryShot m_shot;
    QString m_image_path;
    bool m_has_preview = false;
    QLabel* m_preview_label = nullptr;
    QLabel* m_section_label = nullptr;
    QLabel* m_metadata_label = nullptr;
    QPushButton* m_view_images_button = nullptr;
    QPushButton* m_view_metadata_button = nullptr;
};

} // namespace storyboard
