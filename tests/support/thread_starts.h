#pragma once

#include "tests/support/build_records.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace testing_support
{

// The guard of the background priority, judged on the symbols of what the build made
// (tests/support/build_records.h), so that every way of starting a thread is seen, however it is
// written: a QThread (its start, QThread::create), a pool (start, tryStart, startOnReservedThread),
// QtConcurrent (run and the map and filter engines all end in a pool), pthread_create, C11's
// thrd_create, std::thread, std::jthread and std::async (which start a std::thread), and the
// templates of a header wherever they are instantiated.
//
// What may start threads is an allow-list:
// - the wrappers of core/base (thread_priority.cpp, background_task.cpp, compiled into core), which
//   lower their pools' threads or keep the window's priority by design;
// - an object that goes through core's doors: it enters the background priority itself
//   (core::enter_background_priority, which core::at_background_priority() and
//   core::at_callers_priority() call), or hands its work to one of core's pools
//   (core::background_pool, core::window_pool, core::background_lane,
//   core::pool_at_callers_priority) or its background tasks (core::run_in_background);
// - an object that makes a thread or runnable class of the product (uses its constructor or its
//   vtable) whose run() enters the background priority: a run() defined out of line, in one object
//   alone, which uses core::enter_background_priority() (a template's run(), Qt's own task classes
//   among them, is defined in every object that instantiates it, so it never counts).
// Qt's global pool is core's alone (core::pool_at_callers_priority() hands it out): its threads are
// never lowered, so an object elsewhere that reaches it is a finding whatever doors it also uses.

// What the symbol (demangled) does: "" when it starts no thread and hands no work to a pool.
QString thread_start_of(const QString& symbol);
// Whether the symbol (demangled) is Qt's global pool.
bool is_global_pool(const QString& symbol);
// Whether the symbol (demangled) is one of core's doors to the background priority or its pools.
bool is_priority_door(const QString& symbol);

struct ThreadStarts
{
    // "<target> (<module>): <source> <what> without entering the background priority" or
    // "... reaches Qt's global pool ...", one line per object and kind.
    QStringList unlowered;
    int through_doors = 0; // objects that start threads and pass
};

// Judges every product object (product_objects()) by its symbols (read_product_symbols()).
ThreadStarts thread_starts(const BuildRecords& records, const QHash<QString, ObjectSymbols>& symbols);

} // namespace testing_support
