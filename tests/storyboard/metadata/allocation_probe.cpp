#include "tests/storyboard/metadata/allocation_probe.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace storyboard_testing
{
namespace
{

thread_local AllocationProbe* t_probe = nullptr;
thread_local bool t_checking = false;

} // namespace

AllocationProbe::AllocationProbe(std::size_t min_bytes, std::function<void(std::size_t)> check)
    : m_min_bytes(min_bytes), m_check(std::move(check)), m_previous(t_probe)
{
    t_probe = this;
}

AllocationProbe::~AllocationProbe()
{
    t_probe = m_previous;
}

void probe_allocation(std::size_t bytes)
{
    AllocationProbe* probe = t_probe;
    if (!probe || t_checking || bytes < probe->m_min_bytes) {
        return;
    }
    t_checking = true;
    probe->m_check(bytes);
    t_checking = false;
}

} // namespace storyboard_testing

void* operator new(std::size_t bytes)
{
    storyboard_testing::probe_allocation(bytes);
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

// The forms that do not throw come from the same place, since a block they give back goes to the
// operator delete above (a sanitizer's own would count it as freed by the wrong function).
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    storyboard_testing::probe_allocation(bytes);
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
