#include "viewers/model/model_viewer_page.h"

namespace viewers
{

QString generate_modern_html(const QByteArray& glb, const QUrl& script_url)
{
    const QString base64 = QString::fromLatin1(glb.toBase64());
    const QString script = script_url.toString(QUrl::FullyEncoded).toHtmlEscaped();
    return QStringLiteral(R"(<!DOCTYPE html>
<html>
<head>
    <meta charset="utf-8">
    <meta name="viewport" content="width=device-width, initial-scale=1">
    <title>3D Model Viewer</title>
    <style>
        body, html {
            margin: 0;
            padding: 0;
            height: 100%;
            width: 100%;
            background-color: #2b2b2b;
            overflow: hidden;
        }
        #viewer-container {
            width: 100%;
            height: 100%;
            display: flex;
            justify-content: center;
            align-items: center;
        }
        model-viewer {
            width: 100%;
            height: 100%;
            --poster-color: #2b2b2b;
            --progress-bar-color: #ffffff;
        }
        #loading {
            color: white;
            font-family: Arial, sans-serif;
            text-align: center;
        }
        #error {
            color: red;
            font-family: Arial, sans-serif;
            text-align: center;
        }
    </style>
    <script src=")") + script + QStringLiteral(R"("></script>
</head>
<body>
    <div id="viewer-container">
        <div id="loading">Loading 3D Model...</div>
    </div>
    <script>
        window.addEventListener('DOMContentLoaded', function() {
            setTimeout(function() {
                var container = document.getElementById('viewer-container');
                var loading = document.getElementById('loading');
                if (loading) {
                    loading.remove();
                }
                var viewer = document.createElement('model-viewer');
                viewer.setAttribute('src', 'data:model/gltf-binary;base64,)") + base64 + QStringLiteral(R"(');
                viewer.setAttribute('camera-controls', '');
                viewer.setAttribute('auto-rotate', '');
                viewer.setAttribute('shadow-intensity', '1');
                viewer.setAttribute('shadow-softness', '0.5');
                viewer.setAttribute('environment-image', 'neutral');
                viewer.setAttribute('exposure', '0.8');
                viewer.setAttribute('interaction-prompt', 'none');
                viewer.setAttribute('alt', '3D Model');
                viewer.style.backgroundColor = '#2b2b2b';
                container.appendChild(viewer);
                viewer.addEventListener('load', function() {
                    console.log(')") + QString::fromLatin1(MODEL_SHOWN_MESSAGE) + QStringLiteral(R"(');
                });
                viewer.addEventListener('error', function(event) {
                    console.error('Error loading 3D model:', event);
                    container.innerHTML = '<div id="error" style="color: red;">Error loading 3D model</div>';
                });
            }, 500);
        });
    </script>
</body>
</html>
)");
}

QString generate_error_html(const QString& error)
{
    return QStringLiteral(R"(<!DOCTYPE html>
<html>
<head>
    <meta charset="utf-8">
    <title>3D Model Viewer</title>
    <style>
        body, html {
            margin: 0;
            height: 100%;
            background-color: #2b2b2b;
            overflow: hidden;
        }
        #viewer-container {
            height: 100%;
            display: flex;
            flex-direction: column;
            justify-content: center;
            align-items: center;
        }
        #error {
            color: red;
            font-family: Arial, sans-serif;
            text-align: center;
        }
        #reason {
            color: #cccccc;
            font-family: Arial, sans-serif;
            text-align: center;
            margin: 8px 20px;
        }
    </style>
</head>
<body>
    <div id="viewer-container">
        <div id="error" style="color: red;">Error loading 3D model</div>
        <div id="reason">)") +
           error.toHtmlEscaped() + QStringLiteral(R"(</div>
    </div>
</body>
</html>
)");
}

} // namespace viewers
