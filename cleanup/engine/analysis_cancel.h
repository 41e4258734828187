#pragma once

#include "core/base/cancel_check.h"

// How a clean-up analysis stops early: its caller's cancel check answers true (the page is
// closing), the walk or loop throws AnalysisCancelled, and the analysis ends with its cancelled
// record. AnalysisCancelled is no std::exception, so the handlers that turn the failure of one file
// or folder into a message let it pass.
namespace cleanup
{

struct AnalysisCancelled final
{
};

inline void stop_if_cancelled(const core::CancelCheck& cancelled)
{
    if (core::is_cancelled(cancelled)) {
        throw AnalysisCancelled();
    }
}

} // namespace cleanup
