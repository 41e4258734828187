#pragma once

#include "core/store/take_store.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace SQLite
{
class Database;
}

// Placeholder takes: empty take files in a shot's media folder media/<shot_id>/ with their takes
// rows, and the record of what one operation made on disk so that a failure can take it back.
namespace core
{

// One take file and its row. The take id is make_take_id(shot_id, take_type, id_name), where an
// empty id_name stands for the file name without its extension.
struct PlaceholderTake
{
    QString file_name;
    QString take_type;
    bool starred = false;
    QString id_name{};
};

// The first takes of a new shot: base_01.png (base_image), video_01.mp4 (final_video),
// video_01.png (video_workflow); the base image starred when asked.
std::vector<PlaceholderTake> first_placeholder_takes(bool star_base_image);

// What one operation made on disk, so that a failure can take exactly that back.
class CreatedMedia final
{
public:
    void add_folder(const QString& folder) { m_folders << folder; }
    void add_file(const QString& file) { m_files << file; }
    bool empty() const { return m_folders.isEmpty() && m_files.isEmpty(); }
    const QStringList& files() const { return m_files; }

    // Removes the recorded files, then the recorded folders (without following symbolic links),
    // newest first. Returns false when something could not be removed.
    bool remove_all(QString* error = nullptr);
    void forget();

private:
    QStringList m_folders;
    QStringList m_files;
};

// Creates `path` empty when absent (`created` true); an existing file keeps its content and gets
// the current access and modification times. A symbolic link in the file's place is refused, so
// that nothing is created or touched wherever it points. False with `error` on failure.
bool ensure_placeholder_file(const QString& path, bool* created, QString* error);

enum class MediaFolder {
    MustExist,       // a missing media/ fails the operation
    CreateIfMissing, // media/ is made (and recorded) when missing
};

struct PlaceholderOptions
{
    MediaFolder media = MediaFolder::MustExist;
    TakeConflict conflict = TakeConflict::Replace;
    // The created_date of every row; a null text takes a fresh UTC time for each row.
    QString created_date;
};

// Makes media/<shot_id>/ when missing, then each file in it, then the takes rows in the order
// given (file_path "media/<shot_id>/<file>"). media/ must be a folder inside the project, and the
// shot folder and the files are never reached through a symbolic link. Runs on the caller's
// connection (its transaction). Throws std::runtime_error with the failure's text (a database
// failure as the library's exception); what was made before the failure stays recorded in
// `created`.
void create_placeholder_takes(SQLite::Database& db, const QString& project_path, qint64 shot_id,
                              const std::vector<PlaceholderTake>& takes, const PlaceholderOptions& options,
                              CreatedMedia& created);

// create_placeholder_takes() for many shots of one operation (an import): media/ is checked (and
// made) at the first write and taken as it is for the rest, and the takes insert is prepared
// once. The same failures as create_placeholder_takes(), thrown from write(). Lives no longer than
// the connection, the options and `created`.
class PlaceholderWriter final
{
public:
    PlaceholderWriter(SQLite::Database& db, const QString& project_path, const PlaceholderOptions& options,
                      CreatedMedia& created);
    ~PlaceholderWriter();
    Q_DISABLE_COPY_MOVE(PlaceholderWriter)

    void write(qint64 shot_id, const std::vector<PlaceholderTake>& takes);

private:
    const QString m_project_path;
    const PlaceholderOptions& m_options;
    CreatedMedia& m_created;
    TakeInsert m_insert;
    QString m_media; // media/, once checked
};

// What a user-started add of placeholder takes came to. `error` reads "Error creating media
// files: <reason>" (the project held elsewhere, a folder that cannot be made), "Error creating
// file <path>: <reason>" or "Error updating database: <reason>".
struct PlaceholderWrite
{
    bool ok = false;
    QString error;
};

// The add of a take dialog: the own-write check and a connection (open_for_writing), then
// create_placeholder_takes in one immediate transaction (media/ made when missing, a row of the
// same take id replaced); a failure takes back the files and folders it made.
PlaceholderWrite write_placeholder_takes(const QString& project_path, qint64 shot_id,
                                         const std::vector<PlaceholderTake>& takes);

} // namespace core
