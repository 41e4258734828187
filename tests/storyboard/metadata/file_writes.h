#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace storyboard_testing
{

// Counts the atomic writes of the files of one folder from its construction on: a temporary file
// renamed onto the name, or linked in under it when the file did not exist (QSaveFile on Linux).
// The kernel queues each event as it happens, so a count taken right after an operation holds all
// of its writes.
class FileWrites final
{
public:
    explicit FileWrites(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0) << "inotify is not available";
        if (m_fd >= 0) {
            EXPECT_GE(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE), 0)
                << folder.toStdString();
        }
    }
    ~FileWrites()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    // The writes of the file `name` of the folder so far.
    int of(const QString& name)
    {
        drain();
        return m_counts.value(name);
    }

private:
    void drain()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = m_fd >= 0 ? ::read(m_fd, buffer, sizeof buffer) : -1;
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    ++m_counts[QFile::decodeName(QByteArray(event->name))];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    QHash<QString, int> m_counts;
};

} // namespace storyboard_testing
