/*
 * Turns a shot's take records into rows and fills in their previews as these are finished.
 * setup_media_tabs clears both lists, starts a new load generation and adds the rows; a row with a
 * usable file raises m_pending_previews before its task starts. Each outcome of such a task ends
 * in preview_done, which lowers the count for the current generation and emits previews_finished
 * at zero. The editor is also the event filter of its rows, so a left double-click on a row leads
 * to the viewer for its take type.
 */
#include "shots/details/ShotDetailsWidget.h"

#include "core/base/background_task.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "core/media/video_thumbnails.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/widget_helpers.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

// The take tabs: one row per base image and final video, previews made on the thread pool, and
// the double-click that opens a take in its floating viewer.
namespace shots
{

using namespace details_internal;

namespace
{

// The warning of a viewer that cannot be reached; its error text (often a file path) is shown as
// it is, never taken for markup. The editor may be closed while the box is open: nothing follows
// the box here.
void show_viewer_warning(QWidget* parent, const QString& title, const QString& text)
{
    core::dialogs::OwnedMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    core::dialogs::run_message_box(box);
}

} // namespace

void ShotDetailsWidget::setup_media_tabs(const RecordList& takes_info)
{
    // The order matters: tasks are cancelled while the old rows still sit in their lists, then the
    // new generation makes late callbacks of the old load recognisable, and only then can the
    // count restart at 0.
    cancel_previews();
    m_load_generation.advance();
    m_pending_previews = 0;
    // A failure inside is printed and leaves the rows added so far; the check for pending previews
    // after the block still runs.
    try {
        for (QVBoxLayout* layout : {m_images_layout, m_videos_layout}) {
            // takeAt hands the item over and returns null once the layout is empty. Stretches are
            // items without a widget, hence the inner check.
            while (QLayoutItem* item = layout->takeAt(0)) {
                if (QWidget* widget = item->widget()) {
                    // Out of the layout it would still be painted until its deferred deletion runs.
                    widget->hide();
                    // Deferred, so a row whose own event is still being handled is not destroyed
                    // underneath it.
                    widget->deleteLater();
                }
                // Deleting the layout item does not delete its widget, so the two are released
                // separately.
                delete item;
            }
        }
        const RecordList sorted = sort_takes_for_display(takes_info);
        bool has_image = false;
        for (const Record& take : sorted) {
            // A record without this column stops the setup of both tabs, not just its own row.
            if (!take.contains(QStringLiteral("take_type"))) {
                throw Failure(QStringLiteral("'take_type'"));
            }
            if (take.text(QStringLiteral("take_type")) == QLatin1String("base_image")) {
                has_image = true;
                add_image_take_to_tab(take);
            }
        }
        bool has_video = false;
        // The loop above has checked every record for take_type or thrown, so the check is not
        // repeated. Takes of other types get no row in either tab.
        for (const Record& take : sorted) {
            if (take.text(QStringLiteral("take_type")) == QLatin1String("final_video")) {
                has_video = true;
                add_video_take_to_tab(take);
            }
        }
        // The flags follow the records, not the files: a base image whose file is gone still has a
        // row with its own notice, and this line appears only when there is no such record.
        if (!has_image) {
            m_images_layout->addWidget(text_label(QStringLiteral("No image files found for this shot"), "info_label"));
            m_images_layout->addStretch();
        }
        if (!has_video) {
            m_videos_layout->addWidget(text_label(QStringLiteral("No video files found for this shot"), "info_label"));
            m_videos_layout->addStretch();
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error setting up media tabs: ") + core::error_text(e));
    }
    // With nothing pending, no callback will come to report the end, so it is reported here. With
    // two previews pending, the second preview_done does it instead.
    if (m_pending_previews == 0) {
        emit previews_finished();
    }
}

// Catches its own failures, so one bad take costs only its own row and the remaining takes are
// still added.
void ShotDetailsWidget::add_image_take_to_tab(const Record& take)
{
    try {
        if (!take.contains(QStringLiteral("file_path"))) {
            throw Failure(QStringLiteral("'file_path'"));
        }
        const QString file_path = core::media_file_path(m_project_path, take.text(QStringLiteral("file_path")));
        const QFileInfo info(file_path);
        const bool exists = info.exists();
        const qint64 size = exists ? info.size() : 0;

        // Has no parent yet; adding it to the images layout at the end gives it one, which then
        // owns it.
        auto* row = new TakeRowWidget(take, nullptr);
        auto* take_layout = new QVBoxLayout;
        take_layout->setContentsMargins(5, 5, 5, 15);
        QWidget* strip = info_strip(file_path, exists, size, QStringLiteral("Valid image file"));
        take_layout->addWidget(strip);
        row->setLayout(take_layout);

        // Every picture kind its card shows, read by its content as the card reads it (a JPEG under a
        // ".png" name, which a replacement keeps as it is, among them); the decode says whether it
        // is one.
        if (exists && size > 0 && is_picture_name(file_path)) {
            // Decoded at the size shown on the thread pool; the label joins the row when the picture
            // is ready.
            ++m_pending_previews;
            // The callbacks keep the number as it is now, while the options point to the live
            // counter. The counter must therefore outlive the task, and comparing the two tells
            // whether the row is still current.
            const quint64 generation = m_load_generation.current();
            core::TaskOptions options;
            options.generation = &m_load_generation;
            options.on_failure = [this, take_layout, generation](const QString& error) {
                take_layout->addWidget(text_label(QStringLiteral("Error loading image: ") + error, "error_label"));
                preview_done(generation);
            };
            // This label in the strip first calls the file valid; it is kept so the result can
            // correct it if decoding fails.
            auto* status = strip->findChild<QLabel*>(QStringLiteral("info_label"));
            // Worked out here because widgets may be read only on the GUI thread; the decoding
            // lambda gets plain copies of the path and the size.
            const QSize box = preview_box(row);
            core::run_in_background(
                row,
                [file_path, box](const core::CancelCheck& cancelled) {
                    return core::decode_scaled_image(file_path, box, Qt::KeepAspectRatio, cancelled);
                },
                [this, row, take_layout, status, generation](core::DecodedImage decoded) {
                    if (!decoded.image.isNull()) {
                        take_layout->addWidget(picture_label(std::move(decoded.image), row->devicePixelRatioF()));
                    } else if (!decoded.reason.isEmpty()) {
                        // A valid picture too large to show: the strip stays, the row says why.
                        take_layout->addWidget(text_label(decoded.reason, "error_label", true));
                    } else {
                        // Refused by the checks or not decodable: the strip no longer calls it valid.
                        status->setText(QStringLiteral("\u274C Invalid image file"));
                        take_layout->addWidget(text_label(QStringLiteral("Error: Invalid image file"), "error_label"));
                    }
                    // Reached by all three outcomes, and on_failure makes the same call. A path
                    // that skipped it would leave the count above zero and previews_finished
                    // unsent.
                    preview_done(generation);
                },
                std::move(options));
        } else {
            take_layout->addWidget(text_label(QStringLiteral("No valid image file available"), "info_label"));
        }
        // The labels in the row do not handle a double-click themselves, so Qt passes it up to the
        // row, where this filter sees it.
        row->installEventFilter(this);
        m_images_layout->addWidget(row);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error adding image take to tab: ") + core::error_text(e));
    }
}

void ShotDetailsWidget::add_video_take_to_tab(const Record& take)
{
    try {
        if (!take.contains(QStringLiteral("file_path"))) {
            throw Failure(QStringLiteral("'file_path'"));
        }
        const QString joined = core::media_file_path(m_project_path, take.text(QStringLiteral("file_path")));
        const QFileInfo joined_info(joined);
        // Resolves links and ".." parts, so "takes/../clips/a.mp4" ends in "clips/a.mp4". For a
        // missing file the canonical path is empty; the cleaned absolute path is used then, so the
        // strip still has a path to show.
        const QString canonical = joined_info.canonicalFilePath();
        const QString file_path = canonical.isEmpty() ? QDir::cleanPath(joined_info.absoluteFilePath()) : canonical;
        const QFileInfo info(file_path);
        const bool exists = info.exists();
        const qint64 size = exists ? info.size() : 0;

        auto* row = new TakeRowWidget(take, m_details_manager.get());
        auto* take_layout = new QVBoxLayout;
        take_layout->setContentsMargins(5, 5, 5, 15);
        take_layout->addWidget(info_strip(file_path, exists, size, QStringLiteral("Valid file")));
        row->setLayout(take_layout);

        if (exists && size > 0) {
            // Counted before the task starts, so that its callback has something to take off.
            ++m_pending_previews;
            const quint64 generation = m_load_generation.current();
            core::TaskOptions options;
            options.generation = &m_load_generation;
            options.on_failure = [this, take_layout, generation](const QString& error) {
                // The detailed text goes to the console only; the row shows a general line.
                core::console(QStringLiteral("Error loading video thumbnail: ") + error);
                take_layout->addWidget(text_label(QStringLiteral("Error loading video preview"), "error_label"));
                preview_done(generation);
            };
            core::load_video_preview_async(
                row, m_details_manager->project_path(), file_path, preview_box(row), Qt::KeepAspectRatio,
                [this, row, take_layout, generation](core::VideoPreview preview) {
                    // Needs a thumbnail path, a file still present there and a decoded image. The
                    // file is checked again because it may have gone since the preview was made.
                    if (preview.image_path && QFileInfo::exists(*preview.image_path) && !preview.image.isNull()) {
                        take_layout->addWidget(picture_label(std::move(preview.image), row->devicePixelRatioF()));
                    } else {
                        take_layout->addWidget(
                            text_label(QStringLiteral("Video thumbnail not available"), "info_label"));
                    }
                    preview_done(generation);
                },
                std::move(options));
        } else {
            take_layout->addWidget(text_label(QStringLiteral("No valid video file available"), "info_label"));
        }
        row->installEventFilter(this);
        m_videos_layout->addWidget(row);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error adding video take to tab: ") + core::error_text(e));
    }
}

void ShotDetailsWidget::cancel_previews()
{
    // Queued previews never start; a running one stops at its next cancel check (a running ffmpeg
    // at once) and its result is dropped.
    for (QWidget* list : {m_images_media_widget, m_videos_media_widget}) {
        core::cancel_background_tasks(list);
    }
}

void ShotDetailsWidget::preview_done(quint64 generation)
{
    // If load 4 begins while a preview of load 3 is finishing, that preview arrives with 3 against
    // a current 4; counting it would end load 4's wait too early.
    if (generation != m_load_generation.current()) {
        return; // a row of an earlier load
    }
    // The first test keeps the count from falling below zero; the signal is sent only on the step
    // from 1 to 0.
    if (m_pending_previews > 0 && --m_pending_previews == 0) {
        emit previews_finished();
    }
}

bool ShotDetailsWidget::eventFilter(QObject* obj, QEvent* event)
{
    // This filter sees all events of the rows, so anything but a left double-click is left to the
    // base class. The type test also has to come first to make the cast to QMouseEvent below
    // valid.
    if (event->type() != QEvent::MouseButtonDblClick) {
        return QWidget::eventFilter(obj, event);
    }
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return QWidget::eventFilter(obj, event);
    }
    const TakeRowWidget* row = nullptr;
    // Starts at the watched object itself and climbs the parents to the nearest row, so it would
    // also work for a filter set on a widget inside a row.
    for (QObject* current = obj; current && !row; current = current->parent()) {
        row = qobject_cast<TakeRowWidget*>(current);
    }
    if (row) {
        // Copies are used from here on: opening a viewer may bring up a message box, and a reload
        // during it can delete the row.
        const Record take = row->take();
        const QString file_path = core::media_file_path(m_project_path, take.text(QStringLiteral("file_path")));
        const QString kind = take.text(QStringLiteral("take_type"));
        // Checked now rather than taken from the load, since the file may have been removed in
        // between; the double-click then does nothing.
        if (kind == QLatin1String("base_image") && QFileInfo::exists(file_path)) {
            // Caught here because an exception must not leave a Qt event handler.
            try {
                open_floating_image_viewer(file_path);
            } catch (const std::exception& e) {
                core::console(QStringLiteral("Error opening image viewer: ") + core::error_text(e));
            }
        } else if (kind == QLatin1String("final_video") && QFileInfo::exists(file_path)) {
            try {
                open_floating_video_player(file_path);
            } catch (const std::exception& e) {
                core::console(QStringLiteral("Error opening video player: ") + core::error_text(e));
            }
        }
    }
    // A left double-click counts as handled even when nothing was opened, so it goes no further.
    return true;
}

void ShotDetailsWidget::open_floating_image_viewer(const QString& image_path)
{
    QString error;
    if (!ui::open_in_image_viewer(m_floating_viewers, image_path, m_project_path, &error)) {
        core::console(QStringLiteral("Error viewing image in floating viewer: ") + error);
        // The editor may be gone when this returns, so it has to stay the last statement here, and
        // eventFilter uses no member afterwards.
        show_viewer_warning(this, QStringLiteral("Image Viewer Error"),
                            QStringLiteral("Could not open image viewer: ") + error);
    }
}

void ShotDetailsWidget::open_floating_video_player(const QString& video_path)
{
    QString error;
    // A refusal by the player is printed and shown with its error text; as with images, nothing
    // may follow the warning.
    if (!ui::open_in_video_player(m_floating_viewers, video_path, m_project_path, &error)) {
        core::console(QStringLiteral("Error playing video in floating player: ") + error);
        show_viewer_warning(this, QStringLiteral("Video Playback Error"),
                            QStringLiteral("Could not play video: ") + error);
    }
}

} // namespace shots
