#pragma once

// The read-write connection of the store's own writes that are not user-started writes into the
// open project (project creation, meta rows, the deleted-shot register, the CSV import); those go
// through core/store/write_access.h. Internal to core/store.

#include "core/base/database.h"

#include <QString>

namespace core::store_detail
{

// A read-write connection to the existing database file (never created); throws
// std::runtime_error with the reason when it cannot be opened.
Connection open_writer(const QString& db_path);

} // namespace core::store_detail
