/*
 * Sets and reads the closed flag under the mutex that write() holds.
 */
#include "cleanup/engine/write_gate.h"

namespace cleanup
{

void WriteGate::close()
{
    QMutexLocker lock(&m_mutex);
    m_closed = true;
}

bool WriteGate::is_closed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

} // namespace cleanup
