#pragma once

namespace app
{

class Components;

// Registers the main window (and the window-side components built in app/window) in the
// component registry; called from the explicit registration list.
void register_window_components(Components& record);

} // namespace app
