#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <optional>

class QWebEngineView;

// Pages that the program writes itself and shows in a web view (the 3D viewer's model page, the
// mesh view of the asset media dialog). Such a page is written to a temporary HTML file and loaded
// by its file URL, so that a page of any size loads (setHtml stops at 2 MB) and the page may load
// the program's local script copies (lib/ beside the program: the web components are never
// fetched from the network). Chromium 102 refuses module scripts on a file page (its origin is
// null), so the pages load the components' classic builds with a plain script tag.
//
//     configure_local_page_view(view);                  // once, before the first page
//     std::optional<QString> file = create_temp_html_file(html, &error);
//     show_local_page(view, file, html, &error);        // file URL, else setHtml below 2 MB
//
// GUI thread only.
namespace viewers
{

// The largest page setHtml takes (Qt WebEngine refuses bigger content).
inline constexpr qsizetype SET_HTML_LIMIT = 2 * 1024 * 1024;

// Prepares the web engine before its first view: on a machine whose OpenGL is drawn in software
// (Mesa llvmpipe or softpipe: no GPU, or a virtual display) Chromium's GPU block list turns WebGL
// off, and the 3D pages would stay empty; the program then asks Chromium to ignore the list
// (--ignore-gpu-blocklist in QTWEBENGINE_CHROMIUM_FLAGS), unless the user has set that variable.
// Runs its check once per process.
void prepare_web_engine_environment();

// The renderer name a software OpenGL reports ("llvmpipe (LLVM 15.0.6, 256 bits)"), tested by name.
bool is_software_gl_renderer(const QString& renderer);

// The settings a view of local pages needs: JavaScript and WebGL on, plugins and the PDF viewer
// off, local content allowed to read file URLs (without it even the local script fails, silently).
void configure_local_page_view(QWebEngineView& view);

// The file URL of a script copied beside the program (ui::get_lib_path).
QUrl lib_script_url(const QString& lib_name);

// A new, uniquely named file "<temp folder>/zepra_page_XXXXXX.html" holding `html` in UTF-8, left on
// disk; its full path, or no value with `error`.
std::optional<QString> create_temp_html_file(const QString& html, QString* error = nullptr);

// Loads the page into the view: from `temp_file` by its file URL when there is one, else from the
// text itself (setHtml, with the lib folder as base address) when it is below SET_HTML_LIMIT.
// False with `error` when neither can be done.
bool show_local_page(QWebEngineView& view, const std::optional<QString>& temp_file, const QString& html,
                     QString* error = nullptr);

// A page that hands its JavaScript console lines to its owner (console_message) and prints them
// as "js: <message>".
class ConsoleWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit ConsoleWebPage(QObject* parent = nullptr);

signals:
    void console_message(const QString& message);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line_number,
                                  const QString& source_id) override;
};

// Stops the page's loading and empties its document where it stands: its script timers cleared and
// its content replaced by "<html><body></body></html>" without a navigation, so that the model it
// showed, the model-viewer element and its drawing are let go. A navigation to a blank page (setHtml)
// that ends while the page is in no view, or in a hidden one, as when a window closes, leaves a
// shared-memory descriptor of the web engine (Qt WebEngine 6.4) open for good: the 3D viewer
// opened and closed 50 times held 50 more. The script runs without being waited for.
void blank_web_page(QWebEnginePage& page);

// Pages kept for the whole process and lent to windows that come and go. Of every page it has
// drawn with the GPU, the web engine (Qt WebEngine 6.4) keeps a shared-memory descriptor after the
// page is deleted, until it has been idle a while: windows that make a page each, opened and
// closed one after another, pile them up by one each time. A lent page is made once. The pages
// are deleted when the application ends, before the web engine is. GUI thread only.
//
//     ConsoleWebPage* page = borrow_web_page();
//     view->setPage(page);                      // the view does not own it
//     ...
//     view->setPage(nullptr); return_web_page(page, window);
ConsoleWebPage* borrow_web_page();
// Empties the page (blank_web_page), takes it back for the next borrower and cuts every connection
// from its signals to `borrower`.
void return_web_page(ConsoleWebPage* page, QObject* borrower);

} // namespace viewers
