#include "storyboard/images/MetadataDialog.h"

#include "core/base/dialogs.h"
#include "core/base/json_file.h"
#include "storyboard/images/image_report.h"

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

MetadataDialog::MetadataDialog(const QString& image_path, QWidget* parent) : QDialog(parent), m_image_path(image_path)
{
    setWindowTitle(QStringLiteral("Image Metadata - ") + QFileInfo(image_path).fileName());
    resize(800, 600);
    setup_ui();
    load_metadata();
}

MetadataDialog::~MetadataDialog()
{
    m_report_task.cancel();
}

void MetadataDialog::setup_ui()
{
    const ReportDialogWidgets widgets =
        build_report_dialog_ui(*this, QStringLiteral("Metadata for ") + QFileInfo(m_image_path).fileName());
    m_metadata_text = widgets.text;
    m_copy_button = widgets.copy;
    m_save_button = widgets.save;
    m_close_button = widgets.close;
    connect(m_copy_button, &QPushButton::clicked, this, &MetadataDialog::copy_to_clipboard);
    connect(m_save_button, &QPushButton::clicked, this, &MetadataDialog::save_metadata);
}

void MetadataDialog::load_metadata()
{
    // The window stays responsive while the image's chunks are read and inflated.
    m_whole_report = QStringLiteral("Loading metadata...");
    m_metadata_text->setPlainText(m_whole_report);
    m_report_task = core::run_in_background(
        this, [path = m_image_path](const core::CancelCheck&) { return image_metadata_report(path); },
        [this](const MetadataReport& report) {
            m_whole_report = report.whole;
            m_metadata_text->setPlainText(report.shown);
            m_report_shown = true;
        });
}

void MetadataDialog::copy_to_clipboard()
{
    copy_report_text(this, m_whole_report);
}

void MetadataDialog::save_metadata()
{
    save_report_text(this, m_image_path, m_whole_report);
}

ReportDialogWidgets build_report_dialog_ui(QDialog& dialog, const QString& header_text)
{
    auto* layout = new QVBoxLayout(&dialog);
    auto* header = new QLabel(header_text, &dialog);
    header->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    header->setObjectName(QStringLiteral("header_label"));
    header->setTextFormat(Qt::PlainText);
    layout->addWidget(header);

    ReportDialogWidgets widgets;
    widgets.text = new QPlainTextEdit(&dialog);
    widgets.text->setReadOnly(true);
    widgets.text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    widgets.text->setObjectName(QStringLiteral("metadata_text"));
    layout->addWidget(widgets.text, 1);

    auto* buttons = new QHBoxLayout();
    widgets.copy = new QPushButton(QStringLiteral("📋 Copy to Clipboard"), &dialog);
    widgets.copy->setObjectName(QStringLiteral("copy_button"));
    widgets.save = new QPushButton(QStringLiteral("💾 Save Metadata"), &dialog);
    widgets.save->setObjectName(QStringLiteral("save_button"));
    widgets.close = new QPushButton(QStringLiteral("Close"), &dialog);
    widgets.close->setObjectName(QStringLiteral("close_button"));
    QObject::connect(widgets.close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(widgets.copy);
    buttons->addWidget(widgets.save);
    buttons->addStretch();
    buttons->addWidget(widgets.close);
    layout->addLayout(buttons);
    return widgets;
}

void copy_report_text(QWidget* parent, const QString& report)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        core::dialogs::warning(parent, QStringLiteral("Copy Error"),
                               QStringLiteral("Failed to copy to clipboard: no clipboard is available"));
        return;
    }
    clipboard->setText(report);
    core::dialogs::information(parent, QStringLiteral("Copied"), QStringLiteral("Metadata copied to clipboard."));
}

void save_report_text(QWidget* parent, const QString& media_path, const QString& report)
{
    const QFileInfo media(media_path);
    const QString proposed = QDir(media.path()).filePath(media.completeBaseName() + QStringLiteral("_metadata.txt"));
    const QString path = core::dialogs::pick_save_file(parent, QStringLiteral("Save Metadata"), proposed,
                                                       QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!core::write_file_atomic(path, report.toUtf8(), &error)) {
        core::dialogs::critical(parent, QStringLiteral("Save Error"),
                                QStringLiteral("Failed to save metadata: ") + error);
        return;
    }
    core::dialogs::information(parent, QStringLiteral("Saved"), QStringLiteral("Metadata saved to:\n") + path);
}

} // namespace storyboard
