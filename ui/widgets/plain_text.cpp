/*
 * Escapes tooltip text only when Qt's heuristic would take it for markup.
 */
#include "ui/widgets/plain_text.h"

#include <QTextDocument>

namespace ui
{

QString plain_text_tooltip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace ui
