// Whole-process runs of the built program in a prepared application folder.
#include "core/base/json_file.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using testing_support::TempProject;

namespace
{

constexpr int RUN_TIMEOUT_MS = 30000;

// The program expects to run in its own folder: a copy of the binary in a temporary folder that
// is also the working folder.
class ProgramRun
{
public:
    ProgramRun()
    {
        const QString binary = app_dir.file(QStringLiteral("zepra"));
        copied = QFile::copy(QStringLiteral(ZEPRA_EXECUTABLE_PATH), binary);
        QFile::setPermissions(binary, QFile::permissions(binary) | QFileDevice::ExeOwner);
        process.setProgram(binary);
        process.setWorkingDirectory(app_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        process.setProcessEnvironment(env);
    }

    void start() { process.start(); }

    // Waits until standard output holds `line` (then true), or the process ends or time runs out.
    bool wait_for_line(const QString& line)
    {
        for (int waited = 0; waited < RUN_TIMEOUT_MS; waited += 50) {
            out += QString::fromUtf8(process.readAllStandardOutput());
            if (out.contains(line))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
        }
        return false;
    }

    void signal(int number) const { ::kill(pid_t(process.processId()), number); }

    // Exit status once it ended by itself (-1 when it crashed or did not end).
    int finish()
    {
        const bool ended = process.waitForFinished(RUN_TIMEOUT_MS);
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
        if (!ended) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void write_config(const QByteArray& bytes) const { app_dir.write(QStringLiteral("config.json"), bytes); }
    void write_config_for(const TempProject& project) const
    {
        write_config(QByteArray("{\n    \"project_path\": \"") + project.path().toUtf8() + "\"\n}");
    }

    TempProject app_dir;
    TempProject home;
    QProcess process;
    QString out;
    QString err;
    bool copied = false;
};

void make_valid_project(const TempProject& project)
{
    testing_support::make_project(project, 2);
    if (!project.exists(QStringLiteral("project_config.json")))
        project.write(QStringLiteral("project_config.json"), "{}");
}

void write_lock(const TempProject& project, qint64 pid, const char* expires_at)
{
    core::Json lock = {{"locked", true},
                       {"locked_by", "someone@elsewhere"},
                       {"locked_at", "2026-01-01T10:00:00.000001+00:00"},
                       {"project_path", core::to_std(project.path())},
                       {"process_id", pid},
                       {"expires_at", expires_at}};
    project.write(QStringLiteral(".zepra_lock"), QByteArray::fromStdString(core::dump_json(lock, 2)));
}

} // namespace

TEST(StartupProcess, UnusableConfigurationShowsRecoveryAndATerminationEndsWithOne)
{
    struct Case
    {
        const char* name;
        QByteArray config; // empty: no config.json
    };
    TempProject no_db;
    no_db.mkdir(QStringLiteral("data"));
    const std::vector<Case> cases = {
        {"missing config.json", {}},
        {"empty project_path", "{\"project_path\": \"\"}"},
        {"project without data/shots.db", QByteArray("{\"project_path\": \"") + no_db.path().toUtf8() + "\"}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ProgramRun run;
        ASSERT_TRUE(run.copied);
        if (!test.config.isEmpty())
            run.write_config(test.config);
        run.start();
        ASSERT_TRUE(run.wait_for_line(QStringLiteral("⚠️ Configuration issue detected: "))) << run.out.toStdString();
        run.signal(SIGTERM);
        EXPECT_EQ(run.finish(), 1) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("This is the root app path: ")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("Startup interrupted by a termination signal")));
        EXPECT_EQ(run.out.count(QStringLiteral("⚠️ Configuration issue detected: ")), 1);
        EXPECT_EQ(run.app_dir.exists(QStringLiteral("config.json")), !test.config.isEmpty());
        if (!test.config.isEmpty()) {
            EXPECT_EQ(run.app_dir.read(QStringLiteral("config.json")), test.config);
        }
        EXPECT_TRUE(run.app_dir.exists(QStringLiteral("logs/boot_up.log")));
        EXPECT_FALSE(no_db.exists(QStringLiteral(".zepra_lock")));
    }
}

TEST(StartupProcess, LockOfALiveInstanceIsKeptWhenTheQuestionIsClosed)
{
    TempProject project;
    make_valid_project(project);
    write_lock(project, ::getpid(), "2099-01-01T00:00:00+00:00"); // this test process is alive
    const QByteArray lock = project.read(QStringLiteral(".zepra_lock"));
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    run.write_config_for(project);
    run.start();
    ASSERT_TRUE(run.wait_for_line(QStringLiteral("Found existing lock for current project: ") + project.path()))
        << run.out.toStdString();
    run.signal(SIGTERM); // closes the "Project In Use" question: No
    EXPECT_EQ(run.finish(), 1) << run.out.toStdString();
    EXPECT_EQ(project.read(QStringLiteral(".zepra_lock")), lock);
    EXPECT_FALSE(run.out.contains(QStringLiteral("Held lock overridden on startup")));
    EXPECT_TRUE(run.app_dir.read(QStringLiteral("logs/boot_up.log"))
                    .contains("Startup cancelled: project locked by someone@elsewhere since "
                              "2026-01-01T10:00:00.000001+00:00"));
}

TEST(StartupProcess, StaleLockIsReplacedAndATerminationClosesTheWindowAndReleasesTheLock)
{
    TempProject project;
    make_valid_project(project);
    write_lock(project, 1, "2020-01-01T00:00:00+00:00");
    ProgramRun run;
    ASSERT_TRUE(run.copied);
    run.write_config_for(project);
    run.start();
    ASSERT_TRUE(run.wait_for_line(QStringLiteral("Network lock file created for current project: ") + project.path()))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("Found existing lock")));
    // Once the window runs, its lock names the program's own process.
    const core::JsonReadResult lock = core::read_json_file(project.file(QStringLiteral(".zepra_lock")));
    ASSERT_TRUE(lock.ok());
    EXPECT_EQ(lock.value.value("process_id", qint64(0)), qint64(run.process.processId()));
    QByteArray boot;
    for (int i = 0; i < 200 && !boot.contains("ZEPRA application startup completed successfully"); ++i) {
        run.process.waitForReadyRead(50);
        boot = run.app_dir.read(QStringLiteral("logs/boot_up.log"));
    }
    ASSERT_TRUE(boot.contains("ZEPRA application startup completed successfully"));
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(project.exists(QStringLiteral(".zepra_lock")));
}
