/*
 * Tests the timer that keeps a project lock fresh, working on a real lock file in a temporary
 * project. A lock manager writes the lock, the timer rewrites it on a tick or on a direct
 * renew_now call, and the tests read the file, the lock_lost signal and the console to see the
 * result. Two kinds of failure are kept apart: a lock that is gone or held by someone else counts
 * as lost, while a failed write leaves the timer running. Tests that fix the clock have to release
 * it again, since it is shared by the whole process.
 */
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/lock/lock_renewal_timer.h"
#include "core/lock/project_lock_manager.h"
#include "tests/support/TempProject.h"
#include "tests/support/failing_writes.h"
#include "tests/support/wait_until.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace clk = core::clock;

TEST(LockRenewalTimer, RenewsOwnLockOnEachTickWithFreshTimes)
{
    testing_support::TempProject project;
    clk::set_fixed_now(clk::from_utc(2026, 3, 1, 8, 0, 0));
    core::ProjectLockManager manager;
    ASSERT_TRUE(manager.create_lock_file(project.path()));
    const core::Json before = core::read_json_file(project.file(".zepra_lock")).value;

    // Moving the clock on by an hour makes a renewal visible: the file holds 08:00 until a tick
    // writes 09:00.
    clk::set_fixed_now(clk::from_utc(2026, 3, 1, 9, 0, 0));
    core::LockRenewalTimer timer(project.path(), 20);
    timer.start();
    EXPECT_TRUE(timer.is_active());
    const bool renewed = testing_support::wait_until(
        [&] {
            return core::json_string(core::read_json_file(project.file(".zepra_lock")).value, "locked_at") ==
                   QString("2026-03-01T09:00:00+00:00");
        },
        3000);
    // A failed ASSERT_TRUE returns from the test at once, so the real clock is restored before it.
    clk::set_fixed_now(std::nullopt);
    ASSERT_TRUE(renewed);
    const core::Json after = core::read_json_file(project.file(".zepra_lock")).value;
    // The expiry counts from the renewal, not from the creation: 09:00 plus 12 hours is 21:00.
    EXPECT_EQ(after["expires_at"], "2026-03-01T21:00:00+00:00");
    EXPECT_EQ(after["locked_by"], before["locked_by"]);
    EXPECT_EQ(after["process_id"], before["process_id"]);
    EXPECT_EQ(after.size(), 6u);
    timer.stop();
    EXPECT_FALSE(timer.is_active());
}

TEST(LockRenewalTimer, AfterAnOverrideWarnsOnceAndStopsWithoutTouchingTheNewLock)
{
    testing_support::TempProject project;
    core::ProjectLockManager manager;
    ASSERT_TRUE(manager.create_lock_file(project.path()));
    const QByteArray foreign = "{\n  \"locked\": true,\n  \"locked_by\": \"bob@elsewhere\",\n  \"process_id\": 77\n}";
    // Overwriting the file plays the part of another user who took the lock over from this
    // process.
    project.write(".zepra_lock", foreign);

    core::LockRenewalTimer timer(project.path(), 10);
    QSignalSpy lost(&timer, &core::LockRenewalTimer::lock_lost);
    core::ConsoleCapture cap;
    timer.start();
    ASSERT_TRUE(testing_support::wait_until([&] { return lost.count() > 0; }, 3000));
    EXPECT_FALSE(timer.is_active());
    EXPECT_EQ(lost.first().first().toString(), QString("bob@elsewhere"));
    // Further attempts neither renew nor warn again; a restart does not resume it.
    EXPECT_FALSE(timer.renew_now());
    timer.start();
    EXPECT_FALSE(timer.is_active());
    // The capture was set up before the start, so the count covers the ticks, the direct call and
    // the restart together.
    int warnings = 0;
    for (const QString& line : cap.lines())
        warnings += line.startsWith("WARNING: Project lock renewal stopped") ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(project.read(".zepra_lock"), foreign);
}

TEST(LockRenewalTimer, AMissingLockCountsAsLost)
{
    testing_support::TempProject project;
    // The timer is never started. The direct call alone reports the loss, and with no file to name
    // a holder the signal carries "unknown".
    core::LockRenewalTimer timer(project.path());
    QSignalSpy lost(&timer, &core::LockRenewalTimer::lock_lost);
    EXPECT_FALSE(timer.renew_now());
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.first().first().toString(), QString("unknown"));
    EXPECT_FALSE(project.exists(".zepra_lock"));
}

TEST(LockRenewalTimer, AFailedRewriteOfItsOwnLockWarnsKeepsTheLockAndRetriesLater)
{
    testing_support::TempProject project;
    struct RealClockAfterwards
    {
        // Runs on every way out of the test, also when an ASSERT returns early.
        ~RealClockAfterwards() { clk::set_fixed_now(std::nullopt); }
    } restore;
    clk::set_fixed_now(clk::from_utc(2026, 3, 1, 8, 0, 0));
    core::ProjectLockManager manager;
    ASSERT_TRUE(manager.create_lock_file(project.path()));
    const QByteArray before = project.read(".zepra_lock");

    // An interval of one hour (3,600,000 ms) keeps ticks out of the test, so the two renew_now
    // calls are the only renewals.
    core::LockRenewalTimer timer(project.path(), 60 * 60 * 1000);
    QSignalSpy lost(&timer, &core::LockRenewalTimer::lock_lost);
    timer.start();
    clk::set_fixed_now(clk::from_utc(2026, 3, 1, 9, 0, 0));
    QStringList lines;
    // Starts as true so that only the call's own false can satisfy the expectation below.
    bool renewed = true;
    {
        // Writes fail only while this object lives. Its lines are copied out before it goes, and
        // the later retry can write again.
        FailingWrites failing;
        renewed = timer.renew_now();
        lines = failing.lines;
    }
    EXPECT_FALSE(renewed);
    EXPECT_TRUE(timer.is_active()) << "a failed write is no lost lock";
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(project.read(".zepra_lock"), before) << "the old lock stays whole";
    ASSERT_EQ(lines.size(), 1);
    const QString warning = QString("WARNING: Could not renew the project lock of " + project.path() + ": ");
    EXPECT_TRUE(lines.first().startsWith(warning)) << lines.first().toStdString();

    // The next attempt, with the disk writable again, renews as usual.
    EXPECT_TRUE(timer.renew_now());
    const core::Json after = core::read_json_file(project.file(".zepra_lock")).value;
    EXPECT_EQ(after["locked_at"], "2026-03-01T09:00:00+00:00");
    EXPECT_TRUE(timer.is_active());
}
