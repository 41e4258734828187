/*
 * Builds three dialogs that only collect an answer: a file to add, a file to put in place of an
 * old one, or a yes to deleting an asset. Each constructor stores its strings and then calls
 * setup_ui(), which reads them, stacks rows made by the shared helpers and gets its button
 * pointers back through out parameters. In the two file dialogs a Browse click runs select_file(),
 * pick_into() writes the path into the file label, and chosen_file() reads it back from there, so
 * the label's text is the only record of the choice.
 */
#include "asset_library/media/media_dialogs.h"

#include "asset_library/media/asset_media_files.h"
#include "core/base/dialogs.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace asset_library
{
namespace
{

// Names and paths are shown literally: with QLabel's automatic format an asset called
// "<b>rock</b>" would appear as a bold "rock" without its tags.
QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The path shown in a file label, or no value while it shows that nothing was chosen.
std::optional<QString> shown_file(const QLabel* label)
{
    // The placeholder is recognised by comparing with the constant that file_row() writes, so both
    // must keep using it; any other wording in the label would be returned as a path.
    const QString text = label->text();
    if (text.isEmpty() || text == QLatin1String(NO_FILE_SELECTED)) {
        return std::nullopt;
    }
    return text;
}

// "<caption> <file label> Browse": the label shows "No file selected" until a file is picked.
QHBoxLayout* file_row(QDialog* dialog, const QString& caption, QLabel** file_label, QPushButton** browse)
{
    // The widgets belong to the dialog at once, but the row itself has no owner until the caller
    // passes it to addLayout(). Both out pointers are written without a test, so neither may be
    // null.
    auto* row = new QHBoxLayout;
    row->addWidget(plain_label(caption, dialog));
    *file_label = plain_label(QString::fromLatin1(NO_FILE_SELECTED), dialog);
    (*file_label)->setObjectName(QStringLiteral("file_path"));
    row->addWidget(*file_label);
    *browse = new QPushButton(QStringLiteral("Browse"), dialog);
    row->addWidget(*browse);
    return row;
}

// "<accept text> Cancel": the first accepts the dialog, the second rejects it.
QHBoxLayout* answer_row(QDialog* dialog, const QString& accept_text, QPushButton** accept, QPushButton** cancel)
{
    auto* row = new QHBoxLayout;
    *accept = new QPushButton(accept_text, dialog);
    *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // Nothing between the click and accept() looks at the file label, so an accepted file dialog
    // can still have no chosen_file().
    QObject::connect(*accept, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(*accept);
    row->addWidget(*cancel);
    return row;
}

// A picked path goes into the label; a cancelled picker leaves it as it was.
void pick_into(QWidget* parent, QLabel* label, const QString& caption, const QString& filter)
{
    // An empty path is how a cancelled picker is told apart: after picking a.png and then
    // cancelling a second picker, the label still shows a.png.
    const QString chosen = core::dialogs::pick_open_file(parent, caption, QString(), filter);
    if (!chosen.isEmpty()) {
        label->setText(chosen);
    }
}

} // namespace

// ---- AddMediaDialog ----

AddMediaDialog::AddMediaDialog(const QString& asset_name, QWidget* parent) : QDialog(parent), m_asset_name(asset_name)
{
    setWindowTitle(QStringLiteral("Add Media to ") + m_asset_name);
    setup_ui();
}

void AddMediaDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    layout->addLayout(file_row(this, QStringLiteral("Select File:"), &m_file_path, &m_file_button));
    // file_row() has just set m_file_button; connecting before that call would use a null sender
    // and Browse would do nothing.
    connect(m_file_button, &QPushButton::clicked, this, &AddMediaDialog::select_file);

    m_status_label = plain_label(QStringLiteral("Ready to upload"), this);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    m_status_label->setStyleSheet(
        QStringLiteral("color: palette(text); margin: 10px 0; padding: 5px; border-radius: 3px;"));
    layout->addWidget(m_status_label);

    layout->addLayout(answer_row(this, QStringLiteral("Save Media"), &m_save_button, &m_cancel_button));
}

void AddMediaDialog::select_file()
{
    pick_into(this, m_file_path, QStringLiteral("Select Media File"), QString::fromLatin1(FILE_FILTER));
}

std::optional<QString> AddMediaDialog::chosen_file() const
{
    return shown_file(m_file_path);
}

// ---- ReplaceMediaDialog ----

ReplaceMediaDialog::ReplaceMediaDialog(const QString& old_file_path, QWidget* parent)
    : QDialog(parent), m_old_file_path(old_file_path)
{
    // Only the last part of the path is shown, so "/media/7/base_01.png" gives the title "Replace
    // base_01.png", while m_old_file_path keeps the full path for the opener.
    setWindowTitle(QStringLiteral("Replace ") + QFileInfo(m_old_file_path).fileName());
    setup_ui();
}

void ReplaceMediaDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plain_label(QStringLiteral("Replace %1:").arg(QFileInfo(m_old_file_path).fileName()), this));

    layout->addLayout(file_row(this, QStringLiteral("New File:"), &m_file_path, &m_file_button));
    connect(m_file_button, &QPushButton::clicked, this, &ReplaceMediaDialog::select_file);
    layout->addLayout(answer_row(this, QStringLiteral("Confirm Replace"), &m_replace_button, &m_cancel_button));
}

// The pattern puts just a star before the extension, so file_extension() has to supply the dot
// itself. The filter only narrows what the picker offers: pick_into() takes the returned path
// without comparing its extension with the old one.
QString ReplaceMediaDialog::file_filter() const
{
    return QStringLiteral("Files (*%1)").arg(file_extension(QFileInfo(m_old_file_path).fileName()));
}

void ReplaceMediaDialog::select_file()
{
    pick_into(this, m_file_path, QStringLiteral("Select Replacement File"), file_filter());
}

std::optional<QString> ReplaceMediaDialog::chosen_file() const
{
    return shown_file(m_file_path);
}

// ---- DeleteAssetDialog ----

DeleteAssetDialog::DeleteAssetDialog(const QString& asset_name, const QString& asset_type, QWidget* parent)
    : QDialog(parent), m_asset_name(asset_name), m_asset_type(asset_type)
{
    setWindowTitle(QStringLiteral("Delete Asset: ") + m_asset_name);
    setup_ui();
}

void DeleteAssetDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* question_row = new QHBoxLayout;
    auto* sign = plain_label(QStringLiteral("⚠️"), this);
    sign->setStyleSheet(QStringLiteral("font-size: 24px;"));
    question_row->addWidget(sign);
    auto* question =
        plain_label(QStringLiteral("Are you sure you want to delete the asset '%1'?").arg(m_asset_name), this);
    // A long asset name then continues on further lines instead of stretching the dialog.
    question->setWordWrap(true);
    question_row->addWidget(question);
    layout->addLayout(question_row);

    auto* type = plain_label(QStringLiteral("Asset Type: ") + m_asset_type, this);
    type->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(type);

    // The text becomes a blank line, five lines indented by eight spaces and a last line of spaces
    // only. The indent and line breaks survive because the label is plain text; rich text would
    // collapse them.
    const QString indent(8, QLatin1Char(' '));
    QString details = QStringLiteral("\n");
    for (const char* line : {"This will:", "• Delete all media files associated with this asset",
                             "• Delete the asset folder and all its contents",
                             "• Remove all database entries for this asset", "• This action cannot be undone!"}) {
        // The bullets are outside ASCII and take three bytes each in UTF-8, so reading these lines
        // as Latin-1 would show three wrong characters for each bullet.
        details += indent + QString::fromUtf8(line) + QLatin1Char('\n');
    }
    details += indent;
    auto* details_label = plain_label(details, this);
    details_label->setObjectName(QStringLiteral("details_label"));
    details_label->setWordWrap(true);
    details_label->setStyleSheet(
        QStringLiteral("QLabel { background-color: palette(base); border: 1px solid palette(mid); "
                       "border-radius: 4px; padding: 10px; color: palette(text); }"));
    layout->addWidget(details_label);

    // The row has to be built before the styling below, because answer_row() is what sets
    // m_delete_button. Cancel keeps the auto-default that push buttons have inside a dialog, so
    // Enter can still press that one.
    QHBoxLayout* buttons = answer_row(this, QStringLiteral("Delete Asset"), &m_delete_button, &m_cancel_button);
    m_delete_button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text); "
        "border: 1px solid palette(highlight); border-radius: 3px; padding: 5px 10px; font-weight: bold; }"
        "QPushButton:hover { background-color: palette(highlight); }"
        "QPushButton:pressed { background-color: palette(highlight); }"));
    // Enter never deletes: only a press of the button itself does.
    m_delete_button->setAutoDefault(false);
    layout->addLayout(buttons);
}

} // namespace asset_library
