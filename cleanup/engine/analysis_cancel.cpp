/*
 * Gives each step of clean-up work one place to ask whether it should stop, after running a test
 * hook if one is set.
 */
#include "cleanup/engine/analysis_cancel.h"

#include <atomic>
#include <utility>

namespace cleanup
{
namespace
{

std::atomic_bool g_has_step_hook{false};

std::function<void()>& step_hook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

bool step_cancelled(const core::CancelCheck& cancelled)
{
    if (g_has_step_hook.load()) {
        step_hook()();
    }
    return core::is_cancelled(cancelled);
}

void note_removal_stopped(const CleanupLog& log, QStringList& errors, const QString& removal, qsizetype left,
                          const QString& items)
{
    const QString message = QStringLiteral("%1 stopped: %2 %3 left in place").arg(removal).arg(left).arg(items);
    errors << message;
    log.info(message);
}

void set_step_hook_for_testing(std::function<void()> hook)
{
    // The flag drops before the hook is replaced and rises only for a non-empty one, since calling
    // an empty std::function throws.
    g_has_step_hook = false;
    step_hook() = std::move(hook);
    g_has_step_hook = static_cast<bool>(step_hook());
}

} // namespace cleanup
