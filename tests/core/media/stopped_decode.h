#pragma once

#include "core/base/cancel_check.h"
#include "core/media/image_files.h"
#include "core/media/reader_rows.h"
#include "tests/support/thread_time.h"

// A decode on the calling thread stopped by its cancel check once the program's reader has read a
// given number of rows, and what it still did after the check first said yes: the rows it read
// (core/media/reader_rows.h), the times it asked again and the processor time it spent. Counted,
// not timed, so that a busy machine changes nothing of it.
namespace stopped_decode
{

struct Stopped
{
    core::DecodedImage decoded;
    bool stopped = false;  // the check said yes
    qint64 rows_after = 0; // rows read after it said yes
    int asks_after = 0;    // times it was asked after it said yes
    double cpu_after_ms = 0;
};

// The rows `decode` (called with a cancel check that never says yes) reads to its end.
template <typename Decode> qint64 rows_to_its_end(const Decode& decode)
{
    const qint64 start = core::reader_rows_on_this_thread();
    decode(core::CancelCheck());
    return core::reader_rows_on_this_thread() - start;
}

// `decode` called with a cancel check that says yes once `rows` rows have been read, and ever after.
template <typename Decode> Stopped stop_after_rows(const Decode& decode, qint64 rows)
{
    Stopped result;
    const qint64 start = core::reader_rows_on_this_thread();
    qint64 rows_at_stop = 0;
    double cpu_at_stop = 0;
    result.decoded = decode([&] {
        if (result.stopped) {
            ++result.asks_after;
            return true;
        }
        if (core::reader_rows_on_this_thread() - start < rows) {
            return false;
        }
        result.stopped = true;
        rows_at_stop = core::reader_rows_on_this_thread();
        cpu_at_stop = testing_support::thread_cpu_ms();
        return true;
    });
    if (result.stopped) {
        result.rows_after = core::reader_rows_on_this_thread() - rows_at_stop;
        result.cpu_after_ms = testing_support::thread_cpu_ms() - cpu_at_stop;
    }
    return result;
}

} // namespace stopped_decode
