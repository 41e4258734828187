#pragma once

#include <QString>

// Texts that carry names or paths, shown as they are written. A tooltip is taken for rich text by
// Qt whenever it looks like markup (a folder named "<b>Film"); these helpers keep such a text
// plain.
namespace ui
{

// The tooltip that shows `text` as written, line breaks included: the text itself when Qt would
// show it as plain text anyway, otherwise its escaped rich-text form.
QString plain_text_tooltip(const QString& text);

} // namespace ui
