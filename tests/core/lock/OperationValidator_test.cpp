/*
 * Tests the check that decides whether an operation may run on a project, given a project switch
 * recorded in config.json and a lock file in the project folder. A fixture redirects the working
 * folder, so a test can write its own config.json there before it calls the validator. The helper
 * outcome turns the result into text, either "true" or the message of the thrown refusal, so one
 * comparison covers both. Tests with a parent window also check the message box that goes with a
 * refusal or a read-only warning.
 */
#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/json_file.h"
#include "core/lock/operation_validator.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

using core::Json;

// config.json in a private working folder, restored afterwards.
class ValidatorTest : public ::testing::Test
{
protected:
    // The old folder is read before the override replaces it, because TearDown needs it to undo
    // the change.
    void SetUp() override
    {
        m_previous = core::working_dir();
        core::set_working_dir_override(m_work.path());
    }
    void TearDown() override { core::set_working_dir_override(m_previous); }

    // An ASSERT in a helper leaves only the helper, so a failed write is reported but the calling
    // test goes on.
    void write_config(const Json& config) const
    {
        ASSERT_TRUE(core::write_json_file(QDir(m_work.path()).filePath("config.json"), config, 4));
    }
    // A discarded value leaves its member out, while null is written as null, so both forms of an
    // absent value can be tested.
    static Json switching(const Json& reason, const Json& locked_at)
    {
        Json config = Json::object();
        config["project_locked"] = true;
        if (!reason.is_discarded())
            config["lock_reason"] = reason;
        if (!locked_at.is_discarded())
            config["locked_at"] = locked_at;
        config["locked_by"] = "project_browser";
        return config;
    }
    // The refusal text of a call, or "true".
    static std::string outcome(core::OperationValidator& validator, const QString& type, const QString& target)
    {
        try {
            return validator.validate_operation(type, "details", target) ? "true" : "false";
        } catch (const core::ProjectLockError& e) {
            return e.what();
        }
    }

    QTemporaryDir m_work;
    QString m_previous;
};

// Belongs to a config made with the reason "project_open" and to the type "write". The locked_at
// time does not appear in it.
const std::string SWITCH_TEXT = "Cannot perform 'write' operation during project switching. Project is locked for "
                                "reason: project_open. Please restart ZEPRA to complete the project switch.";

} // namespace

TEST_F(ValidatorTest, RefusesThisInstancesOwnLockOnTheCurrentProject)
{
    testing_support::TempProject project;
    Json config = Json::object();
    // The call below passes an empty target, so the validator has to find the project through this
    // entry.
    config["project_path"] = project.path().toStdString();
    write_config(config);
    core::ProjectLockManager manager;
    ASSERT_TRUE(manager.create_lock_file(project.path()));
    // Holder and time are read back from the lock, because host name and creation time differ from
    // run to run.
    const QVariantMap state = manager.is_project_locked(project.path());

    core::OperationValidator validator;
    const std::string expected =
        core::lock_refusal_text("write", state.value("locked_by").toString(), state.value("locked_at").toString())
            .toStdString();
    EXPECT_EQ(outcome(validator, "write", ""), expected);
    // Since expected is built with lock_refusal_text itself, its fixed opening is checked
    // separately. With position 0, rfind returns 0 only if the text starts with it.
    EXPECT_EQ(expected.rfind("Cannot perform 'write' operation. Project is currently locked by ", 0), 0u);
    EXPECT_TRUE(project.exists(".zepra_lock"));
}

TEST_F(ValidatorTest, WithAParentShowsOperationBlockedBeforeThrowing)
{
    testing_support::TempProject project;
    // A lock that cannot be parsed is held by "unknown" with an empty time, which is why the
    // expected text reads "since ." with nothing between.
    project.write(".zepra_lock", "not json");
    QWidget window;
    core::OperationValidator validator(&window);
    testing_support::DialogRecorder rec;
    const std::string expected =
        "Cannot perform 'write' operation. Project is currently locked by unknown since . Only one user can "
        "access a project at a time.";
    EXPECT_EQ(outcome(validator, "write", project.path()), expected);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
    EXPECT_EQ(rec.last().title, QString("Operation Blocked"));
    EXPECT_EQ(rec.last().text.toStdString(), expected);
    EXPECT_EQ(rec.last().buttons, QStringList({"Ok"}));
    EXPECT_TRUE(project.exists(".zepra_lock"));
}

TEST_F(ValidatorTest, AStaleLockIsRemovedDuringTheCheckAndDoesNotRefuse)
{
    testing_support::TempProject project;
    // The child ends at once and waitpid collects it, which leaves an id that no running process
    // holds. Without the wait it would stay a zombie and its id would still exist.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    Json lock = Json::object();
    lock["locked"] = true;
    // A process id is judged only when the lock names this host. With the expiry in 2099 ruling
    // out a timeout, the dead process is the one reason for this lock to be stale.
    lock["locked_by"] = QString("x@" + core::ProjectLockManager::host_name()).toStdString();
    lock["locked_at"] = "2026-01-01T00:00:00+00:00";
    lock["project_path"] = project.path().toStdString();
    lock["process_id"] = qint64(child);
    lock["expires_at"] = "2099-01-01T00:00:00+00:00";
    project.write(".zepra_lock", QByteArray::fromStdString(core::dump_json(lock, 2)));
    core::OperationValidator validator;
    EXPECT_EQ(outcome(validator, "write", project.path()), "true");
    EXPECT_FALSE(project.exists(".zepra_lock"));
}

TEST_F(ValidatorTest, OutcomeFollowsSwitchTargetAndOperationType)
{
    testing_support::TempProject free_project;
    struct Case
    {
        const char* name;
        bool switching;
        bool target;
        const char* type;
        std::string expected;
        bool warns;
    };
    // During a switch a write without a target is refused, but the same write passes when it names
    // a free project. Reads pass with a warning whether or not a target is given, and "READ" and
    // "Read" show that letter case does not matter.
    const Case cases[] = {
        {"no switch, write, no target", false, false, "write", "true", false},
        {"no switch, read, target", false, true, "read", "true", false},
        {"switch, READ, no target", true, false, "READ", "true", true},
        {"switch, Read, target", true, true, "Read", "true", true},
        {"switch, write, target", true, true, "write", "true", false},
        {"switch, write, no target", true, false, "write", SWITCH_TEXT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No project named in config.json: without a target the lock-file check is skipped.
        write_config(c.switching ? switching("project_open", "2025-01-31T14:05:09Z") : Json::object());
        core::OperationValidator validator;
        core::ConsoleCapture cap;
        EXPECT_EQ(outcome(validator, c.type, c.target ? free_project.path() : QString()), c.expected);
        const bool warned = cap.contains("WARNING: Project switching in progress - operating in read-only mode.");
        EXPECT_EQ(warned, c.warns);
    }
}

TEST_F(ValidatorTest, ReadOnlyWarningTextAndBoxWithAParent)
{
    write_config(switching("project_open", "2025-01-31T14:05:09Z"));
    QWidget window;
    core::OperationValidator validator(&window);
    testing_support::DialogRecorder rec;
    core::ConsoleCapture cap;
    EXPECT_EQ(outcome(validator, "read", ""), "true");
    const QString text = "Project switching in progress - operating in read-only mode.\n\nReason: project_open\n"
                         "Started: 2025-01-31T14:05:09Z\n\nWrite operations are temporarily disabled to prevent "
                         "data corruption.";
    // The whole text, newlines included, is one console entry, with a prefix that the box does not
    // show.
    EXPECT_TRUE(cap.lines().contains(QString("WARNING: " + text)));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, QString("Read-Only Mode"));
    EXPECT_EQ(rec.last().text, text);
}

TEST_F(ValidatorTest, MissingOrNullSwitchFieldsReadNone)
{
    const Json discarded(Json::value_t::discarded);
    // The first config lacks both members and the second holds null in them. Both must read as
    // None.
    for (const Json& config : {switching(discarded, discarded), switching(nullptr, nullptr)}) {
        SCOPED_TRACE(config.dump());
        write_config(config);
        core::OperationValidator validator;
        core::ConsoleCapture cap;
        EXPECT_EQ(outcome(validator, "write", ""),
                  "Cannot perform 'write' operation during project switching. Project is locked for reason: None. "
                  "Please restart ZEPRA to complete the project switch.");
        EXPECT_EQ(outcome(validator, "read", ""), "true");
        EXPECT_TRUE(cap.contains("Reason: None\nStarted: None"));
    }
}
