// Loading an image into the viewer, its window title and its information line.

#include "viewers/image/FloatingImageViewer.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/media/image_extensions.h"
#include "core/media/image_files.h"
#include "core/store/media_titles.h"
#include "viewers/shared/viewer_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <exception>

namespace viewers
{
namespace
{

// The program's pictures (WebP among them, which the cards and tiles show) and ".tif", which the
// viewer accepts beside ".tiff".
const QStringList& viewer_extensions()
{
    static const QStringList extensions = core::IMAGE_EXTENSIONS + QStringList{QStringLiteral(".tif")};
    return extensions;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

bool FloatingImageViewer::is_valid_image_file(const QString& file_path)
{
    return viewer_support::is_valid_viewer_file(file_path, viewer_extensions(), QStringLiteral("image"));
}

QString FloatingImageViewer::get_file_size(const QString& file_path)
{
    return viewer_support::file_size_text(file_path);
}

QString FloatingImageViewer::format_file_size(qint64 bytes)
{
    return viewer_support::format_file_size(bytes);
}

QString FloatingImageViewer::extract_title_from_path(const QString& image_path) const
{
    // The shot or asset the file belongs to, by the folders after its first "media" component.
    return core::get_shot_name_from_file_path(m_project_path, image_path);
}

void FloatingImageViewer::update_info_label()
{
    if (m_current_image_path.isEmpty() || !m_current_pixmap) {
        m_info_label->setText(QStringLiteral("No image loaded"));
        return;
    }
    const QString name = QFileInfo(m_current_image_path).fileName();
    m_info_label->setText(name + QStringLiteral(" - ") + QString::number(m_picture_size.width()) +
                          QStringLiteral("\u00D7") + QString::number(m_picture_size.height()) +
                          QStringLiteral(" \u2022 ") + get_file_size(m_current_image_path));
}

bool FloatingImageViewer::load_image(const QString& image_path)
{
    const QString path = native(image_path);
    if (!QFileInfo::exists(path)) {
        core::dialogs::warning(this, QStringLiteral("Image Not Found"),
                               QStringLiteral("Image file not found:\n") + path);
        return false;
    }
    if (!is_valid_image_file(path)) {
        core::dialogs::warning(this, QStringLiteral("Invalid Image"),
                               QStringLiteral("File is not a valid image:\n") + path);
        return false;
    }
    // Decoded on a worker, and drawn there at the zoom in force, so that the window answers while a
    // large picture is read; at the window's priority, since the user opened the picture and waits
    // for it. Read afresh each time: a file replaced within the same second by one of the same size
    // is shown as it is now. A load still under way gives way to this one.
    m_load.cancel();
    m_loads.advance();
    m_loading = true;
    m_info_label->setText(QStringLiteral("Loading %1...").arg(QFileInfo(path).fileName()));
    struct Decoded
    {
        core::DecodedImage picture;
        QImage drawn;
    };
    const int zoom = m_zoom_level;
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window;
    options.generation = &m_loads;
    options.on_failure = [this, path](const QString& error) {
        m_loading = false;
        update_info_label();
        core::dialogs::critical(this, QStringLiteral("Error Loading Image"), error);
        core::console(QStringLiteral("Error loading image %1: %2").arg(path, error));
    };
    m_load = core::run_in_background(
        this,
        [path, zoom](const core::CancelCheck& cancelled) {
            Decoded decoded{core::decode_full_image(path, cancelled), QImage()};
            const QImage& whole = decoded.picture.image;
            const QSize size = drawn_size(whole.size(), zoom);
            if (!whole.isNull() && size.width() < whole.width() && !core::is_cancelled(cancelled)) {
                decoded.drawn = drawn_at(whole, size);
            }
            return decoded;
        },
        [this, path, zoom](Decoded decoded) {
            const QSize size = decoded.picture.image.size();
            picture_decoded(path, std::move(decoded.picture.image), size, std::move(decoded.drawn), zoom,
                            decoded.picture.reason);
        },
        std::move(options));
    return true;
}

void FloatingImageViewer::picture_decoded(const QString& path, QImage picture, QSize picture_size, QImage drawn,
                                          int zoom, const QString& reason)
{
    m_loading = false;
    if (picture.isNull()) {
        // The picture shown before stays, with its line; a picture past the bound says why.
        update_info_label();
        QString text = QStringLiteral("Failed to load image:\n") + path;
        if (!reason.isEmpty()) {
            text += QStringLiteral("\n\n") + reason;
        }
        core::dialogs::warning(this, QStringLiteral("Error Loading Image"), text);
        return;
    }
    try {
        m_current_image_path = path;
        // In the layout the window draws, so the pixmap takes the picture over without a copy.
        m_current_pixmap = QPixmap::fromImage(std::move(picture));
        m_picture_size = picture_size;
        if (zoom == m_zoom_level && !drawn.isNull() && drawn.size() == drawn_size(m_picture_size, zoom)) {
            show_drawn(QPixmap::fromImage(std::move(drawn)));
        } else {
            display_image(); // drawn at its size or larger, or zoomed while it was read
        }
        // Loading keeps the zoom; the label shows the zoom the picture is drawn at.
        m_zoom_label->setText(QString::number(m_zoom_level) + QLatin1Char('%'));
        update_info_label();
        emit image_loaded(path);
        setWindowTitle(QStringLiteral("ZEPRA - Floating Image Viewer - ") + extract_title_from_path(path));
        core::console(QStringLiteral("Image loaded: ") + path);
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::dialogs::critical(this, QStringLiteral("Error Loading Image"), error);
        core::console(QStringLiteral("Error loading image %1: %2").arg(path, error));
    }
}

} // namespace viewers
