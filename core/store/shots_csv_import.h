#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// The shots CSV file of a new project: checking its columns and rows, and importing it into a
// freshly created project (shots rows, mapping entries, media folders with placeholder takes).
// Neither function shows a dialog; both write their remarks to the console.
namespace core
{

// The required columns, in the order of messages and of the insert.
QStringList shots_csv_columns();

// The verdict (true when every check passes) and the message for the user. `project_path` is
// accepted and not used. Never writes anything.
std::pair<bool, QString> validate_csv_columns(const QString& csv_file, const QString& project_path = QString());

// Imports every data row into <project_path>/data/shots.db in one transaction; for every shot
// with a non-blank name creates media/<shot_id>/ with base_01.png, video_01.mp4, video_01.png and
// their takes rows. The mapping file is written once, after the commit. True when committed.
// The database must already exist (it is never created here).
bool populate_database_from_csv(const QString& csv_file, const QString& project_path);

} // namespace core
