/*
 * Turns a text column into a QString, keeping NULL apart from empty text.
 */
#include "storyboard/images/store_access.h"

namespace storyboard::images_detail
{

QString nullable_text(const SQLite::Column& column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

} // namespace storyboard::images_detail
