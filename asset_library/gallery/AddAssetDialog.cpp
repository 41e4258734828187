/*
 * Builds a small form and gives back what the user entered through getters that read the widgets
 * directly. Save and Cancel only close the dialog as accepted or rejected, so the caller reads the
 * values after Save and before the dialog is destroyed. The preview label doubles as storage for
 * the chosen path: it starts with a fixed text that means no file.
 */
#include "asset_library/gallery/AddAssetDialog.h"

#include "core/base/dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace asset_library
{

AddAssetDialog::AddAssetDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add New Asset"));
    setup_ui();
}

void AddAssetDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* name_row = new QHBoxLayout();
    name_row->addWidget(new QLabel(QStringLiteral("Asset Name:"), this));
    m_name_input = new QLineEdit(this);
    m_name_input->setPlaceholderText(QStringLiteral("Enter a unique name..."));
    name_row->addWidget(m_name_input);
    layout->addLayout(name_row);

    // Only a hint: the input has no validator, so a name with spaces leaves asset_name() just as
    // typed.
    auto* warning_label = new QLabel(
        QStringLiteral("Asset names must not contain spaces. Use underscores instead (e.g., Night_Watchman)."), this);
    warning_label->setObjectName(QStringLiteral("warning_label"));
    warning_label->setStyleSheet(
        QStringLiteral("color: palette(highlight); font-size: 11px; padding: 5px; border-radius: 3px;"));
    layout->addWidget(warning_label);

    auto* type_row = new QHBoxLayout();
    type_row->addWidget(new QLabel(QStringLiteral("Asset Type:"), this));
    m_type_combo = new QComboBox(this);
    // The item texts are also the values asset_type() returns, so rewording or translating one
    // changes what callers receive. The first item, "character", is selected from the start.
    m_type_combo->addItems({QStringLiteral("character"), QStringLiteral("location"), QStringLiteral("other")});
    type_row->addWidget(m_type_combo);
    layout->addLayout(type_row);

    auto* file_row = new QHBoxLayout();
    file_row->addWidget(new QLabel(QStringLiteral("Preview File:"), this));
    m_file_path = new QLabel(QString::fromLatin1(NO_FILE_TEXT), this);
    // Without this, a path containing markup characters could be rendered as rich text.
    m_file_path->setTextFormat(Qt::PlainText);
    file_row->addWidget(m_file_path);
    m_file_button = new QPushButton(QStringLiteral("Browse"), this);
    connect(m_file_button, &QPushButton::clicked, this, &AddAssetDialog::select_file);
    file_row->addWidget(m_file_button);
    layout->addLayout(file_row);

    auto* buttons = new QHBoxLayout();
    m_save_button = new QPushButton(QStringLiteral("Save"), this);
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_save_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_save_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);
}

void AddAssetDialog::select_file()
{
    const QString chosen = core::dialogs::pick_open_file(this, QStringLiteral("Select Preview File"), QString(),
                                                         QString::fromLatin1(FILE_FILTER));
    // An empty result leaves the label alone, so a file chosen earlier stays chosen.
    if (!chosen.isEmpty()) {
        m_file_path->setText(chosen);
    }
}

QString AddAssetDialog::asset_name() const
{
    return m_name_input->text();
}

QString AddAssetDialog::asset_type() const
{
    return m_type_combo->currentText();
}

// Compares the label with the same constant that setup_ui() put there: untouched, it gives no
// value; after picking "/art/cat.png" it gives that path. Any other text written into the label
// would be returned as a file.
std::optional<QString> AddAssetDialog::chosen_file() const
{
    const QString text = m_file_path->text();
    return text == QLatin1String(NO_FILE_TEXT) ? std::nullopt : std::optional<QString>(text);
}

} // namespace asset_library
