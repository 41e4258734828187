#include "app/startup/components.h"
#include "app/startup/registration.h"
#include "app/startup/startup.h"
#include "app/startup/termination_signals.h"

#include "core/base/process_end.h"
#include "core/base/thread_priority.h"
#include "core/logging/logging_manager.h"
#include "core/logging/qt_message_log.h"
#include "ui/theme/theme_catalogue.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <malloc.h>
#include <unistd.h>

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Blocks of a MiB and more (decoded pictures, video frames) are mapped for themselves and go
    // back to the system when freed. Left to glibc's moving threshold they soon come from the
    // arenas of the many worker threads instead, which keep what was freed: a first open of a
    // project of 50 real pictures and videos then peaked about 200 MB higher.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // Qt WebEngine (the 3D viewer) refuses to start as root with its sandbox on; ordinary users keep it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Qt's own warnings go into the boot log (and the open project's log) as well, from the
    // application object's first to its last.
    const core::QtMessageLog qt_messages;
    // Those raised before the run's separator (the application object's own, say) follow it.
    core::hold_boot_records_until_separator();
    // The one application object of the process; every later step takes QApplication::instance().
    QApplication application(argc, argv);
    // Before any background work: the threads of the pools the window waits on are made from this
    // thread, so that none of them is ever made by a lowered worker and inherits its priority.
    core::start_window_threads();
    try {
        // A logout or Ctrl+C closes the open windows the normal way, the main window included.
        app::TerminationSignals termination;
        QObject::connect(&termination, &app::TerminationSignals::termination_requested, &application,
                         &app::request_termination);

        // The theme manager is part of every run: its stylesheet generator is settled first, once,
        // with its console line, before any optional component is looked for.
        ui::stylesheet_generator_available();
        app::Components& record = app::components();
        app::register_components(record);
        record.probe();
        const int code = app::run_startup_sequence();
        core::release_held_boot_records(); // a run that ended before its separator keeps them too
        // The window is gone: background work gets a moment to end at its cancel checks, and work
        // inside a call that cannot be stopped is not waited for (the process ends at once).
        return core::finish_process(code);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        core::release_held_boot_records();
        return core::finish_process(1);
    }
}
