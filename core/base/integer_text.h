#pragma once

#include <QString>

#include <optional>

namespace core
{

// The whole text read as a base-10 integer the way a plain integer conversion reads it: surrounding
// white space, a sign, and single underscores between digits allowed. No value for anything else,
// or for a number that does not fit 64 bits.
std::optional<qint64> parse_integer_text(const QString& text);

// The text, trimmed, read as a decimal integer with an optional sign and no underscores (as the
// shot editor reads an order number or a shot id). No value for anything else, or for a number
// that does not fit 64 bits.
std::optional<qint64> parse_decimal_integer(const QString& text);

// True when the text is not empty and holds only the digits 0 to 9 (no sign, no space).
bool all_ascii_digits(const QString& text);

} // namespace core
