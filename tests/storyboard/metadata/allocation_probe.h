#pragma once

#include <cstddef>
#include <functional>

namespace storyboard_testing
{

// While it lives, every allocation through operator new of at least `min_bytes` made on the thread
// that built it first calls `check(bytes)` on that thread, so that a test can ask there whether the
// code under test holds a lock that another thread needs. The check must not itself allocate that
// much. One probe per thread at a time. (The test binary's operator new is replaced for this: it
// allocates with malloc as the library's does.)
class AllocationProbe final
{
public:
    AllocationProbe(std::size_t min_bytes, std::function<void(std::size_t)> check);
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

private:
    std::size_t m_min_bytes;
    std::function<void(std::size_t)> m_check;
    AllocationProbe* m_previous;

    friend void probe_allocation(std::size_t bytes);
};

void probe_allocation(std::size_t bytes);

} // namespace storyboard_testing
