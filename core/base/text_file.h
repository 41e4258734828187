#pragma once

#include <QString>

#include <optional>

namespace core
{

// The whole file as text, decoded strictly as UTF-8, with every line end (CR LF, a lone CR) read
// as a line feed. No value when the file cannot be read or is not valid UTF-8; `error` then says
// why and, for a file that cannot be opened, names its path. A byte-order mark stays in the text.
std::optional<QString> read_utf8_text(const QString& path, QString* error = nullptr);

} // namespace core
