#pragma once

#include "core/base/external_program.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace testing_support
{

// For its lifetime PATH is `path` and the program look-ups start afresh; afterwards PATH is
// restored and the look-ups are forgotten again, so no later test sees a planted program.
class ProgramSearchPath final
{
public:
    explicit ProgramSearchPath(const QString& path) : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", path.toUtf8());
        core::reset_program_cache();
    }
    ~ProgramSearchPath()
    {
        qputenv("PATH", m_old);
        core::reset_program_cache();
    }
    Q_DISABLE_COPY_MOVE(ProgramSearchPath)

private:
    QByteArray m_old;
};

} // namespace testing_support
