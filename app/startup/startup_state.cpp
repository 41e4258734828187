/*
 * Keeps the single StartupState in a function-local static, built on first use.
 */
#include "app/startup/startup_state.h"

namespace app
{

StartupState& mutable_startup_state()
{
    static StartupState state;
    return state;
}

const StartupState& startup_state()
{
    return mutable_startup_state();
}

} // namespace app
