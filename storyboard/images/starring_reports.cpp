// The project-wide starring reports and the repair of starred_image_backend.h. Every figure is per
// shot (shot_id): two shots that share a name are two shots here.

#include "storyboard/images/starred_image_backend.h"
#include "storyboard/images/starring_store.h"
#include "storyboard/images/store_access.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>
#include <stdexcept>

namespace storyboard
{
using images_detail::error_text;

// An empty list stands both for a project without shots and for a failed read; the console line is
// the only sign that tells them apart.
std::vector<ShotStarringSummary> get_shot_starring_summary(const QString& project_path)
{
    try {
        auto db = core::open_project_reader(project_path);
        return starring_store::starring_summary(*db);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting starring summary: ") + error_text(e));
        return {};
    }
}

// A failure gives no value, so a project that could not be read is never shown as one with zero
// counts.
std::optional<StarringStatistics> get_starring_statistics(const QString& project_path)
{
    try {
        auto db = core::open_project_reader(project_path);
        StarringStatistics stats = starring_store::starring_counts(*db);
        // The share is taken of all shots, also those without base images: 3 starred of 8 shots
        // give 37.5. The cast keeps the division from truncating to 0, and a project without shots
        // keeps the default 0 instead of dividing by zero.
        if (stats.total_shots > 0) {
            stats.percentage_starred = double(stats.shots_with_starred) / double(stats.total_shots) * 100;
        }
        return stats;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting starring statistics: ") + error_text(e));
        return std::nullopt;
    }
}

// The two queries exclude each other, one asking for more than one star and the other for none, so
// a shot is reported at most once.
std::vector<StarringIssue> validate_starred_images_integrity(const QString& project_path)
{
    try {
        auto db = core::open_project_reader(project_path);
        std::vector<StarringIssue> issues;
        for (const auto& [shot, count] : starring_store::shots_with_several_stars(*db)) {
            issues.push_back({shot.first, shot.second, QStringLiteral("Multiple starred images (%1)").arg(count),
                              QStringLiteral("ERROR")});
        }
        for (const auto& [shot_id, shot_name] : starring_store::shots_without_star(*db)) {
            issues.push_back({shot_id, shot_name,
                              QStringLiteral("No starred image (has base images but none are starred)"),
                              QStringLiteral("WARNING")});
        }
        return issues;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error validating starred images: ") + error_text(e));
        // Issues found before the failure are dropped with the try block. The single entry keeps a
        // failed check from looking like an empty, faultless result.
        return {{0, QStringLiteral("SYSTEM"), QStringLiteral("Validation error: ") + error_text(e),
                 QStringLiteral("ERROR")}};
    }
}

std::vector<AutoStarRecord> auto_star_first_image_for_shots_without_starred(const QString& project_path)
{
    try {
        auto db = core::open_for_writing_or_throw(project_path);
        core::ImmediateTransaction transaction(*db);
        // Read inside the transaction, so the stars are set on the same state of the database that
        // the list describes. These shots have no star, which is why nothing is cleared first.
        const std::vector<starring_store::ShotEntry> shots = starring_store::shots_without_star(*db);
        std::vector<AutoStarRecord> starred;
        for (const auto& [shot_id, shot_name] : shots) {
            const std::optional<QString> take_id = starring_store::first_base_image_id(*db, shot_id);
            if (take_id && starring_store::set_base_image_star(*db, shot_id, *take_id)) {
                starred.push_back({shot_id, shot_name, *take_id});
            }
        }
        // The records are handed out only after the commit; an exception before this point answers
        // with an empty list.
        transaction.commit();
        return starred;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error auto-starring images: ") + error_text(e));
        return {};
    }
}

std::vector<BatchItem> prepare_batch_processing_with_starred_images(const QString& project_path,
                                                                    const QStringList& selected_shot_names)
{
    const std::vector<std::pair<QString, QString>> images =
        get_starred_images_for_shots(project_path, selected_shot_names);
    std::vector<BatchItem> items;
    // Walks the given names, not the images found, so a name given twice gets two items and one
    // without an image still gets its own.
    for (const QString& name : selected_shot_names) {
        QString path;
        for (const auto& [image_name, image_path] : images) {
            if (image_name == name) {
                path = image_path;
                break;
            }
        }
        const QFileInfo info(path);
        // exists() follows a symbolic link and is false when its target is gone; isSymLink() lets
        // such a link count as present.
        if (!path.isEmpty() && (info.exists() || info.isSymLink())) {
            items.push_back({name, path, true, QStringLiteral("Ready - has starred image")});
        } else {
            items.push_back({name, QString(), false, QStringLiteral("No starred image available")});
        }
    }
    return items;
}

} // namespace storyboard
