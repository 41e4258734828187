#pragma once

#include "ui/viewers/floating_viewers.h"

// The entries of ui::FloatingViewers for this module's windows: the floating image viewer, the
// floating video player and the floating 3D viewer, each reached through its class. app/ sets them
// in the component registry; GUI thread only.
namespace viewers
{

ui::FloatingViewers floating_viewers();

} // namespace viewers
