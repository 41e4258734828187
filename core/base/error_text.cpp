/*
 * Converts an exception's message from UTF-8 bytes to a QString.
 */
#include "core/base/error_text.h"

namespace core
{

QString error_text(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace core
