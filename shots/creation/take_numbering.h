#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace SQLite
{
class Database;
}

// Numbered placeholder takes: base_NN.png, video_NN.png and video_NN.mp4 with their takes rows.
namespace shots
{

// The take id of a file: uuid5 (DNS) of "<shot_id>_<take_type>_<filename without extension>".
QString generate_uuid_take_id(qint64 shot_id, const QString& take_type, const QString& filename);

// The take number zero-padded to at least two digits (7 -> "07", 100 -> "100").
QString take_number_text(int number);

// The number a take file name carries: the last "_" part of the name without its last extension,
// when there are at least two parts and it is all digits; no value otherwise.
std::optional<int> take_number_of_file(const QString& file_path);

struct LatestTakeNumbers
{
    int base_image = 0;
    int final_video = 0;
};

// The highest numbers the shot's base_image and final_video rows use. With a shot id the rows of
// that id; without one the rows of the shots named `shot_name`. Fails (no value, `error` set) when
// a listed file is absent: "File not found: <full path>. Please check file integrity.", or when a
// query fails.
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
AddTakesResult add_placeholder_takes(const QString& project_path, const QString& db_path,
                                     std::optional<qint64> shot_id, const QString& shot_name, int count);

} // namespace shots
