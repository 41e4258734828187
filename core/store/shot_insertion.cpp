/*
 * Turns the typed texts of one shot into a database row with placeholder media, as a unit that
 * either stands completely or is taken back. The texts are trimmed and defaulted before the
 * database is opened; the order shift, the row and the takes then share one transaction. Files are
 * not covered by a rollback, so they are recorded in `created` and removed by hand on failure. The
 * name mapping comes last, since it must describe a committed shot.
 */
#include "core/store/shot_insertion.h"

#include "core/base/clock.h"
#include "core/base/error_text.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/placeholder_takes.h"
#include "core/store/shot_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{

namespace
{

// " Intro " gives "Intro", while an empty or all-blank text gives the fallback.
QString or_default(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

InsertShotResult insert_new_shot(const QString& project_path, const QString& db_path, const NewShotFields& fields,
                                 ShotPlacement placement, qint64 selected_order, qint64 new_order)
{
    InsertShotResult result;
    const QString name = fields.shot_name.trimmed();
    if (name.isEmpty()) {
        result.error = QStringLiteral("Please enter a shot name.");
        return result;
    }
    NewShot shot;
    shot.order_number = new_order;
    shot.shot_name = name;
    shot.fields.section = or_default(fields.section, QStringLiteral("Section X"));
    shot.fields.description = or_default(fields.description, QString(QStringLiteral("Description for ") + name));
    shot.fields.image_prompt =
        or_default(fields.image_prompt, QString(QStringLiteral("Image prompt for base image for ") + name));
    shot.fields.colour_scheme_image =
        or_default(fields.colour_scheme_image, QStringLiteral("Add a 60:30:10 ratio color scheme"));
    shot.fields.video_prompt = or_default(fields.video_prompt, QString(QStringLiteral("Video prompt for ") + name));
    shot.fields.time_of_day = QStringLiteral("default time of day");
    shot.fields.location = QStringLiteral("default location");
    shot.fields.country = QStringLiteral("default country");
    shot.fields.year = QStringLiteral("default year");
    shot.created_date = clock::utc_iso_micros();

    QString open_error;
    auto db = open_for_writing(project_path, db_path, &open_error);
    if (!db) {
        result.error = open_error;
        return result;
    }
    // Declared outside the try block so that the handler can still reach the list of files.
    CreatedMedia created;
    try {
        ImmediateTransaction transaction(*db);
        // With orders 1, 2, 3 and 2 selected, Before moves 2 and 3 to 3 and 4, and After moves
        // only 3 to 4. The caller's new_order has to match the gap: 2 or 3 here.
        if (placement != ShotPlacement::First) {
            make_room_in_order(*db, selected_order,
                               placement == ShotPlacement::After ? OrderShift::After : OrderShift::AtOrAfter);
        }
        const qint64 shot_id = insert_shot(*db, shot);
        // media/ itself is not made here: a project without it fails the insert.
        create_placeholder_takes(*db, project_path, shot_id, first_placeholder_takes(true), PlaceholderOptions{},
                                 created);
        // The id is handed out only after the commit, so a failed insertion reports 0.
        transaction.commit();
        result.shot_id = shot_id;
    } catch (const std::exception& e) {
        // The transaction has rolled back; take back the folder and files made for the discarded row.
        created.remove_all();
        result.error = error_text(e);
        return result;
    }
    db.reset();
    // The mapping follows the committed row; a failure there is printed by the mapping itself.
    ShotNameMapping(project_path).update_mapping(result.shot_id, name);
    result.ok = true;
    return result;
}

} // namespace core
