#pragma once

#include "core/base/background_task.h"
#include "storyboard/images/report_text.h"

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QPlainTextEdit;

// What the image and the video metadata dialogs share: a modal plain-text report on one media file,
// built once off the GUI thread and shown when ready in its form bounded for display. The bold
// header "Metadata for <file name>", the read-only text area taking the spare height (a plain-text
// box, which lays out only the lines in view), and the row of "📋 Copy to Clipboard", "💾 Save
// Metadata", a stretch and "Close" (which accepts the dialog). Copy and save give the whole report
// (every value and the workflow uncut), an error report included, and the text shown while the
// report is not ready. Closing the dialog cancels a report still being built, and with it a child
// program the build runs (the video lookup's ffprobe and ffmpeg are killed at once). Boxes and
// pickers go through the dialog seam. GUI thread.
namespace storyboard
{

class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    ~ReportDialog() override;
    Q_DISABLE_COPY_MOVE(ReportDialog)

    QPlainTextEdit* metadata_text() const { return m_metadata_text; }
    QPushButton* copy_button() const { return m_copy_button; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* close_button() const { return m_close_button; }
    // Whether the report has been put into the text area.
    bool report_shown() const { return m_report_shown; }

public slots:
    // Puts the report on the clipboard ("Copied" box), or the "Copy Error" box without a clipboard.
    void copy_to_clipboard();
    // Asks where to save the report, suggesting "<stem>_metadata.txt" beside the media file, and
    // writes it as UTF-8 ("Saved" or "Save Error" box; a cancel shows nothing).
    void save_metadata();

    // Closing (Close, the window's close control, Escape) cancels a report still being built.
    void done(int result) override;

protected:
    // The window title is `title_prefix` and the file name.
    ReportDialog(const QString& title_prefix, const QString& media_path, QWidget* parent);

    const QString& media_path() const { return m_media_path; }
    // Shows "Loading metadata..." until `build` (run on a worker thread) has made the report;
    // `build` asks its cancel check between steps and passes it on to the programs it runs.
    void load_report(std::function<MetadataReport(const core::CancelCheck& cancelled)> build);

private:
    void setup_ui();

    QString m_media_path;
    QPlainTextEdit* m_metadata_text = nullptr;
    QPushButton* m_copy_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_close_button = nullptr;
    core::BackgroundTask m_report_task;
    bool m_report_shown = false;
    QString m_whole_report; // what copy and save give
};

} // namespace storyboard
