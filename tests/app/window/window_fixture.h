#pragma once

#include "app/window/main_window.h"
#include "app/window/window_services.h"
#include "tests/app/window/fake_pages.h"
#include "tests/support/TempProject.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace window_test
{

// A project folder and fake services for a main window, recording what the window asks of them.
struct FakeWorld
{
    FakeWorld();

    testing_support::TempProject project;
    QStringList boot;             // "MSG: <text>" and "ERR: <text>" in call order
    QStringList saved_sections;   // every section saved
    QString stored_section = QStringLiteral("All Sections");
    QStringList db_sections{QStringLiteral("Intro"), QStringLiteral("Act 1"), QStringLiteral("Archived"),
                            QStringLiteral("Sequences")};
    bool sections_throw = false;
    QStringList calls;            // lock and mapping calls in order
    bool sync_result = true;
    bool sync_throws = false;
    bool lock_own = true;

    QPointer<FakeShotsPage> shots;
    QPointer<FakeStoryboard> images;
    QPointer<FakeStoryboard> videos;

    // Every service present, with fake pages on all eight tabs.
    app::WindowServices services();
    std::unique_ptr<app::ZEPRAMainWindow> make_window();
    std::unique_ptr<app::ZEPRAMainWindow> make_window(const app::WindowServices& services);
};

// Puts the shipped icon files into the application folder of the test run.
void install_icons();
void remove_icons();

int tab_index(app::ZEPRAMainWindow& window, const QString& text);

} // namespace window_test
