#pragma once

#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <optional>

// The support builder's project with the rows the shot editor tests use: shots with every field
// filled, takes with their own ids, and a connection to the database.
namespace details_testing
{

// How long a test waits for a preview that the editor makes below the GUI thread's priority (a
// video's first frame read by a lowered thread, a decode): on a machine whose every core is busy it
// gets a small share of one, so the bound only catches a preview that never comes.
inline constexpr int LOWERED_PREVIEW_WAIT_MS = 240000;

class Project : public testing_support::TestProject
{
public:
    SQLite::Database db() const { return SQLite::Database(db_path().toStdString(), SQLite::OPEN_READWRITE); }

    // A shot in section Intro with every field filled ("prompt", "blue", "dawn", ...).
    qint64 add_shot(const QString& name, std::optional<qint64> order, const QString& description = QString()) const
    {
        SQLite::Database d = db();
        SQLite::Statement insert(d,
                                 "INSERT INTO shots (order_number, shot_name, section, description, image_prompt, "
                                 "colour_scheme_image, time_of_day, location, country, year, video_prompt) "
                                 "VALUES (?, ?, 'Intro', ?, 'prompt', 'blue', 'dawn', 'harbour', 'NL', '1920', 'vp')");
        if (order) {
            insert.bind(1, static_cast<int64_t>(*order));
        } else {
            insert.bind(1);
        }
        insert.bind(2, name.toStdString());
        insert.bind(3, description.toStdString());
        insert.exec();
        return d.getLastInsertRowid();
    }

    void add_take(const QString& take_id, qint64 shot_id, const QString& type, const QString& file_path,
                  int starred = 0) const
    {
        SQLite::Database d = db();
        SQLite::Statement insert(
            d, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, take_id.toStdString());
        insert.bind(2, static_cast<int64_t>(shot_id));
        insert.bind(3, type.toStdString());
        insert.bind(4, file_path.toStdString());
        insert.bind(5, starred);
        insert.exec();
    }
};

using testing_support::lock_by_other_instance;
using testing_support::make_test_video;

} // namespace details_testing
