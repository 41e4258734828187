/*
 * Shows a text prepared by the caller in a modal window that can only be read and closed; the text
 * is neither checked nor changed, and no result goes back.
 */
#include "project/actions/ProjectLocationsDialog.h"

#include "core/base/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace project
{

void run_project_locations_dialog(QWidget* parent, const QString& information_text)
{
    core::dialogs::Owned<QDialog> owned(parent);
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("project_locations_dialog"));
    dialog.setWindowTitle(QStringLiteral("Project Locations"));
    dialog.resize(600, 500);
    // Has no parent until setLayout below gives it to the dialog.
    auto* layout = new QVBoxLayout();
    auto* title = new QLabel(QStringLiteral("Project Information"), &dialog);
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    layout->addWidget(title);
    auto* text = new QTextEdit(&dialog);
    text->setObjectName(QStringLiteral("information_text"));
    text->setReadOnly(true);
    // Plain text keeps the line breaks and the underlines made of "=" and "-" just as the caller
    // wrote them.
    text->setPlainText(information_text);
    layout->addWidget(text, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), &dialog);
    // Ends the dialog the same way as the Escape key does.
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog.setLayout(layout);
    core::dialogs::run_dialog(owned);
}

} // namespace project
