#include "core/lock/lock_renewal_timer.h"

#include "core/base/console.h"
#include "core/lock/project_lock_manager.h"

#include <QTimer>

namespace core
{

LockRenewalTimer::LockRenewalTimer(const QString& project_path, int interval_ms, QObject* parent)
    : QObject(parent), m_project_path(project_path), m_timer(new QTimer(this))
{
    m_timer->setInterval(interval_ms);
    connect(m_timer, &QTimer::timeout, this, &LockRenewalTimer::renew_now);
}

void LockRenewalTimer::start()
{
    if (!m_lost)
        m_timer->start();
}

void LockRenewalTimer::stop()
{
    m_timer->stop();
}

bool LockRenewalTimer::is_active() const
{
    return m_timer->isActive();
}

bool LockRenewalTimer::renew_now()
{
    if (m_lost)
        return false;
    ProjectLockManager manager;
    QString error;
    if (manager.renew_lock_file(m_project_path, &error))
        return true;
    const LockFileState lock = read_lock_file(m_project_path);
    if (lock.own()) {
        // The lock is still ours and only the rewrite failed (a full disk, a brief I/O error): the
        // old lock stays whole and valid, so keep the timer and try again at the next interval.
        console(QString("WARNING: Could not renew the project lock of " + m_project_path + ": " + error));
        return false;
    }
    m_timer->stop();
    m_lost = true;
    const QString holder = lock.locked_by();
    console(QString("WARNING: Project lock renewal stopped: the lock of " + m_project_path +
                    " is no longer held by this instance (now: " + holder + ")"));
    emit lock_lost(holder);
    return false;
}

} // namespace core
