#pragma once

#include "core/store/shot_records.h"
#include "shots/details/take_record.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace shots
{

// Outcome of reading one shot with its takes.
struct ShotInfoResult
{
    bool ok = false;
    QString error; // the failure's message text when !ok
    Record shot_info;
    RecordList takes_info;
};

// Database side of one shot details view: knows the project folder and data/shots.db, brings an
// older takes table up to date (the starred column), reads a shot with its takes, answers the
// preview-image, starring and shot-order questions. Holds no connection between calls; every
// operation opens and closes its own. GUI thread (the preview lookups are also thread-safe).
// Never creates a missing database.
class ShotDetailsManager final
{
public:
    explicit ShotDetailsManager(const QString& project_path, QObject* shots_table = nullptr);
    Q_DISABLE_COPY_MOVE(ShotDetailsManager)

    const QString& project_path() const { return m_project_path; }
    // <project>/data/shots.db
    const QString& db_path() const { return m_db_path; }
    QObject* shots_table() const { return m_shots_table; }
    std::function<void()> section_refresh_callback;

    // HH:MM:SS:FF with hours 00-23, minutes/seconds 00-59, frames 00-29.
    static bool validate_timecode_format(const QString& timecode);

    // Adds takes.starred (INTEGER DEFAULT 0) when missing; prints its own errors.
    void upgrade_database();

    // Makes `take_id` the starred take of its type of shot `shot_id` (the shot's other takes of
    // that type lose their star) in one transaction; the type is the base image unless given. Only
    // a take of that shot and type can be starred: false with `error` when no row changed, the
    // project is held by another instance, or the database fails ("Error starring take: <error>"
    // printed).
    bool star_take(const QString& take_id, qint64 shot_id, QString* error = nullptr,
                   const QString& take_type = QLatin1String(core::TAKE_BASE_IMAGE));
    // The starred base image of the shot, or no value.
    std::optional<Record> get_starred_base_image(qint64 shot_id);

    // The shot a write goes to: `shot_id` when given (its stored name into `shot_name`), else the
    // one shot bearing `shot_name` or, when none does and the name is a decimal integer, the shot
    // of that id (its stored name into `shot_name`). No value with "Error finding shot: <error>".
    std::optional<qint64> resolve_shot_for_write(std::optional<qint64> shot_id, QString& shot_name,
                                                 QString* error) const;
    // Writes the nine fields of the resolved shot and, when `new_name` differs from `shot_name`,
    // renames it, in one transaction after the own-write check. Once committed `shot_id` holds the
    // shot and, after a rename, `shot_name` the new name and the mapping the new entry. False with
    // the failure's text in `error`.
    bool save_fields(std::optional<qint64>& shot_id, QString& shot_name, const QString& new_name,
                     const core::ShotFields& fields, QString* error);
    // Moves the shot (by id, else the one shot bearing the name) to order number `target`, shifting
    // the shots in between, in one transaction after the own-write check. False with the failure's
    // text in `error`.
    bool move_shot(std::optional<qint64> shot_id, const QString& shot_name, qint64 target, QString* error);

    // The one shot bearing exactly `shot_name`; no value with `error` (none, several, or a
    // database failure).
    std::optional<qint64> resolve_shot_name(const QString& shot_name, QString* error) const;

    // Looks the shot up by name, then (when the name is a decimal integer) by shot_id.
    ShotInfoResult get_shot_info(const QString& shot_name);
    // Looks the shot up by its shot_id only.
    ShotInfoResult get_shot_info_by_id(qint64 shot_id);

    static bool is_valid_image_file(const QString& file_path);
    std::optional<QString> _video_sidecar_or_thumbnail(const QString& video_path) const;

    // Shot names ordered by order_number (NULL names as empty text); empty on error.
    QStringList get_all_shots_in_order();
    // (previous, next) shot names around the first shot named `current_shot_name`.
    std::pair<std::optional<QString>, std::optional<QString>>
    get_shot_navigation_info(const QString& current_shot_name);

private:
    QString m_project_path;
    QString m_db_path;
    QObject* m_shots_table = nullptr;
};

} // namespace shots
