#include "viewers/model/model_viewer_page.h"

#include <gtest/gtest.h>

namespace
{

// Each placeholder of a page is filled once: a value that holds braces (an error text) stays as it
// is and is not filled again.
TEST(ModelViewerPage, ThePagesAreWholeAndTheirValuesAreFilledInOnce)
{
    const QString page = viewers::generate_modern_html(QByteArray("glTF\x02", 5),
                                                       QUrl::fromLocalFile("/opt/a&b/lib/model-viewer-umd.min.js"));
    const QString error_page = viewers::generate_error_html("<b>{{reason}}</b> & é");

    struct Case
    {
        const char* name;
        QString page;
        QStringList holds;
        int braces; // "{{" left in the page: only those the values bring
    };
    const Case cases[] = {
        {"model page",
         page,
         {"<script src=\"file:///opt/a&amp;b/lib/model-viewer-umd.min.js\"></script>",
          "'data:model/gltf-binary;base64,Z2xURgI=');", "console.log('3D model loaded successfully');",
          "<div id=\"loading\">Loading 3D Model...</div>"},
         0},
        {"error page",
         error_page,
         {"<div id=\"reason\">&lt;b&gt;{{reason}}&lt;/b&gt; &amp; é</div>",
          "<div id=\"error\" style=\"color: red;\">Error loading 3D model</div>"},
         1},
        {"loading page", viewers::generate_loading_html(), {"<div id=\"loading\">Loading 3D Model...</div>"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.page.startsWith("<!DOCTYPE html>\n<html>\n<head>\n"));
        EXPECT_TRUE(c.page.endsWith("</body>\n</html>\n"));
        for (const QString& text : c.holds) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(c.page.count(text), 1);
        }
        EXPECT_EQ(c.page.count("{{"), c.braces);
    }
}

} // namespace
