// The 3D viewer's Save Thumbnail button: the current view as the model's 280 x 180 thumbnail.

#include "viewers/model/Floating3DViewer.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "viewers/model/model_thumbnail.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QWebEngineView>

#include <stdexcept>

namespace viewers
{
namespace
{

// Carries a refusal out of the path checks, the encoding and the write to the catch in
// process_screenshot_for_thumbnail, which shows it. The text travels as UTF-8.
[[noreturn]] void fail(const QString& error)
{
    throw std::runtime_error(error.toStdString());
}

} // namespace

// Captures the view and hands the picture to process_screenshot_for_thumbnail. Once the button is
// disabled, each way out runs reset_thumbnail_button as long as the window still exists.
void Floating3DViewer::save_current_view_as_thumbnail()
{
    if (m_current_model_path.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("No Model"), QStringLiteral("No 3D model is currently loaded."));
        return;
    }
    if (!m_web_view) {
        return; // the window has closed
    }
    m_save_thumbnail_button->setText(QStringLiteral("⏳ Saving..."));
    m_save_thumbnail_button->setEnabled(false);
    // The view as the user has turned and zoomed it, kept in memory (no file in the working folder).
    QImage capture;
    try {
        // grab() paints at the screen's pixel ratio, so the picture can be larger than the
        // widget's own size: a view 800 wide gives 1600 pixels at a ratio of 2.
        capture = m_web_view->grab().toImage();
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::console(QStringLiteral("Error capturing screenshot: ") + error);
        // The window may be deleted while the dialog is open. The QPointer turns null then, and
        // the button is left alone instead of being reached through a dead object.
        const QPointer<Floating3DViewer> self(this);
        core::dialogs::critical(this, QStringLiteral("Save Error"),
                                QStringLiteral("Failed to save thumbnail: ") + error);
        if (self) {
            reset_thumbnail_button();
        }
        return;
    }
    process_screenshot_for_thumbnail(capture);
}

void Floating3DViewer::process_screenshot_for_thumbnail(const QImage& capture)
{
    const QPointer<Floating3DViewer> self(this);
    try {
        if (capture.isNull()) {
            fail(QStringLiteral("Screenshot was not captured"));
        }
        // Throws when the path is refused or the encoding or write fails, so the success message
        // is reached only with the file written.
        save_thumbnail_to_file_custom(make_model_thumbnail(capture));
        // Reset before the dialog opens, so that no member has to be touched after it, when the
        // window may be gone.
        reset_thumbnail_button();
        core::dialogs::information(this, QStringLiteral("Thumbnail Saved"),
                                   QStringLiteral("Thumbnail saved successfully!"));
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::console(QStringLiteral("Error processing screenshot: ") + error);
        core::dialogs::critical(this, QStringLiteral("Save Error"),
                                QStringLiteral("Failed to process thumbnail: ") + error);
        if (self) {
            reset_thumbnail_button();
        }
    }
}

void Floating3DViewer::reset_thumbnail_button()
{
    m_save_thumbnail_button->setText(QStringLiteral("💾 Save Thumbnail"));
    m_save_thumbnail_button->setEnabled(true);
}

// Returns where the thumbnail goes or throws the reason why it may not be written. Although const,
// it can create the thumbnail folder on disk; the tests of project and ownership come first, so a
// refused save creates nothing.
QString Floating3DViewer::checked_thumbnail_path() const
{
    if (m_current_model_path.isEmpty()) {
        fail(QStringLiteral("No model path available"));
    }
    // A thumbnail is written only inside the open project, and only while this process holds it.
    if (!core::is_inside(m_project_path, m_current_model_path)) {
        fail(QStringLiteral("The model lies outside the project folder: ") + m_current_model_path);
    }
    QString refusal;
    if (!core::check_own_write(m_project_path, &refusal)) {
        fail(refusal);
    }
    const QString model_folder = QFileInfo(m_current_model_path).path();
    // mkdir below makes one level only and needs this folder to exist; testing it here gives a
    // vanished model its own message.
    if (!QFileInfo(model_folder).isDir()) {
        fail(QStringLiteral("The model's folder no longer exists: ") + QDir::toNativeSeparators(model_folder));
    }
    const QString path = model_thumbnail_path(m_current_model_path);
    const QString folder = QFileInfo(path).path();
    // mkdir also returns false for a folder that already exists, so it is called only when there
    // is none.
    if (!QFileInfo(folder).isDir() && !QDir(model_folder).mkdir(QString::fromLatin1(MODEL_THUMBNAIL_FOLDER))) {
        fail(QStringLiteral("Could not create the folder ") + QDir::toNativeSeparators(folder));
    }
    return path;
}

void Floating3DViewer::save_thumbnail_to_file_custom(const QImage& image)
{
    // Runs the checks ahead of the encoding, so a refused save fails before that work is done.
    const QString path = checked_thumbnail_path();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into memory first: a failure here leaves an existing thumbnail as it was.
    if (!image.save(&buffer, "PNG")) {
        fail(QStringLiteral("The picture could not be encoded as PNG"));
    }
    save_thumbnail_to_file(png);
}

void Floating3DViewer::save_thumbnail_to_file(const QByteArray& image_data)
{
    // Checked again right before the write, so this method does not depend on its caller having
    // done so, and the folder is there when the file is written.
    const QString path = checked_thumbnail_path();
    QString error;
    if (!core::write_file_atomic(path, image_data, &error)) {
        fail(error);
    }
    core::console(QStringLiteral("Thumbnail saved to: ") + QDir::toNativeSeparators(path));
}

} // namespace viewers
