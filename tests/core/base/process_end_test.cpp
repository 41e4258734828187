// The end of the process: its beginning kills the child programs at once and starts no more, and
// a program whose window is gone ends without waiting for a call that cannot be stopped, through
// the ordinary end when no work is left.

#include "core/base/external_program.h"
#include "core/base/process_end.h"
#include "core/base/thread_priority.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <csignal>

using testing_support::wait_until;

TEST(ProcessEnd, ItsBeginningKillsEveryRunningChildProgramAndStartsNoMore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pid_file = dir.filePath(QStringLiteral("child.pid"));
    // The run has no cancel check of its own: only the end of the process stops it.
    QFuture<core::ProgramRun> run =
        QtConcurrent::run(core::background_pool(), core::at_background_priority([pid_file] {
                              return core::run_program(QStringLiteral("/bin/sh"),
                                                       {QStringLiteral("-c"),
                                                        QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pid_file)});
                          }));
    ASSERT_TRUE(wait_until([&] { return QFileInfo(pid_file).size() > 0; }, 10000));
    QFile text(pid_file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(text.readAll().trimmed().toInt());

    core::begin_process_end();
    // The child is gone long before its 30 seconds, and its run counts as cancelled.
    ASSERT_TRUE(wait_until([&] { return run.isFinished(); }, 10000));
    EXPECT_EQ(run.result().outcome, core::ProgramRun::Outcome::Cancelled);
    EXPECT_NE(::kill(child, 0), 0);

    const QString late = dir.filePath(QStringLiteral("late"));
    const core::ProgramRun refused =
        core::run_program(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("touch '%1'").arg(late)});
    EXPECT_EQ(refused.outcome, core::ProgramRun::Outcome::Cancelled);
    EXPECT_FALSE(QFile::exists(late));
    core::reset_process_end();
}

// The helper program ends as the application's main does. Work inside a call that cannot be
// stopped (a task blocked on a semaphore for ever) is not waited for: the process ends with its
// exit code while the task is still blocked, and none of its static objects is destroyed under
// it. Without such work the ordinary end runs, static destructors included.
TEST(ProcessEnd, AProgramEndsWithoutWaitingForWorkThatCannotStopAndOrdinarilyOtherwise)
{
    const struct
    {
        const char* mode;
        bool ordinary_end;
    } cases[] = {
        {"idle", true},
        {"cancellable", true},
        {"blocked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(QStringLiteral(ZEPRA_PROCESS_END_HELPER), {QString::fromLatin1(c.mode)});
        ASSERT_TRUE(helper.waitForFinished(120000)) << "the program did not end";
        const QByteArray output = helper.readAll();
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(helper.exitCode(), 7) << output.toStdString();
        EXPECT_TRUE(output.contains("started")) << output.toStdString();
        EXPECT_EQ(output.contains("static objects destroyed"), c.ordinary_end) << output.toStdString();
    }
}
