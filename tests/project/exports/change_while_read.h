#pragma once

#include "project/exports/archive_files.h"

#include <QString>

#include <atomic>
#include <functional>

namespace project_test
{

// While it lives, `change` runs once on the file `path` as soon as the archive has read a piece of
// it, on whichever thread reads it, as another program would write the file meanwhile.
class ChangeWhileRead final
{
public:
    ChangeWhileRead(const QString& path, std::function<void(const QString&)> change)
    {
        project::exports::set_piece_read_hook_for_testing([this, path, change](const QString& read) {
            if (read == path && !m_changed.exchange(true)) {
                change(path);
            }
        });
    }
    ~ChangeWhileRead() { project::exports::set_piece_read_hook_for_testing({}); }
    Q_DISABLE_COPY_MOVE(ChangeWhileRead)

    bool changed() const { return m_changed; }

private:
    std::atomic_bool m_changed{false};
};

} // namespace project_test
