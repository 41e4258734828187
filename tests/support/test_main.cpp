// The main of every test executable: an offscreen QApplication, private settings and
// application/working folders, and a dialog handler that fails on any dialog a test did not expect.

#include "core/base/app_paths.h"
#include "core/base/process_end.h"
#include "tests/support/DialogRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{

// Each test starts from the application's own look, as it does when it runs alone: a theme that a
// test applied to the whole application is taken off after it, and the end of the program that a
// closed main window began is taken back.
class ApplicationStateReset final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!qApp->styleSheet().isEmpty()) {
            qApp->setStyleSheet(QString());
        }
        core::reset_process_end();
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
    return rc;
}
