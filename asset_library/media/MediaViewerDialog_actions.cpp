// The asset media dialog's operations behind its buttons: starring, adding, replacing and deleting
// a file, and deleting the whole asset. The file and database work is asset_media_files; this part
// asks, reports and rebuilds the grid.

#include "asset_library/media/MediaViewerDialog.h"

#include "asset_library/media/asset_media_files.h"
#include "asset_library/media/media_dialogs.h"
#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace asset_library
{
namespace
{

const QString ERROR_TITLE = QStringLiteral("Error");

// The console line and the box of a failed action, "<what>: <error>".
void report(QWidget* parent, QMessageBox::Icon icon, const QString& what, const QString& error)
{
    // The same text goes to the console and to the box, so a failure can still be read after the
    // box is closed.
    const QString text = what + QStringLiteral(": ") + error;
    core::console(text);
    if (icon == QMessageBox::Critical) {
        core::dialogs::critical(parent, ERROR_TITLE, text);
    } else {
        core::dialogs::warning(parent, ERROR_TITLE, text);
    }
}

} // namespace

// ---- starring ----

bool MediaViewerDialog::is_starred_safe(const QString& file_path) const
{
    // Failures go to the console and not to a box, because this runs once per tile while the grid
    // is built: a folder of 30 files would otherwise bring up 30 boxes.
    QString error;
    const bool starred = is_media_starred(m_project_path, {m_asset_name, m_asset_type}, file_path, &error);
    if (!error.isEmpty()) {
        core::console(QStringLiteral("Error checking starred status: ") + error);
    }
    return starred;
}

void MediaViewerDialog::toggle_star(const QString& file_path)
{
    QString error;
    // On failure the grid is left as it is. On success the whole grid is rebuilt, since the star
    // also has to vanish from the tile that had it before.
    if (!star_media_file(m_project_path, {m_asset_name, m_asset_type}, file_path, &error)) {
        report(this, QMessageBox::Warning, QStringLiteral("Error starring media"), error);
        return;
    }
    refresh_viewer();
}

// ---- adding ----

void MediaViewerDialog::add_media()
{
    core::dialogs::Owned<AddMediaDialog> dialog(m_asset_name, this);
    const int result = core::dialogs::run_dialog(dialog);
    if (!dialog.get()) {
        return; // gone with this dialog
    }
    const std::optional<QString> chosen = dialog->chosen_file();
    if (result != QDialog::Accepted || !chosen) {
        return;
    }
    add_media_file_to_database(*chosen);
}

void MediaViewerDialog::add_media_file_to_database(const QString& file_path)
{
    const MediaAddition added =
        add_media_file(m_project_path, {m_asset_name, m_asset_type}, m_asset_folder_path, file_path);
    if (!added.ok()) {
        // The entry error gets its own console line and stays out of the box, which shows
        // added.error.
        if (!added.entry_error.isEmpty()) {
            core::console(QStringLiteral("Error creating assets entry: ") + added.entry_error);
        }
        report(this, QMessageBox::Critical, QStringLiteral("Error adding media file"), added.error);
        return;
    }
    // The tile appears at once in the next free place. The rebuild that follows replaces it with
    // one in name order, read from the folder.
    add_media_file_to_grid(QDir::toNativeSeparators(added.destination));
    refresh_viewer();
}

// ---- replacing ----

void MediaViewerDialog::replace_media(const QString& old_file_path)
{
    core::dialogs::Owned<ReplaceMediaDialog> dialog(old_file_path, this);
    const int result = core::dialogs::run_dialog(dialog);
    // run_dialog lets events through, so this dialog may be destroyed meanwhile and take its child
    // along. A null pointer here therefore means that no member may be touched any more.
    if (!dialog.get()) {
        return;
    }
    const std::optional<QString> chosen = dialog->chosen_file();
    if (result != QDialog::Accepted || !chosen) {
        return;
    }
    QString error;
    if (!replace_media_file(m_project_path, {m_asset_name, m_asset_type}, old_file_path, *chosen, &error)) {
        report(this, QMessageBox::Warning, QStringLiteral("Error replacing media"), error);
        return;
    }
    refresh_viewer();
}

// ---- deleting ----

void MediaViewerDialog::delete_media(const QString& file_path)
{
    // The question box also lets events through; the pointer tells afterwards whether this dialog
    // still exists, and it is tested before any member is used.
    const QPointer<MediaViewerDialog> self(this);
    const QMessageBox::StandardButton answer = core::dialogs::question(
        this, QStringLiteral("Confirm Delete"),
        QStringLiteral("Are you sure you want to delete '%1'?").arg(QFileInfo(file_path).fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (!self || answer != QMessageBox::Yes) {
        return;
    }
    const MediaDeletion deleted = delete_media_file(m_project_path, {m_asset_name, m_asset_type}, file_path);
    if (!deleted.ok()) {
        report(this, QMessageBox::Critical, QStringLiteral("Error deleting media"), deleted.error);
        return;
    }
    // When the last file is gone, the asset's folder is handled and the page reloaded, but this
    // dialog stays open and still rebuilds its grid below.
    if (deleted.was_last) {
        delete_entire_asset_cleanup();
    }
    for (QFrame* tile : std::as_const(m_media_widgets)) {
        _cleanup_widget_tree(tile);
    }
    // Two waits follow each other: 100 ms until refresh_viewer, then 100 ms until the rebuild, so
    // by default the tile disappears about 200 ms after the deletion.
    QTimer::singleShot(DELETE_REFRESH_DELAY.ms(), this, &MediaViewerDialog::refresh_viewer);
}

void MediaViewerDialog::delete_entire_asset_cleanup()
{
    // The media file is already deleted at this point, so an exception from the folder cleanup or
    // the page's reload is only printed, and the caller goes on to refresh the grid.
    try {
        delete_asset_folder_if_empty(m_project_path, {m_asset_name, m_asset_type});
        if (m_actions.refresh_assets) {
            m_actions.refresh_assets();
        }
        core::console(QStringLiteral("Asset '%1' has been completely removed").arg(m_asset_name));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error during asset cleanup: ") + core::error_text(e));
    }
}

void MediaViewerDialog::delete_entire_asset()
{
    core::dialogs::Owned<DeleteAssetDialog> dialog(m_asset_name, m_asset_type, this);
    const int result = core::dialogs::run_dialog(dialog);
    // The pointer is tested first: if the confirmation is gone, this dialog may be gone as well.
    if (!dialog.get() || result != QDialog::Accepted) {
        return;
    }
    QString error;
    if (!delete_entire_asset_files(m_project_path, {m_asset_name, m_asset_type}, &error)) {
        report(this, QMessageBox::Critical, QStringLiteral("Error deleting asset"), error);
        return;
    }
    // The callback is copied to a local because accept() finishes the dialog, which may be deleted
    // on the way; m_actions must not be read after that. The page reloads only once the dialog has
    // finished.
    const std::function<void()> refresh_assets = m_actions.refresh_assets;
    accept();
    if (refresh_assets) {
        refresh_assets();
    }
}

} // namespace asset_library
