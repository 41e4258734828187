#pragma once

#include "cleanup/engine/analysis_cancel.h"
#include "cleanup/page/AnalysisReportWidget.h"
#include "cleanup/page/ZeroedOutTakesPage.h"

#include "core/base/thread_priority.h"
#include "tests/cleanup/cleanup_fixture.h"
#include "tests/cleanup/step_hold.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QTextEdit>

#include <memory>

// A clean-up page on a real project whose shots have the builder's placeholder takes (each an
// empty base_01.png, video_01.mp4 and video_01.png: zeroed-out, none removable).
namespace cleanup_page_testing
{

// How long a test waits for clean-up work at most: a bound for a hang only, far above what the
// work takes on a machine many times over its cores.
inline constexpr int LONG_WAIT_MS = 120000;

struct PageSetup
{
    explicit PageSetup(int shots = 1, const testing_support::ProjectFixtureOptions& options = {})
        : project(shots, options), page(std::make_unique<cleanup::ZeroedOutTakesPage>(project.path()))
    {
    }

    cleanup_testing::Project project;
    std::unique_ptr<cleanup::ZeroedOutTakesPage> page;

    qint64 shot(size_t index = 0) const { return project.id(index); }
    QString media(const QString& name, size_t index = 0) const
    {
        return QStringLiteral("media/%1/%2").arg(shot(index)).arg(name);
    }
    // Waits until every worker of the page has ended and delivered.
    bool wait_idle() const
    {
        return testing_support::wait_until([this] { return !page->is_busy(); }, LONG_WAIT_MS);
    }
    QString status() const { return page->status_label()->text(); }
    QString summary() const { return page->analysis_report()->summary_label()->text(); }
    QString report() const { return page->analysis_report()->results_text()->toPlainText(); }

    // Shot 0 gets a valid base image and an empty second one (removable), and a workflow image with
    // content whose video is missing (an orphaned video thumbnail of the zeroed-out analysis).
    void add_removable_take_and_orphaned_thumbnail() const
    {
        project.write_png(media(QStringLiteral("base_01.png")));
        project.add_take_with_file(shot(), QStringLiteral("b2"), "base_image", QStringLiteral("base_02.png"), 0);
        QFile::remove(project.file(media(QStringLiteral("video_01.mp4"))));
        project.write_png(media(QStringLiteral("video_01.png")));
    }
};

// Until every analysis and removal of the clean-up (on any page) has ended; the results they post
// are not yet delivered.
inline bool cleanup_work_ended()
{
    const int limit = step_hold_testing::HOLD_LIMIT_MS * 2;
    return core::background_lane(cleanup::ANALYSIS_LANE, cleanup::ANALYSIS_LANE_THREADS)->waitForDone(limit) &&
           core::window_pool()->waitForDone(limit);
}

// From now on every clean-up analysis and removal is held inside its next step (the engine's step
// hook) until hold().release(); the guard lets them go and waits for them before it removes the hook.
class HeldCleanupSteps final
{
public:
    HeldCleanupSteps()
    {
        cleanup::set_step_hook_for_testing([this] { m_hold.enter(); });
    }
    ~HeldCleanupSteps()
    {
        m_hold.release_and_wait();
        cleanup_work_ended();
        cleanup::set_step_hook_for_testing({});
    }
    Q_DISABLE_COPY_MOVE(HeldCleanupSteps)

    step_hold_testing::StepHold& hold() { return m_hold; }

private:
    step_hold_testing::StepHold m_hold;
};

} // namespace cleanup_page_testing
