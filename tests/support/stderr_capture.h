#pragma once

// The process's standard error redirected into a temporary file while the capture lives: what the
// program, Qt or a child that inherits the descriptor writes there can be read back.

#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>

#include <unistd.h>

namespace testing_support
{

class StandardErrorCapture final
{
public:
    StandardErrorCapture() : m_saved(::dup(STDERR_FILENO))
    {
        m_file.open();
        std::fflush(stderr);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    Q_DISABLE_COPY_MOVE(StandardErrorCapture)

    QString text() const
    {
        std::fflush(stderr);
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    int m_saved;
    QTemporaryFile m_file;
};

} // namespace testing_support
