#pragma once

#include "core/base/json_file.h"
#include "core/config/app_config.h"

#include <QByteArray>
#include <QFile>
#include <QMainWindow>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace project
{
class FileMenuManager;
}

namespace file_menu_test
{

// config.json beside the program for one test, removed afterwards.
class AppConfig final
{
public:
    AppConfig() { QFile::remove(core::app_config_path()); }
    ~AppConfig() { QFile::remove(core::app_config_path()); }
    Q_DISABLE_COPY_MOVE(AppConfig)

    void write(const QByteArray& bytes) const
    {
        QFile file(core::app_config_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // {"project_path": "<path>"}
    void name_project(const QString& path) const
    {
        write(QByteArray::fromStdString(core::dump_json(core::Json{{"project_path", core::to_std(path)}}, 4)));
    }
};

// A window with its File menu manager, as the main window builds it.
struct ManagedWindow
{
    ManagedWindow();
    ~ManagedWindow();
    Q_DISABLE_COPY_MOVE(ManagedWindow)

    std::unique_ptr<QMainWindow> window;
    project::FileMenuManager* manager = nullptr;
};

} // namespace file_menu_test
