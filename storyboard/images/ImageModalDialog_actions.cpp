// The image takes dialog's actions: star, replace, zero out, the add dialog, and the reflow.

#include "storyboard/images/ImageModalDialog.h"

#include "core/base/background_task.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"
#include "storyboard/images/AddImageTakeDialog.h"
#include "storyboard/images/image_take_files.h"

#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QScrollArea>
#include <QWidget>

#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>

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

// The replacements asked for in one window, shared with their workers: of two replacements of the
// same take, the one asked for last is the one that stays, whichever ends first.
class ReplacementOrder final
{
public:
    quint64 ask(const QString& take)
    {
        const QMutexLocker lock(&m_mutex);
        m_latest.insert(take, ++m_asked);
        return m_asked;
    }
    // Runs `write` unless a later replacement of `take` has been asked for; false when one has.
    bool write_if_latest(const QString& take, quint64 ticket, const std::function<void()>& write)
    {
        const QMutexLocker lock(&m_mutex);
        if (m_latest.value(take) != ticket) {
            return false;
        }
        write();
        return true;
    }

private:
    QMutex m_mutex;
    QHash<QString, quint64> m_latest;
    quint64 m_asked = 0;
};

namespace
{

struct Replacement
{
    bool written = false;
    bool superseded = false;
    QString error;
};

} // namespace

void ImageModalDialog::replace_image(const QString& img_path)
{
    const QString chosen =
        core::dialogs::pick_open_file(this, QStringLiteral("Select Image to Replace"), QString(),
                                      QStringLiteral("Image Files (*.png *.jpg *.jpeg);;All Files (*)"));
    if (chosen.isEmpty()) {
        return;
    }
    // Checked, decoded, encoded and written on a worker at the window's priority (the user waits on
    // it), under the decode bound, so that the window answers meanwhile; the tile shows that it is
    // being replaced, and the boxes come when it ends. A window that closes first drops the
    // replacement before its write.
    if (!m_replacements) {
        m_replacements = std::make_shared<ReplacementOrder>();
    }
    const quint64 ticket = m_replacements->ask(img_path);
    set_replacing(img_path, +1);
    const auto show_error = [this, img_path](const QString& error) {
        set_replacing(img_path, -1);
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Error replacing image: ") + error);
    };
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window;
    options.on_failure = show_error;
    core::run_in_background(
        this,
        [chosen, img_path, ticket, order = m_replacements, project = project_path(),
         shot = shot_id()](const core::CancelCheck& cancelled) {
            Replacement outcome;
            const std::optional<ReplacementPicture> picture = prepare_replacement(chosen, &outcome.error, cancelled);
            if (picture && !core::is_cancelled(cancelled)) {
                outcome.superseded = !order->write_if_latest(img_path, ticket, [&] {
                    outcome.written = write_replacement(project, shot, img_path, *picture, &outcome.error);
                });
            }
            return outcome;
        },
        [this, img_path, show_error](const Replacement& outcome) {
            if (outcome.superseded) {
                set_replacing(img_path, -1);
                return; // the later replacement says how it went
            }
            if (!outcome.written) {
                show_error(outcome.error);
                return;
            }
            set_replacing(img_path, -1);
            core::dialogs::information(this, QStringLiteral("Success"), QStringLiteral("Image replaced successfully"));
            load_images();
        },
        std::move(options));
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
