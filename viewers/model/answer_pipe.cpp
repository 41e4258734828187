#include "viewers/model/answer_pipe.h"

#include "viewers/model/model_answer.h"

#include <QFile>
#include <QList>
#include <poll.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace viewers
{
namespace
{

// Each wait is short enough that a reader that gives memory fast passes its bound by little before
// it is seen, and a cancel with no wake-up (the end of the program) soon.
constexpr int WAIT_MS = 20;
constexpr qsizetype CHUNK = 1024 * 1024;

void close_descriptor(int& descriptor)
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

qint64 resident_bytes(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

std::shared_ptr<AnswerPipe> AnswerPipe::make(QString* error)
{
    std::shared_ptr<AnswerPipe> pipe(new AnswerPipe);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0 || (pipe->m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        if (error) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
        }
        pipe->m_read = ends[0];
        pipe->m_write = ends[1];
        return nullptr;
    }
    pipe->m_read = ends[0];
    pipe->m_write = ends[1];
    return pipe;
}

AnswerPipe::~AnswerPipe()
{
    close_descriptor(m_read);
    close_descriptor(m_write);
    close_descriptor(m_wake);
}

void AnswerPipe::close_write_end()
{
    close_descriptor(m_write);
}

void AnswerPipe::watch_memory(qint64 pid, qint64 limit)
{
    m_memory_limit.store(limit);
    m_pid.store(pid);
}

bool AnswerPipe::over_memory() const
{
    const qint64 pid = m_pid.load();
    return pid > 0 && resident_bytes(pid) > m_memory_limit.load();
}

void AnswerPipe::writer_gone()
{
    m_writer_gone.store(true);
    wake();
}

void AnswerPipe::stop()
{
    m_stopped.store(true);
    wake();
}

void AnswerPipe::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

bool AnswerPipe::read_available(QByteArray& bytes)
{
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + CHUNK);
        const ssize_t got = ::read(m_read, bytes.data() + at, size_t(CHUNK));
        bytes.resize(at + std::max<qsizetype>(0, got));
        if (got > 0) {
            if (too_long(bytes)) {
                return true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && errno == EAGAIN;
    }
}

bool AnswerPipe::too_long(const QByteArray& bytes) const
{
    // No more is read than the answer's header declares, nor than the largest answer there is.
    const std::optional<quint64> declared = declared_answer_size(bytes);
    return declared && (*declared > quint64(MAX_ANSWER_BYTES) || quint64(bytes.size()) > *declared);
}

AnswerPipe::Answer AnswerPipe::read(const core::CancelCheck& cancelled)
{
    Answer answer;
    QByteArray bytes;
    bool reserved = false;
    ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
    for (;;) {
        if (m_stopped.load() || core::is_cancelled(cancelled)) {
            return answer;
        }
        // Once the reader has ended, what it wrote lies in the pipe: read to there and no further.
        const bool last = m_writer_gone.load();
        const bool open = read_available(bytes);
        if (too_long(bytes)) {
            answer.ending = Ending::TooLong;
            return answer;
        }
        if (!last && over_memory()) {
            answer.ending = Ending::OverMemory;
            return answer;
        }
        // Room for the whole answer at once, as its header declares it.
        if (const std::optional<quint64> declared = declared_answer_size(bytes); !reserved && declared) {
            bytes.reserve(qsizetype(*declared) + CHUNK);
            reserved = true;
        }
        if (!open || last) {
            break;
        }
        pollfd waits[2] = {{m_read, POLLIN, 0}, {m_wake, POLLIN, 0}};
        ::poll(waits, 2, WAIT_MS);
        quint64 woken = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wake, &woken, sizeof woken);
    }
    answer.ending = Ending::Whole;
    answer.result = decode_model_answer(bytes);
    return answer;
}

} // namespace viewers
