#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"
#include "viewers/model/answer_pipe.h"
#include "viewers/model/model_mesh.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

// Reading a model file without risk to the program: every read runs the model reader
// (zepra-model-reader, beside the program) as a child process that checks, reads and reduces the
// model and hands back the mesh. A file that crashes the mesh library, or makes it read without
// end, ends the child: the read is reported with its reason and the program goes on. The user
// waits on the read, so the child runs at the priority of the thread that starts it (the GUI
// thread's), and the answer is read and decoded on a thread of core::window_pool(), never on the
// GUI thread. Nothing waits for a read: closing its owner kills the child's process group at once
// and lets the system collect it later. The child starts in a session and process group of its own
// (no terminal), with an empty environment: it inherits no address of a display, a session bus or
// anything else to reach.
//
// Limits: MODEL_READ_TIME_LIMIT of wall time (watched by the owner, which then kills the child's
// whole process group and reads no more, whatever the child did; the child's own limit a few
// seconds later ends it where the owner cannot), MODEL_READ_MEMORY_LIMIT of memory, applied to the
// child's address space by the child itself and to its resident memory by the worker that reads
// its answer (AnswerPipe: the only bound in an AddressSanitizer build, whose child reserves
// terabytes of address space), and MAX_ANSWER_BYTES of answer: the worker stops reading where more
// comes than the answer's header declares or than the largest mesh the child hands back. The
// child's standard error (an assertion of the mesh library) goes into the reason of a failed read,
// not to the console.
namespace viewers
{

// The reader reads, joins and reduces a binary PLY of a million faces in about 2 s and of four
// million in about 10 s at a peak of about 400 bytes of memory per face (385 MB and 1.5 GB): both
// limits let a model of about ten million faces through, far more than a viewer that shows 15000
// of them is for, and stop a file that declares more than it holds long before it takes the
// machine's memory or keeps the program waiting.
inline constinit core::Delay MODEL_READ_TIME_LIMIT{std::chrono::seconds(60)};
inline constexpr qint64 MODEL_READ_MEMORY_LIMIT = qint64(4096) * 1024 * 1024;
inline constexpr const char* MODEL_READER_PROGRAM = "zepra-model-reader";

// The reader's absolute path in the application's own folder (never the working folder), or an
// empty text when it is not there.
QString model_reader_program();

// Tests only: another reader program (empty restores the one beside the program), a variable of
// the reader's environment (an empty value removes it), and another memory limit (0 restores
// MODEL_READ_MEMORY_LIMIT).
void set_model_reader_override(const QString& program);
void set_model_reader_variable_override(const QString& name, const QString& value);
void set_model_read_memory_limit_override(qint64 bytes);
qint64 model_read_memory_limit();

// One read at a time, owned by a window or view and living on its thread (the GUI thread). The
// result reaches `done` on that thread, once per start(), unless the read is cancelled, restarted
// or its owner deleted first; `done` may start the next read.
class ModelRead final : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(MeshResult)>;

    explicit ModelRead(QObject* parent = nullptr);
    ~ModelRead() override;
    Q_DISABLE_COPY_MOVE(ModelRead)

    // Starts reading `model_path`; a read still running is ended first, without its result.
    void start(const QString& model_path, Done done);
    // Kills a running read; its result never comes.
    void cancel();
    bool is_running() const { return m_process != nullptr; }
    // The reader's process id while it runs (tests), else 0.
    qint64 process_id() const;

private:
    QProcess* make_reader_process(const QString& program, const QString& model_path, int answer_end);
    // Reads the answer on a worker.
    void read_answer();
    void read_error_output();
    // The worker read the answer (`serial`: of the read that started it).
    void answer_read(quint64 serial, AnswerPipe::Answer answer);
    // `reason`, followed by what the reader wrote on its standard error, if anything.
    QString with_error_output(const QString& reason) const;
    void process_finished();
    // Both the end of the reader and its answer are known: the result.
    void conclude();
    void process_failed();
    void time_out();
    // Ends the child (killed when it still runs) and hands `result` to `done` from the event
    // loop, so that `done` never runs inside start() or a slot of the child.
    void finish(MeshResult result);
    void stop_process();

    QProcess* m_process = nullptr; // a child of this object while it runs
    quint64 m_serial = 0;          // advanced by every start and cancel: late results are dropped
    QTimer m_time_limit;
    std::shared_ptr<AnswerPipe> m_pipe; // the answer's pipe while the reader runs
    core::BackgroundTask m_answer_task;
    std::optional<AnswerPipe::Answer> m_answer;
    std::optional<int> m_exit_code; // once the reader ended by itself
    QByteArray m_error_output;      // the start of the reader's standard error
    qint64 m_memory_limit = 0;
    Done m_done;
};

} // namespace viewers
