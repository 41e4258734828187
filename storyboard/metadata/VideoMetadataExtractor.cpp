/*
 * Looks up a chosen video's metadata with one background worker per extraction and shows the
 * result in a panel. browse_file() supplies the path, extract_metadata() locks the buttons,
 * empties the panel and starts the worker, and the worker's signals lead to the slots that show a
 * record or an error and release the buttons. m_current_worker is a QPointer: it turns null when
 * the worker deletes itself, which the destructor and stop_extraction() check before using it.
 * VideoMetadataManager puts a heading around one extractor and passes its calls on.
 */
#include "storyboard/metadata/VideoMetadataExtractor.h"

#include "core/base/dialogs.h"
#include "storyboard/metadata/VideoMetadataDisplay.h"
#include "storyboard/metadata/VideoMetadataWorker.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace storyboard
{

VideoMetadataExtractor::VideoMetadataExtractor(const QString& project_path) : m_project_path(project_path)
{
    setup_ui();
}

VideoMetadataExtractor::~VideoMetadataExtractor()
{
    // Nobody is left for the result; the worker ends early and deletes itself once it has.
    if (m_current_worker) {
        m_current_worker->cancel();
    }
}

void VideoMetadataExtractor::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel(QStringLiteral("Video File:")));
    m_file_path_edit = new QLineEdit;
    // The user cannot type here; the path comes from browse_file(), which enables the extract
    // button in the same step.
    m_file_path_edit->setReadOnly(true);
    m_file_path_edit->setPlaceholderText(QStringLiteral("Select a video file..."));
    file_row->addWidget(m_file_path_edit);
    m_browse_button = new QPushButton(QStringLiteral("Browse..."));
    file_row->addWidget(m_browse_button);
    m_extract_button = new QPushButton(QStringLiteral("Extract Metadata"));
    m_extract_button->setEnabled(false);
    file_row->addWidget(m_extract_button);
    layout->addLayout(file_row);

    auto* progress_row = new QHBoxLayout;
    m_progress_bar = new QProgressBar;
    m_progress_bar->setVisible(false);
    progress_row->addWidget(m_progress_bar);
    m_status_label = new QLabel(QStringLiteral("Ready"));
    progress_row->addWidget(m_status_label);
    layout->addLayout(progress_row);

    auto* scroll = new QScrollArea;
    m_metadata_display = new VideoMetadataDisplay;
    scroll->setWidget(m_metadata_display);
    // Lets the panel follow the width of the scroll area, so long names and paths wrap there
    // instead of forcing a sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(400);
    layout->addWidget(scroll);
    layout->addStretch();

    connect(m_browse_button, &QPushButton::clicked, this, &VideoMetadataExtractor::browse_file);
    connect(m_extract_button, &QPushButton::clicked, this, &VideoMetadataExtractor::extract_metadata);
}

// Both buttons change together: during an extraction the user can neither pick another path nor
// start a second lookup.
void VideoMetadataExtractor::set_controls_enabled(bool enabled)
{
    m_extract_button->setEnabled(enabled);
    m_browse_button->setEnabled(enabled);
}

void VideoMetadataExtractor::browse_file()
{
    const QString file = core::dialogs::pick_open_file(
        this, QStringLiteral("Select Video File"), QString(),
        QStringLiteral("Video Files (*.mp4 *.mov *.avi *.mkv *.webm *.flv);;All Files (*)"));
    // An empty name means nothing was picked; the earlier path and the button's state stay as they
    // were.
    if (file.isEmpty()) {
        return;
    }
    m_file_path_edit->setText(file);
    m_extract_button->setEnabled(true);
}

void VideoMetadataExtractor::extract_metadata()
{
    const QString path = m_file_path_edit->text();
    // The button is disabled without a path, but this is a public slot and can be called directly.
    if (path.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("Warning"), QStringLiteral("Please select a video file first."));
        return;
    }
    set_controls_enabled(false);
    m_progress_bar->setVisible(true);
    m_progress_bar->setValue(0);
    m_status_label->setText(QStringLiteral("Extracting metadata..."));
    // Emptied before the worker starts, because on_error_occurred() does not touch the panel:
    // after a failure no values of the previous video remain beside the new path.
    m_metadata_display->update_metadata(MediaMetadata());

    // An earlier worker may still be finishing: it deletes itself once it has, never before.
    auto* worker = new VideoMetadataWorker(path, m_project_path);
    // From here on the destructor and stop_extraction() reach only this worker; an earlier one
    // keeps its own connection to deleteLater().
    m_current_worker = worker;
    // Connected before start(), so no signal of a quick worker is missed. With this widget as
    // receiver, Qt drops these three connections when the widget is destroyed.
    connect(worker, &VideoMetadataWorker::progress_updated, this, &VideoMetadataExtractor::update_progress);
    connect(worker, &VideoMetadataWorker::metadata_ready, this, &VideoMetadataExtractor::on_metadata_ready);
    connect(worker, &VideoMetadataWorker::error_occurred, this, &VideoMetadataExtractor::on_error_occurred);
    // The worker has no parent and is its own receiver here, so it is deleted even when this
    // widget has gone first.
    connect(worker, &VideoMetadataWorker::finished, worker, &QObject::deleteLater);
    worker->start();
}

void VideoMetadataExtractor::update_progress(int value)
{
    // The bar keeps Qt's default range of 0 to 100, so 50 fills half of it and a value outside the
    // range leaves it unchanged.
    m_progress_bar->setValue(value);
}

void VideoMetadataExtractor::on_metadata_ready(const MediaMetadata& metadata)
{
    m_metadata_display->update_metadata(metadata);
    m_status_label->setText(QStringLiteral("Metadata extracted successfully"));
    set_controls_enabled(true);
    m_progress_bar->setVisible(false);
    // Emitted last: a listener that calls get_current_metadata() finds this record in the panel,
    // and the buttons are already released.
    emit metadata_extracted(metadata);
}

void VideoMetadataExtractor::on_error_occurred(const QString& error_message)
{
    core::dialogs::critical(this, QStringLiteral("Error"), error_message);
    m_status_label->setText(QStringLiteral("Error occurred"));
    set_controls_enabled(true);
    m_progress_bar->setVisible(false);
}

void VideoMetadataExtractor::stop_extraction()
{
    // The pointer is null before the first extraction and after the worker's deletion; a worker
    // that has ended but is not yet deleted is caught by is_running().
    if (!m_current_worker || !m_current_worker->is_running()) {
        return;
    }
    m_current_worker->stop();
    // Blocks the calling thread until the worker ends. The buttons and the progress bar are not
    // reset here; that is left to the slots for the worker's result.
    m_current_worker->wait();
}

MediaMetadata VideoMetadataExtractor::get_current_metadata() const
{
    return m_metadata_display->metadata();
}

VideoMetadataManager::VideoMetadataManager(const QString& project_path) : m_project_path(project_path)
{
    setup_ui();
}

void VideoMetadataManager::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Video Metadata Manager"));
    QFont font(QStringLiteral("Arial"), 14);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* instructions = new QLabel(
        QStringLiteral("Select a video file to extract and display its metadata. The system uses multiple extraction "
                       "methods with caching for better performance."));
    instructions->setWordWrap(true);
    instructions->setAlignment(Qt::AlignCenter);
    layout->addWidget(instructions);
    // The extractor gets the same project path, and the layout hands it to this widget, which
    // deletes it.
    m_extractor = new VideoMetadataExtractor(m_project_path);
    layout->addWidget(m_extractor);
    layout->addStretch();
}

MediaMetadata VideoMetadataManager::get_metadata() const
{
    return m_extractor->get_current_metadata();
}

// Blocks in the same way as the extractor's own method while an extraction runs.
void VideoMetadataManager::stop_extraction()
{
    m_extractor->stop_extraction();
}

} // namespace storyboard
