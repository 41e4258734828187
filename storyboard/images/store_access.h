#pragma once

// Connections and column reads shared by the starred image store and its reports. Internal to
// storyboard/images.

#include "core/base/error_text.h"

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>

namespace storyboard::images_detail
{

// A read-only connection to the project database (never created); throws with the reason.
std::unique_ptr<SQLite::Database> open_reader(const QString& project_path);
// The own-write check, then a read-write connection; throws with the refusal or the reason.
std::unique_ptr<SQLite::Database> open_writer(const QString& project_path);
// A text column; null for NULL.
QString nullable_text(const SQLite::Column& column);
// The text of a caught failure.
using core::error_text;

} // namespace storyboard::images_detail
