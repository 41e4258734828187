#pragma once

#include "core/store/asset_store.h"

#include <QString>

#include <optional>
#include <vector>

// What the Assets page shows, worked out from the project database and the asset folders: one page
// of assets, each with its number of media files and its preview file, and the grid's column count.
// Logic only; GUI thread or worker (each call opens its own connection).
namespace asset_library
{

inline constexpr int DEFAULT_PAGE_SIZE = 50;
inline constexpr int MIN_CARD_WIDTH = 280;
inline constexpr int MAX_CARD_WIDTH = 350;
inline constexpr int GRID_MARGIN = 20;
inline constexpr int MAX_COLUMNS = 6;
inline constexpr int FALLBACK_GRID_WIDTH = 1200;

// The preview files the folder scan picks, by lower-case extension.
inline constexpr const char* PREVIEW_EXTENSIONS[] = {".png", ".jpg", ".jpeg", ".gif", ".mp4", ".fbx", ".usd", ".glb"};

// Columns for a grid `container_width` pixels wide: max(width-20 div 350, min(width-20 div 280, 6)),
// at least 1.
int calculate_columns_for_width(int container_width);

// The ceiling of total_assets / page_size; 0 for no assets.
qint64 total_pages(qint64 total_assets, int page_size);

// One page as the gallery reads it. `total` is set once the count was read, `rows` once the page
// was read; `error` tells what failed first.
struct AssetPageRead
{
    std::optional<qint64> total;
    std::optional<std::vector<core::AssetKey>> rows;
    QString error;

    bool ok() const { return rows.has_value(); }
};

// Counts the (name, type) pairs matching the search and reads page `page_number` (1-based) of them
// from <project>/data/shots.db (never created here).
AssetPageRead read_asset_page(const QString& project_path, const QString& search_filter, qint64 page_number,
                              int page_size);

// The number of regular files (links to files included) directly in the asset's folder; 0 when the
// folder is missing or names no folder inside the media folder.
int get_asset_media_count(const QString& project_path, const core::AssetKey& asset);

// The asset's preview file: its starred row's file_path (as stored when absolute: "/", "\" or a
// drive letter with a root; else under the project folder), whether or not the file exists;
// otherwise the first entry of its folder, in listing order, with one of PREVIEW_EXTENSIONS. No
// value without either. A database failure prints "Error getting preview image: <error>" and
// gives no value (the folder is then not scanned).
std::optional<QString> get_asset_preview_image(const QString& project_path, const core::AssetKey& asset);

// True when a stored path counts as absolute: it begins with a slash or a backslash, or its second
// character is a colon followed by a slash or a backslash.
bool is_stored_path_absolute(const QString& stored_path);

} // namespace asset_library
