#pragma once

// Projects for the Videos tab's tests: the fixture project with real videos where a test asks.

#include "core/base/safe_paths.h"
#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"

#include <QFile>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

namespace videos_testing
{

// `count` shots "Shot 1".. of the fixture (each with an empty media/<id>/video_01.mp4, its empty
// companion video_01.png and their takes rows, no video starred).
struct VideoProject
{
    mutable testing_support::TestProject project; // exec() is not const

    explicit VideoProject(int count) : project(count) {}

    qint64 id(int index) const { return project.ids().at(size_t(index)); }
    QString video(qint64 shot_id, const QString& name = QStringLiteral("video_01.mp4")) const
    {
        return core::media_file_path(project.path(), QStringLiteral("media/%1/").arg(shot_id) + name);
    }
    QString take_id(qint64 shot_id, const QString& file = QStringLiteral("video_01.mp4")) const
    {
        return project.text(QStringLiteral("SELECT take_id FROM takes WHERE shot_id = %1 AND file_path = "
                                           "'media/%1/%2'")
                                .arg(shot_id)
                                .arg(file));
    }
    // Puts a real video (made once per size and copied) in place of the shot's placeholder.
    void make_real(qint64 shot_id, QSize size = QSize(64, 48)) const
    {
        const QString made = project.file(QStringLiteral("made_%1x%2.mp4").arg(size.width()).arg(size.height()));
        if (!QFile::exists(made)) {
            ASSERT_TRUE(testing_support::make_test_video(made, size));
        }
        QFile::remove(video(shot_id));
        ASSERT_TRUE(QFile::copy(made, video(shot_id)));
    }
};

} // namespace videos_testing
