#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// What the Assets page hands the widgets it opens, so that none of them looks for the page among
// its parents: the asset cards and the asset media dialog call these to show a file in the floating
// viewers or to reload the grid. An empty member does nothing.
namespace asset_library
{

struct AssetPageActions
{
    // view_3d_model_in_floating_viewer(model_path)
    std::function<void(const QString& model_path)> view_3d_model;
    // view_image_in_floating_viewer(image_path)
    std::function<void(const QString& image_path)> view_image;
    // refresh_assets(): the grid reloads page 1 of every asset, the search emptied
    std::function<void()> refresh_assets;
};

// Builds the media dialog of one asset (asset name, type, its folder), parented to `parent` (the
// page); it may throw std::exception, which the page reports.
using MediaDialogFactory =
    std::function<QDialog*(const QString& asset_name, const QString& asset_type, const QString& asset_folder_path,
                           const AssetPageActions& actions, QWidget* parent)>;

} // namespace asset_library
