#pragma once

#include <QString>

namespace core
{

// The check every user-started write to the open project passes first: it passes when the project
// has no lock file or when the lock names this process id and this host. Otherwise (another owner,
// or a lock file that cannot be read) it fails closed and fills `error` with the write guard's
// refusal text.
bool check_own_write(const QString& project_path, QString* error = nullptr);

} // namespace core
