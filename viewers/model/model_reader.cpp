#include "viewers/model/model_reader.h"

#include "core/base/app_paths.h"
#include "core/base/console.h"
#include "core/base/sanitizer_build.h"
#include "core/base/thread_priority.h"
#include "viewers/model/model_answer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

namespace viewers
{
namespace
{

// Of the reader's standard error (an assertion of the mesh library, a sanitizer's report), what
// goes into the reason of a failed read.
constexpr qsizetype MAX_ERROR_OUTPUT = 4096;

const QString UNREADABLE_ANSWER = QStringLiteral("The model reader gave an answer that cannot be read");

QMutex g_override_mutex;
QString g_reader_override;
QMap<QString, QString> g_variable_overrides;
std::atomic<qint64> g_memory_limit_override{0};

// What the reader is given of an environment: nothing of the program's, but in a build with the
// sanitizers their options, without LeakSanitizer's check at exit (it starts a tracer process,
// which the reader may not), and the variables tests set.
QProcessEnvironment reader_environment()
{
    QProcessEnvironment environment;     // empty: nothing is inherited
    if (core::ADDRESS_SANITIZER_BUILD) { // address and undefined come together
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (own.contains(QLatin1String(name))) {
                environment.insert(QLatin1String(name), own.value(QLatin1String(name)));
            }
        }
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? QStringLiteral("detect_leaks=0")
                                                                          : asan + QStringLiteral(":detect_leaks=0"));
    }
    QMutexLocker lock(&g_override_mutex);
    for (auto it = g_variable_overrides.cbegin(); it != g_variable_overrides.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    return environment;
}

QString duration_text(int ms)
{
    return ms % 1000 == 0 ? QStringLiteral("%1 seconds").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

MeshResult failure(const QString& error)
{
    MeshResult result;
    result.error = error;
    return result;
}

QString time_limit_text()
{
    return QStringLiteral("Reading the model took longer than %1").arg(duration_text(MODEL_READ_TIME_LIMIT.ms()));
}

// The reader ended by its own time limit rather than by the program's.
bool own_time_limit(int signal)
{
    return signal == SIGALRM || signal == SIGXCPU;
}

QString crash_text(int signal)
{
    return signal > 0 ? QStringLiteral("The model reader crashed (%1)").arg(QString::fromLocal8Bit(strsignal(signal)))
                      : QStringLiteral("The model reader crashed");
}

// The readers killed whose end the system has not reported yet: a process object that went with
// its owner would wait for that end in its destructor. Each goes once its end is reported; held
// here until then, also past the end of the program, which collects nothing any more.
QSet<QProcess*>& ending_readers()
{
    static auto* readers = new QSet<QProcess*>;
    return *readers;
}

void let_end(QProcess* process)
{
    process->setParent(nullptr);
    ending_readers().insert(process);
    QObject::connect(process, &QProcess::finished, process, [process] {
        ending_readers().remove(process);
        process->deleteLater();
    });
}

} // namespace

QString model_reader_program()
{
    {
        QMutexLocker lock(&g_override_mutex);
        if (!g_reader_override.isEmpty()) {
            return g_reader_override;
        }
    }
    const QFileInfo reader(QDir(core::application_dir()).filePath(QString::fromLatin1(MODEL_READER_PROGRAM)));
    return reader.isFile() && reader.isExecutable() ? reader.absoluteFilePath() : QString();
}

void set_model_reader_override(const QString& program)
{
    QMutexLocker lock(&g_override_mutex);
    g_reader_override = program;
}

void set_model_reader_variable_override(const QString& name, const QString& value)
{
    QMutexLocker lock(&g_override_mutex);
    if (value.isEmpty()) {
        g_variable_overrides.remove(name);
    } else {
        g_variable_overrides.insert(name, value);
    }
}

void set_model_read_memory_limit_override(qint64 bytes)
{
    g_memory_limit_override.store(bytes);
}

qint64 model_read_memory_limit()
{
    const qint64 limit = g_memory_limit_override.load();
    return limit > 0 ? limit : MODEL_READ_MEMORY_LIMIT;
}

ModelRead::ModelRead(QObject* parent) : QObject(parent)
{
    m_time_limit.setSingleShot(true);
    connect(&m_time_limit, &QTimer::timeout, this, &ModelRead::time_out);
}

ModelRead::~ModelRead()
{
    stop_process();
}

qint64 ModelRead::process_id() const
{
    return m_process ? m_process->processId() : 0;
}

void ModelRead::start(const QString& model_path, Done done)
{
    cancel();
    m_done = std::move(done);
    m_answer.reset();
    m_exit_code.reset();
    m_error_output.clear();
    m_memory_limit = model_read_memory_limit();
    const QString program = model_reader_program();
    if (program.isEmpty()) {
        finish(failure(QStringLiteral("The model reader %1 is missing beside the program")
                           .arg(QString::fromLatin1(MODEL_READER_PROGRAM))));
        return;
    }
    QString error;
    m_pipe = AnswerPipe::make(&error);
    if (!m_pipe) {
        finish(failure(QStringLiteral("The model reader could not be started: ") + error));
        return;
    }
    m_process = make_reader_process(program, model_path, m_pipe->write_end());
    connect(m_process, &QProcess::readyReadStandardError, this, &ModelRead::read_error_output);
    connect(m_process, &QProcess::finished, this, &ModelRead::process_finished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError failed) {
        if (failed == QProcess::FailedToStart) {
            process_failed();
        }
    });
    m_process->start();
    if (!m_process) {
        return; // failed at once, and finished with its reason
    }
    m_pipe->close_write_end(); // the child has its own
    m_pipe->watch_memory(m_process->processId(), m_memory_limit);
    read_answer();
    m_time_limit.start(MODEL_READ_TIME_LIMIT.ms());
}

QProcess* ModelRead::make_reader_process(const QString& program, const QString& model_path, int answer_end)
{
    auto* process = new QProcess(this);
    process->setProgram(program);
    // An absolute, cleaned path: it begins with "/" and cannot be read as an option.
    process->setArguments({QStringLiteral("--memory-limit"), QString::number(m_memory_limit),
                           QStringLiteral("--time-limit"), QString::number(MODEL_READ_TIME_LIMIT.ms()),
                           QStringLiteral("--parent"), QString::number(QCoreApplication::applicationPid()),
                           QDir::cleanPath(QFileInfo(model_path).absoluteFilePath())});
    process->setWorkingDirectory(QDir::rootPath());
    process->setProcessEnvironment(reader_environment());
    // A session of its own: its own process group, which stop_process() kills whole, and no
    // controlling terminal to send input to. Its standard output is the answer's pipe, which a
    // worker reads, not Qt's on this thread.
    process->setChildProcessModifier([answer_end] {
        ::setsid();
        ::dup2(answer_end, STDOUT_FILENO);
    });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // The reader's standard error is read, not passed on: an assertion of the mesh library becomes
    // part of the reason a read failed instead of a line of its own before it.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    return process;
}

void ModelRead::read_answer()
{
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window; // the user waits on it
    const quint64 serial = m_serial;
    m_answer_task = core::run_in_background(
        this, [pipe = m_pipe](const core::CancelCheck& cancelled) { return pipe->read(cancelled); },
        [this, serial](AnswerPipe::Answer answer) { answer_read(serial, std::move(answer)); }, options);
}

void ModelRead::cancel()
{
    ++m_serial;
    m_done = nullptr;
    stop_process();
}

void ModelRead::answer_read(quint64 serial, AnswerPipe::Answer answer)
{
    if (serial != m_serial || !m_process) {
        return;
    }
    if (answer.ending == AnswerPipe::Ending::TooLong) {
        finish(failure(with_error_output(UNREADABLE_ANSWER)));
        return;
    }
    if (answer.ending == AnswerPipe::Ending::OverMemory) {
        finish(failure(memory_limit_text(m_memory_limit)));
        return;
    }
    m_answer = std::move(answer);
    if (m_exit_code) {
        conclude();
    }
}

void ModelRead::read_error_output()
{
    if (!m_process) {
        return;
    }
    const QByteArray output = m_process->readAllStandardError();
    m_error_output += output.left(MAX_ERROR_OUTPUT - m_error_output.size());
}

QString ModelRead::with_error_output(const QString& reason) const
{
    const QString output = QString::fromLocal8Bit(m_error_output).simplified();
    return output.isEmpty() ? reason : reason + QStringLiteral(": ") + output;
}

void ModelRead::process_finished()
{
    if (!m_process) {
        return;
    }
    read_error_output();
    if (m_process->exitStatus() == QProcess::CrashExit) {
        const int signal = m_process->exitCode();
        finish(failure(own_time_limit(signal) ? time_limit_text() : with_error_output(crash_text(signal))));
        return;
    }
    m_exit_code = m_process->exitCode();
    // What it wrote is in the pipe now; a descendant that holds the pipe open is not waited for.
    m_pipe->writer_gone();
    if (m_answer) {
        conclude();
    }
}

void ModelRead::conclude()
{
    if (std::optional<MeshResult>& result = m_answer->result) {
        // The reader's notes on a read that it answered (a limit it could not apply).
        if (!m_error_output.isEmpty()) {
            core::console(QString::fromLocal8Bit(m_error_output).trimmed());
        }
        finish(std::move(*result));
        return;
    }
    finish(failure(with_error_output(*m_exit_code != 0
                                         ? QStringLiteral("The model reader ended with exit code %1").arg(*m_exit_code)
                                         : UNREADABLE_ANSWER)));
}

void ModelRead::process_failed()
{
    if (m_process) {
        finish(failure(QStringLiteral("The model reader could not be started: ") + m_process->errorString()));
    }
}

void ModelRead::time_out()
{
    if (m_process) {
        finish(failure(time_limit_text()));
    }
}

void ModelRead::finish(MeshResult result)
{
    stop_process();
    const quint64 serial = m_serial;
    auto shared = std::make_shared<MeshResult>(std::move(result));
    QMetaObject::invokeMethod(
        this,
        [this, serial, shared] {
            if (serial != m_serial || !m_done) {
                return;
            }
            Done done = std::exchange(m_done, nullptr);
            done(std::move(*shared));
        },
        Qt::QueuedConnection);
}

void ModelRead::stop_process()
{
    m_time_limit.stop();
    if (m_pipe) {
        m_pipe->stop();
        m_pipe.reset();
    }
    m_answer_task.cancel();
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process) {
        return;
    }
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        // Not deleted here: this may run inside one of its own signals.
        process->deleteLater();
        return;
    }
    // The reader's process group, and whatever the reader started in it. Not collected yet, the
    // reader still holds its id, so the group is the reader's own. Nothing more is read, whoever
    // else holds its output open.
    if (const qint64 group = process->processId(); group > 0) {
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    }
    process->kill();
    let_end(process);
}

} // namespace viewers
