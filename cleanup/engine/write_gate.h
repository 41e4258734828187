#pragma once

#include <QMutex>
#include <QtGlobal>

#include <utility>

// Every write of one clean-up engine to the project (its log lines, a removal's rows and files)
// passes through its gate. The clean-up page closes the gate when it stops, before the window
// releases the project's lock: from then on nothing of the engine writes, whatever its workers
// are doing and however far they have got. close() waits only for the one write under way (a log
// line, or a removal's current file or transaction), never for the rest of a worker's work.
// Writes may nest (a removal logs what it removed). Any thread.
namespace cleanup
{

class WriteGate final
{
public:
    WriteGate() = default;
    Q_DISABLE_COPY_MOVE(WriteGate)

    // Runs `write` while the gate is open, and keeps it open until `write` returns; false (and
    // `write` not run) once the gate is closed.
    template <typename Write> bool write(Write&& write)
    {
        QMutexLocker lock(&m_mutex);
        if (m_closed) {
            return false;
        }
        std::forward<Write>(write)();
        return true;
    }

    // Closes the gate for good once the write under way has ended.
    void close();
    bool is_closed() const;

private:
    mutable QRecursiveMutex m_mutex;
    bool m_closed = false;
};

} // namespace cleanup
