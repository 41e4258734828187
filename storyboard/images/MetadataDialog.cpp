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
#include <QPushButton>
#include <QTextEdit>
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

void MetadataDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Metadata for ") + QFileInfo(m_image_path).fileName(), this);
    header->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    header->setObjectName(QStringLiteral("header_label"));
    header->setTextFormat(Qt::PlainText);
    layout->addWidget(header);

    m_metadata_text = new QTextEdit(this);
    m_metadata_text->setReadOnly(true);
    m_metadata_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_metadata_text->setObjectName(QStringLiteral("metadata_text"));
    layout->addWidget(m_metadata_text, 1);

    auto* buttons = new QHBoxLayout();
    m_copy_button = new QPushButton(QStringLiteral("📋 Copy to Clipboard"), this);
    m_copy_button->setObjectName(QStringLiteral("copy_button"));
    connect(m_copy_button, &QPushButton::clicked, this, &MetadataDialog::copy_to_clipboard);
    m_save_button = new QPushButton(QStringLiteral("💾 Save Metadata"), this);
    m_save_button->setObjectName(QStringLiteral("save_button"));
    connect(m_save_button, &QPushButton::clicked, this, &MetadataDialog::save_metadata);
    m_close_button = new QPushButton(QStringLiteral("Close"), this);
    m_close_button->setObjectName(QStringLiteral("close_button"));
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_copy_button);
    buttons->addWidget(m_save_button);
    buttons->addStretch();
    buttons->addWidget(m_close_button);
    layout->addLayout(buttons);
}

void MetadataDialog::load_metadata()
{
    m_metadata_text->setPlainText(build_image_metadata_report(m_image_path));
}

void MetadataDialog::copy_to_clipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        core::dialogs::warning(this, QStringLiteral("Copy Error"),
                               QStringLiteral("Failed to copy to clipboard: no clipboard is available"));
        return;
    }
    clipboard->setText(m_metadata_text->toPlainText());
    core::dialogs::information(this, QStringLiteral("Copied"), QStringLiteral("Metadata copied to clipboard."));
}

void MetadataDialog::save_metadata()
{
    const QFileInfo image(m_image_path);
    const QString proposed = QDir(image.path()).filePath(image.completeBaseName() + QStringLiteral("_metadata.txt"));
    const QString path = core::dialogs::pick_save_file(this, QStringLiteral("Save Metadata"), proposed,
                                                       QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!core::write_file_atomic(path, m_metadata_text->toPlainText().toUtf8(), &error)) {
        core::dialogs::critical(this, QStringLiteral("Save Error"), QStringLiteral("Failed to save metadata: ") + error);
        return;
    }
    core::dialogs::information(this, QStringLiteral("Saved"), QStringLiteral("Metadata saved to:\n") + path);
}

} // namespace storyboard
