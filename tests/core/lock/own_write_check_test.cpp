/*
 * Checks when check_own_write lets a write go ahead: with no lock file, or with a lock this
 * process made itself. Locks of other owners, and lock files that can't be understood, must be
 * refused with the text lock_refusal_text builds. The refused locks are written by hand, so that
 * each has its own cause.
 */
#include "core/base/json_file.h"
#include "core/lock/own_write_check.h"
#include "core/lock/project_lock_manager.h"
#include "tests/support/TempProject.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// pid is a Json value so that a case can pass a number or text. The expiry lies in 2099 so that
// age is not what decides.
core::Json lock_with(const QString& locked_by, core::Json pid)
{
    core::Json data = core::Json::object();
    data["locked"] = true;
    data["locked_by"] = locked_by.toStdString();
    data["locked_at"] = "2026-01-01T10:00:00+00:00";
    data["project_path"] = "/x";
    data["process_id"] = pid;
    data["expires_at"] = "2099-01-01T10:00:00+00:00";
    return data;
}

} // namespace

TEST(OwnWriteCheck, PassesWithoutLockAndForThisInstancesOwnLock)
{
    testing_support::TempProject project;
    QString error;
    EXPECT_TRUE(core::check_own_write(project.path(), &error));

    core::ProjectLockManager manager;
    ASSERT_TRUE(manager.create_lock_file(project.path()));
    EXPECT_TRUE(core::check_own_write(project.path(), &error)) << error.toStdString();
}

TEST(OwnWriteCheck, RefusesOtherOwnersAndUnreadableLocksWithTheLockText)
{
    const QString me = QString("me@" + core::ProjectLockManager::host_name());
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const QString other_pid_text = core::lock_refusal_text("write", me, "2026-01-01T10:00:00+00:00");
    const QString other_host_text =
        core::lock_refusal_text("write", "me@elsewhere.example", "2026-01-01T10:00:00+00:00");
    // With nothing usable in the file, the owner becomes "unknown" and the time is empty.
    const QString unknown_text = core::lock_refusal_text("write", "unknown", "");
    // The right process id stored as text is still refused, so its type has to match as well as
    // its digits.
    const Case cases[] = {
        {"other process id", QByteArray::fromStdString(core::dump_json(lock_with(me, qint64(getpid()) + 1), 2)),
         other_pid_text},
        {"other host",
         QByteArray::fromStdString(core::dump_json(lock_with("me@elsewhere.example", qint64(getpid())), 2)),
         other_host_text},
        {"process id as text", QByteArray::fromStdString(core::dump_json(lock_with(me, std::to_string(getpid())), 2)),
         other_pid_text},
        {"not json", "{\"locked\": tr", unknown_text},
        {"empty", "", unknown_text},
        {"array", "[1, 2]", unknown_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempProject project;
        project.write(".zepra_lock", c.bytes);
        QString error;
        EXPECT_FALSE(core::check_own_write(project.path(), &error));
        EXPECT_EQ(error, c.expected);
        // A refusal must leave the lock file in place, since it may belong to a running owner.
        EXPECT_TRUE(project.exists(".zepra_lock"));
    }
}
