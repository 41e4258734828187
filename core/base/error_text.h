#pragma once

#include <QString>

#include <exception>

namespace core
{

// The message of a caught failure (its what(), read as UTF-8), for console lines and error boxes.
QString error_text(const std::exception& e);

} // namespace core
