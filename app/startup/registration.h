#pragma once

namespace app
{

class Components;

// The explicit registration list: every optional component that is part of this build sets its
// entry points in the record here (a self-registering object in a static library would be dropped
// by the linker): the boot log, configuration loading and recovery, the database and export
// services, and the main window's own components (app::register_window_components in
// app/window/window_components.h: the window, its pages, the File menu, wizard, browser,
// shortcuts). A component left out of this list counts as missing at the probe.
void register_components(Components& record);

} // namespace app
