/*
 * Supplies the Assets page with its data: pages of asset keys from the project database, and per
 * asset a media count and a preview path. Each function takes what it needs as arguments and keeps
 * no state between calls. read_asset_page and get_asset_preview_image turn a database exception
 * into a result, so the caller has to look at the returned value. The preview lookup asks the
 * database for a starred file first and scans the asset folder only when there is none. The grid
 * and page arithmetic touches neither.
 */
#include "asset_library/gallery/asset_gallery.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace asset_library
{
namespace
{

// The last extension of a name in lower case, as "name.PNG" -> ".png"; a name that is only dots
// and an extension (".png") has none.
QString lower_extension(const QString& name)
{
    // Leading dots are skipped so that they never start an extension: ".png" gives start 1 and dot
    // 0, hence none, while "..a.png" gives start 2 and dot 3, hence ".png". Without a dot,
    // lastIndexOf gives -1 and the test fails too.
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('.')) {
        ++start;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > start ? name.mid(dot).toLower() : QString();
}

bool is_preview_extension(const QString& extension)
{
    return std::any_of(std::begin(PREVIEW_EXTENSIONS), std::end(PREVIEW_EXTENSIONS),
                       [&extension](const char* candidate) { return extension == QLatin1String(candidate); });
}

} // namespace

int calculate_columns_for_width(int container_width)
{
    // Width 1200 leaves 1180: at most 4 columns, at least 3, result 4. Width 2500 leaves 2480: at
    // most 8, at least 7, and the result is 7, because the lower bound wins over MAX_COLUMNS so
    // that cards stay within MAX_CARD_WIDTH.
    const int available = container_width - GRID_MARGIN;
    const int max_columns = std::max(1, available / MIN_CARD_WIDTH);
    const int min_columns = std::max(1, available / MAX_CARD_WIDTH);
    return std::max(min_columns, std::min(max_columns, MAX_COLUMNS));
}

qint64 total_pages(qint64 total_assets, int page_size)
{
    // Adding page_size - 1 rounds up: 101 assets at 50 a page give 150 / 50 = 3, and 100 give 149
    // / 50 = 2. The test on page_size also prevents a division by zero.
    return page_size > 0 && total_assets > 0 ? (total_assets + page_size - 1) / page_size : 0;
}

AssetPageRead read_asset_page(const QString& project_path, const QString& search_filter, qint64 page_number,
                              int page_size)
{
    AssetPageRead read;
    QString error;
    const core::Connection db = core::try_open_reader(core::project_db_path(project_path), &error);
    if (!db) {
        read.error = error;
        return read;
    }
    try {
        // The count is stored before the page is read, so a failure in the second query leaves
        // total set, rows empty and ok() false. Page 3 of 50 rows starts at offset 100.
        read.total = core::count_assets(*db, search_filter);
        read.rows = core::asset_page(*db, search_filter, page_size, (page_number - 1) * page_size);
    } catch (const std::exception& e) {
        read.error = core::error_text(e);
    }
    return read;
}

int get_asset_media_count(const QString& project_path, const core::AssetKey& asset)
{
    const QString folder = core::asset_folder_path(project_path, asset.asset_name, asset.asset_type);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return 0;
    }
    return static_cast<int>(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted).size());
}

bool is_stored_path_absolute(const QString& stored_path)
{
    if (stored_path.startsWith(QLatin1Char('/')) || stored_path.startsWith(QLatin1Char('\\'))) {
        return true;
    }
    return stored_path.size() >= 3 && stored_path.at(1) == QLatin1Char(':') &&
           (stored_path.at(2) == QLatin1Char('/') || stored_path.at(2) == QLatin1Char('\\'));
}

std::optional<QString> get_asset_preview_image(const QString& project_path, const core::AssetKey& asset)
{
    try {
        const auto db = core::open_project_reader(project_path);
        const std::optional<QString> starred = core::starred_asset_path(*db, asset);
        // An empty starred path counts as no star and falls through to the folder scan.
        if (starred && !starred->isEmpty()) {
            return is_stored_path_absolute(*starred) ? *starred : core::media_file_path(project_path, *starred);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting preview image: ") + core::error_text(e));
        return std::nullopt;
    }
    const QString folder = core::asset_folder_path(project_path, asset.asset_name, asset.asset_type);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    // In listing order, whatever the entry's kind.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (is_preview_extension(lower_extension(entries.fileName()))) {
            return QDir(folder).filePath(entries.fileName());
        }
    }
    return std::nullopt;
}

} // namespace asset_library
