/*
 * Checks how outside programs are found and run, using small shell scripts in temporary folders.
 * find_program turns a bare name into an absolute path, searching PATH, then the application's
 * folder, then extra folders, and remembers what it found. run_program accepts only an absolute
 * path and reports the outcome, the exit code and both outputs. A ProgramSearchPath is held around
 * the look-ups to set the PATH they see, and the working folder must not serve as a source.
 */
#include "core/base/app_paths.h"
#include "core/base/external_program.h"
#include "tests/support/TempProject.h"
#include "tests/support/program_search.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

using testing_support::ProgramSearchPath;
using testing_support::TempProject;

namespace
{

// An executable shell script `name` in `dir`.
QString write_script(const TempProject& dir, const QString& name, const QByteArray& body)
{
    dir.write(name, "#!/bin/sh\n" + body + "\n");
    const QString path = dir.file(name);
    // The execute bit is what makes the file count as a program; zp_plain below is written without
    // it and is not found.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ExternalProgram, FindsOnAbsolutePathEntriesThenBesideTheApplicationThenInExtraFolders)
{
    TempProject on_path, extra, empty;
    write_script(on_path, "zp_tool", "exit 0");
    write_script(extra, "zp_extra", "exit 0");
    on_path.write("zp_plain", "not executable");
    // This is the test program's real folder, not a temporary one, so the copy has to be removed
    // at the end. QFile::copy carries the permissions over, which keeps it executable.
    const QString beside = QDir(core::application_dir()).filePath("zp_beside");
    QFile::copy(on_path.file("zp_tool"), beside);
    {
        // The empty folder stands first, so the search has to go on past an entry without a match.
        const ProgramSearchPath search_path(empty.path() + ":" + on_path.path());
        EXPECT_EQ(core::find_program("zp_tool"), on_path.file("zp_tool"));
        EXPECT_EQ(core::find_program("zp_beside"), beside);
        EXPECT_TRUE(core::find_program("zp_plain").isEmpty());
        EXPECT_TRUE(core::find_program("zp_extra").isEmpty());
        EXPECT_EQ(core::find_program("zp_extra", {extra.path()}), extra.file("zp_extra"));
        // Only bare names are looked up, and relative extra folders are never searched.
        EXPECT_TRUE(core::find_program(QFileInfo(on_path.path()).fileName() + "/zp_tool").isEmpty());
        EXPECT_TRUE(core::find_program("../zp_tool", {on_path.path()}).isEmpty());
        EXPECT_TRUE(core::find_program("zp_extra", {QStringLiteral("."), QStringLiteral("bin")}).isEmpty());
    }
    // A failed EXPECT doesn't leave the test, so this clean-up is reached even then.
    QFile::remove(beside);
}

TEST(ExternalProgram, NeverFindsAProgramInTheWorkingFolder)
{
    TempProject empty;
    // The script is put into the real working folder, where each entry tried below would find it
    // if such entries were followed.
    const QString planted = QDir::current().filePath("zp_planted");
    QFile::copy(write_script(empty, "zp_planted", "exit 0"), planted);
    // This folder is itself on the search path below, so a script left in it would rightly be
    // found and spoil the check.
    QFile::remove(empty.file("zp_planted"));
    // Four spellings of one folder: two relative ones, an empty entry, which POSIX takes as the
    // working folder, and the absolute path. Even the last is passed over, so being absolute is
    // not enough.
    for (const QString& path : {QStringLiteral("."), QStringLiteral("./"), QStringLiteral(""), QDir::currentPath()}) {
        SCOPED_TRACE(path.toStdString());
        const ProgramSearchPath search_path(path + ":" + empty.path());
        EXPECT_TRUE(core::find_program("zp_planted").isEmpty());
    }
    QFile::remove(planted);
}

TEST(ExternalProgram, TheLookUpIsMadeOncePerProcessUntilReset)
{
    TempProject first, second;
    write_script(first, "zp_once", "exit 0");
    write_script(second, "zp_once", "exit 0");
    const ProgramSearchPath search_path(first.path());
    EXPECT_EQ(core::find_program("zp_once"), first.file("zp_once"));
    // Changes PATH without telling the cache: the first folder's script is still the answer until
    // the reset, after which the second folder's is found.
    qputenv("PATH", second.path().toUtf8());
    EXPECT_EQ(core::find_program("zp_once"), first.file("zp_once"));
    core::reset_program_cache();
    EXPECT_EQ(core::find_program("zp_once"), second.file("zp_once"));
}

TEST(ExternalProgram, RunsWithAnArgumentListAndCapturesBothOutputs)
{
    TempProject bin;
    const QString echo = write_script(bin, "zp_echo", "printf '%s\\n' \"$@\"; echo 'on stderr' >&2; exit 3");
    // A shell would split the first at its space, expand $HOME and the star, and run what follows
    // the semicolon. They come back unchanged because each reaches the program as one argument,
    // with no shell in between.
    const QStringList arguments = {"two words", "$HOME", "; touch injected", "*", "-x"};
    const core::ProgramRun run = core::run_program(echo, arguments);
    EXPECT_EQ(run.outcome, core::ProgramRun::Outcome::Finished);
    EXPECT_EQ(run.exit_code, 3);
    // Finished only says that the program ran to its end; with exit code 3 it still doesn't count
    // as a success.
    EXPECT_FALSE(run.succeeded());
    EXPECT_EQ(QString::fromUtf8(run.standard_output), arguments.join('\n') + '\n');
    EXPECT_EQ(run.standard_error, QByteArray("on stderr\n"));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("injected")));

    // Standard input is the null device: a program reading it ends at once.
    const core::ProgramRun cat = core::run_program(write_script(bin, "zp_cat", "cat"), {});
    EXPECT_TRUE(cat.succeeded());
    EXPECT_TRUE(cat.standard_output.isEmpty());
}

TEST(ExternalProgram, TimeOutAndCancellationKillTheChild)
{
    TempProject bin;
    // exec replaces the shell with sleep, so killing the child ends the sleep itself and leaves no
    // grandchild holding the output pipes open.
    const QString hang = write_script(bin, "zp_hang", "exec /bin/sleep 20");
    std::atomic_int asked{0};
    struct Case
    {
        const char* name;
        core::ProgramOptions options;
        core::ProgramRun::Outcome outcome;
        const char* error;
    };
    core::ProgramOptions short_timeout;
    short_timeout.timeout_ms = 300;
    core::ProgramOptions cancelling;
    // Answers no twice and yes from the third call on, so asking just once at the start would not
    // be enough to end the run.
    cancelling.cancelled = [&asked] { return ++asked >= 3; };
    const Case cases[] = {{"time-out", short_timeout, core::ProgramRun::Outcome::TimedOut, "timed out"},
                          {"cancel", cancelling, core::ProgramRun::Outcome::Cancelled, "cancelled"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        const core::ProgramRun run = core::run_program(hang, {}, c.options);
        // Far less than the 20 seconds of the sleep, so the call can't have waited for it, yet
        // with ample room for a slow machine.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.error, QString::fromLatin1(c.error));
        EXPECT_FALSE(run.succeeded());
    }
}

TEST(ExternalProgram, ARelativeOrMissingProgramIsNotStarted)
{
    TempProject bin;
    write_script(bin, "zp_rel", "exit 0");
    // The script lies on the search path on purpose: run_program refuses the bare name all the
    // same, so callers have to resolve it with find_program first.
    const ProgramSearchPath search_path(bin.path());
    const core::ProgramRun relative = core::run_program("zp_rel", {});
    EXPECT_EQ(relative.outcome, core::ProgramRun::Outcome::FailedToStart);
    EXPECT_EQ(relative.error, QStringLiteral("not an absolute program path: zp_rel"));
    const core::ProgramRun missing = core::run_program(bin.file("zp_missing"), {});
    EXPECT_EQ(missing.outcome, core::ProgramRun::Outcome::FailedToStart);
    EXPECT_FALSE(missing.error.isEmpty());
}
