#pragma once

#include "core/base/safe_paths.h"
#include "storyboard/gallery/ImageStoryboardWidget.h"
#include "tests/storyboard/metadata/metadata_fixtures.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The Images tab's test project.
namespace gallery_testing
{

// `count` shots "Shot 1".. ("Intro" the first half, "Main" the rest), each with its starred
// base_01.png a real picture of 40 x 30.
struct GalleryProject
{
    testing_support::TempProject project;
    std::vector<qint64> ids;

    explicit GalleryProject(int count)
    {
        ids = testing_support::make_project(project, count);
        for (const qint64 id : ids) {
            storyboard_testing::write_image(image(id), 40, 30);
        }
    }
    QString image(qint64 id, const QString& name = QStringLiteral("base_01.png")) const
    {
        return core::media_file_path(project.path(), QStringLiteral("media/%1/").arg(id) + name);
    }
    std::unique_ptr<storyboard::ImageStoryboardWidget> page(ui::FloatingViewers viewers = {}) const
    {
        return std::make_unique<storyboard::ImageStoryboardWidget>(project.path(), QStringLiteral("All Sections"),
                                                                   nullptr, std::move(viewers));
    }
};

} // namespace gallery_testing
