#pragma once

#include <QString>

// Inserting one shot, as the add-shot dialog submits it. GUI thread; one connection per insertion.
namespace core
{

// The texts of a new shot as the user typed them (trimmed and defaulted by insert_new_shot).
struct NewShotFields
{
    QString shot_name;
    QString section;
    QString description;
    QString image_prompt;
    QString colour_scheme_image;
    QString video_prompt;
};

// Where the new shot goes relative to the reference order number.
enum class ShotPlacement {
    First,  // an empty project: nothing shifts
    Before, // shots at or after the reference order move up by one
    After,  // shots after the reference order move up by one
};

struct InsertShotResult
{
    bool ok = false;
    qint64 shot_id = 0;
    QString error; // the failure text, shown after "Error adding new shot: "
};

// Inserts one shot in one transaction: the order shift, the shots row, media/<shot_id>/ with
// empty base_01.png, video_01.mp4 and video_01.png and their three takes rows (base image
// starred), then the mapping entry once committed. A failure leaves nothing behind: the
// transaction is rolled back and the folder and files this call created are removed.
// Passes the project's own-write check first. Blank fields take their default texts.
InsertShotResult insert_new_shot(const QString& project_path, const QString& db_path, const NewShotFields& fields,
                                 ShotPlacement placement, qint64 selected_order, qint64 new_order);

} // namespace core
