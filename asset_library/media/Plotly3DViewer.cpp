/*
 * Loads a 3D model without blocking the GUI thread and shows it as an HTML page in a web view.
 * load_model() hands the path to m_read, passes the resulting mesh to a background task that
 * builds the HTML, and show_figure() has it written to a temporary file for the view; failures end
 * in show_error_message(). m_cleanup_done makes later loads and page changes do nothing, and
 * m_loads is the generation that retires page building from an older load.
 */
#include "asset_library/media/Plotly3DViewer.h"

#include "asset_library/media/mesh_plot_page.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "viewers/model/local_web_page.h"
#include "viewers/model/model_mesh.h"
#include "viewers/model/model_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QTimer>

#include <exception>
#include <memory>

namespace asset_library
{
namespace
{

// The web engine reads its switches when its first view is made: they are set before the base.
QWidget* with_prepared_engine(QWidget* parent)
{
    // Being part of the base constructor's argument, this runs before any QWebEngineView code; in
    // the constructor body it would come too late.
    viewers::prepare_web_engine_environment();
    return parent;
}

} // namespace

Plotly3DViewer::Plotly3DViewer(const QString& model_path, QWidget* parent)
    : QWebEngineView(with_prepared_engine(parent)), m_model_path(model_path), m_read(new viewers::ModelRead(this))
{
    setMinimumSize(MIN_SIDE, MIN_SIDE);
    setPage(new viewers::ConsoleWebPage(this));
    viewers::configure_local_page_view(*this);
    // With this view as context object, the timer is dropped if the view dies first; a cleanup()
    // during the delay is caught by load_model().
    QTimer::singleShot(LOAD_DELAY.ms(), this, &Plotly3DViewer::load_model);
}

Plotly3DViewer::~Plotly3DViewer()
{
    // cleanup() may not have run, so pending work and the temporary file are dealt with here too;
    // after a cleanup() both steps change nothing that matters.
    m_loads.advance();
    remove_temp_file();
}

void Plotly3DViewer::load_model()
{
    if (m_cleanup_done) {
        return;
    }
    const QString name = QFileInfo(m_model_path).fileName();
    // The callbacks run after load_model() has returned, so the name is captured by value.
    // m_loading is cleared first, so slots of model_failed already see is_loading() as false.
    const auto failed = [this, name](const QString& error) {
        m_loading = false;
        core::console(QStringLiteral("Error loading 3D model %1: %2").arg(name, error));
        show_error_message();
    };
    const QUrl script = viewers::lib_script_url(QString::fromLatin1(PLOTLY_SCRIPT));
    if (!QFileInfo::exists(script.toLocalFile())) {
        failed(QStringLiteral("the plotting script is missing beside the program: ") + script.toLocalFile());
        return;
    }
    // The model reader process reads and reduces the model (a file that crashes the mesh library
    // ends that process only); the thread pool turns the mesh into the page.
    m_loading = true;
    m_loads.advance();
    // Widget state is read here on the GUI thread; the pool thread gets only this copied colour.
    const QColor background = palette().color(QPalette::Base);
    // cleanup() cancels this read, and its result never comes.
    m_read->start(m_model_path, [this, failed, script, background](viewers::MeshResult result) {
        if (!result.mesh) {
            failed(result.error);
            return;
        }
        core::TaskOptions options;
        options.generation = &m_loads;
        options.on_failure = failed;
        core::run_in_background(
            this,
            [mesh = std::make_shared<const viewers::TriangleMesh>(std::move(*result.mesh)), script,
             background](const core::CancelCheck&) { return mesh_plot_html(*mesh, script, background); },
            [this](const QString& html) {
                m_loading = false;
                show_figure(html);
            },
            options);
    });
}

void Plotly3DViewer::show_figure(const QString& html)
{
    if (m_cleanup_done) {
        return;
    }
    // The earlier figure's file must go before its path is overwritten, or nothing would remember
    // to delete it.
    remove_temp_file();
    QString error;
    m_temp_html_file = viewers::create_temp_html_file(html, &error);
    if (!viewers::show_local_page(*this, m_temp_html_file, html, &error)) {
        core::console(QStringLiteral("Error loading 3D model %1: %2").arg(QFileInfo(m_model_path).fileName(), error));
        show_error_message();
        return;
    }
    emit model_shown();
}

void Plotly3DViewer::show_error_message()
{
    if (m_cleanup_done) {
        return;
    }
    const QPalette colours = palette();
    setHtml(mesh_error_html(colours.color(QPalette::Base), colours.color(QPalette::Text)));
    emit model_failed(QFileInfo(m_model_path).fileName());
}

void Plotly3DViewer::cleanup()
{
    if (m_cleanup_done) {
        return;
    }
    m_cleanup_done = true;
    m_loading = false;
    m_loads.advance(); // a model still being read is not shown any more
    m_read->cancel();  // nor waited for: its reader is killed
    try {
        QWebEnginePage* shown = page();
        // The window.Plotly test keeps this harmless on a page where the script did not load.
        shown->runJavaScript(QStringLiteral("if(window.Plotly){Plotly.purge(document.body);}"));
        stop();
        setHtml(QStringLiteral("<html><body></body></html>"));
        shown->deleteLater();
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error during cleanup: ") + core::error_text(e));
    }
    remove_temp_file();
}

void Plotly3DViewer::deleteLater()
{
    // QObject::deleteLater() is not virtual, so this version runs only for calls made through
    // Plotly3DViewer itself.
    cleanup();
    QWebEngineView::deleteLater();
}

void Plotly3DViewer::remove_temp_file()
{
    if (m_temp_html_file) {
        QFile::remove(*m_temp_html_file);
        m_temp_html_file.reset();
    }
}

} // namespace asset_library
