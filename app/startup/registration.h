#pragma once

namespace app
{

class Components;

// The explicit registration list: every optional component that is part of this build sets its
// entry points in the record here (a self-registering object in a static library would be dropped
// by the linker). The main window's own components (the window, its pages, the File menu, the
// wizard, the browser, the shortcuts) are registered by app::register_window_components, declared
// in app/window/window_components.h, which this list calls once that header is part of the tree.
void register_components(Components& record);

} // namespace app
