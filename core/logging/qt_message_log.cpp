#include "core/logging/qt_message_log.h"

#include "core/logging/log_file_writer.h"
#include "core/logging/logging_manager.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <atomic>
#include <cstring>

namespace core
{
namespace
{

const QString MODULE = QStringLiteral("Qt");

std::atomic<QtMessageHandler> earlier_handler{nullptr};

// The project whose log receives the messages besides the boot log; empty: none.
struct ProjectRoute
{
    QMutex mutex;
    QString folder;
};

ProjectRoute& project_route()
{
    static ProjectRoute route;
    return route;
}

LogLevel level_of(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LogLevel::Critical;
    }
    return LogLevel::Warning;
}

// The message as Qt's default pattern shows it: a category other than the default one first.
QString text_of(const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::strcmp(context.category, "default") != 0)
        return QString(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
    return message;
}

void write_to_logs(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const LogLevel level = level_of(type);
    // Raised by a file call of a log writer on this thread, which holds the writer's lock.
    if (level < LogLevel::Info || in_log_writer())
        return;
    const QString text = text_of(context, message);
    log_boot_record_to_file(level, QString(MODULE + QStringLiteral(": ") + text));
    QString project;
    {
        QMutexLocker locker(&project_route().mutex);
        project = project_route().folder;
    }
    if (!project.isEmpty())
        log_project_record_to_file(project, level, MODULE, text);
}

// Qt calls this for one message at a time per thread: a message raised while it runs on that
// thread (by the log writer, say) Qt prints straight on standard error instead, so nothing loops.
void route_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    write_to_logs(type, context, message);
    // Qt's fatal end (the abort) follows only after this returns, so the lines above are written;
    // records held for a separator that will never come are written with them (a start that Qt
    // ends in the application object's constructor: no display, no usable platform plugin).
    if (type == QtFatalMsg)
        release_held_boot_records();
    if (const QtMessageHandler earlier = earlier_handler.load())
        earlier(type, context, message);
}

} // namespace

QtMessageLog::QtMessageLog()
{
    // Qt hands back its own default handler when none was installed.
    earlier_handler.store(qInstallMessageHandler(route_message));
}

QtMessageLog::~QtMessageLog()
{
    qInstallMessageHandler(earlier_handler.load());
}

void set_qt_message_project(const QString& project_path)
{
    QMutexLocker locker(&project_route().mutex);
    project_route().folder = project_path;
}

} // namespace core
