/*
 * Turns a triangle mesh into a self-contained HTML string whose inline script hands the data to
 * Plotly, and builds a script-free page for the failure case. The flat position and index arrays
 * are split into three columns each, put into a trace, and the trace, layout, colours and script
 * address are then filled into the page template. The functions share no state, and their results
 * depend only on their arguments.
 */
#include "asset_library/media/mesh_plot_page.h"

#include <cmath>
#include <type_traits>

namespace asset_library
{
namespace
{

// Every third value of `values` from `offset` on, as a JSON array: one column of the vertex or
// face array.
template <typename T> QString json_column(const std::vector<T>& values, size_t offset)
{
    QString out;
    // Room for about eight characters a value plus the brackets, 802 for 300 values; it is only an
    // estimate, and longer text makes the string grow.
    out.reserve(static_cast<qsizetype>(values.size() / 3 * 8 + 2));
    out += QLatin1Char('[');
    // With six values and offset 1 this takes elements 1 and 4. An empty array gives "[]", and a
    // length that is not a multiple of three gives columns of unequal length.
    for (size_t i = offset; i < values.size(); i += 3) {
        if (i != offset) {
            out += QLatin1Char(',');
        }
        // Integers are written in full, since seven significant digits would turn index 12345678
        // into 1.234568e+07. A non-finite coordinate becomes 0 rather than being left out, because
        // a gap would shift the later vertices away from the indices that name them.
        if constexpr (std::is_floating_point_v<T>) {
            const double value = static_cast<double>(values[i]);
            out += QString::number(std::isfinite(value) ? value : 0.0, 'g', 7); // JSON has no NaN
        } else {
            out += QString::number(values[i]);
        }
    }
    out += QLatin1Char(']');
    return out;
}

// Gives "#rrggbb" and drops the alpha, so a half-transparent red becomes plain "#ff0000".
QString css_color(const QColor& color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

QString mesh_plot_html(const viewers::TriangleMesh& mesh, const QUrl& script_url, const QColor& background)
{
    // Percent-encoding comes first, then HTML escaping, because the address ends up inside a
    // quoted src attribute, where "&" must be written "&amp;".
    const QString script = script_url.toString(QUrl::FullyEncoded).toHtmlEscaped();
    const QString bg = css_color(background);
    const QString axis = QStringLiteral("{showgrid: false, zeroline: false, showticklabels: false, visible: false}");
    const QString trace =
        QStringLiteral("{type: 'mesh3d', x: %1, y: %2, z: %3, i: %4, j: %5, k: %6, color: 'lightblue', "
                       "opacity: 0.9, flatshading: true}")
            .arg(json_column(mesh.positions, 0), json_column(mesh.positions, 1), json_column(mesh.positions, 2),
                 json_column(mesh.indices, 0), json_column(mesh.indices, 1), json_column(mesh.indices, 2));
    const QString layout = QStringLiteral("{scene: {xaxis: %1, yaxis: %1, zaxis: %1, aspectmode: 'data', "
                                          "bgcolor: '%2'}, paper_bgcolor: '%2', "
                                          "margin: {l: 0, r: 0, b: 0, t: 0}, showlegend: false}")
                               .arg(axis, bg);
    // All five values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls a "%20" in the script address could be taken for a marker. If the script did
    // not load, window.Plotly is missing, so the page stays an empty background and the console
    // message is never written.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<style>html, body { margin: 0; padding: 0; height: 100%; background-color: %1; "
                          "overflow: hidden; } #plot { width: 100%; height: 100%; }</style>\n"
                          "<script src=\"%2\"></script>\n</head>\n<body>\n<div id=\"plot\"></div>\n<script>\n"
                          "if (window.Plotly) {\n"
                          "  Plotly.newPlot('plot', [%3], %4, {displayModeBar: false, responsive: true})\n"
                          "    .then(function() { console.log('%5'); });\n"
                          "}\n</script>\n</body>\n</html>\n")
        .arg(bg, script, trace, layout, QString::fromLatin1(MESH_PLOT_DRAWN_MESSAGE));
}

QString mesh_error_html(const QColor& background, const QColor& text)
{
    return QStringLiteral("<html><head><style>body { margin: 0; padding: 0; }</style></head>"
                          "<body style=\"background-color: %1; color: %2; display: flex; align-items: center; "
                          "justify-content: center; height: 100vh; margin: 0; font-family: Arial, sans-serif;\">"
                          "<div style=\"text-align: center;\"><p>Error loading 3D model</p></div></body></html>")
        .arg(css_color(background), css_color(text));
}

} // namespace asset_library
