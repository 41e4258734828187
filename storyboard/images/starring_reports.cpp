// The project-wide starring reports and the repair of starred_image_backend.h. Every figure is per
// shot (shot_id): two shots that share a name are two shots here.

#include "storyboard/images/starred_image_backend.h"
#include "storyboard/images/store_access.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/transactions.h"

#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>
#include <stdexcept>

namespace storyboard
{
using images_detail::error_text;
using images_detail::nullable_text;

namespace
{

qint64 single_count(SQLite::Database& db, const char* sql)
{
    SQLite::Statement query(db, sql);
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

// Shots with base images and none of them starred: (shot_id, shot_name), by shot_id.
constexpr const char* SHOTS_WITHOUT_STAR =
    "SELECT shots.shot_id, shots.shot_name FROM shots JOIN takes ON shots.shot_id = takes.shot_id "
    "WHERE takes.take_type = 'base_image' GROUP BY shots.shot_id "
    "HAVING SUM(CASE WHEN takes.starred = 1 THEN 1 ELSE 0 END) = 0 ORDER BY shots.shot_id";

} // namespace

std::vector<ShotStarringSummary> get_shot_starring_summary(const QString& project_path)
{
    try {
        auto db = core::open_project_reader(project_path);
        SQLite::Statement query(*db,
                                "SELECT shots.shot_id, shots.shot_name, shots.section, COUNT(takes.take_id), "
                                "SUM(CASE WHEN takes.starred = 1 THEN 1 ELSE 0 END), "
                                "GROUP_CONCAT(CASE WHEN takes.starred = 1 THEN takes.file_path END) "
                                "FROM shots LEFT JOIN takes ON shots.shot_id = takes.shot_id AND "
                                "takes.take_type = 'base_image' GROUP BY shots.shot_id "
                                "ORDER BY shots.order_number, shots.shot_id");
        std::vector<ShotStarringSummary> summary;
        while (query.executeStep()) {
            ShotStarringSummary record;
            record.shot_id = query.getColumn(0).getInt64();
            record.shot_name = nullable_text(query.getColumn(1));
            record.section = nullable_text(query.getColumn(2));
            record.total_base_images = query.getColumn(3).isNull() ? 0 : query.getColumn(3).getInt();
            record.starred_count = query.getColumn(4).isNull() ? 0 : query.getColumn(4).getInt();
            record.starred_image_path = nullable_text(query.getColumn(5));
            record.has_starred = record.starred_count > 0;
            summary.push_back(record);
        }
        return summary;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting starring summary: ") + error_text(e));
        return {};
    }
}

std::optional<StarringStatistics> get_starring_statistics(const QString& project_path)
{
    try {
        auto db = core::open_project_reader(project_path);
        StarringStatistics stats;
        stats.total_shots = single_count(*db, "SELECT COUNT(*) FROM shots");
        stats.shots_with_starred =
            single_count(*db, "SELECT COUNT(DISTINCT shots.shot_id) FROM takes JOIN shots ON takes.shot_id = "
                              "shots.shot_id WHERE takes.take_type = 'base_image' AND takes.starred = 1");
        stats.shots_without_starred =
            single_count(*db, (std::string("SELECT COUNT(*) FROM (") + SHOTS_WITHOUT_STAR + ")").c_str());
        stats.total_base_images = single_count(*db, "SELECT COUNT(*) FROM takes WHERE take_type = 'base_image'");
        stats.total_starred_images =
            single_count(*db, "SELECT COUNT(*) FROM takes WHERE take_type = 'base_image' AND starred = 1");
        if (stats.total_shots > 0) {
            stats.percentage_starred = double(stats.shots_with_starred) / double(stats.total_shots) * 100;
        }
        return stats;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting starring statistics: ") + error_text(e));
        return std::nullopt;
    }
}

std::vector<StarringIssue> validate_starred_images_integrity(const QString& project_path)
{
    try {
        auto db = core::open_project_reader(project_path);
        std::vector<StarringIssue> issues;
        SQLite::Statement multiple(*db, "SELECT shots.shot_id, shots.shot_name, COUNT(*) FROM takes JOIN shots ON "
                                        "takes.shot_id = shots.shot_id WHERE takes.take_type = 'base_image' AND "
                                        "takes.starred = 1 GROUP BY shots.shot_id HAVING COUNT(*) > 1 "
                                        "ORDER BY shots.shot_id");
        while (multiple.executeStep()) {
            issues.push_back({multiple.getColumn(0).getInt64(), nullable_text(multiple.getColumn(1)),
                              QStringLiteral("Multiple starred images (%1)").arg(multiple.getColumn(2).getInt64()),
                              QStringLiteral("ERROR")});
        }
        SQLite::Statement without(*db, SHOTS_WITHOUT_STAR);
        while (without.executeStep()) {
            issues.push_back({without.getColumn(0).getInt64(), nullable_text(without.getColumn(1)),
                              QStringLiteral("No starred image (has base images but none are starred)"),
                              QStringLiteral("WARNING")});
        }
        return issues;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error validating starred images: ") + error_text(e));
        return {{0, QStringLiteral("SYSTEM"), QStringLiteral("Validation error: ") + error_text(e),
                 QStringLiteral("ERROR")}};
    }
}

std::vector<AutoStarRecord> auto_star_first_image_for_shots_without_starred(const QString& project_path)
{
    try {
        auto db = core::open_for_writing_or_throw(project_path);
        core::ImmediateTransaction transaction(*db);
        std::vector<std::pair<qint64, QString>> shots;
        {
            SQLite::Statement query(*db, SHOTS_WITHOUT_STAR);
            while (query.executeStep()) {
                shots.emplace_back(query.getColumn(0).getInt64(), nullable_text(query.getColumn(1)));
            }
        }
        std::vector<AutoStarRecord> starred;
        for (const auto& [shot_id, shot_name] : shots) {
            SQLite::Statement first(*db, "SELECT take_id FROM takes WHERE shot_id = ? AND take_type = 'base_image' "
                                         "ORDER BY take_id LIMIT 1");
            first.bind(1, static_cast<int64_t>(shot_id));
            if (!first.executeStep()) {
                continue;
            }
            const QString take_id = nullable_text(first.getColumn(0));
            SQLite::Statement set(*db, "UPDATE takes SET starred = 1 WHERE take_id = ? AND shot_id = ? AND "
                                       "take_type = 'base_image'");
            core::bind_text(set, 1, take_id);
            set.bind(2, static_cast<int64_t>(shot_id));
            if (set.exec() > 0) {
                starred.push_back({shot_id, shot_name, take_id});
            }
        }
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
    for (const QString& name : selected_shot_names) {
        QString path;
        for (const auto& [image_name, image_path] : images) {
            if (image_name == name) {
                path = image_path;
                break;
            }
        }
        const QFileInfo info(path);
        if (!path.isEmpty() && (info.exists() || info.isSymLink())) {
            items.push_back({name, path, true, QStringLiteral("Ready - has starred image")});
        } else {
            items.push_back({name, QString(), false, QStringLiteral("No starred image available")});
        }
    }
    return items;
}

} // namespace storyboard
