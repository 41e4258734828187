#pragma once

#include "core/base/background_task.h"
#include "storyboard/images/report_text.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QPlainTextEdit;
class QWidget;

// The modal report on one image file: basic facts, EXIF entries, info map (PNG text chunks) and
// the embedded workflow or prompt (image_report.h). The report is built once, off the GUI thread
// (reading a large image's chunks takes time), and shown when ready in its form bounded for
// display; copy and save give the whole report (every value and the workflow uncut), an error
// report included, and the text shown while the report is not ready. Opened by the image gallery's
// card action on an existing file; its boxes go through the dialog seam. GUI thread.
namespace storyboard
{

// The layout of a plain-text report dialog, shared by the image and the video metadata dialogs:
// the bold header, the read-only text area taking the spare height (a plain-text box, which lays out
// only the lines in view), and the row of "📋 Copy to Clipboard", "💾 Save Metadata", a stretch and
// "Close" (which accepts the dialog).
struct ReportDialogWidgets
{
    QPlainTextEdit* text = nullptr;
    QPushButton* copy = nullptr;
    QPushButton* save = nullptr;
    QPushButton* close = nullptr;
};
ReportDialogWidgets build_report_dialog_ui(QDialog& dialog, const QString& header_text);

// Puts the report on the clipboard ("Copied" box), or the "Copy Error" box without a clipboard.
void copy_report_text(QWidget* parent, const QString& report);
// Asks where to save the report, suggesting "<stem>_metadata.txt" beside `media_path`, and writes
// it as UTF-8 ("Saved" or "Save Error" box; a cancel shows nothing).
void save_report_text(QWidget* parent, const QString& media_path, const QString& report);

class MetadataDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit MetadataDialog(const QString& image_path, QWidget* parent = nullptr);
    ~MetadataDialog() override;
    Q_DISABLE_COPY_MOVE(MetadataDialog)

    const QString& image_path() const { return m_image_path; }
    QPlainTextEdit* metadata_text() const { return m_metadata_text; }
    QPushButton* copy_button() const { return m_copy_button; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* close_button() const { return m_close_button; }
    // Whether the report has been put into the text area.
    bool report_shown() const { return m_report_shown; }

public slots:
    void copy_to_clipboard();
    void save_metadata();

private:
    void setup_ui();
    void load_metadata();

    QString m_image_path;
    QPlainTextEdit* m_metadata_text = nullptr;
    QPushButton* m_copy_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_close_button = nullptr;
    core::BackgroundTask m_report_task;
    bool m_report_shown = false;
    QString m_whole_report; // what copy and save give
};

} // namespace storyboard
