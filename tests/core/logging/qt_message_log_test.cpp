/*
 * Checks where Qt's messages go once core::QtMessageLog routes them: into the boot log, into a
 * project's log while one is set, and on to the handler installed before it. The tests in this
 * process construct an EarlierHandler first and the routing second, so destruction in reverse
 * order hands Qt back the handlers one by one. Log lines are found by searching for a text made
 * unique with a UUID, so lines left by other tests do not disturb the counts. The last test starts
 * a helper program for each case, because those cases end the process.
 */
#include "core/logging/log_file_writer.h"
#include "core/logging/logging_manager.h"
#include "core/logging/qt_message_log.h"
#include "tests/support/TempProject.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using testing_support::StandardErrorCapture;

namespace
{

Q_LOGGING_CATEGORY(test_category, "zepra.test")

// Stands in for Qt's default handler beneath the routing: notes every message that reaches it and,
// when asked, raises one more warning while it handles a message.
class EarlierHandler final
{
public:
    EarlierHandler()
    {
        // Set before the handler is installed, because receive() uses s_current without a null
        // check and may be called as soon as Qt knows it.
        s_current = this;
        m_previous = qInstallMessageHandler(&EarlierHandler::receive);
    }
    ~EarlierHandler()
    {
        // The reverse of the constructor's order: a message raised between these two lines already
        // goes to the previous handler and does not meet a null s_current.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(EarlierHandler)

    QStringList received() const
    {
        QMutexLocker locker(&m_mutex);
        return m_received;
    }
    void raise_once_inside(const QString& text)
    {
        QMutexLocker locker(&m_mutex);
        m_raise = text;
    }

private:
    static void receive(QtMsgType /*type*/, const QMessageLogContext& /*context*/, const QString& message)
    {
        QString raise;
        {
            QMutexLocker locker(&s_current->m_mutex);
            s_current->m_received << message;
            // The swap empties m_raise while taking it, so the extra warning is raised for one
            // message only. It is raised after the lock is released, since QMutex is not
            // recursive.
            std::swap(raise, s_current->m_raise);
        }
        if (!raise.isEmpty())
            qWarning("%s", qPrintable(raise));
    }

    // Qt takes a plain function pointer, so receive() finds its object through this pointer. That
    // allows one EarlierHandler at a time.
    static inline EarlierHandler* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_received;
    QString m_raise;
};

QString unique(const char* what)
{
    return QString::fromLatin1(what) + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The lines of a log file that contain `fragment`.
QStringList lines_with(const QString& path, const QString& fragment)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty list as one without the text, so an absent
    // log counts as "no such line".
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(fragment);
}

// The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
void send(QtMsgType type, const QString& text)
{
    switch (type) {
    case QtDebugMsg:
        qDebug("%s", qPrintable(text));
        break;
    case QtInfoMsg:
        qInfo("%s", qPrintable(text));
        break;
    case QtWarningMsg:
        qWarning("%s", qPrintable(text));
        break;
    case QtCriticalMsg:
        qCritical("%s", qPrintable(text));
        break;
    // Sends nothing, because qFatal would end the test process; the fatal case runs in a helper
    // program instead.
    case QtFatalMsg:
        break;
    }
}

QString boot_log()
{
    return core::get_application_logger().boot_log_file;
}

// Opens with ^ and ends with the space after the Z. A pattern built on it appends the rest of the
// line directly and supplies its own $.
const QString STAMP = QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z )");

} // namespace

TEST(QtMessageLog, InfoAndAboveReachTheBootLogAndEveryMessageTheEarlierHandler)
{
    EarlierHandler earlier;
    struct Case
    {
        QtMsgType type;
        const char* line; // the boot-log line after the stamp; nullptr: none
        // When true, the message is sent through test_category. The log line then carries
        // "zepra.test: " before the text, while the earlier handler still receives the bare text.
        bool categorised = false;
    };
    const std::vector<Case> cases = {
        {QtDebugMsg, nullptr},
        {QtInfoMsg, "[INFO] ZEPRA.ApplicationLogger: Qt: %1"},
        {QtWarningMsg, "[WARNING] ZEPRA.ApplicationLogger: Qt: %1"},
        {QtCriticalMsg, "[CRITICAL] ZEPRA.ApplicationLogger: Qt: %1"},
        {QtWarningMsg, "[WARNING] ZEPRA.ApplicationLogger: Qt: zepra.test: %1", true},
    };
    QStringList sent;
    {
        // Lives in its own scope so that its destructor runs before the checks on the message sent
        // afterwards.
        core::QtMessageLog routing;
        for (const Case& c : cases) {
            const QString text = unique("message");
            SCOPED_TRACE(text.toStdString());
            sent << text;
            if (c.categorised)
                qCWarning(test_category, "%s", qPrintable(text));
            else
                send(c.type, text);
            // Read straight after the message, with no wait: the line has to be in the file by the
            // time the logging call returns.
            const QStringList lines = lines_with(boot_log(), text);
            if (!c.line) {
                EXPECT_TRUE(lines.isEmpty());
                continue;
            }
            ASSERT_EQ(lines.size(), 1);
            // The text is filled in before escaping. Escaping first would put a backslash before
            // the %, and it would stay in front of the inserted text.
            const QRegularExpression line(STAMP + QRegularExpression::escape(QString::fromLatin1(c.line).arg(text)) +
                                          '$');
            EXPECT_TRUE(line.match(lines.first()).hasMatch()) << lines.first().toStdString();
        }
    }
    // Comparing whole lists also checks the order and includes the debug message, which has no
    // line in the boot log.
    EXPECT_EQ(earlier.received(), sent) << "each message unchanged, once";

    // Once the routing ends, the earlier handler alone gets Qt's messages again.
    const QString after = unique("after");
    qWarning("%s", qPrintable(after));
    EXPECT_TRUE(lines_with(boot_log(), after).isEmpty());
    EXPECT_EQ(earlier.received().last(), after);
}

TEST(QtMessageLog, WhileAProjectIsSetItsLogGetsTheMessagesToo)
{
    testing_support::TempProject project;
    project.make_layout();
    const QString project_log = core::project_log_path(project.path());
    EarlierHandler earlier;
    core::QtMessageLog routing;

    const QString open = unique("open");
    core::set_qt_message_project(project.path());
    qWarning("%s", qPrintable(open));
    // An empty path ends the project's share of the messages; the routing to the boot log stays in
    // place.
    core::set_qt_message_project(QString());
    const QString closed = unique("closed");
    // A critical message ranks above the warning that did reach the project log, so its level
    // cannot be why it is missing there.
    qCritical("%s", qPrintable(closed));

    const QStringList lines = lines_with(project_log, open);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith("[WARNING] ZEPRA.ProjectLogger.Qt: " + open)) << lines.first().toStdString();
    EXPECT_TRUE(lines_with(project_log, closed).isEmpty());
    EXPECT_EQ(lines_with(boot_log(), open).size(), 1);
    EXPECT_EQ(lines_with(boot_log(), closed).size(), 1);
}

TEST(QtMessageLog, WarningsFromWorkerThreadsArriveWholeAndOnce)
{
    EarlierHandler earlier;
    core::QtMessageLog routing;
    const QString run = unique("worker");
    constexpr int THREADS = 4;
    constexpr int EACH = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop goes on changing it. run is captured by
        // reference, which holds because the threads are joined before it goes out of scope.
        threads.emplace_back([&run, t] {
            for (int i = 0; i < EACH; ++i)
                qWarning("%s %d %d.", qPrintable(run), t, i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QStringList lines = lines_with(boot_log(), run);
    ASSERT_EQ(lines.size(), THREADS * EACH);
    // The full stop closing each message shows a cut line: without it, "3 4" torn from "3 49"
    // would still match. The single \d for the thread number fits up to 10 threads.
    const QRegularExpression whole(STAMP + R"(\[WARNING\] ZEPRA\.ApplicationLogger: Qt: )" +
                                   QRegularExpression::escape(run) + R"( (\d) (\d+)\.$)");
    // 4 threads of 50 messages give 200 lines, but a count of 200 could hide one lost line and one
    // doubled. The set of "thread number" pairs reaches 200 only if each pair is there.
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = whole.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        seen.insert(match.captured(1) + ' ' + match.captured(2));
    }
    EXPECT_EQ(seen.size(), THREADS * EACH);
    EXPECT_EQ(earlier.received().filter(run).size(), THREADS * EACH);
}

TEST(QtMessageLog, AMessageRaisedInsideTheHandlerOrALogWriterSkipsTheLogsWithoutWaiting)
{
    EarlierHandler earlier;
    core::QtMessageLog routing;

    // Raised while the message is handled: Qt prints it straight away, nothing loops.
    const QString outer = unique("outer");
    const QString inner = unique("inner");
    earlier.raise_once_inside(inner);
    {
        const StandardErrorCapture stderr_text;
        qWarning("%s", qPrintable(outer));
        EXPECT_TRUE(stderr_text.text().contains(inner));
    }
    // The inner warning is missing here too: Qt does not call an installed handler again from
    // inside itself on the same thread, but prints to standard error.
    EXPECT_EQ(earlier.received(), QStringList({outer}));
    EXPECT_EQ(lines_with(boot_log(), outer).size(), 1);
    EXPECT_TRUE(lines_with(boot_log(), inner).isEmpty());

    // Raised by the writer's own file calls (a file name holding a zero character), while the
    // writer holds its lock: the line's write ends, and the warning is not written to a log.
    const testing_support::TempProject folder;
    const QString broken = folder.file("logs") + QChar(0) + QStringLiteral("/x.log");
    // Shared with the thread and copied into it, because a detached thread that hangs outlives
    // this test and its locals.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    // Runs on a detached thread, so a writer that locks itself out shows as a failed wait; a
    // direct call or a join would hang the whole test run.
    std::thread([done, broken] {
        core::append_log_line(broken, "line");
        *done = true;
    }).detach();
    ASSERT_TRUE(testing_support::wait_until([done] { return done->load(); }, 10000)) << "the writer waits for itself";
    EXPECT_FALSE(earlier.received().filter("Broken filename").isEmpty());
    EXPECT_TRUE(lines_with(boot_log(), "Broken filename").isEmpty());
}

TEST(QtMessageLog, AWarningRaisedBeforeTheRunsSeparatorIsWrittenAfterIt)
{
    EarlierHandler earlier;
    core::QtMessageLog routing;
    // Has to come before the warning, which would otherwise go to the file at once.
    core::hold_boot_records_until_separator();
    const QString early = unique("early");
    qWarning("%s", qPrintable(early));
    EXPECT_TRUE(lines_with(boot_log(), early).isEmpty()) << "held until the separator";
    EXPECT_EQ(earlier.received(), QStringList({early})) << "the console still has it at once";

    core::log_boot_separator();
    QFile file(boot_log());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    int at = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(early))
            at = i;
    }
    // Covers both a text that was not found (at is still -1) and a place too near the top, since
    // the checks below read up to at - 3.
    ASSERT_GE(at, 3);
    EXPECT_TRUE(lines[at].endsWith(QStringLiteral("[WARNING] ZEPRA.ApplicationLogger: Qt: ") + early));
    // Going up from the held line: a row of 60 asterisks, the session line, and another such row.
    // The held record therefore follows the whole separator directly.
    EXPECT_TRUE(lines[at - 1].endsWith(QStringLiteral("BOOT: ") + QString(60, QLatin1Char('*'))));
    EXPECT_TRUE(lines[at - 2].contains(QStringLiteral("BOOT: Application startup session started - ")));
    EXPECT_TRUE(lines[at - 3].endsWith(QStringLiteral("BOOT: ") + QString(60, QLatin1Char('*'))));

    // The hold ends with the separator: the next warning is written at once.
    const QString later = unique("later");
    qWarning("%s", qPrintable(later));
    EXPECT_EQ(lines_with(boot_log(), later).size(), 1);
}

TEST(QtMessageLog, HeldRecordsAreWrittenWhenTheProgramEndsBeforeItsSeparator)
{
    struct Case
    {
        const char* mode;
        const char* fatal_line; // the line after the held one; nullptr: none
    };
    const Case cases[] = {
        {"terminate", nullptr},
        {"fault", nullptr},
        {"fatal", "[CRITICAL] ZEPRA.ApplicationLogger: Qt: the end of a start that cannot go on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new folder for each case, so the boot log read below holds the lines of one run only.
        testing_support::TempProject app;
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(ZEPRA_HELD_BOOT_RECORDS_PATH), {app.path(), QString::fromLatin1(c.mode)});
        // False both when the program could not be started and when it is still running after two
        // minutes.
        ASSERT_TRUE(program.waitForFinished(120000));
        // It ends the way it would have ended without the hold (by the signal, or through a
        // sanitizer's report of the fault), never by returning.
        EXPECT_TRUE(program.exitStatus() == QProcess::CrashExit || (program.exitCode() != 0 && program.exitCode() != 3))
            << program.exitCode();
        const QStringList lines = QString::fromUtf8(app.read("logs/boot_up.log")).split(QLatin1Char('\n'));
        const QString held =
            QStringLiteral("[WARNING] ZEPRA.ApplicationLogger: Qt: early record before the separator: ") +
            QString::fromLatin1(c.mode);
        const QStringList found = lines.filter(held);
        // Exactly one: a record written both while the program goes down and by some other path
        // would be counted twice here.
        ASSERT_EQ(found.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(QRegularExpression(STAMP + QRegularExpression::escape(held) + '$').match(found.first()).hasMatch())
            << found.first().toStdString();
        if (c.fatal_line) {
            const qsizetype at = lines.indexOf(found.first());
            // Guards the lines.at(at + 1) below, which must not be called with an index past the
            // end.
            ASSERT_LT(at + 1, lines.size());
            EXPECT_TRUE(lines.at(at + 1).endsWith(QString::fromLatin1(c.fatal_line))) << lines.at(at + 1).toStdString();
            EXPECT_EQ(lines.filter(QStringLiteral("the end of a start")).size(), 1);
        }
    }
}
