#pragma once

// The project of the media benchmarks: numbered shots, each with its files under media/<shot id>/
// written at the sizes given and, where a take type is given, a take that names the file. Built in
// one transaction; the benchmark adds what else it needs (assets, stray folders) afterwards.
//
//     bench_project::build_shot_media(root, 2000, [](int id) {
//         return std::vector<bench_project::MediaFile>{{"base_image", "base_01.png", 2048},
//                                                      {nullptr, "thumbnails/base_01_thumbnail.png", 64}};
//     });

#include "core/base/database.h"
#include "core/base/external_program.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <utility>
#include <vector>

namespace bench_project
{

// Writes `bytes` bytes of 'x', making the folders above the file first.
inline void write_file(const QString& path, int bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(bytes, 'x'));
    }
}

// One file in a shot's folder.
struct MediaFile
{
    const char* take_type; // the take that names the file; nullptr: no take does
    QString name;          // inside the shot's folder, e.g. "thumbnails/base_01_thumbnail.png"
    int bytes;             // -1: the take's file is missing
};

// Creates the project structure and database in `root`, then shots 1 to `shots` ("Shot <id>",
// ordered by id, in `section` when one is given) with the files `files_of(id)`; a take's id is
// "<shot id>_<file name>".
inline void build_shot_media(const QString& root, int shots, const std::function<std::vector<MediaFile>(int)>& files_of,
                             const char* section = nullptr)
{
    core::create_project_structure(root);
    core::init_project_db(root);
    auto db = core::open_database(core::project_db_path(root));
    SQLite::Transaction transaction(*db);
    SQLite::Statement shot(*db, "INSERT INTO shots (shot_id, order_number, shot_name, section) VALUES (?, ?, ?, ?)");
    SQLite::Statement take(*db, "INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES (?, ?, ?, ?)");
    for (int id = 1; id <= shots; ++id) {
        shot.bind(1, id);
        shot.bind(2, id);
        shot.bind(3, QStringLiteral("Shot %1").arg(id).toStdString());
        if (section) {
            shot.bind(4, section);
        } else {
            shot.bind(4);
        }
        shot.exec();
        shot.reset();
        const QString folder = QStringLiteral("media/%1/").arg(id);
        for (const MediaFile& file : files_of(id)) {
            const QString rel = folder + file.name;
            if (file.bytes >= 0) {
                write_file(QDir(root).filePath(rel), file.bytes);
            }
            if (file.take_type) {
                take.bind(1, QStringLiteral("%1_%2").arg(id).arg(file.name).toStdString());
                take.bind(2, id);
                take.bind(3, file.take_type);
                take.bind(4, rel.toStdString());
                take.exec();
                take.reset();
            }
        }
    }
    transaction.commit();
}

// A project as a user opens it in the program: shots 1 to `shots` (build_shot_media), each with a
// copy of the real pictures `base_png` (its base image) and `workflow_png` (its video's workflow
// image) and of the real `video` (its final video), none of them starred, and the
// project_config.json that start-up's configuration check asks for besides the folders and the
// database.
inline void build_real_media_project(const QString& root, int shots, const QString& base_png,
                                     const QString& workflow_png, const QString& video)
{
    build_shot_media(root, shots, [](int) {
        return std::vector<MediaFile>{{"base_image", QStringLiteral("base_01.png"), 0},
                                      {"final_video", QStringLiteral("video_01.mp4"), 0},
                                      {"video_workflow", QStringLiteral("video_01.png"), 0}};
    });
    for (int id = 1; id <= shots; ++id) {
        const QDir shot(QDir(root).filePath(QStringLiteral("media/%1").arg(id)));
        for (const auto& [from, name] : {std::pair{base_png, "base_01.png"}, std::pair{video, "video_01.mp4"},
                                         std::pair{workflow_png, "video_01.png"}}) {
            QFile::remove(shot.filePath(QLatin1String(name)));
            QFile::copy(from, shot.filePath(QLatin1String(name)));
        }
    }
    QFile settings(QDir(root).filePath(QStringLiteral("project_config.json")));
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write("{\n    \"last_selected_workflow\": \"\"\n}");
    }
}

// The floor of the media benchmarks, one round: the media tree listed with `find -printf` (path,
// size, status-change time) and all takes read in one SELECT. Returns the bytes and rows read.
inline qint64 find_printf_and_select_takes(const QString& find, const QString& root)
{
    const core::ProgramRun run = core::run_program(find, {QDir(root).filePath(QStringLiteral("media")),
                                                          QStringLiteral("-printf"), QStringLiteral("%p %s %C@\\n")});
    auto db = core::open_database(core::project_db_path(root), core::DbOpen::ReadOnly);
    SQLite::Statement query(*db, "SELECT * FROM takes");
    qint64 rows = 0;
    while (query.executeStep()) {
        ++rows;
    }
    return rows + run.standard_output.size();
}

// Stars (1) or unstars (0) every base image and final video of the project, as a project whose
// shots came from a CSV file has none starred.
inline void set_stars(const QString& project, int starred)
{
    auto db = core::open_database(core::project_db_path(project));
    SQLite::Statement update(*db, "UPDATE takes SET starred = ? WHERE take_type IN ('base_image', 'final_video')");
    update.bind(1, starred);
    update.exec();
}

} // namespace bench_project
