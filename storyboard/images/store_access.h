#pragma once

// Column reads and failure texts shared by the starred image store and its reports. Internal to
// storyboard/images.

#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/write_access.h"

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <memory>

namespace storyboard::images_detail
{

// A text column; null for NULL. Inline, so that only the store that reads columns uses the library.
inline QString nullable_text(const SQLite::Column& column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}
// The text of a caught failure.
using core::error_text;

} // namespace storyboard::images_detail
