/*
 * Tests the manager that creates, judges, renews and removes the lock file .zepra_lock of a
 * project. Locks are written through the manager or, for foreign and broken ones, directly, and
 * then the returned state, the file on disk and the console lines are checked. The status query is
 * not a pure read: it deletes a lock found stale, by its expiry or by a dead process on this host,
 * while a lock it cannot understand stays and counts as held. Some tests fork children, to gain
 * the id of an ended process or to compete for one lock.
 */
#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/lock/project_lock_manager.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

using core::Json;
using core::ProjectLockManager;
namespace clk = core::clock;

// Fixes the clock for one test and restores the real one afterwards.
struct FixedClock
{
    explicit FixedClock(clk::TimePoint t) { clk::set_fixed_now(t); }
    ~FixedClock() { clk::set_fixed_now(std::nullopt); }
    void set(clk::TimePoint t) { clk::set_fixed_now(t); }
};

QString this_host()
{
    return ProjectLockManager::host_name();
}

// Process id and expiry are taken as JSON so that a test can store numbers, text or false in them.
// The project path differs from the real folder, which shows that a reported path comes from the
// file.
Json lock_data(const QString& locked_by, const Json& pid, const Json& expires_at)
{
    Json data = Json::object();
    data["locked"] = true;
    data["locked_by"] = locked_by.toStdString();
    data["locked_at"] = "2026-03-01T08:00:00.000001+00:00";
    data["project_path"] = "/somewhere";
    data["process_id"] = pid;
    data["expires_at"] = expires_at;
    return data;
}

void write_lock(const testing_support::TempProject& project, const Json& data)
{
    project.write(".zepra_lock", QByteArray::fromStdString(core::dump_json(data, 2)));
}

// A process id that no running process has: a child that has already been reaped.
pid_t dead_pid()
{
    // The child leaves through _exit, which skips the exit handlers and buffered output inherited
    // from the parent. Until waitpid collects it, it is a zombie whose id still exists, so the id
    // counts as dead only after that call.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(ProjectLockManager, ConstructorSetsTheConfigFileAndTimeout)
{
    ProjectLockManager manager;
    EXPECT_EQ(manager.config_file, QString("config.json"));
    EXPECT_EQ(manager.lock_timeout_hours, 12);
}

TEST(ProjectLockManager, WithoutALockFileTestsFreeAndRemovalAndOverrideSayNothing)
{
    testing_support::TempProject project;
    ProjectLockManager manager;
    core::ConsoleCapture cap;
    const QVariantMap state = manager.is_project_locked(project.path());
    // The whole map is compared: a project that had no lock carries neither "expired" nor
    // "reason", which come with a stale lock that was dropped.
    EXPECT_EQ(state, QVariantMap({{"locked", false}}));
    // Removing a lock that is not there succeeds, while an override without a lock has nothing to
    // take over and returns false.
    EXPECT_TRUE(manager.remove_lock_file(project.path()));
    EXPECT_FALSE(manager.override_lock(project.path()));
    EXPECT_TRUE(cap.lines().isEmpty());
}

TEST(ProjectLockManager, CreatesTheSixMembersInOrderAndTestsHeldByItsWriter)
{
    testing_support::TempProject project;
    // The microseconds show that the stored times keep them. A time on the whole second is written
    // without a fraction, as 09:00:00+00:00 in other tests.
    FixedClock fixed(clk::from_utc(2026, 3, 1, 8, 0, 0, 123456));
    ProjectLockManager manager;
    core::ConsoleCapture cap;
    ASSERT_TRUE(manager.create_lock_file(project.path(), QString("alice")));
    const QString by = QString("alice@" + this_host());
    EXPECT_TRUE(cap.contains(QString("Project locked: " + project.path() + " by " + by)));

    const QByteArray bytes = project.read(".zepra_lock");
    Json expected = Json::object();
    expected["locked"] = true;
    expected["locked_by"] = by.toStdString();
    expected["locked_at"] = "2026-03-01T08:00:00.123456+00:00";
    // The lock stores the canonical path, with symbolic links resolved, which can differ from the
    // path passed in.
    expected["project_path"] = QFileInfo(project.path()).canonicalFilePath().toStdString();
    expected["process_id"] = qint64(getpid());
    // Twelve hours after locked_at: 08:00:00.123456 becomes 20:00:00.123456.
    expected["expires_at"] = "2026-03-01T20:00:00.123456+00:00";
    // Comparing bytes rather than parsed JSON also pins the member order, the indentation of two
    // and the missing final newline.
    EXPECT_EQ(bytes.toStdString(), core::dump_json(expected, 2));
    EXPECT_TRUE(bytes.startsWith("{\n  \"locked\": true,\n"));
    EXPECT_FALSE(bytes.endsWith('\n'));

    const QVariantMap state = manager.is_project_locked(project.path());
    EXPECT_EQ(state.value("locked"), QVariant(true));
    EXPECT_EQ(state.value("process_running"), QVariant(true));
    EXPECT_EQ(state.value("locked_by").toString(), by);
    EXPECT_EQ(state.value("locked_at").toString(), QString("2026-03-01T08:00:00.123456+00:00"));
    EXPECT_EQ(state.value("expires_at").toString(), QString("2026-03-01T20:00:00.123456+00:00"));
    EXPECT_TRUE(project.exists(".zepra_lock"));
}

TEST(ProjectLockManager, ExpiresOnlyAfterTheInstantOfExpiresAt)
{
    // With this host and the id of the running test, the lock has a live holder, so only its
    // expiry can make it stale.
    const QString mine = QString("me@" + this_host());
    struct Case
    {
        const char* name;
        const char* expires_at;
        clk::TimePoint now;
        bool stale;
    };
    // The comparison is strict: a lock is still held at the very instant of expiry and stale one
    // microsecond later. Offsets are converted first. 22:00 at +05:00 is 17:00 UTC, so 16:59:59
    // UTC is too early and 17:00:00.000001 UTC is past it. If the offset were ignored, that last
    // lock would be held for five hours more.
    const Case cases[] = {
        {"exactly at expiry", "2026-03-01T20:00:00+00:00", clk::from_utc(2026, 3, 1, 20, 0, 0), false},
        {"one microsecond later", "2026-03-01T20:00:00+00:00", clk::from_utc(2026, 3, 1, 20, 0, 0, 1), true},
        {"other offset, not yet", "2026-03-01T22:00:00+05:00", clk::from_utc(2026, 3, 1, 16, 59, 59), false},
        {"other offset, passed", "2026-03-01T22:00:00+05:00", clk::from_utc(2026, 3, 1, 17, 0, 0, 1), true},
        {"Z form, passed", "2026-03-01T20:00:00Z", clk::from_utc(2026, 3, 1, 20, 0, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempProject project;
        write_lock(project, lock_data(mine, qint64(getpid()), c.expires_at));
        FixedClock fixed(c.now);
        ProjectLockManager manager;
        core::ConsoleCapture cap;
        const QVariantMap state = manager.is_project_locked(project.path());
        if (c.stale) {
            EXPECT_EQ(state, QVariantMap({{"locked", false}, {"expired", true}, {"reason", "timeout"}}));
            EXPECT_FALSE(project.exists(".zepra_lock"));
            EXPECT_TRUE(cap.contains(QString("Lock file removed: " + manager.get_lock_file_path(project.path()))));
        } else {
            EXPECT_EQ(state.value("locked"), QVariant(true));
            EXPECT_EQ(state.value("process_running"), QVariant(true));
            EXPECT_TRUE(project.exists(".zepra_lock"));
        }
    }
}

TEST(ProjectLockManager, UnreadableOrMalformedLocksFailClosedAndStay)
{
    const QString mine = QString("me@" + this_host());
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Apart from the expiry these locks are valid and their holder is alive, so the expiry alone
    // makes them unusable.
    auto with_expiry = [&](const Json& expires) {
        return QByteArray::fromStdString(core::dump_json(lock_data(mine, qint64(getpid()), expires), 2));
    };
    Json without_expiry = lock_data(mine, qint64(getpid()), "");
    without_expiry.erase("expires_at");
    // A time without an offset names no definite instant, so even a date in 2099 is rejected
    // rather than guessed at. Each row must end as held, because treating a damaged lock as free
    // could let two users into one project.
    const Case cases[] = {
        {"expires_at missing", QByteArray::fromStdString(core::dump_json(without_expiry, 2))},
        {"expires_at empty", with_expiry("")},
        {"expires_at not a date", with_expiry("tomorrow")},
        {"expires_at without offset", with_expiry("2099-01-01T00:00:00")},
        {"expires_at a number", with_expiry(12)},
        {"empty file", ""},
        {"not JSON", "{\"locked\": tru"},
        {"a JSON array", "[true]"},
        {"not UTF-8", "{\"locked_by\": \"\xff\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempProject project;
        project.write(".zepra_lock", c.bytes);
        ProjectLockManager manager;
        core::ConsoleCapture cap;
        const QVariantMap state = manager.is_project_locked(project.path());
        EXPECT_EQ(state.value("locked"), QVariant(true));
        EXPECT_EQ(state.value("locked_by"), QVariant(QString("unknown")));
        EXPECT_EQ(state.value("locked_at"), QVariant(QString("")));
        EXPECT_EQ(state.value("expires_at"), QVariant(QString("")));
        // The key is there but its value is an invalid QVariant, which means that the process
        // state is not known and differs from false.
        EXPECT_TRUE(state.contains("process_running"));
        EXPECT_FALSE(state.value("process_running").isValid());
        ASSERT_EQ(cap.lines().size(), 1);
        EXPECT_TRUE(cap.lines().first().startsWith("Error checking lock status: "));
        EXPECT_EQ(project.read(".zepra_lock"), c.bytes);
    }
}

TEST(ProjectLockManager, JudgesTheProcessIdOnlyOnItsOwnHost)
{
    const QString mine = QString("me@" + this_host());
    // On another machine the same number may belong to a live process, so an id that is dead here
    // must not free a foreign lock.
    const qint64 gone = dead_pid();
    struct Case
    {
        const char* name;
        QString locked_by;
        Json pid;
        const char* outcome; // "running", "unknown" (held, no process state) or "terminated"
    };
    // Zero, empty text, false and a missing member count as no id and leave the process state
    // unknown, whereas a negative id or a text such as "abc" makes the lock stale. A fraction is
    // cut, not rounded: 4321.7 means process 4321. If the test user may not signal process 1, that
    // refusal still proves that the process exists. A holder without a host is treated like one on
    // another machine.
    const Case cases[] = {
        {"this process", mine, qint64(getpid()), "running"},
        {"process id as decimal text", mine, std::to_string(getpid()), "running"},
        {"fractional id truncated", mine, double(getpid()) + 0.7, "running"},
        {"live process of another user answers as running", mine, 1, "running"},
        {"no process id", mine, nullptr, "unknown"},
        {"process id zero", mine, 0, "unknown"},
        {"process id empty text", mine, "", "unknown"},
        {"process id false", mine, false, "unknown"},
        // No process can hold an id below 1: such a lock of this host is stale (and the id, which
        // kill would read as a process group, is never signalled).
        {"negative process id", mine, -4, "terminated"},
        {"negative process id as text", mine, "-1", "terminated"},
        {"dead process", mine, gone, "terminated"},
        {"text that is no number", mine, "abc", "terminated"},
        {"other host with a dead local id", "me@other-machine.example", gone, "unknown"},
        {"no host at all", "me", gone, "unknown"},
        {"host compared without case", QString("me@" + this_host().toUpper()), gone, "terminated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempProject project;
        Json data = lock_data(c.locked_by, c.pid, "2099-01-01T00:00:00+00:00");
        // Null in the table stands for a missing member, so the member is removed instead of being
        // stored as null.
        if (c.pid.is_null())
            data.erase("process_id");
        write_lock(project, data);
        ProjectLockManager manager;
        const QVariantMap state = manager.is_project_locked(project.path());
        const std::string outcome = c.outcome;
        if (outcome == "terminated") {
            EXPECT_EQ(state, QVariantMap({{"locked", false}, {"expired", true}, {"reason", "process_terminated"}}));
            EXPECT_FALSE(project.exists(".zepra_lock"));
            continue;
        }
        EXPECT_EQ(state.value("locked"), QVariant(true));
        EXPECT_EQ(state.value("locked_by").toString(), c.locked_by);
        EXPECT_EQ(state.value("project_path").toString(), QString("/somewhere"));
        if (outcome == "running")
            EXPECT_EQ(state.value("process_running"), QVariant(true));
        else
            EXPECT_FALSE(state.value("process_running").isValid());
        EXPECT_TRUE(project.exists(".zepra_lock"));
    }
}

TEST(ProjectLockManager, HeldFormFillsMissingMembersAndKeepsStoredValues)
{
    testing_support::TempProject project;
    // These three members are enough to judge the lock: process id, host and expiry. When
    // locked_at and project_path are missing, the state reports empty texts for them.
    Json data = Json::object();
    data["process_id"] = qint64(getpid());
    data["locked_by"] = QString("x@" + this_host()).toStdString();
    data["expires_at"] = "2099-01-01T00:00:00+00:00";
    write_lock(project, data);
    const QVariantMap state = ProjectLockManager().is_project_locked(project.path());
    EXPECT_EQ(state.value("locked_at"), QVariant(QString("")));
    EXPECT_EQ(state.value("project_path"), QVariant(QString("")));
    EXPECT_EQ(state.value("expires_at"), QVariant(QString("2099-01-01T00:00:00+00:00")));
}

TEST(ProjectLockManager, ProcessTestOnlyAsksAndRejectsUnusableIds)
{
    EXPECT_TRUE(ProjectLockManager::is_process_running(qint64(getpid())));
    EXPECT_TRUE(ProjectLockManager::is_process_running(1));
    EXPECT_FALSE(ProjectLockManager::is_process_running(qint64(dead_pid())));
    // Passed to kill, zero would address the caller's own process group. The last value is the
    // largest signed 64-bit integer. Cut to a 32-bit process id it becomes -1, which kill takes as
    // every process it may signal, so such an id must be rejected and not shortened.
    for (const Json& id : {Json(0), Json(-1), Json("x"), Json::array(), Json(nullptr), Json(9223372036854775807LL)}) {
        SCOPED_TRACE(id.dump());
        EXPECT_FALSE(ProjectLockManager::is_process_running(id));
    }
}

TEST(ProjectLockManager, CreationIsExclusiveButReplacesThisInstancesOwnLock)
{
    testing_support::TempProject project;
    ProjectLockManager manager;
    const QByteArray foreign =
        QByteArray::fromStdString(core::dump_json(lock_data("bob@elsewhere", 1234, "2099-01-01T00:00:00+00:00"), 2));
    project.write(".zepra_lock", foreign);
    {
        core::ConsoleCapture cap;
        EXPECT_FALSE(manager.create_lock_file(project.path()));
        ASSERT_EQ(cap.lines().size(), 1);
        EXPECT_TRUE(cap.lines().first().startsWith("Error creating lock file: "));
        EXPECT_EQ(project.read(".zepra_lock"), foreign);
    }
    // Taking over a foreign lock needs two steps, since creation does not replace it: the override
    // deletes the file, and then the creation can succeed.
    ASSERT_TRUE(manager.override_lock(project.path()));
    {
        FixedClock fixed(clk::from_utc(2026, 3, 1, 8, 0, 0));
        ASSERT_TRUE(manager.create_lock_file(project.path()));
        fixed.set(clk::from_utc(2026, 3, 1, 9, 0, 0));
        EXPECT_TRUE(manager.create_lock_file(project.path()));
        const core::JsonReadResult read = core::read_json_file(project.file(".zepra_lock"));
        EXPECT_EQ(core::json_string(read.value, "locked_at"), QString("2026-03-01T09:00:00+00:00"));
    }
    // No temporary file is left beside the lock.
    EXPECT_EQ(QDir(project.path()).entryList(QDir::Files | QDir::Hidden), QStringList({".zepra_lock"}));

    // A lock that is a link is never written through, even when its target names this instance.
    testing_support::TempProject elsewhere;
    // The target is a copy of this instance's own lock, so the link is the one thing that can
    // cause the refusals below.
    ASSERT_TRUE(QFile::copy(project.file(".zepra_lock"), elsewhere.file("target")));
    const QByteArray target_bytes = elsewhere.read("target");
    ASSERT_TRUE(QFile::remove(project.file(".zepra_lock")));
    ASSERT_TRUE(QFile::link(elsewhere.file("target"), project.file(".zepra_lock")));
    EXPECT_FALSE(manager.create_lock_file(project.path()));
    EXPECT_FALSE(manager.renew_lock_file(project.path()));
    EXPECT_EQ(elsewhere.read("target"), target_bytes);
}

TEST(ProjectLockManager, OnlyOneOfSeveralProcessesStartingTogetherWinsTheLock)
{
    testing_support::TempProject project;
    // The pipe is a starting gate. Nothing is written to it: each child blocks in read until the
    // last write end is closed and then sees the end of the stream.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must close its inherited write end, or it would hold the pipe open itself
            // and wait forever.
            close(go[1]);
            char byte;
            (void)!read(go[0], &byte, 1);
            core::set_console_sink([](const QString&) {});
            // The result reaches the parent as the exit status, 0 for a win. _exit also keeps the
            // child from going on with the loop and the rest of the test, and from destroying the
            // inherited project object.
            _exit(ProjectLockManager().create_lock_file(project.path()) ? 0 : 1);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]); // releases every child at once
    int winners = 0;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal has no exit status, so WIFEXITED is asked first and such a
        // child is not counted as a winner.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++winners;
    }
    EXPECT_EQ(winners, 1);
    const core::JsonReadResult read = core::read_json_file(project.file(".zepra_lock"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value.size(), 6u);
}

TEST(ProjectLockManager, CreationInAMissingFolderFails)
{
    testing_support::TempProject dir;
    core::ConsoleCapture cap;
    EXPECT_FALSE(ProjectLockManager().create_lock_file(dir.file("missing")));
    ASSERT_EQ(cap.lines().size(), 1);
    EXPECT_TRUE(cap.lines().first().startsWith("Error creating lock file: "));
}

TEST(ProjectLockManager, RemovesAndOverridesWithTheirConsoleLines)
{
    testing_support::TempProject project;
    ProjectLockManager manager;
    const QString lock_path = manager.get_lock_file_path(project.path());
    // Neither removal nor override depends on valid content, so a lock that cannot be parsed can
    // still be cleared.
    project.write(".zepra_lock", "garbage");
    {
        core::ConsoleCapture cap;
        EXPECT_TRUE(manager.remove_lock_file(project.path()));
        EXPECT_EQ(cap.lines(), QStringList({QString("Lock file removed: " + lock_path)}));
    }
    project.write(".zepra_lock", "garbage");
    {
        core::ConsoleCapture cap;
        EXPECT_TRUE(manager.override_lock(project.path()));
        EXPECT_EQ(cap.lines(), QStringList({QString("Lock overridden for project: " + project.path())}));
        EXPECT_FALSE(project.exists(".zepra_lock"));
    }
}

TEST(ProjectLockManager, LockFilePathFollowsTheArgumentOrTheConfiguredProject)
{
    testing_support::TempProject project;
    ProjectLockManager manager;
    // An empty path means the working folder, an absolute one is used as it is, and a relative one
    // is resolved against the working folder.
    EXPECT_EQ(manager.get_lock_file_path(QString("")), core::work_file(".zepra_lock"));
    EXPECT_EQ(manager.get_lock_file_path(project.path()), QString(project.path() + "/.zepra_lock"));
    EXPECT_EQ(manager.get_lock_file_path(QString("rel/film")), core::work_file("rel/film/.zepra_lock"));

    const QString config = core::work_file("config.json");
    Json cfg = Json::object();
    cfg["project_path"] = project.path().toStdString();
    ASSERT_TRUE(core::write_json_file(config, cfg, 4));
    // The manager was built before config.json was written here, and the answer changes again once
    // the file is deleted below, so the project is looked up on each call and not remembered.
    EXPECT_EQ(manager.get_lock_file_path(), QString(project.path() + "/.zepra_lock"));
    QFile::remove(config);
    EXPECT_EQ(manager.get_lock_file_path(), core::work_file(".zepra_lock"));
}

TEST(ProjectLockManager, NonAsciiNamesAreEscapedAndReadBackUnchanged)
{
    testing_support::TempProject dir;
    dir.mkdir(QString::fromUtf8("Film \xc3\xa9t\xc3\xa9"));
    const QString project = dir.file(QString::fromUtf8("Film \xc3\xa9t\xc3\xa9"));
    ProjectLockManager manager;
    ASSERT_TRUE(manager.create_lock_file(project, QString::fromUtf8("J\xc3\xbcrgen")));
    const QByteArray bytes = dir.read(QString::fromUtf8("Film \xc3\xa9t\xc3\xa9/.zepra_lock"));
    // The cast matters where char is signed: there a byte such as 0xc3 is negative and would pass
    // the comparison.
    for (char ch : bytes)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "non-ASCII byte";
    EXPECT_TRUE(bytes.contains("J\\u00fcrgen@"));
    EXPECT_TRUE(bytes.contains("Film \\u00e9t\\u00e9"));
    const QVariantMap state = manager.is_project_locked(project);
    EXPECT_EQ(state.value("locked_by").toString(), QString(QString::fromUtf8("J\xc3\xbcrgen@") + this_host()));
    EXPECT_EQ(state.value("project_path").toString(), QFileInfo(project).canonicalFilePath());
}

TEST(ProjectLockManager, RenewalRewritesOnlyThisInstancesLock)
{
    testing_support::TempProject project;
    ProjectLockManager manager;
    FixedClock fixed(clk::from_utc(2026, 3, 1, 8, 0, 0));
    QString error;
    // Renewal does not create a lock, so it fails while there is no file.
    EXPECT_FALSE(manager.renew_lock_file(project.path(), &error));
    ASSERT_TRUE(manager.create_lock_file(project.path(), QString("carol")));
    fixed.set(clk::from_utc(2026, 3, 1, 9, 30, 0));
    ASSERT_TRUE(manager.renew_lock_file(project.path(), &error)) << error.toStdString();
    const core::JsonReadResult read = core::read_json_file(project.file(".zepra_lock"));
    // The renewal is given no name, so "carol" is kept from the existing lock. The expiry moves to
    // 09:30 plus 12 hours, which is 21:30.
    EXPECT_EQ(core::json_string(read.value, "locked_by"), QString("carol@" + this_host()));
    EXPECT_EQ(core::json_string(read.value, "locked_at"), QString("2026-03-01T09:30:00+00:00"));
    EXPECT_EQ(core::json_string(read.value, "expires_at"), QString("2026-03-01T21:30:00+00:00"));

    // This lock carries the id of the running test but another host, so a matching process id
    // alone must not make it count as this instance's own.
    const QByteArray foreign = QByteArray::fromStdString(
        core::dump_json(lock_data("bob@elsewhere", qint64(getpid()), "2099-01-01T00:00:00+00:00"), 2));
    project.write(".zepra_lock", foreign);
    EXPECT_FALSE(manager.renew_lock_file(project.path(), &error));
    EXPECT_EQ(project.read(".zepra_lock"), foreign);
}
