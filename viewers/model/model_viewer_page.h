#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The web page of the 3D viewer: the model embedded as a GLB data URL and shown by the
// model-viewer web component, loaded from its local copy beside the program. Logic only; any thread.
namespace viewers
{

// The component's classic build, copied into lib/ beside the program by the build.
inline constexpr const char* MODEL_VIEWER_SCRIPT = "model-viewer-umd.min.js";
// What the page writes to its JavaScript console once the component shows the model.
inline constexpr const char* MODEL_SHOWN_MESSAGE = "3D model loaded successfully";

// The page: "Loading 3D Model..." on a dark background; 500 ms after the document is parsed a
// model-viewer element (camera controls, turning by itself, neutral lighting) takes its place and
// shows the model given as base64 GLB; when the component cannot show it, the red text
// "Error loading 3D model". `script_url` is where the page loads the component from.
QString generate_modern_html(const QByteArray& glb, const QUrl& script_url);

// The page of a model that cannot be shown: the same dark page with the red "Error loading 3D
// model" and, below it, the reason (escaped).
QString generate_error_html(const QString& error);

// The page shown while a model is read: the model page's "Loading 3D Model..." on its own.
QString generate_loading_html();

} // namespace viewers
