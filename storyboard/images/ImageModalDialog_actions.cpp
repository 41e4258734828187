// The image takes dialog's actions: star, replace, zero out, the add dialog, and the reflow.

#include "storyboard/images/ImageModalDialog.h"

#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"
#include "storyboard/images/AddImageTakeDialog.h"
#include "storyboard/images/image_take_files.h"

#include <QEvent>
#include <QScrollArea>
#include <QWidget>

#include <cstdlib>
#include <exception>

namespace storyboard
{

void ImageModalDialog::select_image(const QString& img_path, const QString& take_id)
{
    try {
        if (!star_take(take_id)) {
            core::dialogs::warning(this, QStringLiteral("Error"),
                                   QStringLiteral("Failed to select image for ") + shot_name());
            return;
        }
        QString error;
        if (!core::read_shot(db_path(), *shot_id(), &error)) {
            core::dialogs::warning(this, QStringLiteral("Error"),
                                   error.isEmpty() ? QStringLiteral("Failed to find shot_id for ") + shot_name()
                                                   : QStringLiteral("Failed to update starred images: ") + error);
            return;
        }
        m_starred_images[*shot_id()] = img_path;
        core::dialogs::information(this, QStringLiteral("Success"),
                                   QStringLiteral("Image selected as star for ") + shot_name());
        accept();
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Error selecting image: ") + core::error_text(e));
    }
}

void ImageModalDialog::replace_image(const QString& img_path)
{
    const QString chosen =
        core::dialogs::pick_open_file(this, QStringLiteral("Select Image to Replace"), QString(),
                                      QStringLiteral("Image Files (*.png *.jpg *.jpeg);;All Files (*)"));
    if (chosen.isEmpty()) {
        return;
    }
    QString error;
    const std::optional<QByteArray> bytes = replacement_png(chosen, &error);
    if (!bytes || !write_take_file(project_path(), shot_id(), img_path, *bytes, &error)) {
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Error replacing image: ") + error);
        return;
    }
    core::dialogs::information(this, QStringLiteral("Success"), QStringLiteral("Image replaced successfully"));
    load_images();
}

bool ImageModalDialog::zero_out_take(const QString& path, QString* error)
{
    return write_take_file(project_path(), shot_id(), path, QByteArray(), error);
}

QDialog* ImageModalDialog::create_add_dialog()
{
    return new AddImageTakeDialog(shot_name(), shot_id(), project_path(), this);
}

bool ImageModalDialog::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == scroll_area()->viewport() && event->type() == QEvent::Resize) {
        reflow();
    }
    return TakesWindow::eventFilter(obj, event);
}

void ImageModalDialog::reflow()
{
    const int width = visible_width();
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

} // namespace storyboard
