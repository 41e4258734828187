#pragma once

#include "core/base/background_task.h"
#include "core/base/delay.h"

#include <QString>
#include <QWebEngineView>

#include <chrono>
#include <optional>

// The embedded 3D mesh view: a web view that shows one 3D model file as a light blue mesh figure
// drawn by the plotting script in a page of its own. The model is read, reduced towards 15000
// faces when it has more than 30000 by the model reader process (viewers::ModelRead), and turned
// into the page on the thread pool, LOAD_DELAY after construction; a model that cannot be shown gives the page "Error
// loading 3D model", its reason printed. cleanup() blanks the view for good and releases its page; the media dialog
// calls it on every such view among its tiles before a rebuild or a close. GUI thread only.
namespace viewers
{
class ModelRead;
}

namespace asset_library
{

// The wait between construction and the start of the load.
inline constinit core::Delay LOAD_DELAY{std::chrono::milliseconds(200)};

class Plotly3DViewer final : public QWebEngineView
{
    Q_OBJECT

public:
    static constexpr int MIN_SIDE = 150;

    explicit Plotly3DViewer(const QString& model_path, QWidget* parent = nullptr);
    ~Plotly3DViewer() override;
    Q_DISABLE_COPY_MOVE(Plotly3DViewer)

    // Reads the model and shows its figure, or the error page. Does nothing after cleanup().
    void load_model();
    // Shows the fixed error page, unless cleaned up.
    void show_error_message();
    // Stops the page, blanks it and releases it; only the first call acts.
    void cleanup();
    // cleanup(), then the deletion is scheduled.
    void deleteLater();

    QString model_path() const { return m_model_path; }
    bool is_cleaned_up() const { return m_cleanup_done; }
    bool is_loading() const { return m_loading; }
    viewers::ModelRead* model_read() const { return m_read; }
    // The figure page's temporary file while it is shown.
    std::optional<QString> temp_html_file() const { return m_temp_html_file; }

signals:
    // The figure page was handed to the view (shown) or the error page was (failed).
    void model_shown();
    void model_failed(const QString& error);

private:
    void show_figure(const QString& html);
    void remove_temp_file();

    QString m_model_path;
    bool m_cleanup_done = false;
    bool m_loading = false;
    std::optional<QString> m_temp_html_file;
    core::Generation m_loads;
    viewers::ModelRead* m_read = nullptr; // the reader process of the model being read
};

} // namespace asset_library
