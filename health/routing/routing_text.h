#pragma once

#include "health/analysis/routing_record.h"

#include <QString>

// Texts of the Routing page's rows.
namespace health::routing_text
{

// Every letter that begins the text or follows a character that is not a letter becomes upper
// case, every other letter lower case ("orphaned_files" gives "Orphaned_Files").
QString title_case(const QString& text);

// The numeric order key of an id: its whole-number value when its text form consists of the digits
// 0 to 9 only, otherwise 999999.
qint64 id_order_key(const Value& id);

// The file name of a stored path: its last non-empty component, "/" and "\" both separating.
QString file_name_of(const QString& path);

// The shot rows of an analysis result as the shots category shows them once opened: how many are
// healthy (the shot's folder is there, holds no file that no take names, and every take of the
// shot was found) and, for the others, why they are errors.
struct ShotRows
{
    qint64 healthy = 0;
    qint64 missing_folders = 0;     // a shot without its folder
    qint64 with_orphaned_files = 0; // a folder holding a file that no take names
    qint64 without_shot = 0;        // a folder without its shot
    qint64 with_take_errors = 0;    // a shot whose folder is sound but a take of it is not
};
// Counted from the result's shots and takes sections; where a section has no items (only its
// counts), its counts stand: valid_count for the healthy rows, missing_count for the missing folders.
ShotRows shot_rows(const Value& results);

} // namespace health::routing_text
