#pragma once

#include <QString>

namespace core
{

// Routes Qt's own messages into the program's logs for as long as it lives: qInfo, qWarning,
// qCritical and qFatal become INFO, WARNING, CRITICAL and CRITICAL records of the boot log and,
// while a project is set (set_qt_message_project), of that project's log; qDebug stays below
// both logs' level. Every message still reaches the handler installed before (Qt's own, which
// prints it on standard error as before). A message raised on a thread while that thread handles
// one, or while it is inside a log writer (its file calls), goes to that earlier handler or
// standard error only, so nothing loops or waits for a lock its own thread holds. Messages may
// come from any thread; made and ended on the main thread, one at a time, around the application.
class QtMessageLog final
{
public:
    QtMessageLog();
    ~QtMessageLog();
    Q_DISABLE_COPY_MOVE(QtMessageLog)
};

// The project whose log receives Qt's messages besides the boot log; an empty path stops them
// (before this process releases the project's lock). Any thread.
void set_qt_message_project(const QString& project_path);

} // namespace core
