// The 3D viewer window: its single instance, its widgets, and loading a model into its page.

#include "viewers/model/Floating3DViewer.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/media_titles.h"
#include "viewers/model/elided_label.h"
#include "viewers/model/local_web_page.h"
#include "viewers/model/model_reader.h"
#include "viewers/model/model_viewer_page.h"
#include "viewers/shared/single_instance_window.h"
#include "viewers/shared/viewer_support.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <exception>
#include <memory>
#include <stdexcept>

namespace viewers
{

namespace
{

const QString INITIAL_TITLE = QStringLiteral("ZEPRA - Floating 3D Model Viewer");
const QString LOADED_TITLE = QStringLiteral("ZEPRA - Floating 3D Viewer - ");
const QString SAVE_THUMBNAIL_TEXT = QStringLiteral("💾 Save Thumbnail");

} // namespace

// What the worker hands back: the reduced mesh with its page, or why the mesh could not be
// exported into a page.
struct Floating3DViewer::LoadedModel
{
    std::optional<TriangleMesh> mesh;
    QString html;
    QString error;
};

// ---- class-level operations ----

namespace
{

SingleInstanceWindow<Floating3DViewer>& instance_slot()
{
    static SingleInstanceWindow<Floating3DViewer> slot;
    return slot;
}

} // namespace

Floating3DViewer* Floating3DViewer::get_instance(const QString& project_path)
{
    SingleInstanceWindow<Floating3DViewer>& slot = instance_slot();
    if (!slot.get() && !project_path.isEmpty()) {
        slot.set(new Floating3DViewer(project_path));
    } else if (Floating3DViewer* open = slot.get()) {
        open->raise_and_focus();
    }
    return slot.get();
}

bool Floating3DViewer::is_open()
{
    return instance_slot().is_open();
}

void Floating3DViewer::close_viewer()
{
    instance_slot().close();
}

bool Floating3DViewer::view_model(const QString& model_path, const QString& project_path)
{
    Floating3DViewer* viewer = get_instance(project_path);
    return viewer ? viewer->load_model(model_path) : false;
}

// ---- the window ----

Floating3DViewer::Floating3DViewer(const QString& project_path, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_settings(MODEL_VIEWER_STORE.open()), m_read(new ModelRead(this))
{
    setup_ui();
    load_config_settings();
    load_settings();
    setup_connections();
    show();
    core::console(QStringLiteral("Floating 3D viewer initialized"));
}

Floating3DViewer::~Floating3DViewer()
{
    instance_slot().clear(this);
}

void Floating3DViewer::setup_ui()
{
    setWindowTitle(INITIAL_TITLE);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    prepare_web_engine_environment();
    m_scroll_area = new QScrollArea(this);
    m_scroll_area->setWidgetResizable(true);
    m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_web_view = new QWebEngineView();
    // A page of the process's own, lent to this window: one made per window would leave a
    // descriptor behind at every close.
    m_web_page = borrow_web_page();
    m_web_view->setPage(m_web_page);
    m_web_view->setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    configure_local_page_view(*m_web_view);
    m_scroll_area->setWidget(m_web_view);
    layout->addWidget(m_scroll_area);

    auto* controls = new QFrame(this);
    controls->setFrameStyle(QFrame::Box);
    controls->setLineWidth(1);
    auto* controls_layout = new QVBoxLayout(controls);
    controls_layout->setSpacing(8);
    auto* row = new QHBoxLayout();
    // File names and error texts are shown as written; a long one is cut short to the room beside
    // the buttons and shown whole as its tool tip.
    m_info_label = new ElidedLabel(QStringLiteral("No 3D model loaded"), controls);
    m_info_label->setObjectName(QStringLiteral("info_label"));
    m_save_thumbnail_button = new QPushButton(SAVE_THUMBNAIL_TEXT, controls);
    m_save_thumbnail_button->setEnabled(false);
    connect(m_save_thumbnail_button, &QPushButton::clicked, this, &Floating3DViewer::save_current_view_as_thumbnail);
    auto* close_button = new QPushButton(QStringLiteral("✕ Close"), controls);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(m_info_label);
    row->addWidget(m_save_thumbnail_button);
    row->addWidget(close_button);
    controls_layout->addLayout(row);
    layout->addWidget(controls);
}

void Floating3DViewer::setup_connections()
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The window stays on top beside the one the user works in: the information line's tool tip
    // shows while another window is the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

void Floating3DViewer::raise_and_focus()
{
    raise();
    activateWindow();
}

void Floating3DViewer::ensure_stays_on_top()
{
    viewer_support::ensure_stays_on_top(*this);
}

void Floating3DViewer::showEvent(QShowEvent* event)
{
    ensure_stays_on_top();
    QWidget::showEvent(event);
}

void Floating3DViewer::closeEvent(QCloseEvent* event)
{
    save_settings();
    m_loads.advance(); // a model still being read is not shown any more
    m_read->cancel();  // nor waited for: its reader is killed
    m_loading = false;
    // The page is emptied where it stands rather than given a blank page to load (which would end
    // after the view is gone, and leave a descriptor of the web engine behind at every close), and
    // goes back to be lent to the next window. The web view goes now, not with the window's
    // deferred deletion: a close at the program's end is followed by no event loop.
    try {
        if (m_web_view) {
            m_web_view->setPage(nullptr);
            return_web_page(m_web_page, this);
            delete m_web_view;
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error during web engine cleanup: ") + core::error_text(e));
    }
    m_web_view = nullptr;
    m_web_page = nullptr;
    cleanup_temp_file();
    instance_slot().clear(this);
    emit viewer_closed();
    core::console(QStringLiteral("Floating 3D viewer closed"));
    event->accept();
}

// ---- models ----

bool Floating3DViewer::is_valid_3d_file(const QString& file_path)
{
    try {
        const QFileInfo info(file_path);
        return info.isFile() && info.size() != 0 && has_model_suffix(file_path);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error checking 3D file validity: ") + core::error_text(e));
    }
    return false;
}

bool Floating3DViewer::load_model(const QString& model_path)
{
    const QString path = QDir::toNativeSeparators(model_path);
    // Something that exists but is no regular file (a named pipe, a device) is no 3D format.
    if (!QFileInfo::exists(model_path)) {
        core::dialogs::warning(this, QStringLiteral("Model Not Found"),
                               QStringLiteral("3D model file not found:\n") + path);
        return false;
    }
    if (!is_valid_3d_file(model_path)) {
        core::dialogs::warning(this, QStringLiteral("Invalid 3D Model"),
                               QStringLiteral("File is not a supported 3D format:\n") + path);
        return false;
    }
    // Reading, reducing and exporting a large mesh takes seconds: the window stays responsive, and
    // only the result of the latest request is shown. The same file asked for again meanwhile (a
    // second double-click) lets its read go on.
    const QString read_path = QDir::cleanPath(QFileInfo(model_path).absoluteFilePath());
    if (m_loading && read_path == m_loading_path) {
        return true;
    }
    m_loads.advance();
    m_loading = true;
    m_loading_path = read_path;
    show_loading(path);
    const QUrl script = lib_script_url(QString::fromLatin1(MODEL_VIEWER_SCRIPT));
    if (!QFileInfo::exists(script.toLocalFile())) {
        core::console(QStringLiteral("The model-viewer script is missing beside the program: ") +
                      QDir::toNativeSeparators(script.toLocalFile()));
    }
    // The model reader process reads and reduces the model; a worker turns the mesh into the page.
    // A later load or the close cancels this read, and its result never comes.
    m_read->start(model_path, [this, path, script](MeshResult result) {
        if (!result.mesh) {
            m_loading = false;
            show_load_failure(path, QStringLiteral("Error loading 3D model %1: %2").arg(path, result.error),
                              result.error);
            return;
        }
        build_page(path, script, std::make_shared<TriangleMesh>(std::move(*result.mesh)));
    });
    return true;
}

void Floating3DViewer::build_page(const QString& model_path, const QUrl& script,
                                  const std::shared_ptr<TriangleMesh>& mesh)
{
    core::TaskOptions options;
    options.generation = &m_loads;
    options.on_failure = [this, model_path](const QString& error) {
        m_loading = false;
        show_load_failure(model_path, QStringLiteral("Error generating Modern HTML: ") + error, error);
    };
    core::run_in_background(
        this,
        [mesh, script](const core::CancelCheck&) {
            LoadedModel loaded;
            QString error;
            const QByteArray glb = export_glb(*mesh, &error);
            if (glb.isEmpty()) {
                loaded.error = error.isEmpty() ? QStringLiteral("the GLB export gave no data") : error;
                return loaded;
            }
            loaded.html = generate_modern_html(glb, script);
            loaded.mesh = std::move(*mesh); // the work runs once, and nothing else reads the mesh
            return loaded;
        },
        [this, model_path](LoadedModel loaded) { show_loaded_model(model_path, std::move(loaded)); }, options);
}

void Floating3DViewer::show_loaded_model(const QString& model_path, LoadedModel loaded)
{
    m_loading = false;
    if (!loaded.mesh || loaded.html.isEmpty()) {
        show_load_failure(model_path, QStringLiteral("Error generating Modern HTML: ") + loaded.error, loaded.error);
        return;
    }
    try {
        cleanup_temp_file();
        QString error;
        m_temp_html_file = create_temp_html_file(loaded.html, &error);
        if (!m_temp_html_file) {
            core::console(QStringLiteral("Error creating temporary HTML file: ") + error);
        }
        m_current_model_path = model_path;
        m_current_model_mesh = std::move(loaded.mesh);
        if (!m_web_view) {
            return; // closed meanwhile
        }
        const QMetaObject::Connection watch = connect(m_web_view, &QWebEngineView::loadFinished, this,
                                                      &Floating3DViewer::on_load_finished, Qt::SingleShotConnection);
        if (!show_local_page(*m_web_view, m_temp_html_file, loaded.html, &error)) {
            disconnect(watch);
            throw std::runtime_error(error.toStdString());
        }
        update_info_label();
        emit model_loaded(model_path);
        setWindowTitle(LOADED_TITLE + extract_title_from_path(model_path));
        core::console(QStringLiteral("3D model loaded: ") + model_path);
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        core::console(QStringLiteral("Error loading 3D model %1: %2").arg(model_path, error));
        core::dialogs::critical(this, QStringLiteral("Error Loading 3D Model"), error);
    }
}

void Floating3DViewer::show_loading(const QString& model_path)
{
    forget_shown_model();
    m_info_label->setText(QStringLiteral("Loading 3D model %1...").arg(QFileInfo(model_path).fileName()));
    QString error;
    if (!show_local_page(*m_web_view, std::nullopt, generate_loading_html(), &error)) {
        core::console(QStringLiteral("Failed to load 3D model HTML: ") + error);
    }
}

void Floating3DViewer::forget_shown_model()
{
    // The view no longer shows the earlier model: no thumbnail may be taken of it from this page.
    m_current_model_path.clear();
    m_current_model_mesh.reset();
    m_save_thumbnail_button->setEnabled(false);
    setWindowTitle(INITIAL_TITLE);
}

void Floating3DViewer::show_load_failure(const QString& model_path, const QString& console_line, const QString& error)
{
    core::console(console_line);
    if (!m_web_view) {
        return; // closed meanwhile
    }
    forget_shown_model();
    m_info_label->setText(QStringLiteral("Error loading 3D model %1: %2").arg(QFileInfo(model_path).fileName(), error));
    cleanup_temp_file();
    QString page_error;
    if (!show_local_page(*m_web_view, std::nullopt, generate_error_html(error), &page_error)) {
        core::console(QStringLiteral("Failed to load 3D model HTML: ") + page_error);
    }
}

void Floating3DViewer::update_info_label()
{
    const QString name = QFileInfo(m_current_model_path).fileName();
    const qint64 vertices = m_current_model_mesh ? m_current_model_mesh->vertex_count() : 0;
    const qint64 faces = m_current_model_mesh ? m_current_model_mesh->face_count() : 0;
    m_info_label->setText(QStringLiteral("%1 - %2 vertices, %3 faces").arg(name).arg(vertices).arg(faces));
    m_save_thumbnail_button->setEnabled(true);
}

QString Floating3DViewer::extract_title_from_path(const QString& model_path) const
{
    try {
        return core::get_shot_name_from_file_path(m_project_path, model_path);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error extracting title from path %1: %2").arg(model_path, core::error_text(e)));
    }
    return QFileInfo(model_path).fileName();
}

// ---- the page ----

void Floating3DViewer::cleanup_temp_file()
{
    if (!m_temp_html_file || !QFileInfo::exists(*m_temp_html_file)) {
        return;
    }
    QFile file(*m_temp_html_file);
    if (file.remove()) {
        m_temp_html_file.reset();
    } else {
        core::console(QStringLiteral("Error cleaning up temporary file: ") + file.errorString());
    }
}

void Floating3DViewer::on_load_finished(bool success)
{
    if (!success) {
        core::console(QStringLiteral("Failed to load 3D model HTML"));
    }
}

} // namespace viewers
