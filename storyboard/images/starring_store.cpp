/*
 * Runs the SQL behind base-image stars on a connection that the caller has opened. Reads turn each
 * row into a plain value before the statement goes out of scope, and the two updates touch only
 * the starred column of base-image rows. No function here begins a transaction or catches a
 * failure, so a caller that combines steps, such as clearing a shot's stars and then setting one,
 * must wrap them itself. The list of shots lacking a star and its count share one query text, so
 * they follow the same rule.
 */
#include "storyboard/images/starring_store.h"
#include "storyboard/images/store_access.h"

#include "core/base/database.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

namespace storyboard::starring_store
{
using images_detail::nullable_text;

namespace
{

// The cast names the exact 64-bit type of the library's overload; qint64 can be a different
// built-in type of the same width, which would make the call ambiguous.
void bind_id(SQLite::Statement& statement, int index, qint64 id)
{
    statement.bind(index, static_cast<int64_t>(id));
}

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

// Rows come by ascending shot_id and each overwrites the entry of its name, so the highest id
// stays: a name borne by shots 3 and 7 maps to 7.
std::map<QString, qint64> shot_ids_named(SQLite::Database& db, const QStringList& shot_names)
{
    std::map<QString, qint64> ids;
    if (shot_names.isEmpty()) {
        return ids;
    }
    // One placeholder per name; the names are bound, not pasted into the SQL, so quotes in them do
    // no harm. Parameters count from 1, the list from 0.
    QStringList marks;
    for (qsizetype i = 0; i < shot_names.size(); ++i) {
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("SELECT shot_name, shot_id FROM shots WHERE shot_name IN (%1) ORDER BY shot_id")
                            .arg(marks.join(QLatin1Char(',')));
    SQLite::Statement query(db, sql.toStdString());
    for (qsizetype i = 0; i < shot_names.size(); ++i) {
        core::bind_text(query, int(i) + 1, shot_names.at(i));
    }
    while (query.executeStep()) {
        ids[nullable_text(query.getColumn(0))] = query.getColumn(1).getInt64();
    }
    return ids;
}

// exists and filename keep their defaults here, since they are not read from the database.
std::vector<BaseImageTake> base_image_takes(SQLite::Database& db, qint64 shot_id)
{
    SQLite::Statement query(db, "SELECT take_id, file_path, starred FROM takes WHERE shot_id = ? AND take_type = "
                                "'base_image' ORDER BY take_id");
    bind_id(query, 1, shot_id);
    std::vector<BaseImageTake> takes;
    while (query.executeStep()) {
        const SQLite::Column path = query.getColumn(1);
        if (path.isNull()) {
            continue;
        }
        BaseImageTake take;
        take.take_id = nullable_text(query.getColumn(0));
        take.file_path = nullable_text(path);
        const SQLite::Column starred = query.getColumn(2);
        // Read as a double so that a fraction such as 0.5 is not truncated to 0; NULL means not
        // starred.
        take.starred = !starred.isNull() && starred.getDouble() != 0;
        takes.push_back(take);
    }
    return takes;
}

void clear_base_image_stars(SQLite::Database& db, qint64 shot_id)
{
    SQLite::Statement clear(db, "UPDATE takes SET starred = 0 WHERE shot_id = ? AND take_type = 'base_image'");
    bind_id(clear, 1, shot_id);
    clear.exec();
}

std::vector<ShotStarringSummary> starring_summary(SQLite::Database& db)
{
    // The take type is tested in the join, not in a WHERE, so shots without base images stay in
    // with a count of 0. The CASE without ELSE yields NULL, which GROUP_CONCAT skips: flags 1, 0,
    // 0 give a total of 3, one star and one path.
    SQLite::Statement query(db, "SELECT shots.shot_id, shots.shot_name, shots.section, COUNT(takes.take_id), "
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
}

StarringStatistics starring_counts(SQLite::Database& db)
{
    StarringStatistics stats;
    stats.total_shots = single_count(db, "SELECT COUNT(*) FROM shots");
    stats.shots_with_starred =
        single_count(db, "SELECT COUNT(DISTINCT shots.shot_id) FROM takes JOIN shots ON takes.shot_id = "
                         "shots.shot_id WHERE takes.take_type = 'base_image' AND takes.starred = 1");
    // Shots without base images are in neither group: of 5 shots, 2 may be starred and 1
    // unstarred.
    stats.shots_without_starred =
        single_count(db, (std::string("SELECT COUNT(*) FROM (") + SHOTS_WITHOUT_STAR + ")").c_str());
    // This count and the next do not join shots, so they include takes whose shot row is gone.
    stats.total_base_images = single_count(db, "SELECT COUNT(*) FROM takes WHERE take_type = 'base_image'");
    stats.total_starred_images =
        single_count(db, "SELECT COUNT(*) FROM takes WHERE take_type = 'base_image' AND starred = 1");
    return stats;
}

std::vector<std::pair<ShotEntry, qint64>> shots_with_several_stars(SQLite::Database& db)
{
    // WHERE keeps only starred rows before grouping, so flags 1, 1, 0 report 2, while 1, 0 is left
    // out.
    SQLite::Statement query(db, "SELECT shots.shot_id, shots.shot_name, COUNT(*) FROM takes JOIN shots ON "
                                "takes.shot_id = shots.shot_id WHERE takes.take_type = 'base_image' AND "
                                "takes.starred = 1 GROUP BY shots.shot_id HAVING COUNT(*) > 1 "
                                "ORDER BY shots.shot_id");
    std::vector<std::pair<ShotEntry, qint64>> shots;
    while (query.executeStep()) {
        shots.emplace_back(ShotEntry{query.getColumn(0).getInt64(), nullable_text(query.getColumn(1))},
                           query.getColumn(2).getInt64());
    }
    return shots;
}

std::vector<ShotEntry> shots_without_star(SQLite::Database& db)
{
    SQLite::Statement query(db, SHOTS_WITHOUT_STAR);
    std::vector<ShotEntry> shots;
    while (query.executeStep()) {
        shots.emplace_back(query.getColumn(0).getInt64(), nullable_text(query.getColumn(1)));
    }
    return shots;
}

std::optional<QString> first_base_image_id(SQLite::Database& db, qint64 shot_id)
{
    SQLite::Statement first(db, "SELECT take_id FROM takes WHERE shot_id = ? AND take_type = 'base_image' "
                                "ORDER BY take_id LIMIT 1");
    bind_id(first, 1, shot_id);
    if (!first.executeStep()) {
        return std::nullopt;
    }
    return nullable_text(first.getColumn(0));
}

// Leaves the shot's other stars alone. The shot_id condition keeps a take of another shot from
// matching; a take already starred still counts as changed, so starring it again answers true.
bool set_base_image_star(SQLite::Database& db, qint64 shot_id, const QString& take_id)
{
    SQLite::Statement set(db, "UPDATE takes SET starred = 1 WHERE take_id = ? AND shot_id = ? AND "
                              "take_type = 'base_image'");
    core::bind_text(set, 1, take_id);
    bind_id(set, 2, shot_id);
    return set.exec() > 0;
}

} // namespace storyboard::starring_store
