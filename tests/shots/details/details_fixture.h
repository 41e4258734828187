#pragma once

#include "core/base/database.h"
#include "core/store/project_db.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <optional>

// A temporary project with its database, and small helpers to fill it.
namespace details_testing
{

class Project
{
public:
    Project()
    {
        m_dir.make_layout();
        EXPECT_TRUE(core::init_project_db(m_dir.path()));
    }

    const testing_support::TempProject& dir() const { return m_dir; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& rel) const { return m_dir.file(rel); }
    QString db_path() const { return core::project_db_path(m_dir.path()); }

    SQLite::Database db() const { return SQLite::Database(db_path().toStdString(), SQLite::OPEN_READWRITE); }

    qint64 add_shot(const QString& name, std::optional<qint64> order, const QString& description = QString()) const
    {
        SQLite::Database d = db();
        SQLite::Statement insert(d, "INSERT INTO shots (order_number, shot_name, section, description, image_prompt, "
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
        SQLite::Statement insert(d, "INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, take_id.toStdString());
        insert.bind(2, static_cast<int64_t>(shot_id));
        insert.bind(3, type.toStdString());
        insert.bind(4, file_path.toStdString());
        insert.bind(5, starred);
        insert.exec();
    }

    QString shot_text(qint64 shot_id, const char* column) const
    {
        SQLite::Database d = db();
        SQLite::Statement q(d, std::string("SELECT ") + column + " FROM shots WHERE shot_id = ?");
        q.bind(1, static_cast<int64_t>(shot_id));
        if (!q.executeStep()) {
            return QStringLiteral("<missing>");
        }
        return q.getColumn(0).isNull() ? QStringLiteral("<null>") : QString::fromStdString(q.getColumn(0).getString());
    }

    int take_starred(const QString& take_id) const
    {
        SQLite::Database d = db();
        SQLite::Statement q(d, "SELECT starred FROM takes WHERE take_id = ?");
        q.bind(1, take_id.toStdString());
        return q.executeStep() ? q.getColumn(0).getInt() : -1;
    }

    // A PNG of the given size at `rel`.
    void write_png(const QString& rel, int w = 40, int h = 30) const
    {
        testing_support::write_png(m_dir.file(rel), w, h);
    }

private:
    testing_support::TempProject m_dir;
};

using testing_support::make_test_video;

using testing_support::lock_by_other_instance;

} // namespace details_testing
