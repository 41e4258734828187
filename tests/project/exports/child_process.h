#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace project_test
{

// Runs `work` in a child process once `prepare` has set the child up (a file system or a user of
// its own), and returns the bytes `work` returned there; none when the set-up failed, the child
// did not end well or no child could be made. What the child changes of itself stays there.
inline std::optional<QByteArray> in_a_child(const std::function<bool()>& prepare,
                                            const std::function<QByteArray()>& work)
{
    int answer[2];
    if (::pipe(answer) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        if (!prepare()) {
            ::_exit(2);
        }
        const QByteArray reply = work();
        const bool told = ::write(answer[1], reply.constData(), static_cast<size_t>(reply.size())) == reply.size();
        ::_exit(told ? 0 : 1);
    }
    ::close(answer[1]);
    QByteArray reply;
    char buffer[4096];
    for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;) {
        reply.append(buffer, got);
    }
    ::close(answer[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return reply;
}

} // namespace project_test
