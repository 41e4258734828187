/*
 * Each counted row goes into a lock-free per-thread counter and a process-wide atomic total, whose
 * relaxed order synchronises no other data between threads.
 */
#include "core/media/reader_rows.h"

#include <atomic>

namespace core
{
namespace
{

thread_local qint64 rows_on_this_thread = 0;
std::atomic<qint64> rows_in_process{0};

} // namespace

void count_reader_row()
{
    ++rows_on_this_thread;
    rows_in_process.fetch_add(1, std::memory_order_relaxed);
}

qint64 reader_rows_on_this_thread()
{
    return rows_on_this_thread;
}

qint64 reader_rows_in_process()
{
    return rows_in_process.load(std::memory_order_relaxed);
}

} // namespace core
