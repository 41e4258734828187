// Every thread the product starts, and all work it hands to a pool, runs below the GUI thread's
// priority or at it by one of core's doors, as the built objects' symbols show it
// (tests/support/thread_starts.h): no spelling of a start escapes, and nothing but core's wrappers
// reaches Qt's global pool.

#include "tests/support/guard_tree.h"
#include "tests/support/module_guards.h"
#include "tests/support/thread_starts.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{

std::string lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// The thread starts of a build, and what kept its records or its symbols from being read.
testing_support::ThreadStarts starts_in(const testing_support::BuildRecords& records, QStringList* problems)
{
    *problems = records.problems;
    const auto symbols =
        testing_support::read_product_symbols(records, testing_support::product_build_tools(), problems);
    return testing_support::thread_starts(records, symbols);
}

// The files of core's doors in the guard tree, with the names and arguments of the product's, and
// the wrappers that use Qt's pools as the product's do; thread classes of storyboard, one whose run()
// enters the background priority and one whose run() does not; and a header-only template that
// starts a thread wherever it is instantiated.
const struct
{
    const char* path;
    const char* text;
} PRIORITY_FILES[] = {
    {"core/base/thread_priority.h", R"cpp(#pragma once
#include <QThreadPool>
#include <utility>
namespace core {
void enter_background_priority();
bool in_background_priority();
QThreadPool* background_pool();
QThreadPool* window_pool();
QThreadPool* background_lane(const char* name, int max_threads);
QThreadPool* pool_at_callers_priority();
template <typename Work> auto at_background_priority(Work work)
{
    return [work = std::move(work)]() mutable { enter_background_priority(); return work(); };
}
template <typename Work> auto at_callers_priority(Work work)
{
    return [work = std::move(work), lower = in_background_priority()]() mutable {
        if (lower)
            enter_background_priority();
        return work();
    };
}
}
)cpp"},
    {"core/base/thread_priority.cpp", R"cpp(#include "core/base/thread_priority.h"
namespace core {
thread_local bool lowered = false;
void enter_background_priority() { lowered = true; }
bool in_background_priority() { return lowered; }
QThreadPool* background_pool() { static QThreadPool pool; return &pool; }
QThreadPool* window_pool() { static QThreadPool pool; return &pool; }
QThreadPool* background_lane(const char*, int) { return background_pool(); }
QThreadPool* pool_at_callers_priority() { return lowered ? background_pool() : QThreadPool::globalInstance(); }
}
)cpp"},
    {"core/base/background_task.h", R"cpp(#pragma once
#include "core/base/thread_priority.h"
#include <functional>
namespace core {
namespace background_detail { void start(QThreadPool* pool, std::function<void()> body); }
template <typename Work> void run_in_background(Work work)
{
    background_detail::start(background_pool(), std::move(work));
}
}
)cpp"},
    {"core/base/background_task.cpp", R"cpp(#include "core/base/background_task.h"
namespace core::background_detail {
void start(QThreadPool* pool, std::function<void()> body)
{
    pool->start([body = std::move(body)] { enter_background_priority(); body(); });
}
}
)cpp"},
    {"storyboard/loaders/loaders.h", R"cpp(#pragma once
#include <QThread>
namespace storyboard {
class LoweredLoader final : public QThread { protected: void run() override; };
class PlainLoader final : public QThread { protected: void run() override; };
}
)cpp"},
    {"storyboard/loaders/loaders.cpp", R"cpp(#include "storyboard/loaders/loaders.h"
#include "core/base/thread_priority.h"
namespace storyboard {
void LoweredLoader::run() { core::enter_background_priority(); }
}
)cpp"},
    {"storyboard/loaders/plain_loader.cpp", R"cpp(#include "storyboard/loaders/loaders.h"
namespace storyboard {
void PlainLoader::run() {}
}
)cpp"},
    {"storyboard/spawn.h", R"cpp(#pragma once
#include <thread>
#include <utility>
namespace storyboard {
template <typename Work> void spawn(Work work) { std::thread(std::move(work)).detach(); }
}
)cpp"},
};

// Writes PRIORITY_FILES into `tree`; core links Qt Core and Concurrent for every plant.
void add_priority_doors(testing_support::GuardTree& tree)
{
    for (const auto& file : PRIORITY_FILES)
        tree.write(QString::fromLatin1(file.path), file.text);
    tree.add_cmake(QStringLiteral("core"),
                   "find_package(Qt6 6.4 REQUIRED COMPONENTS Core Concurrent GLOBAL)\n"
                   "target_sources(zepra_core PRIVATE base/thread_priority.cpp base/background_task.cpp)\n"
                   "target_link_libraries(zepra_core PUBLIC Qt6::Core Qt6::Concurrent)\n");
    tree.add_cmake(QStringLiteral("storyboard"),
                   "add_library(zepra_storyboard_loaders STATIC loaders/loaders.cpp loaders/plain_loader.cpp)\n"
                   "target_link_libraries(zepra_storyboard_loaders PUBLIC zepra_core)\n");
}

// Each plant starts a thread or hands work to a pool in one of the ways code can; those that go
// through core's doors pass.
const testing_support::PlantRow THREAD_PLANTS[] = {
    // Starts at the GUI thread's priority, however they are written.
    {"storyboard", "qthread_create", "#include <QThread>",
     "[] { QThread* thread = QThread::create([] {}); thread->start(); thread->wait(); delete thread; return 1; }()", "",
     true},
    {"storyboard", "qthread", "#include <QThread>",
     "[] { QThread thread; thread.start(); thread.quit(); "
     "return int(thread.wait()); }()",
     "", true},
    {"storyboard", "qthread_subclass",
     "#include <QThread>\nnamespace { struct Job final : QThread { void run() "
     "override {} }; }",
     "[] { Job job; job.start(); return int(job.wait()); }()", "", true},
    {"storyboard", "plain_loader", "#include \"storyboard/loaders/loaders.h\"",
     "[] { storyboard::PlainLoader loader; loader.start(); return int(loader.wait()); }()", "", true},
    {"storyboard", "global_pool", "#include <QThreadPool>",
     "[] { QThreadPool::globalInstance()->start([] {}); return 1; }()", "", true},
    {"storyboard", "global_pool_lowered", "#include \"core/base/thread_priority.h\"",
     "[] { QThreadPool::globalInstance()->start(core::at_background_priority([] {})); return 1; }()", "", true},
    {"storyboard", "concurrent_run", "#include <QtConcurrent/QtConcurrentRun>",
     "[] { QtConcurrent::run([] {}).waitForFinished(); return 1; }()", "", true},
    {"storyboard", "concurrent_own_pool", "#include <QtConcurrent/QtConcurrentRun>\n#include <QThreadPool>",
     "[] { QThreadPool pool; QtConcurrent::run(&pool, [] {}).waitForFinished(); return 1; }()", "", true},
    {"storyboard", "concurrent_map",
     "#include <QtConcurrent/QtConcurrentMap>\n#include <QThreadPool>\n#include "
     "<vector>",
     "[] { QThreadPool pool; std::vector<int> v(3); QtConcurrent::blockingMap(&pool, v, [](int& x) { ++x; }); "
     "return v[0]; }()",
     "", true},
    {"storyboard", "own_pool", "#include <QThreadPool>",
     "[] { QThreadPool pool; pool.start([] {}); return int(pool.tryStart([] {})); }()", "", true},
    {"storyboard", "reserved_thread", "#include <QThreadPool>",
     "[] { QThreadPool pool; pool.reserveThread(); pool.startOnReservedThread([] {}); return 1; }()", "", true},
    {"storyboard", "std_thread", "#include <thread>", "[] { std::thread thread([] {}); thread.join(); return 1; }()",
     "", true},
    {"storyboard", "std_jthread", "#include <thread>", "[] { std::jthread thread([] {}); return 1; }()", "", true},
    {"storyboard", "std_async", "#include <future>", "std::async(std::launch::async, [] { return 1; }).get()", "",
     true},
    {"storyboard", "pthread", "#include <pthread.h>\nnamespace { void* work(void*) { return nullptr; } }",
     "[] { pthread_t thread; pthread_create(&thread, nullptr, work, nullptr); return pthread_join(thread, "
     "nullptr) + 1; }()",
     "", true},
    {"storyboard", "c11_thread", "#include <threads.h>\nnamespace { int work(void*) { return 0; } }",
     "[] { thrd_t thread; thrd_create(&thread, work, nullptr); int result = 0; thrd_join(thread, &result); "
     "return result + 1; }()",
     "", true},
    {"storyboard", "header_template", "#include \"storyboard/spawn.h\"", "[] { storyboard::spawn([] {}); return 1; }()",
     "", true},
    {"storyboard", "lookalike_door", "#include <thread>\nnamespace storyboard { void enter_background_priority() {} }",
     "[] { std::thread thread([] { storyboard::enter_background_priority(); }); thread.join(); return 1; }()", "",
     true},
    {"core", "global_pool_elsewhere", "#include <QThreadPool>", "QThreadPool::globalInstance()->maxThreadCount()", "",
     true},
    {"app", "window_thread", "#include <thread>", "[] { std::thread thread([] {}); thread.join(); return 1; }()", "",
     true},
    // The doors: lowered, at the window's priority by design, or through a lowered thread class.
    {"storyboard", "background_pool",
     "#include \"core/base/thread_priority.h\"\n#include <QtConcurrent/QtConcurrentRun>",
     "[] { QtConcurrent::run(core::background_pool(), core::at_background_priority([] {})).waitForFinished(); "
     "return 1; }()",
     "", false},
    {"storyboard", "window_pool", "#include \"core/base/thread_priority.h\"",
     "[] { core::window_pool()->start([] {}); return 1; }()", "", false},
    {"storyboard", "lane", "#include \"core/base/thread_priority.h\"\n#include <QtConcurrent/QtConcurrentRun>",
     "[] { QtConcurrent::run(core::background_lane(\"previews\", 2), [] {}).waitForFinished(); return 1; }()", "",
     false},
    {"storyboard", "callers_pool", "#include \"core/base/thread_priority.h\"\n#include <QtConcurrent/QtConcurrentRun>",
     "[] { QtConcurrent::run(core::pool_at_callers_priority(), core::at_callers_priority([] {}))"
     ".waitForFinished(); return 1; }()",
     "", false},
    {"storyboard", "lowered_thread", "#include \"core/base/thread_priority.h\"\n#include <thread>",
     "[] { std::thread thread([] { core::enter_background_priority(); }); thread.join(); return 1; }()", "", false},
    {"storyboard", "task", "#include \"core/base/background_task.h\"",
     "[] { core::run_in_background([] {}); return 1; }()", "", false},
    {"storyboard", "lowered_loader", "#include \"storyboard/loaders/loaders.h\"",
     "[] { storyboard::LoweredLoader loader; loader.start(); return int(loader.wait()); }()", "", false},
};

} // namespace

TEST(BackgroundPriority, EveryThreadTheProductStartsEntersIt)
{
    QStringList problems;
    const testing_support::ThreadStarts starts = starts_in(testing_support::product_build_records(), &problems);
    ASSERT_TRUE(problems.isEmpty()) << lines(problems);
    // The pages, the archive, the validator and the frame readers start their work through the
    // doors: a scan that saw none of them read the wrong objects.
    EXPECT_GT(starts.through_doors, 3);
    EXPECT_TRUE(starts.unlowered.isEmpty()) << "Threads started or work handed out at the GUI thread's priority:\n"
                                            << lines(starts.unlowered);
}

TEST(BackgroundPriority, TheCheckFindsEveryWayOfStartingAThreadAndPassesTheDoors)
{
    testing_support::GuardTree tree;
    add_priority_doors(tree);
    QStringList expected = testing_support::plant_rows(tree, THREAD_PLANTS);
    // core's wrapper compiled into a feature's library is that library's, and no wrapper there.
    tree.plant(QStringLiteral("storyboard"), QStringLiteral("wrapper_copy"), "int plant_wrapper_copy() { return 1; }\n",
               "target_sources(@ PRIVATE ${CMAKE_SOURCE_DIR}/core/base/thread_priority.cpp)");
    expected << QStringLiteral("zepra_storyboard_wrapper_copy");
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList problems;
    const testing_support::ThreadStarts starts = starts_in(tree.records(), &problems);
    ASSERT_TRUE(problems.isEmpty()) << lines(problems);
    expected.sort();
    EXPECT_EQ(lines(testing_support::finding_targets(starts.unlowered)), lines(expected)) << lines(starts.unlowered);
    // Every door plant and the loader class itself start threads and pass.
    EXPECT_GE(starts.through_doors, 7) << lines(starts.unlowered);
}
