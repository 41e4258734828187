#include "app/startup/registration.h"

#include "app/startup/components.h"

#if __has_include("app/window/window_components.h")
#include "app/window/window_components.h"
#define ZEPRA_HAS_WINDOW_COMPONENTS 1
#endif

namespace app
{

void register_components(Components& record)
{
#ifdef ZEPRA_HAS_WINDOW_COMPONENTS
    register_window_components(record);
#else
    (void)record;
#endif
}

} // namespace app
