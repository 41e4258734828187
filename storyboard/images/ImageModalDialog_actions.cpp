// The image takes dialog's actions: star, replace, zero out, add, and its event filter.

#include "storyboard/images/ImageModalDialog.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/store/shot_store.h"
#include "storyboard/images/AddImageTakeDialog.h"
#include "storyboard/images/image_take_files.h"

#include <QEvent>
#include <QFileInfo>
#include <QWidget>

#include <cstdlib>
#include <exception>

namespace storyboard
{

void ImageModalDialog::select_image(const QString& img_path, const QString& take_id)
{
    try {
        if (!m_shot_id || !star_image_for_shot(m_project_path, *m_shot_id, take_id, m_shot_name)) {
            core::dialogs::warning(this, QStringLiteral("Error"),
                                   QStringLiteral("Failed to select image for ") + m_shot_name);
            return;
        }
        QString error;
        if (!core::read_shot(m_db_path, *m_shot_id, &error)) {
            core::dialogs::warning(this, QStringLiteral("Error"),
                                   error.isEmpty() ? QStringLiteral("Failed to find shot_id for ") + m_shot_name
                                                   : QStringLiteral("Failed to update starred images: ") + error);
            return;
        }
        m_starred_images[*m_shot_id] = img_path;
        core::dialogs::information(this, QStringLiteral("Success"),
                                   QStringLiteral("Image selected as star for ") + m_shot_name);
        accept();
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Error selecting image: ") + QString::fromUtf8(e.what()));
    }
}

void ImageModalDialog::replace_image(const QString& img_path)
{
    const QString chosen = core::dialogs::pick_open_file(this, QStringLiteral("Select Image to Replace"), QString(),
                                                         QStringLiteral("Image Files (*.png *.jpg *.jpeg);;All Files (*)"));
    if (chosen.isEmpty()) {
        return;
    }
    QString error;
    const std::optional<QByteArray> bytes = replacement_png(chosen, &error);
    if (!bytes || !write_take_file(m_project_path, m_shot_id, img_path, *bytes, &error)) {
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Error replacing image: ") + error);
        return;
    }
    core::dialogs::information(this, QStringLiteral("Success"), QStringLiteral("Image replaced successfully"));
    load_images();
}

void ImageModalDialog::confirm_delete_image_take(const QString& img_path, const QString& take_id)
{
    Q_UNUSED(take_id)
    const QMessageBox::StandardButton answer = core::dialogs::question(
        this, QStringLiteral("Delete Take"),
        QStringLiteral("This will permanently remove this take. The image file will be zeroed out and can be cleaned "
                       "up later.\n\nThis action cannot be undone. Continue?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    QString error;
    if (!write_take_file(m_project_path, m_shot_id, img_path, QByteArray(), &error)) {
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to delete take: ") + error);
        return;
    }
    core::dialogs::information(this, QStringLiteral("Take Removed"),
                               QStringLiteral("Take has been zeroed out. Run 'Analyze Unused Takes' to clean up."));
    load_images();
}

void ImageModalDialog::add_take()
{
    core::dialogs::Owned<AddImageTakeDialog> dialog(m_shot_name, m_shot_id, m_project_path, this);
    if (core::dialogs::run_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    load_images();
    core::dialogs::information(this, QStringLiteral("Success"), QStringLiteral("New image takes added successfully."));
}

bool ImageModalDialog::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QString path = obj->property("image_path").toString();
        const QString take_id = obj->property("take_id").toString();
        if (!path.isEmpty() && !take_id.isEmpty() && QFileInfo::exists(path)) {
            core::console(QStringLiteral("Double-clicked on take image: %1, path: %2").arg(take_id, path));
            if (m_hooks.view_image) {
                m_hooks.view_image(path);
            }
            return true;
        }
    }
    if (obj == m_grid_widget && event->type() == QEvent::Resize) {
        const int width = m_grid_widget->width();
        if (!m_last_resize_width) {
            // The tiles were laid out before the dialog had its width (a child widget starts 100
            // pixels wide): the first width it gets lays them out again when it asks for other
            // columns.
            m_last_resize_width = width;
            if (m_columns > 0 && calculate_modal_columns_for_width(width) != m_columns) {
                load_images();
            }
        } else if (std::abs(width - *m_last_resize_width) > RELAYOUT_THRESHOLD) {
            m_last_resize_width = width;
            load_images();
        }
    }
    return QDialog::eventFilter(obj, event);
}

} // namespace storyboard
