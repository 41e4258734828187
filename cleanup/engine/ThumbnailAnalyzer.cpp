/*
 * Turns the thumbnail scans of one project into a single record with figures per location and
 * advice in plain sentences. An analysis starts from an empty record, lets the regular and the
 * preview scan fill it, then derives the recommendations from the finished figures. Each found
 * item is filed under a location by the first folder of its path below media/, looked up by key.
 * Exceptions don't leave the analysis: a cancelled or failed run gives a fresh record holding just
 * the message. The methods are const and write into the caller's record, so runs share nothing but
 * the paths and the log.
 */
#include "cleanup/engine/ThumbnailAnalyzer.h"

#include "cleanup/engine/analysis_cancel.h"
#include "cleanup/engine/media_tree.h"
#include "cleanup/engine/megabytes.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <stdexcept>
#include <utility>

namespace cleanup
{
namespace
{

// Above these figures the recommendations add their hints (strictly above).
constexpr qint64 LARGE_STORAGE_BYTES = 100 * BYTES_PER_MB;
// Reached independently of the limit above: 60 MB brings just the two closing storage hints, 120
// MB brings these and the large storage hint, and exactly 50 MB brings neither.
constexpr qint64 REVIEW_STORAGE_BYTES = 50 * BYTES_PER_MB;
constexpr qint64 MANY_REGULAR = 50;
constexpr qint64 MANY_PREVIEW = 20;

} // namespace

// The order matters: generate_recommendations pairs these keys with its titles by index.
const QStringList& ThumbnailLocations::keys()
{
    static const QStringList names = {QStringLiteral("characters"), QStringLiteral("locations"),
                                      QStringLiteral("other"), QStringLiteral("shot_folders")};
    return names;
}

ThumbnailLocation& ThumbnailLocations::at(const QString& key)
{
    // as_const picks the const overload; without it this function would call itself forever.
    // Casting the const away is sound because this object is not const here.
    return const_cast<ThumbnailLocation&>(std::as_const(*this).at(key));
}

const ThumbnailLocation& ThumbnailLocations::at(const QString& key) const
{
    if (key == QLatin1String("characters")) {
        return characters;
    }
    if (key == QLatin1String("locations")) {
        return locations;
    }
    if (key == QLatin1String("other")) {
        return other;
    }
    // Any other key ends here, so a lookup cannot fail. The comparison is case-sensitive:
    // "Characters" would also give shot_folders, which is why location_of lower-cases first.
    return shot_folders;
}

// Members are initialised in the order the header declares them, and each builds on earlier ones,
// so m_project must stay first and m_logger after m_project_text. The path is made absolute and
// cleaned because the later relative paths are computed on the text alone.
ThumbnailAnalyzer::ThumbnailAnalyzer(const QString& project_path, std::shared_ptr<WriteGate> gate)
    : m_project(tree::to_path(QDir::cleanPath(QFileInfo(project_path).absoluteFilePath()))),
      m_media(m_project / "media"), m_project_text(tree::to_text(m_project)), m_media_text(tree::to_text(m_media)),
      m_logger(m_project_text, QLatin1String(LOGGER_NAME), std::move(gate))
{
}

const QStringList& ThumbnailAnalyzer::asset_folders()
{
    static const QStringList names = {QStringLiteral("characters"), QStringLiteral("locations"),
                                      QStringLiteral("other")};
    return names;
}

ThumbnailAnalysis ThumbnailAnalyzer::analyze_thumbnail_files(const core::CancelCheck& cancelled) const
{
    try {
        m_logger.info(QStringLiteral("Starting thumbnail analysis..."));
        ThumbnailAnalysis results;
        scan_regular_thumbnails(results, cancelled);
        scan_preview_thumbnails(results, cancelled);
        // Must come last, since it reads the totals, locations and orphaned folders gathered
        // before.
        generate_recommendations(results);
        m_logger.info(QStringLiteral("Thumbnail analysis complete: %1 thumbnails found").arg(results.total_thumbnails));
        return results;
    } catch (const AnalysisCancelled&) {
        // Handled apart from failures so that a cancel is logged as information, not as an error.
        // The partly filled record is dropped, so no incomplete figures get out.
        const QString message = QStringLiteral("Thumbnail analysis cancelled");
        m_logger.info(message);
        ThumbnailAnalysis cancelled_run;
        cancelled_run.error = message;
        cancelled_run.scan_summary.errors = QStringList{message};
        return cancelled_run;
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error during thumbnail analysis: ") + error_text(e);
        m_logger.error(message);
        ThumbnailAnalysis failure;
        failure.error = message;
        failure.scan_summary.errors = QStringList{message};
        return failure;
    }
}

QString ThumbnailAnalyzer::relative_text(const std::filesystem::path& path) const
{
    return tree::to_text(path.lexically_relative(m_project));
}

// The pointer refers into `results`, so it is valid only while that record lives. Null means the
// item has no place under media/; the reason is already logged.
ThumbnailLocation* ThumbnailAnalyzer::location_of(ThumbnailAnalysis& results,
                                                  const std::filesystem::path& item_path) const
{
    try {
        const std::filesystem::path relative = item_path.lexically_relative(m_media);
        // With media at /p/media, the item /p/logs/a.png becomes ../logs/a.png and is refused. The
        // exception goes no further than the catch below.
        if (relative.empty() || *relative.begin() == "..") {
            throw std::runtime_error(
                QString(tree::to_text(item_path) + QStringLiteral(" is not in the subpath of ") + m_media_text)
                    .toStdString());
        }
        // Characters/bob/a_thumbnail.png gives "characters". A file directly in media/ has its own
        // name as first component and so counts under shot_folders.
        const QString first = tree::to_text(*relative.begin()).toLower();
        return &results.by_location.at(asset_folders().contains(first) ? first : QStringLiteral("shot_folders"));
    } catch (const std::exception& e) {
        m_logger.error(QStringLiteral("Error categorizing by location: ") + error_text(e));
        return nullptr;
    }
}

void ThumbnailAnalyzer::categorize_regular(ThumbnailAnalysis& results, const RegularThumbnail& item,
                                           const std::filesystem::path& item_path) const
{
    // An item without a location is left out of the location figures, and the scan goes on.
    if (ThumbnailLocation* location = location_of(results, item_path)) {
        location->files.push_back(item);
        location->count += 1;
        location->size_bytes += item.size_bytes;
    }
}

void ThumbnailAnalyzer::categorize_preview(ThumbnailAnalysis& results, const PreviewFolder& item,
                                           const std::filesystem::path& item_path) const
{
    if (ThumbnailLocation* location = location_of(results, item_path)) {
        location->folders.push_back(item);
        // Counts images, not folders, to match the regular files: 3 regular thumbnails and one
        // folder of 6 make 9.
        location->count += item.file_count;
        location->size_bytes += item.total_size;
    }
}

// Collects the lines in a local list and assigns it at the end, replacing earlier recommendations;
// an exception leaves one error line instead of half a list.
void ThumbnailAnalyzer::generate_recommendations(ThumbnailAnalysis& results) const
{
    try {
        QStringList texts;
        if (results.total_thumbnails == 0) {
            results.recommendations =
                QStringList{QStringLiteral("No thumbnails found in the project media structure.")};
            return;
        }
        const qint64 total = results.total_size_bytes;
        if (total > LARGE_STORAGE_BYTES) {
            texts << QStringLiteral("Large thumbnail storage (%1MB detected). Consider reviewing and cleaning up "
                                    "unused thumbnails.")
                         .arg(megabytes_text(total, 1));
        }
        const qint64 regular = results.by_type.regular_thumbnails.count;
        if (regular > MANY_REGULAR) {
            texts << QStringLiteral("Many regular thumbnails found (%1). These are used for UI performance "
                                    "optimization.")
                         .arg(regular);
        }
        const qint64 preview = results.by_type.preview_thumbnails.count;
        if (preview > MANY_PREVIEW) {
            texts << QStringLiteral("Many preview thumbnails found (%1). These provide lightweight 3D model previews.")
                         .arg(preview);
        }
        // Parallel to ThumbnailLocations::keys(): a new key needs its title at the same index, or
        // at(i) below runs past the end.
        static const QStringList titles = {QStringLiteral("Characters"), QStringLiteral("Locations"),
                                           QStringLiteral("Other"), QStringLiteral("Shot_Folders")};
        for (int i = 0; i < ThumbnailLocations::keys().size(); ++i) {
            const ThumbnailLocation& location = results.by_location.at(ThumbnailLocations::keys().at(i));
            if (location.count > 0) {
                texts << QStringLiteral("%1: %2 thumbnails (%3MB)")
                             .arg(titles.at(i))
                             .arg(location.count)
                             .arg(megabytes_text(location.size_bytes, 1));
            }
        }
        if (!results.orphaned_thumbnails.empty()) {
            texts << QStringLiteral("Found %1 potentially orphaned thumbnails folders that may need attention.")
                         .arg(results.orphaned_thumbnails.size());
        }
        if (total > REVIEW_STORAGE_BYTES) {
            texts << QStringLiteral("Consider periodically reviewing thumbnails to optimize storage usage.")
                  << QStringLiteral("Thumbnails can be safely regenerated if needed for storage cleanup.");
        }
        texts << QStringLiteral("Regular thumbnails (_thumbnail.png) improve UI loading performance.")
              << QStringLiteral("Preview thumbnails provide lightweight 3D model previews for faster browsing.");
        results.recommendations = texts;
    } catch (const std::exception& e) {
        m_logger.error(QStringLiteral("Error generating recommendations: ") + error_text(e));
        results.recommendations = QStringList{QStringLiteral("Error generating recommendations.")};
    }
}

} // namespace cleanup
