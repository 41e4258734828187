// The main of every test executable: an offscreen QApplication, private settings and
// application/working folders, and a dialog handler that fails on any dialog a test did not expect.

#include "core/base/app_paths.h"
#include "core/base/process_end.h"
#include "core/base/thread_priority.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/thread_nice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace
{

constexpr int END_OF_TEST_WAIT_MS = 10000;

// Each test starts from the application's own look, as it does when it runs alone: a theme that a
// test applied to the whole application is taken off after it, and the end of the program that a
// closed main window began is taken back.
// Qt's global pool and the window's pool run at the GUI thread's priority, as the program's main
// leaves them. A test that waited for one of them (QThreadPool::waitForDone ends its threads) and
// then handed it work from a lowered thread leaves it a lowered thread; each test starts with the
// pools made again from the main thread.
void restore_window_threads()
{
    const int gui = testing_support::main_thread_nice();
    for (const auto& [pool, threads] : {std::pair{QThreadPool::globalInstance(), QStringLiteral("Thread (pooled)")},
                                        std::pair{core::window_pool(), core::window_pool()->objectName()}}) {
        const std::vector<int> nices = testing_support::nices_of(testing_support::threads_named(threads));
        if (std::any_of(nices.begin(), nices.end(), [gui](int nice) { return nice != gui; })) {
            pool->waitForDone(END_OF_TEST_WAIT_MS);
        }
    }
    core::start_window_threads();
}

class ApplicationStateReset final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { restore_window_threads(); }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!qApp->styleSheet().isEmpty()) {
            qApp->setStyleSheet(QString());
        }
        if (core::process_ending()) {
            // The work the end cancelled ends and its results are dropped while the end lasts, so
            // that none of them reaches the next test's windows.
            core::wait_for_background_work(END_OF_TEST_WAIT_MS);
            for (int round = 0; round < 3; ++round) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            core::reset_process_end();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", QDir(home.path()).filePath(QStringLiteral("runtime")).toUtf8());
    QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("runtime")));
    QFile::setPermissions(QDir(home.path()).filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStandardPaths::setTestModeEnabled(true);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As the program's main does: the threads the window waits on are made from this thread.
    core::start_window_threads();
    QApplication::setOrganizationName(QStringLiteral("ZEPRA-tests"));
    QApplication::setApplicationName(QStringLiteral("zepra-tests"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());

    // Files the program keeps beside itself, or opens by bare name, land in private folders.
    const QString app_dir = QDir(home.path()).filePath(QStringLiteral("app"));
    const QString work_dir = QDir(home.path()).filePath(QStringLiteral("work"));
    QDir().mkpath(app_dir);
    QDir().mkpath(work_dir);
    core::set_application_dir_override(app_dir);
    core::set_working_dir_override(work_dir);
    QDir::setCurrent(work_dir);

    ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationStateReset);
    testing_support::FailingDialogHandler failing;
    core::dialogs::set_handler(&failing);

    const int rc = RUN_ALL_TESTS();
    core::dialogs::set_handler(nullptr);
    // As the program ends: work that a test left inside a call that cannot be stopped is not waited for.
    return core::finish_process(rc);
}
