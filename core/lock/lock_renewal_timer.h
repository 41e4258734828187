#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace core
{

// Keeps this instance's project lock fresh during a long session: at every interval it rewrites
// the lock with new times (same six members), but only while the file still names this process
// and host. A rewrite that fails while the file still names this instance only warns and is tried
// again at the next interval. Once another instance has taken the lock over (or the file is gone or
// unreadable) it warns once on the console, emits lock_lost and stops for good. Start-up starts it after writing
// the lock; the window's close stops it before removing the lock. GUI thread only.
class LockRenewalTimer final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_INTERVAL_MS = 60 * 60 * 1000; // well inside the 12-hour lifetime

    explicit LockRenewalTimer(const QString& project_path, int interval_ms = DEFAULT_INTERVAL_MS,
                              QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LockRenewalTimer)

    void start();
    void stop();
    bool is_active() const;
    QString project_path() const { return m_project_path; }

    // One renewal now; false when it did not happen (the timer stops only when the lock is no longer
    // this instance's).
    bool renew_now();

signals:
    // The holder the lock names now ("unknown" when the file is gone or cannot be read).
    void lock_lost(const QString& locked_by);

private:
    QString m_project_path;
    QTimer* m_timer = nullptr;
    bool m_lost = false;
};

} // namespace core
