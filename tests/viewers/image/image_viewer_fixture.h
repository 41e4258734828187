#pragma once

// Shared set-up of the image viewer tests: no application config.json, an empty settings store,
// and no viewer left open afterwards.

#include "core/base/app_paths.h"
#include "core/config/app_config.h"
#include "tests/support/wait_until.h"
#include "viewers/image/FloatingImageViewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace viewer_testing
{

// Each test starts without config.json and with an empty settings store, and leaves no viewer.
class ViewerTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        viewers::FloatingImageViewer::close_viewer();
        flush_deletes();
        reset();
    }

    static void reset()
    {
        QFile::remove(core::app_config_path());
        viewers::IMAGE_VIEWER_STORE.open()->clear();
    }

    // Runs the deferred deletions (a closed viewer deletes itself later).
    static void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static void write_config(const QByteArray& bytes)
    {
        QFile file(core::app_config_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static QByteArray read_config()
    {
        QFile file(core::app_config_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Waits until the viewer's picture has been decoded and shown, or refused. The decode runs at the
    // window's priority, sharing a busy machine's cores with everything else there; a picture at the
    // pixel bound may then take a minute or more.
    static void wait_for_load(viewers::FloatingImageViewer* viewer)
    {
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(testing_support::wait_until([viewer] { return !viewer->is_loading(); }, 240000));
    }

    // load_image, then the wait for its picture; the result of load_image.
    static bool load_and_wait(viewers::FloatingImageViewer* viewer, const QString& path)
    {
        const bool started = viewer->load_image(path);
        wait_for_load(viewer);
        return started;
    }

    // Closes the open viewer as its close button would and lets it go.
    static void close_and_forget()
    {
        viewers::FloatingImageViewer::close_viewer();
        flush_deletes();
    }
};

} // namespace viewer_testing
