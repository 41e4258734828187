#pragma once

#include "core/base/database.h"
#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"

#include <QString>

#include <gtest/gtest.h>

// A project of two shots for the video takes window and its dialogs.
namespace video_takes_testing
{

// Shot "Hero" (section "Act 1", id `shot`) and "Other" (id `other`), without placeholder takes.
struct VideoTakesProject
{
    testing_support::TestProject project{
        QList<testing_support::FixtureShot>{{QStringLiteral("Hero"), QStringLiteral("Act 1")},
                                            {QStringLiteral("Other"), QStringLiteral("Act 2")}},
        no_takes()};
    qint64 shot = project.ids().at(0);
    qint64 other = project.ids().at(1);

    static testing_support::ProjectFixtureOptions no_takes()
    {
        testing_support::ProjectFixtureOptions options;
        options.with_takes = false;
        return options;
    }

    QString relative(const QString& file_name, std::optional<qint64> shot_id = std::nullopt) const
    {
        return QStringLiteral("media/%1/%2").arg(shot_id.value_or(shot)).arg(file_name);
    }
    QString file(const QString& file_name) const { return project.file(relative(file_name)); }

    // A final_video row with the given id for media/<shot>/<file_name>, its file written with
    // `bytes` (none: no file).
    void add_video_row(const QString& take_id, const QString& file_name, const std::optional<QByteArray>& bytes,
                       int starred = 0, std::optional<qint64> shot_id = std::nullopt)
    {
        const QString path = relative(file_name, shot_id);
        if (bytes) {
            project.write(path, *bytes);
        }
        project.exec(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path, starred) VALUES "
                                    "('%1', %2, 'final_video', '%3', %4)")
                         .arg(take_id)
                         .arg(shot_id.value_or(shot))
                         .arg(path)
                         .arg(starred));
    }
};

} // namespace video_takes_testing
