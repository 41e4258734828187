#pragma once

#include "app/startup/components.h"
#include "app/startup/startup_state.h"
#include "app/window/main_window.h"
#include "tests/app/window/fake_pages.h"
#include "tests/app/window/window_access.h"
#include "tests/support/TempProject.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace window_test
{

// A project folder, a component registry of fakes and a start-up state for a main window,
// recording what the window asks of them.
struct FakeWorld
{
    FakeWorld();
    Q_DISABLE_COPY_MOVE(FakeWorld)

    testing_support::TempProject project;
    QStringList boot;           // "MSG: <text>" and "ERR: <text>" in call order
    QStringList saved_sections; // every section saved
    QString stored_section = QStringLiteral("All Sections");
    QStringList db_sections{QStringLiteral("Intro"), QStringLiteral("Act 1"), QStringLiteral("Archived"),
                            QStringLiteral("Sequences")};
    bool sections_throw = false;
    QStringList calls; // lock and mapping calls in order
    bool sync_result = true;
    bool sync_throws = false;
    bool lock_own = true;

    QPointer<FakeShotsPage> shots;
    QPointer<FakeStoryboard> images;
    QPointer<FakeStoryboard> videos;

    // Every component the window reads registered with a fake (fake pages on all eight tabs);
    // the File menu, the project browser, the export manager and the shortcuts are missing.
    // Not probed yet: a test changes or marks entries first.
    app::Components fake_components();
    // Probes a registry without printing its probe lines; without the database component the
    // section list comes from a fake of start-up's fallback (the database's own sections). A
    // test that sets fallbacks of its own does so afterwards.
    app::Components& probe(app::Components& registry);

    // The registry, start-up state (this project) and boot log (recording into `boot`) that
    // make_window() gives the window.
    app::Components registry;
    app::StartupState state;
    core::BootLog boot_log;

    // A window reading `registry` (probed first when it was not), or the given one, which must
    // outlive the window.
    std::unique_ptr<app::ZEPRAMainWindow> make_window();
    std::unique_ptr<app::ZEPRAMainWindow> make_window(app::Components& registry);
};

// Puts the shipped icon files into the application folder of the test run.
void install_icons();
void remove_icons();

int tab_index(app::ZEPRAMainWindow& window, const QString& text);

// The window's inner parts for a test.
inline app::ZEPRAMainWindowTestAccess peek(app::ZEPRAMainWindow& window)
{
    return {window};
}
inline app::ZEPRAMainWindowTestAccess peek(const app::ZEPRAMainWindow& window)
{
    return {const_cast<app::ZEPRAMainWindow&>(window)};
}

} // namespace window_test
