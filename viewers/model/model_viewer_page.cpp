#include "viewers/model/model_viewer_page.h"

#include <QFile>
#include <QHash>

// The pages are a Qt resource of this static library; registered before first use.
static void init_model_viewer_pages()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(model_viewer_pages);
        return true;
    }();
    (void)done;
}

namespace viewers
{
namespace
{

QString read_page(const QString& name)
{
    init_model_viewer_pages();
    QFile file(QStringLiteral(":/zepra/viewers/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// The page with each {{name}} replaced by its value in one pass from the start, so that a value
// holding braces (an error text, a path) is never read as a placeholder itself.
QString fill_page(const QString& page, const QHash<QString, QString>& values)
{
    QString out;
    out.reserve(page.size() + 64);
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = page.indexOf(QLatin1String("{{"), from);
        const qsizetype close = open < 0 ? -1 : page.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0) {
            break;
        }
        const QString name = page.mid(open + 2, close - open - 2);
        out += QStringView(page).mid(from, open - from);
        out += values.contains(name) ? values.value(name) : page.mid(open, close + 2 - open);
        from = close + 2;
    }
    out += QStringView(page).mid(from);
    return out;
}

// The style rules of the texts "Loading 3D Model..." and "Error loading 3D model", the same in the
// model page and in the pages of a message.
const QString& text_styles()
{
    static const QString styles = read_page(QStringLiteral("model_viewer_texts.css"));
    return styles;
}

// The dark page of the viewer with `message` (markup) in its middle.
QString message_page(const QString& message)
{
    static const QString page = read_page(QStringLiteral("model_viewer_message.html"));
    return fill_page(page, {{QStringLiteral("text_styles"), text_styles()}, {QStringLiteral("message"), message}});
}

} // namespace

QString generate_modern_html(const QByteArray& glb, const QUrl& script_url)
{
    static const QString page = read_page(QStringLiteral("model_viewer.html"));
    return fill_page(page, {
                               {QStringLiteral("script"), script_url.toString(QUrl::FullyEncoded).toHtmlEscaped()},
                               {QStringLiteral("glb"), QString::fromLatin1(glb.toBase64())},
                               {QStringLiteral("shown_message"), QString::fromLatin1(MODEL_SHOWN_MESSAGE)},
                               {QStringLiteral("text_styles"), text_styles()},
                           });
}

QString generate_error_html(const QString& error)
{
    return message_page(QStringLiteral("<div id=\"error\" style=\"color: red;\">Error loading 3D model</div>\n"
                                       "        <div id=\"reason\">") +
                        error.toHtmlEscaped() + QStringLiteral("</div>"));
}

QString generate_loading_html()
{
    return message_page(QStringLiteral("<div id=\"loading\">Loading 3D Model...</div>"));
}

} // namespace viewers
