#pragma once

#include "viewers/model/model_mesh.h"

#include <QColor>
#include <QString>
#include <QUrl>

// The web page of the embedded 3D mesh view: one mesh drawn by the plotting script (plotly.js,
// its classic build loaded from its local copy beside the program) as a light blue, flat-shaded
// figure without axes, in the model's own proportions, and the fixed page shown when a model
// cannot be drawn. Logic only; any thread.
namespace asset_library
{

// The plotting script's classic build, copied into lib/ beside the program by the build.
inline constexpr const char* PLOTLY_SCRIPT = "plotly.min.js";
// What the page writes to its JavaScript console once the figure is drawn.
inline constexpr const char* MESH_PLOT_DRAWN_MESSAGE = "3D mesh plot drawn";

// The figure page of `mesh`: a mesh3d trace (x, y, z from the vertex columns; i, j, k from the
// face columns; colour "lightblue", opacity 0.9, flat shading), every axis hidden, aspect mode
// "data", `background` behind the scene and around it, no margins, no legend, no mode bar.
QString mesh_plot_html(const viewers::TriangleMesh& mesh, const QUrl& script_url, const QColor& background);

// The page "Error loading 3D model", centred over the whole view in the given colours.
QString mesh_error_html(const QColor& background, const QColor& text);

} // namespace asset_library
