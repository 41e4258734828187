#pragma once

#include "tests/support/TempProject.h"

#include <QList>
#include <QString>

#include <vector>

namespace testing_support
{

// One shot of a fixture project.
struct FixtureShot
{
    QString name;
    QString section;
    int order_number = 0; // 0: its position in the list, from 1
};

struct ProjectFixtureOptions
{
    bool with_takes = true; // media/<shot_id>/ with empty base_01.png, video_01.mp4, video_01.png and their takes rows
    bool star_base_image = true; // the base image take starred, as the add-shot dialog does
    bool with_mapping = true;    // data/shot_name_mapping.json with one entry per shot
};

// Makes a real project inside `project`: the folder layout and empty project log
// (create_project_structure), data/shots.db (init_project_db), project_config.json ("{}" unless
// one is there), the given shots with their placeholder takes, and the mapping file. Returns the
// shot ids in list order. Fails the current test (ADD_FAILURE) when a step fails.
std::vector<qint64> make_project(const TempProject& project, const QList<FixtureShot>& shots,
                                 const ProjectFixtureOptions& options = {});

// The same with `shot_count` shots named "Shot 1", "Shot 2", ... in section "Intro" (first
// half) and "Main" (the rest).
std::vector<qint64> make_project(const TempProject& project, int shot_count = 0,
                                 const ProjectFixtureOptions& options = {});

// Writes a lock file naming another owner on another host, so the own-write check refuses every
// write to the project.
void lock_by_other_instance(const QString& project_path);

} // namespace testing_support
