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
#include <QWebEnginePage>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// Asks the page for its HTML until an answer satisfies `wanted` (true) or `timeout_ms` passes
// (false); `last` gets the last answer. One request at a time: a new one goes only once the last
// has answered, so that a renderer slowed by a busy machine is not handed a pile of them, each of
// which it serializes the whole page for before the navigation the test waits on can commit. A
// request asked of a page that then finished loading another document may never be answered (the
// document it was asked of is gone): it is given up and asked again of the new one.
inline bool page_html_until(QWebEnginePage& page, const std::function<bool(const QString&)>& wanted, int timeout_ms,
                            QString* last = nullptr)
{
    struct Asked
    {
        bool pending = false;
        bool answered = false;
        int asked_at_load = 0; // the loads finished when the pending request went
        int loads = 0;
        QString html;
    };
    const auto asked = std::make_shared<Asked>();
    QObject watch;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &watch, [asked] { ++asked->loads; });
    const bool found = testing_support::wait_until(
        [&page, &wanted, asked] {
            if (asked->pending && asked->asked_at_load == asked->loads) {
                return false;
            }
            if (!asked->pending && asked->answered && wanted(asked->html)) {
                return true;
            }
            asked->pending = true;
            asked->asked_at_load = asked->loads;
            const int request_load = asked->loads;
            page.toHtml([asked, request_load](const QString& html) {
                if (request_load != asked->asked_at_load) {
                    return; // a request given up since
                }
                asked->html = html;
                asked->answered = true;
                asked->pending = false;
            });
            return false;
        },
        timeout_ms);
    if (last) {
        *last = asked->html;
    }
    return found;
}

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
