#pragma once

#include "core/base/cancel_check.h"
#include "viewers/model/model_mesh.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// The pipe on which the model reader writes its answer, read on a worker rather than on the GUI
// thread: the largest answer is 256 MiB, whose copies and checks would pause the window for the
// better part of a second. The same worker watches the reader's resident memory meanwhile, so that
// the GUI thread has no periodic work of a read either. Made by ModelRead on the GUI thread for each
// read; the worker's task shares it, and whichever lets go last closes it.
namespace viewers
{

class AnswerPipe final
{
public:
    enum class Ending {
        Whole,      // the reader closed its end, or had ended and what it wrote is read
        TooLong,    // more came than the answer's header declares or than the largest answer
        OverMemory, // the reader held more resident memory than its limit
        Stopped,    // the read was stopped or cancelled, or the program is ending
    };

    struct Answer
    {
        Ending ending = Ending::Stopped;
        // The decoded answer of a whole one; no value when its bytes are no answer.
        std::optional<MeshResult> result;
    };

    // The pipe, with both of its ends closed on exec; no value (and `error` says why) when the
    // system gives none.
    static std::shared_ptr<AnswerPipe> make(QString* error);
    ~AnswerPipe();
    Q_DISABLE_COPY_MOVE(AnswerPipe)

    // The end the reader writes on: its standard output, set in the child before its program
    // starts. Closed in the program once the child has it.
    int write_end() const { return m_write; }
    void close_write_end();

    // Any thread. The reader runs as process `pid`: its resident memory is watched against `limit`
    // bytes from now on.
    void watch_memory(qint64 pid, qint64 limit);
    // Any thread. The reader has ended: what it wrote is in the pipe, and whoever else holds its
    // end open (a descendant) is not waited for.
    void writer_gone();
    // Any thread. The read ends at once, its answer unread.
    void stop();

    // On a worker: reads the whole answer (a short wait at a time, so that `cancelled` is asked and
    // the memory looked at often) and decodes it.
    Answer read(const core::CancelCheck& cancelled);

private:
    AnswerPipe() = default;
    void wake();
    // Appends what the pipe holds now; false at its end.
    bool read_available(QByteArray& bytes);
    bool too_long(const QByteArray& bytes) const;
    bool over_memory() const;

    int m_read = -1;
    int m_write = -1;
    int m_wake = -1; // an event counter that breaks the worker's wait
    std::atomic<qint64> m_pid{0};
    std::atomic<qint64> m_memory_limit{0};
    std::atomic_bool m_writer_gone{false};
    std::atomic_bool m_stopped{false};
};

} // namespace viewers
