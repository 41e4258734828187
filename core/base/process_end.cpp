#include "core/base/process_end.h"

#include <atomic>

namespace core
{
namespace
{

std::atomic_bool g_ending{false};

} // namespace

void begin_process_end()
{
    g_ending.store(true);
}

bool process_ending()
{
    return g_ending.load();
}

void reset_process_end()
{
    g_ending.store(false);
}

} // namespace core
