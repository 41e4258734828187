#pragma once

namespace app
{

class Components;

// The explicit registration list: every optional component that is part of this build sets its
// entry points in the record here (a self-registering object in a static library would be dropped
// by the linker): the boot log, configuration loading and recovery (with the recovery dialog's
// new-project wizard), the database and export services, the project validator of start-up's
// validation gate, the floating image viewer, and the main window's own components
// (app::register_window_components in app/window/window_components.h: the window, its pages, the
// File menu, wizard, browser, shortcuts, and the project services the window uses). A component
// left out of this list counts as missing at the probe (or, for an entry that is not probed, as
// not built). A new component's registration goes here, or into a function of its own area that
// this list calls.
void register_components(Components& record);

} // namespace app
