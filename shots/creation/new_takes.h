#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace SQLite
{
class Database;
}

// The Shots page's add of new takes: base_NN.png, video_NN.png and video_NN.mp4 with their takes
// rows, numbered by the shared take numbering (core/store/take_numbering.h).
namespace shots
{

// The take id of a file: uuid5 (DNS) of "<shot_id>_<take_type>_<filename without extension>".
QString generate_uuid_take_id(qint64 shot_id, const QString& take_type, const QString& filename);

struct LatestTakeNumbers
{
    int base_image = 0;
    int final_video = 0;
};

// The numbers the shot's new base images and videos follow (core::latest_take_number: every row
// of the kind and every numbered file of the shot's folder). Without a shot id, the rows of the
// shots named `shot_name`. Fails (no value, `error` set) when a listed file is absent: "File not
// found: <full path>. Please check file integrity.", or when a query fails.
std::optional<LatestTakeNumbers> get_latest_take_numbers(SQLite::Database& db, const QString& project_path,
                                                         std::optional<qint64> shot_id, const QString& shot_name,
                                                         QString* error);

struct AddTakesResult
{
    bool ok = false;
    QString error;             // shown after "Error adding new takes: "
    QStringList created_files; // full paths, in creation order
};

// Adds `count` new takes (base image, video workflow image, final video each) after the highest
// numbers in use, all rows in one transaction. Passes the project's own-write check first.
AddTakesResult add_placeholder_takes(const QString& project_path, const QString& db_path, std::optional<qint64> shot_id,
                                     const QString& shot_name, int count);

} // namespace shots
