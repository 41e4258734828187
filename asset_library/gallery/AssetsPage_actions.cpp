// The Assets page: new assets, and opening the floating viewers and an asset's media dialog.

#include "asset_library/gallery/AddAssetDialog.h"
#include "asset_library/gallery/AssetsPage.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/asset_store.h"
#include "ui/widgets/open_modals.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <stdexcept>

namespace asset_library
{
namespace
{

// At most one of the image and 3D model viewers is open after a request: the other one closes
// first. False with `error` when closing it failed.
bool close_other_viewer(const ui::FloatingCloser& close, QString* error)
{
    // A viewer without a closer counts as closed. An exception becomes an error text here, so the
    // caller can report it in the same way as a failure to open the other viewer.
    try {
        if (close) {
            close();
        }
        return true;
    } catch (const std::exception& e) {
        *error = core::error_text(e);
    }
    return false;
}

} // namespace

void AssetsPage::show_add_asset_dialog()
{
    // The page can be destroyed while the dialog runs, and the dialog, as its child, goes with it.
    // The guarded pointers turn null then, so neither object is touched afterwards.
    const QPointer<AssetsPage> self(this);
    const QPointer<AddAssetDialog> dialog = new AddAssetDialog(this);
    const int result = core::dialogs::run_dialog(*dialog);
    if (!self || !dialog) {
        return; // the page went while the dialog was open
    }
    // The answers are copied out first because the dialog is deleted before they are used.
    const QString name = dialog->asset_name();
    const QString type = dialog->asset_type();
    const std::optional<QString> file = dialog->chosen_file();
    // Without this, each finished dialog would stay alive as a child of the page until the page
    // itself goes.
    delete dialog.data();
    if (result == QDialog::Accepted) {
        save_new_asset(name, type, file);
    }
}

void AssetsPage::save_new_asset(const QString& asset_name, const QString& asset_type,
                                const std::optional<QString>& file_path)
{
    const core::AssetCreation created = core::create_asset(m_project_path, asset_name, asset_type, file_path);
    // Only Created leaves the switch. Every other status shows its own message and returns, so no
    // refresh is requested for an asset that was not made.
    switch (created.status) {
    case core::AssetCreation::Status::InvalidName:
        core::dialogs::warning(
            this, QStringLiteral("Invalid Asset Name"),
            QStringLiteral("Invalid asset name. Use only letters, numbers, underscores, and hyphens."));
        return;
    case core::AssetCreation::Status::AlreadyExists:
        core::dialogs::warning(this, QStringLiteral("Asset Already Exists"),
                               QStringLiteral("An asset folder named '%1' already exists.\n"
                                              "Use 'View Media' to add files to this existing asset,\n"
                                              "or choose a different name for a new asset.")
                                   .arg(asset_name));
        return;
    case core::AssetCreation::Status::Failed:
        core::console(QStringLiteral("Error saving new asset: ") + created.error);
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Error saving new asset: ") + created.error);
        return;
    case core::AssetCreation::Status::Created:
        break;
    }
    // The page may also go while the success message is open, so it is checked again before the
    // signal is emitted.
    const QPointer<AssetsPage> self(this);
    core::dialogs::information(this, QStringLiteral("Success"),
                               QStringLiteral("Asset \"%1\" created successfully!").arg(asset_name));
    if (self) {
        emit refresh_requested();
    }
}

QString AssetsPage::handle_duplicate_name(const QString& asset_name, SQLite::Database& db)
{
    return core::unused_asset_name(db, asset_name);
}

void AssetsPage::view_3d_model_in_floating_viewer(const QString& model_path)
{
    QString error;
    // The order matters: the image viewer closes first, and if that fails the model is not opened,
    // so the two are not left open together. Whichever step fails leaves its reason in error for
    // the message below.
    if (close_other_viewer(m_floating_viewers.close_image_viewer, &error) &&
        ui::open_in_model_viewer(m_floating_viewers, model_path, m_project_path, &error)) {
        return;
    }
    core::console(QStringLiteral("Error viewing 3D model in floating viewer: ") + error);
    core::dialogs::warning(this, QStringLiteral("3D Model Viewer Error"),
                           QStringLiteral("Could not open 3D model viewer: ") + error);
}

void AssetsPage::view_image_in_floating_viewer(const QString& image_path)
{
    QString error;
    // The same steps with the roles exchanged: the model viewer closes before the image is opened.
    if (close_other_viewer(m_floating_viewers.close_model_viewer, &error) &&
        ui::open_in_image_viewer(m_floating_viewers, image_path, m_project_path, &error)) {
        return;
    }
    core::console(QStringLiteral("Error viewing image in floating viewer: ") + error);
    core::dialogs::warning(this, QStringLiteral("Image Viewer Error"),
                           QStringLiteral("Could not open image viewer: ") + error);
}

void AssetsPage::show_media_viewer(const QString& asset_name, const QString& asset_type)
{
    // Names and types come from the database: a folder outside media/<type>/ is not opened.
    const QString folder = core::asset_folder_path(m_project_path, asset_name, asset_type);
    if (folder.isEmpty() || !QFileInfo::exists(folder)) {
        // With no folder path from the store, a path is put together for the message alone; it is
        // never opened.
        const QString shown =
            folder.isEmpty()
                ? QDir(m_project_path)
                      .filePath(QStringLiteral("media/%1/%2").arg(core::asset_folder_type(asset_type), asset_name))
                : folder;
        core::dialogs::warning(
            this, QStringLiteral("Asset Not Found"),
            QStringLiteral("Asset folder not found for '%1' at:\n%2").arg(asset_name, QDir::toNativeSeparators(shown)));
        return;
    }
    try {
        // A missing factory and a null dialog are thrown as exceptions, so they reach the same
        // message box as an exception from the factory itself.
        if (!m_media_dialogs) {
            throw std::runtime_error("the asset media dialog is not part of this build");
        }
        QDialog* dialog = m_media_dialogs(asset_name, asset_type, folder, actions(), this);
        if (!dialog) {
            throw std::runtime_error("the asset media dialog could not be built");
        }
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setModal(false);
        // finished comes however the dialog is closed, accepted or not, so the grid picks up
        // changed previews and media counts. The refresh also empties the search and returns to
        // page 1.
        connect(dialog, &QDialog::finished, this, [this](int) { refresh_assets(); });
        // show() returns at once, so the dialog's end is handled through the finished connection,
        // which is made beforehand.
        dialog->show();
        // Puts the dialog on the page's list, which open_modals() reads.
        ui::OpenModals::of(this)->add(dialog);
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Error showing media viewer: ") + core::error_text(e));
    }
}

AssetPageActions AssetsPage::actions()
{
    // The callbacks are copied into cards and media dialogs and may be called after the page is
    // gone. The guarded pointer makes such a call do nothing.
    const QPointer<AssetsPage> self(this);
    AssetPageActions out;
    out.view_3d_model = [self](const QString& model_path) {
        if (self) {
            self->view_3d_model_in_floating_viewer(model_path);
        }
    };
    out.view_image = [self](const QString& image_path) {
        if (self) {
            self->view_image_in_floating_viewer(image_path);
        }
    };
    out.refresh_assets = [self] {
        if (self) {
            self->refresh_assets();
        }
    };
    return out;
}

QList<QDialog*> AssetsPage::open_modals() const
{
    // A page without a list gives an empty result, so callers need no null check.
    const ui::OpenModals* list = ui::OpenModals::find(this);
    return list ? list->dialogs() : QList<QDialog*>();
}

} // namespace asset_library
