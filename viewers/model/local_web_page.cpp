/*
 * Shows pages that the program builds itself in a web view and recycles the web page objects among
 * windows. The environment step has to run before the web engine starts, because Chromium takes
 * its flags at that moment. A page's text goes through create_temp_html_file to show_local_page,
 * which falls back to passing the text directly if there is no file and it is small enough.
 * Borrowed pages live in one process-wide pool without a lock: borrowing takes a waiting page or
 * makes one, returning blanks it, and a post routine deletes them all.
 */
#include "viewers/model/local_web_page.h"

#include "core/base/console.h"
#include "ui/theme/resource_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryFile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace viewers
{
namespace
{

constexpr const char* CHROMIUM_FLAGS_VARIABLE = "QTWEBENGINE_CHROMIUM_FLAGS";

// Clears every timer of the page's scripts (their numbers count up from 1 in a page, shared by
// timeouts and intervals), then writes an empty document over the shown one: document.open()
// removes the old content and its listeners without navigating.
constexpr const char* BLANK_PAGE_SCRIPT = "(function () {"
                                          " var last = setTimeout(function () {}, 0);"
                                          " for (var id = 1; id <= last; ++id) { clearTimeout(id); clearInterval(id); }"
                                          " document.open();"
                                          " document.write('<html><body></body></html>');"
                                          " document.close();"
                                          "})();";

// The renderer of the platform's default OpenGL context; empty when none can be made (the
// offscreen platform, no OpenGL at all).
QString gl_renderer()
{
    QOpenGLContext context;
    if (!context.create()) {
        return QString();
    }
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        return QString();
    }
    // glGetString answers only while a context is current and may return null; the name is copied
    // into a QString before the context is released.
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

// The pages lent out and the ones waiting for a borrower; all of them deleted as the application
// ends (a post routine added after the web engine's runs before it).
struct LentPages
{
    // Owns each page made, lent or waiting; `free` is the part of it that waits, and a page must
    // not be in there twice.
    QList<ConsoleWebPage*> all;
    QList<ConsoleWebPage*> free;
};

LentPages& lent_pages()
{
    static LentPages pages;
    return pages;
}

void delete_lent_pages()
{
    LentPages& pages = lent_pages();
    // Pages still lent are deleted too, so a borrower must not touch its page after the
    // application object is gone. Clearing both lists leaves no dangling pointer for a late
    // return_web_page to find.
    qDeleteAll(pages.all);
    pages.all.clear();
    pages.free.clear();
}

} // namespace

bool is_software_gl_renderer(const QString& renderer)
{
    // An empty name, which gl_renderer gives when there is no context, matches nothing, so the
    // flags then stay unset.
    const QString name = renderer.toLower();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe")) ||
           name.contains(QLatin1String("swrast")) || name.contains(QLatin1String("software rasterizer"));
}

void prepare_web_engine_environment()
{
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    // A variable that is set but empty counts as set, and also keeps the flag from being added.
    if (qEnvironmentVariableIsSet(CHROMIUM_FLAGS_VARIABLE)) {
        return; // the user's own choice
    }
    const QString renderer = gl_renderer();
    if (is_software_gl_renderer(renderer)) {
        qputenv(CHROMIUM_FLAGS_VARIABLE, "--ignore-gpu-blocklist");
        core::console(QStringLiteral("OpenGL is drawn in software (%1): WebGL enabled with --ignore-gpu-blocklist")
                          .arg(renderer));
    }
}

void configure_local_page_view(QWebEngineView& view)
{
    // The settings belong to the page the view has now, so a view that gets a borrowed page has to
    // be configured after setPage.
    QWebEngineSettings* settings = view.settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
}

QUrl lib_script_url(const QString& lib_name)
{
    return QUrl::fromLocalFile(QFileInfo(ui::get_lib_path(lib_name)).absoluteFilePath());
}

std::optional<QString> create_temp_html_file(const QString& html, QString* error)
{
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("zepra_page_XXXXXX.html")));
    // The file must outlive this function for the web engine to load it. Removing it is therefore
    // up to the caller, and up to the failure branch below.
    file.setAutoRemove(false);
    if (!file.open()) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    const QByteArray bytes = html.toUtf8();
    const QString path = QFileInfo(file.fileName()).absoluteFilePath();
    // The flush brings out a full disk here, while it can still be reported, instead of at the
    // close.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error) {
            *error = file.errorString();
        }
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    file.close();
    return path;
}

bool show_local_page(QWebEngineView& view, const std::optional<QString>& temp_file, const QString& html, QString* error)
{
    if (temp_file) {
        // True means that loading has begun; whether it succeeds is known only later, from the
        // page's own signals.
        view.setUrl(QUrl::fromLocalFile(*temp_file));
        return true;
    }
    // The limit counts UTF-8 bytes, not characters: 1,000,000 characters of three bytes each make
    // 3,000,000, which is over 2,097,152.
    if (html.toUtf8().size() < SET_HTML_LIMIT) {
        // Any name would do, as only its folder is used. The slash added below matters: without it
        // a relative address would resolve beside the lib folder, not in it.
        const QString lib_folder = QFileInfo(ui::get_lib_path(QStringLiteral("x"))).absolutePath();
        view.setHtml(html, QUrl::fromLocalFile(lib_folder + QLatin1Char('/')));
        return true;
    }
    if (error) {
        *error = QStringLiteral("The page could not be written to a temporary file, and at %1 bytes it is too "
                                "large to be shown without one")
                     .arg(html.toUtf8().size());
    }
    return false;
}

ConsoleWebPage* borrow_web_page()
{
    LentPages& pages = lent_pages();
    if (!pages.free.isEmpty()) {
        return pages.free.takeLast();
    }
    auto* page = new ConsoleWebPage();
    // Post routines run last added first. Adding this one after the first page exists puts it
    // behind the web engine's own, so the pages go before the engine does.
    if (pages.all.isEmpty()) {
        qAddPostRoutine(delete_lent_pages);
    }
    pages.all.append(page);
    return page;
}

void return_web_page(ConsoleWebPage* page, QObject* borrower)
{
    LentPages& pages = lent_pages();
    // A second return of the same page would put it in the list twice and lend it to two windows
    // at once. Only pointers are compared, so a page already deleted is not touched.
    if (!page || !pages.all.contains(page) || pages.free.contains(page)) {
        return;
    }
    // Cut before the blanking, so that what the page emits from then on does not reach the
    // borrower.
    QObject::disconnect(page, nullptr, borrower, nullptr);
    blank_web_page(*page);
    pages.free.append(page);
}

void blank_web_page(QWebEnginePage& page)
{
    // Stopped first, lest a load still under way put its content over the emptied document.
    page.triggerAction(QWebEnginePage::Stop);
    page.runJavaScript(QString::fromLatin1(BLANK_PAGE_SCRIPT));
}

ConsoleWebPage::ConsoleWebPage(QObject* parent) : QWebEnginePage(parent) {}

void ConsoleWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                              const QString&)
{
    core::console(QStringLiteral("js: %1").arg(message));
    emit console_message(message);
}

} // namespace viewers
