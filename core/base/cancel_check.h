#pragma once

#include <functional>

namespace core
{

// Asked by long work between its steps (and by a running child program): true once nobody waits
// for the result any more, so the work stops early. An empty check never cancels.
using CancelCheck = std::function<bool()>;

inline bool is_cancelled(const CancelCheck& cancelled)
{
    return cancelled && cancelled();
}

} // namespace core
