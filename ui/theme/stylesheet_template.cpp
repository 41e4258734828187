#include "ui/theme/stylesheet_template.h"

#include "ui/theme/material_stylesheet.h"

#include <QFile>

namespace ui::material
{
namespace
{

// The sheet is a resource file of its own so that it reads as a sheet. Colours: bg (window),
// surface (inputs and views), border, text, text_dim, disabled, accent (filled controls),
// on_accent (text on them), accent_fg (accent used as text or line on the background), and the
// derived state layers.
QString read_template()
{
    QFile file(generator_install_dir() + QStringLiteral("/stylesheet.qss.in"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll()).trimmed() + QLatin1Char('\n');
}

} // namespace

QString stylesheet_template()
{
    static const QString text = read_template();
    return text;
}

} // namespace ui::material
