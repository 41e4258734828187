#pragma once

#include <QObject>
#include <QString>

class QMenu;

namespace project
{

// What the main window reaches of its File menu manager: the menu it puts first in its menu bar,
// the four commands its keyboard shortcuts forward to, and the two announcements it connects.
// The application's implementation is FileMenuManager; tests of the window give it a fake. GUI
// thread.
class FileMenuManagerInterface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A new "File" menu, parented to the window; never null.
    virtual QMenu* create_file_menu() = 0;

signals:
    // The folder of the project that has just become the current one.
    void project_changed(const QString& project_path);
    // The path of the project snapshot just written.
    void save_completed(const QString& save_path);

public slots:
    virtual void on_new_project() = 0;
    virtual void on_open_project() = 0;
    virtual void on_save_project() = 0;
    virtual void on_exit() = 0;
};

} // namespace project
