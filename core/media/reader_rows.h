#pragma once

#include <QtGlobal>

// The rows that the program's own readers have read: a PNG's rows (an interlaced file's rows of
// every pass), a JPEG's scanlines and the rows of a progressive JPEG's scans, each counted as it is
// read, after the cancel check let it be. What a stopped decode still read after its stop is then
// counted, not timed: a wall clock on a busy machine says more about the machine than the decode.
//
// Any thread; never throws.
namespace core
{

// Counts one row read on the calling thread.
void count_reader_row();
// The rows read on the calling thread since it began.
qint64 reader_rows_on_this_thread();
// The rows read on every thread of the process since it began.
qint64 reader_rows_in_process();

} // namespace core
