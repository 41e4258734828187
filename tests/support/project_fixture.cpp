#include "tests/support/project_fixture.h"

#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/base/json_file.h"
#include "core/base/take_id.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/project_db.h"
#include "core/store/project_layout.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace testing_support
{

std::vector<qint64> make_project(const TempProject& project, const QList<FixtureShot>& shots,
                                 const ProjectFixtureOptions& options)
{
    std::vector<qint64> ids;
    const QString root = project.path();
    if (!core::create_project_structure(root) || !core::init_project_db(root)) {
        ADD_FAILURE() << "could not create the fixture project in " << root.toStdString();
        return ids;
    }
    if (!project.exists(QStringLiteral("project_config.json"))) {
        project.write(QStringLiteral("project_config.json"), "{}");
    }
    try {
        auto db = core::open_database(core::project_db_path(root), core::DbOpen::ReadWrite);
        if (!db) {
            ADD_FAILURE() << "could not open the fixture database";
            return ids;
        }
        SQLite::Transaction transaction(*db);
        SQLite::Statement insert_shot(*db, "INSERT INTO shots (order_number, shot_name, section) VALUES (?, ?, ?)");
        SQLite::Statement insert_take(*db, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) "
                                           "VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < shots.size(); ++i) {
            const FixtureShot& shot = shots.at(i);
            insert_shot.bind(1, shot.order_number > 0 ? shot.order_number : i + 1);
            core::bind_text(insert_shot, 2, shot.name);
            core::bind_text(insert_shot, 3, shot.section);
            insert_shot.exec();
            insert_shot.reset();
            const qint64 id = db->getLastInsertRowid();
            ids.push_back(id);
            if (!options.with_takes) {
                continue;
            }
            const QString folder = QStringLiteral("media/%1").arg(id);
            project.mkdir(folder);
            const struct
            {
                const char* type;
                const char* file;
                const char* stem;
                bool starred;
            } takes[] = {
                {"base_image", "base_01.png", "base_01", options.star_base_image},
                {"final_video", "video_01.mp4", "video_01", false},
                {"video_workflow", "video_01.png", "video_01", false},
            };
            for (const auto& take : takes) {
                const QString rel = folder + QLatin1Char('/') + QLatin1String(take.file);
                project.write(rel, QByteArray());
                core::bind_text(insert_take, 1,
                                core::make_take_id(id, QLatin1String(take.type), QLatin1String(take.stem)));
                insert_take.bind(2, static_cast<int64_t>(id));
                insert_take.bind(3, take.type);
                core::bind_text(insert_take, 4, rel);
                insert_take.bind(5, take.starred ? 1 : 0);
                insert_take.exec();
                insert_take.reset();
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "fixture database: " << e.what();
        return ids;
    }
    if (options.with_mapping) {
        std::vector<std::pair<qint64, QString>> entries;
        for (int i = 0; i < shots.size() && i < static_cast<int>(ids.size()); ++i) {
            entries.emplace_back(ids[i], shots.at(i).name);
        }
        if (!core::ShotNameMapping(root).add_entries(entries)) {
            ADD_FAILURE() << "could not write the fixture mapping file";
        }
    }
    return ids;
}

std::vector<qint64> make_project(const TempProject& project, int shot_count, const ProjectFixtureOptions& options)
{
    QList<FixtureShot> shots;
    for (int i = 1; i <= shot_count; ++i) {
        FixtureShot shot;
        shot.name = QStringLiteral("Shot %1").arg(i);
        shot.section = i <= (shot_count + 1) / 2 ? QStringLiteral("Intro") : QStringLiteral("Main");
        shots.append(shot);
    }
    return make_project(project, shots, options);
}

void lock_by_other_instance(const QString& project_path)
{
    QFile lock(QDir(project_path).filePath(QStringLiteral(".zepra_lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(R"({"locked": true, "locked_by": "someone@elsewhere-host-x", "locked_at": "2026-01-01T10:00:00+00:00",)"
               R"( "project_path": "/x", "process_id": 1, "expires_at": "2099-01-01T10:00:00+00:00"})");
}

} // namespace testing_support
