// Loading an image into the viewer, its window title and its information line.

#include "viewers/image/FloatingImageViewer.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/media/image_files.h"
#include "core/store/media_titles.h"
#include "viewers/shared/viewer_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>

#include <exception>

namespace viewers
{
namespace
{

const QStringList VIEWER_EXTENSIONS{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                    QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".tif"),
                                    QStringLiteral(".tiff")};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

bool FloatingImageViewer::is_valid_image_file(const QString& file_path)
{
    return viewer_support::is_valid_viewer_file(file_path, VIEWER_EXTENSIONS, QStringLiteral("image"));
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
    m_info_label->setText(name + QStringLiteral(" - ") + QString::number(m_current_pixmap->width()) +
                          QStringLiteral("\u00D7") + QString::number(m_current_pixmap->height()) +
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
    try {
        // Read afresh: QPixmap's own file cache would answer a file replaced within the same second
        // by one of the same size with the picture it replaced.
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QPixmap pixmap = QPixmap::fromImage(core::read_checked_image(reader));
        if (pixmap.isNull()) {
            core::dialogs::warning(this, QStringLiteral("Error Loading Image"),
                                   QStringLiteral("Failed to load image:\n") + path);
            return false;
        }
        m_current_image_path = path;
        m_current_pixmap = pixmap;
        display_image();
        // Loading keeps the zoom; the label shows the zoom the picture is drawn at.
        m_zoom_label->setText(QString::number(m_zoom_level) + QLatin1Char('%'));
        update_info_label();
        emit image_loaded(path);
        setWindowTitle(QStringLiteral("ZEPRA - Floating Image Viewer - ") + extract_title_from_path(path));
        core::console(QStringLiteral("Image loaded: ") + path);
        return true;
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::dialogs::critical(this, QStringLiteral("Error Loading Image"), error);
        core::console(QStringLiteral("Error loading image %1: %2").arg(path, error));
        return false;
    }
}

} // namespace viewers
