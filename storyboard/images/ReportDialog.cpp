/*
 * Runs the life of a metadata report window: the constructor lays out the widgets, then a derived
 * class calls load_report, which writes to the text area and so needs setup_ui to have run. The
 * finished report arrives as two strings: the display form goes to the text area, the whole one to
 * m_whole_report. Copy and save read that member at the moment of the click, not the text area.
 * One task handle ties the build to the dialog, and both done() and the destructor cancel through
 * it.
 */
#include "storyboard/images/ReportDialog.h"

#include "core/base/dialogs.h"
#include "core/base/json_file.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace storyboard
{

ReportDialog::ReportDialog(const QString& title_prefix, const QString& media_path, QWidget* parent)
    : QDialog(parent), m_media_path(media_path)
{
    setWindowTitle(title_prefix + QFileInfo(media_path).fileName());
    resize(800, 600);
    setup_ui();
}

ReportDialog::~ReportDialog()
{
    // A dialog can be destroyed without done() having run, for example together with its parent,
    // so the build is cancelled here as well.
    m_report_task.cancel();
}

void ReportDialog::done(int result)
{
    // The base call hides the dialog and emits its result signals, so the build is cancelled
    // before any slot reacts to the closing.
    m_report_task.cancel();
    QDialog::done(result);
}

void ReportDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Metadata for ") + QFileInfo(m_media_path).fileName(), this);
    header->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    header->setObjectName(QStringLiteral("header_label"));
    // By default a label guesses whether its text is markup; a file named "<b>x</b>.png" would
    // then lose its tags in the header.
    header->setTextFormat(Qt::PlainText);
    layout->addWidget(header);

    m_metadata_text = new QPlainTextEdit(this);
    m_metadata_text->setReadOnly(true);
    m_metadata_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_metadata_text->setObjectName(QStringLiteral("metadata_text"));
    layout->addWidget(m_metadata_text, 1);

    auto* buttons = new QHBoxLayout();
    m_copy_button = new QPushButton(QStringLiteral("📋 Copy to Clipboard"), this);
    m_copy_button->setObjectName(QStringLiteral("copy_button"));
    m_save_button = new QPushButton(QStringLiteral("💾 Save Metadata"), this);
    m_save_button->setObjectName(QStringLiteral("save_button"));
    m_close_button = new QPushButton(QStringLiteral("Close"), this);
    m_close_button->setObjectName(QStringLiteral("close_button"));
    connect(m_copy_button, &QPushButton::clicked, this, &ReportDialog::copy_to_clipboard);
    connect(m_save_button, &QPushButton::clicked, this, &ReportDialog::save_metadata);
    // accept() ends in done(), so this button cancels a running build without a handler of its
    // own.
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_copy_button);
    buttons->addWidget(m_save_button);
    buttons->addStretch();
    buttons->addWidget(m_close_button);
    layout->addLayout(buttons);
}

void ReportDialog::load_report(std::function<MetadataReport(const core::CancelCheck& cancelled)> build)
{
    // The window stays responsive while the report is built (a large image's chunks are read and
    // inflated, the video tools may run for many seconds).
    m_whole_report = QStringLiteral("Loading metadata...");
    m_metadata_text->setPlainText(m_whole_report);
    // The user opened the report and waits on it: it is built at the window's priority (the video
    // tools it runs, started from that thread, too).
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window;
    // The worker lambda owns `build` and captures nothing of the dialog. Members and widgets are
    // touched only in the second lambda, which receives the finished report.
    m_report_task = core::run_in_background(
        this, [build = std::move(build)](const core::CancelCheck& cancelled) { return build(cancelled); },
        [this](const MetadataReport& report) {
            // Both strings change in the same call, so a click finds either the loading text in
            // both places or the report in both.
            m_whole_report = report.whole;
            m_metadata_text->setPlainText(report.shown);
            m_report_shown = true;
        },
        std::move(options));
}

void ReportDialog::copy_to_clipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        core::dialogs::warning(this, QStringLiteral("Copy Error"),
                               QStringLiteral("Failed to copy to clipboard: no clipboard is available"));
        return;
    }
    clipboard->setText(m_whole_report);
    core::dialogs::information(this, QStringLiteral("Copied"), QStringLiteral("Metadata copied to clipboard."));
}

void ReportDialog::save_metadata()
{
    const QFileInfo media(m_media_path);
    // Only the last suffix is dropped: "/shots/a.b.png" proposes "/shots/a.b_metadata.txt".
    const QString proposed = QDir(media.path()).filePath(media.completeBaseName() + QStringLiteral("_metadata.txt"));
    const QString path = core::dialogs::pick_save_file(this, QStringLiteral("Save Metadata"), proposed,
                                                       QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    // After a failed write the dialog stays open with the report still held, so the user can save
    // again under another path.
    if (!core::write_file_atomic(path, m_whole_report.toUtf8(), &error)) {
        core::dialogs::critical(this, QStringLiteral("Save Error"),
                                QStringLiteral("Failed to save metadata: ") + error);
        return;
    }
    core::dialogs::information(this, QStringLiteral("Saved"), QStringLiteral("Metadata saved to:\n") + path);
}

} // namespace storyboard
