#pragma once

// Shared set-up of the 3D viewer tests: a project with a model in an asset folder, a fresh
// settings store and application config.json, and the viewer closed afterwards.

#include "core/base/app_paths.h"
#include "core/config/app_config.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/model/mesh_files.h"
#include "tests/viewers/model/model_reader_setup.h"
#include "viewers/model/Floating3DViewer.h"
#include "viewers/model/elided_label.h"
#include "viewers/model/model_mesh.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

class ViewerTest : public ::testing::Test
{
protected:
    ViewerTest()
    {
        testing_support::make_project(project, 0);
        viewers::MODEL_VIEWER_STORE.open()->clear();
        QFile::remove(core::app_config_path());
    }
    ~ViewerTest() override
    {
        viewers::Floating3DViewer::close_viewer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // media/characters/Hero/hero.obj: a cube.
    QString hero_model() const
    {
        const QString path = project.file("media/characters/Hero/hero.obj");
        EXPECT_TRUE(mesh_files::write_cube_obj(path));
        return path;
    }

    // Loads the model and waits until the viewer shows it.
    static bool view_and_wait(const QString& model, const QString& project_path)
    {
        if (!viewers::Floating3DViewer::view_model(model, project_path)) {
            return false;
        }
        viewers::Floating3DViewer* viewer = viewers::Floating3DViewer::get_instance();
        return viewer && testing_support::wait_until([viewer] { return !viewer->is_loading(); }, 60000) &&
               viewer->current_model_path() == model;
    }

    testing_support::TempProject project;
};
