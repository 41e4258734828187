// The boot log's hold of early records (hold_boot_records_until_separator): the records wait for
// the run's separator. A run that never gets there must not lose them: Qt's fatal end is handled
// in qt_message_log.cpp (it releases them before Qt aborts), and a termination or crash signal
// here, by a handler that writes a copy of them kept ready as plain bytes.

#include "core/logging/held_boot_records.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace core
{
namespace
{

// The records log_boot_record_to_file keeps back until the run's separator.
struct HeldBootRecords
{
    QMutex mutex;
    bool holding = false;
    std::vector<std::pair<LogLevel, QString>> records;
};

HeldBootRecords& held_boot_records()
{
    static HeldBootRecords held;
    return held;
}

// The held records as boot-log lines (stamped when they were raised) for the signal handler, which
// may only call async-signal-safe functions: bytes behind a published length, the paths as bytes,
// written with mkdir, open and write alone. Filled under the hold's lock; read by the handler.
struct SignalCopy
{
    static constexpr size_t CAPACITY = 64 * 1024;
    char lines[CAPACITY];
    std::atomic<size_t> length{0};
    std::atomic<bool> armed{false}; // there are lines to write, and nobody wrote them yet
    char folder[PATH_MAX];
    char file[PATH_MAX];
};
constinit SignalCopy g_copy{};

// The signals whose default end loses the held records: termination and crashes.
constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int SIGNAL_COUNT = int(sizeof(SIGNALS) / sizeof(SIGNALS[0]));
struct sigaction g_previous[SIGNAL_COUNT];
bool g_installed[SIGNAL_COUNT] = {};

void write_all(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= size_t(written);
    }
}

// Async-signal-safe: writes the copy once, whichever thread or signal comes first.
void write_signal_copy()
{
    if (!g_copy.armed.exchange(false))
        return;
    const size_t length = g_copy.length.load(std::memory_order_acquire);
    ::mkdir(g_copy.folder, 0777); // one level, as the boot log makes it; an existing folder is fine
    const int fd = ::open(g_copy.file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    write_all(fd, g_copy.lines, length);
    ::close(fd);
}

bool is_fault(int number)
{
    return number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL;
}

extern "C" void on_ending_signal(int number, siginfo_t* info, void* /*context*/)
{
    const int saved_errno = errno;
    write_signal_copy();
    // Then the signal takes the course it had before: the previous action again, and the signal
    // once more, unless the kernel raised it for a fault, which the instruction repeats on return
    // (so a sanitizer's own handler still sees the real fault).
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (SIGNALS[i] == number)
            ::sigaction(number, &g_previous[i], nullptr);
    }
    if (!is_fault(number) || !info || info->si_code <= 0)
        ::raise(number);
    errno = saved_errno;
}

bool is_ours(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == on_ending_signal;
}

// Takes the signals whose disposition is not "ignore" (an ignored signal stays ignored).
void install_signal_handlers()
{
    struct sigaction action = {};
    action.sa_sigaction = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (g_installed[i])
            continue;
        struct sigaction previous = {};
        if (::sigaction(SIGNALS[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN || is_ours(previous))
            continue;
        g_previous[i] = previous;
        g_installed[i] = ::sigaction(SIGNALS[i], &action, nullptr) == 0;
    }
}

// Gives back each signal that still has this handler (another may have taken it meanwhile, such as
// the program's own termination handling, which gives it back to this one later: harmless, since
// the handler then has nothing to write).
void remove_signal_handlers()
{
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (!g_installed[i])
            continue;
        struct sigaction current = {};
        if (::sigaction(SIGNALS[i], nullptr, &current) == 0 && is_ours(current))
            ::sigaction(SIGNALS[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}

void copy_path(char* target, const QByteArray& path)
{
    const size_t size = std::min(size_t(path.size()), size_t(PATH_MAX) - 1);
    std::memcpy(target, path.constData(), size);
    target[size] = '\0';
}

// Called with the hold's lock held.
void add_to_signal_copy(LogLevel level, const QString& message)
{
    const QByteArray line =
        QString(logging_detail::boot_record_line(clock::now(), level, message) + QLatin1Char('\n')).toUtf8();
    const size_t length = g_copy.length.load(std::memory_order_relaxed);
    if (length + size_t(line.size()) > SignalCopy::CAPACITY)
        return; // as with the number of held records: later ones are dropped
    std::memcpy(g_copy.lines + length, line.constData(), size_t(line.size()));
    g_copy.length.store(length + size_t(line.size()), std::memory_order_release);
    g_copy.armed.store(true);
}

} // namespace

void log_boot_record_to_file(LogLevel level, const QString& message) noexcept
{
    if (level < LogLevel::Info)
        return;
    {
        HeldBootRecords& held = held_boot_records();
        QMutexLocker locker(&held.mutex);
        if (held.holding) {
            if (held.records.size() < size_t(MAX_HELD_BOOT_RECORDS)) {
                held.records.emplace_back(level, message);
                try {
                    add_to_signal_copy(level, message);
                } catch (...) {
                }
            }
            return;
        }
    }
    logging_detail::write_boot_record_to_file(level, message);
}

void hold_boot_records_until_separator() noexcept
{
    // Worked out before the hold's lock: it asks the boot log, whose set-up may raise a Qt message.
    QString path;
    try {
        path = logging_detail::boot_log_path();
    } catch (...) {
    }
    HeldBootRecords& held = held_boot_records();
    QMutexLocker locker(&held.mutex);
    held.holding = true;
    if (!g_copy.armed.load()) {
        copy_path(g_copy.file, QFile::encodeName(path));
        copy_path(g_copy.folder, QFile::encodeName(QFileInfo(path).path()));
    }
    install_signal_handlers();
}

void release_held_boot_records() noexcept
{
    std::vector<std::pair<LogLevel, QString>> records;
    {
        HeldBootRecords& held = held_boot_records();
        QMutexLocker locker(&held.mutex);
        held.holding = false;
        records.swap(held.records);
        // From here on the records are written the ordinary way; a signal now has nothing to add.
        g_copy.armed.store(false);
        g_copy.length.store(0, std::memory_order_release);
        remove_signal_handlers();
    }
    for (const auto& [level, message] : records)
        logging_detail::write_boot_record_to_file(level, message);
}

} // namespace core
