/*
 * Shows the metadata of one image in a dialog. Choosing a file or pressing Refresh gets the record
 * through the cache lookup on the GUI thread, fills the basic fields and emits the record; format,
 * color mode and the EXIF summary are then read from the file in the background and filled in
 * later. A generation counter joins the two parts: each new load or clearing advances it, so that
 * an older background result is dropped. The path has to be set before a refresh, which otherwise
 * does nothing.
 */
#include "storyboard/images/ImageMetadataDialog.h"

#include "core/base/background_task.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "storyboard/images/exif_entries.h"
#include "storyboard/images/image_facts.h"
#include "storyboard/images/image_metadata.h"
#include "storyboard/images/report_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

// Shared by the combo box entry and the comparison in get_project_path, which goes by the shown
// text; the two have to stay equal.
const QString PROJECT_SPECIFIC = QStringLiteral("Project-specific");

// Goes through JSON text, because the record and Qt's variant maps come from different JSON types.
// A record that is not an object gives an empty map.
QVariantMap as_variant_map(const core::Json& record)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(core::dump_json(record, 0))).object().toVariantMap();
}

QString value_text(const QVariantMap& metadata, const char* key)
{
    // The dash stands only for a missing key; a key that is present shows its value, even an empty
    // one.
    const auto it = metadata.constFind(QString::fromLatin1(key));
    return it == metadata.constEnd() ? QStringLiteral("-") : it->toString();
}

// The EXIF value of a tag of any directory, as stored.
std::optional<QString> exif_tag_text(const std::vector<ExifEntry>& entries, quint16 tag)
{
    // The first entry with the tag wins when several directories hold it. Byte values are decoded
    // as UTF-8, with invalid bytes left out.
    for (const ExifEntry& entry : entries) {
        if (entry.tag == tag) {
            return entry.is_bytes ? utf8_dropping_invalid(entry.bytes) : entry.text;
        }
    }
    return std::nullopt;
}

QLabel* value_label(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("-"), parent);
    // Some of these texts come from the image file, so they are shown literally and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// What the Format and Color Mode fields and the advanced box show for an image.
struct AdvancedFacts
{
    QString format;
    QString mode;
    QString text;
};

// Runs on a worker thread, so it touches no widget and works only from the path. A failure comes
// back as facts too, with "Error" in both fields and the reason in the text, so the caller shows
// either result in the same way.
AdvancedFacts read_advanced(const QString& path)
{
    try {
        QString error;
        const std::optional<ImageFacts> facts = read_image_facts(path, &error);
        if (!facts) {
            // Thrown so that a refused read takes the same way out as an exception from the
            // readers: the catch below builds the text for both.
            throw std::runtime_error(error.toStdString());
        }
        core::Json summary = core::Json::object();
        summary["Format"] = core::to_std(facts->format);
        summary["Mode"] = core::to_std(facts->mode);
        summary["Size"] = core::to_std(QStringLiteral("%1 x %2").arg(facts->width).arg(facts->height));
        summary["Has Transparency"] = facts->has_transparency() ? "Yes" : "No";
        // EXIF that cannot be read counts as no EXIF; the rest of the summary is still shown.
        const std::vector<ExifEntry> exif =
            read_exif_entries(path, ExifScope::AllDirectories).value_or(std::vector<ExifEntry>());
        if (!exif.empty()) {
            summary["EXIF Available"] = "Yes";
            const struct
            {
                quint16 tag;
                const char* key;
            } wanted[] = {{271, "Make"}, {272, "Model"}, {36867, "Date Taken"}};
            // Only the tags that are found get a line, so a picture with a make and no date shows
            // "Make" without "Date Taken".
            for (const auto& tag : wanted) {
                // Bounded: a tag may hold tens of kilobytes, which the small box would lay out at once.
                if (const std::optional<QString> value = exif_tag_text(exif, tag.tag)) {
                    summary[tag.key] = core::to_std(value_for_display(*value));
                }
            }
        }
        // Only the fields turn an empty name into "Unknown"; the summary keeps the name as it was
        // read.
        return {facts->format.isEmpty() ? QStringLiteral("Unknown") : facts->format,
                facts->mode.isEmpty() ? QStringLiteral("Unknown") : facts->mode,
                QString::fromStdString(core::dump_json(summary, 2))};
    } catch (const std::exception& e) {
        return {QStringLiteral("Error"), QStringLiteral("Error"),
                QStringLiteral("Error reading advanced metadata: ") + core::error_text(e)};
    }
}

} // namespace

ImageMetadataDialog::ImageMetadataDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Image Metadata Viewer"));
    setMinimumWidth(500);
    setup_ui();
}

// Builds the groups from top to bottom and connects the buttons. It runs once, from the
// constructor, and sets the member widgets that the other methods use without a null check.
void ImageMetadataDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* selection = new QGroupBox(QStringLiteral("Image Selection"), this);
    auto* selection_row = new QHBoxLayout(selection);
    selection_row->addWidget(new QLabel(QStringLiteral("Image File:"), selection));
    m_file_path_edit = new QLineEdit(selection);
    // Read-only, so that the shown path changes only together with m_current_image_path, in
    // set_current_image_path.
    m_file_path_edit->setReadOnly(true);
    selection_row->addWidget(m_file_path_edit, 1);
    m_browse_button = new QPushButton(QStringLiteral("Browse..."), selection);
    connect(m_browse_button, &QPushButton::clicked, this, &ImageMetadataDialog::browse_image);
    selection_row->addWidget(m_browse_button);
    layout->addWidget(selection);

    auto* metadata = new QGroupBox(QStringLiteral("Image Metadata"), this);
    auto* grid = new QGridLayout(metadata);
    m_width_value = value_label(metadata);
    m_height_value = value_label(metadata);
    m_size_value = value_label(metadata);
    m_modified_value = value_label(metadata);
    m_format_value = value_label(metadata);
    m_mode_value = value_label(metadata);
    const struct
    {
        const char* caption;
        QLabel* value;
    } pairs[] = {{"Width:", m_width_value},       {"Height:", m_height_value}, {"File Size:", m_size_value},
                 {"Modified:", m_modified_value}, {"Format:", m_format_value}, {"Color Mode:", m_mode_value}};
    // Two caption and value pairs to a row. Index 3, "Modified:", goes to row 1 with its caption
    // in column 2 and its value in column 3. The bound has to match the number of pairs.
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(pairs[i].caption), metadata), i / 2, (i % 2) * 2);
        grid->addWidget(pairs[i].value, i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(metadata);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* options_column = new QVBoxLayout(options);
    m_use_cache_checkbox = new QCheckBox(QStringLiteral("Use cached metadata"), options);
    m_use_cache_checkbox->setChecked(true);
    options_column->addWidget(m_use_cache_checkbox);
    options_column->addWidget(new QLabel(QStringLiteral("Cache Location:"), options));
    m_cache_combo = new QComboBox(options);
    // get_project_path looks for a project folder only with the project entry chosen; with the
    // other two the lookup gets an empty project path.
    m_cache_combo->addItems({QStringLiteral("Auto-detect"), PROJECT_SPECIFIC, QStringLiteral("Global")});
    options_column->addWidget(m_cache_combo);
    layout->addWidget(options);

    auto* advanced = new QGroupBox(QStringLiteral("Advanced Metadata"), this);
    auto* advanced_column = new QVBoxLayout(advanced);
    m_advanced_text = new QTextEdit(advanced);
    m_advanced_text->setReadOnly(true);
    m_advanced_text->setMaximumHeight(150);
    advanced_column->addWidget(m_advanced_text);
    layout->addWidget(advanced);

    auto* buttons = new QHBoxLayout();
    m_refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    connect(m_refresh_button, &QPushButton::clicked, this, &ImageMetadataDialog::refresh_metadata);
    m_clear_cache_button = new QPushButton(QStringLiteral("Clear Cache"), this);
    connect(m_clear_cache_button, &QPushButton::clicked, this, &ImageMetadataDialog::clear_cache);
    m_close_button = new QPushButton(QStringLiteral("Close"), this);
    // Close accepts the dialog, so running it returns Accepted after this button.
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_refresh_button);
    buttons->addWidget(m_clear_cache_button);
    buttons->addStretch();
    buttons->addWidget(m_close_button);
    layout->addLayout(buttons);
}

// Only records and shows the path. The values on display stay those of the former image until
// refresh_metadata runs, so callers call that next.
void ImageMetadataDialog::set_current_image_path(const QString& path)
{
    m_current_image_path = path;
    m_file_path_edit->setText(path);
}

void ImageMetadataDialog::browse_image()
{
    const QString path = core::dialogs::pick_open_file(
        this, QStringLiteral("Select Image File"), QString(),
        QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.webp);;All Files (*.*)"));
    // An empty path means that the user cancelled; the current image and its values stay.
    if (path.isEmpty()) {
        return;
    }
    set_current_image_path(path);
    refresh_metadata();
}

// Gets the record, shows it, then emits it, so listeners hear of it when the basic fields are
// filled but the advanced ones are still loading. Without a usable record the fields are cleared
// before the warning opens; an exception leads to an error box instead.
void ImageMetadataDialog::refresh_metadata()
{
    if (!m_current_image_path) {
        return;
    }
    try {
        const std::optional<QString> project = get_project_path();
        // The checkbox decides whether a cached record may be used. An empty project path stands
        // for no project.
        const std::optional<core::Json> record = get_image_info_with_fallback(
            *m_current_image_path, m_use_cache_checkbox->isChecked(), project.value_or(QString()));
        // An empty object counts as a failure as well, since there would be nothing to show.
        if (record && record->is_object() && !record->empty()) {
            const QVariantMap metadata = as_variant_map(*record);
            update_metadata_display(metadata);
            emit metadata_updated(metadata);
            return;
        }
        clear_metadata_display();
        core::dialogs::warning(this, QStringLiteral("Error"), QStringLiteral("Failed to extract image metadata"));
    } catch (const std::exception& e) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Error reading metadata: ") + core::error_text(e));
    }
}

void ImageMetadataDialog::update_metadata_display(const QVariantMap& metadata)
{
    m_width_value->setText(value_text(metadata, "width"));
    m_height_value->setText(value_text(metadata, "height"));
    const QString path = m_current_image_path.value_or(QString());
    const QFileInfo file(path);
    // Size and time come from the file as it is now and not from the record, which may have been
    // cached. Width and height do come from the record.
    if (file.exists()) {
        m_size_value->setText(format_file_size(file.size()));
        m_modified_value->setText(file.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    show_advanced_metadata();
}

void ImageMetadataDialog::show_advanced_metadata()
{
    // Read off the GUI thread, at its priority (the user opened the dialog and waits on it): a large
    // image's chunks take time to read and inflate.
    m_advanced_loads.advance();
    m_format_value->setText(QStringLiteral("-"));
    m_mode_value->setText(QStringLiteral("-"));
    m_advanced_text->setPlainText(QStringLiteral("Loading metadata..."));
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window;
    options.generation = &m_advanced_loads;
    // The path is copied into the work, so the worker never reads the member, which the GUI thread
    // may change meanwhile. The second function fills the widgets with the result.
    core::run_in_background(
        this,
        [path = m_current_image_path.value_or(QString())](const core::CancelCheck&) { return read_advanced(path); },
        [this](const AdvancedFacts& facts) {
            m_format_value->setText(facts.format);
            m_mode_value->setText(facts.mode);
            m_advanced_text->setPlainText(facts.text);
        },
        options);
}

void ImageMetadataDialog::clear_metadata_display()
{
    // Needed before the labels are reset, as a late result would otherwise fill them again.
    m_advanced_loads.advance(); // a summary still being read is not shown
    for (QLabel* label :
         {m_width_value, m_height_value, m_size_value, m_modified_value, m_format_value, m_mode_value}) {
        label->setText(QStringLiteral("-"));
    }
    m_advanced_text->clear();
}

// Finds the nearest folder above the image that holds a config.json. For /work/show/media/a.png it
// tries /work/show/media, /work/show, /work and then /, and returns the first match. No value
// comes back when none matches, when another cache location is chosen or when no image is set.
std::optional<QString> ImageMetadataDialog::get_project_path() const
{
    if (m_cache_combo->currentText() != PROJECT_SPECIFIC || !m_current_image_path) {
        return std::nullopt;
    }
    // The path's own folders, nearest first, without resolving the path.
    QString folder = QFileInfo(*m_current_image_path).path();
    while (true) {
        if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("config.json")))) {
            return folder;
        }
        const QString parent = QFileInfo(folder).path();
        // The root folder is its own parent, and so is "." for a relative path; without this test
        // the loop would not end.
        if (parent == folder || parent.isEmpty()) {
            return std::nullopt;
        }
        folder = parent;
    }
}

// Follows the combo box and the current image at the time of the call, so the same dialog can name
// different files as these change.
QString ImageMetadataDialog::get_cache_file() const
{
    return image_cache_file(get_project_path().value_or(QString()));
}

// Deletes the cache file that the current choice points to, after a question whose default answer
// is No. The values on display are left alone; a later refresh reads the image again.
void ImageMetadataDialog::clear_cache()
{
    const QMessageBox::StandardButton answer = core::dialogs::question(
        this, QStringLiteral("Clear Cache"),
        QStringLiteral("Are you sure you want to clear the metadata cache? This will remove all cached metadata "
                       "entries."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    const QString cache_file = get_cache_file();
    // Checked first, so that a cache that was never written gives a plain notice and not the error
    // of a failed removal.
    if (!QFileInfo::exists(cache_file)) {
        core::dialogs::information(this, QStringLiteral("Info"), QStringLiteral("No cache file found to clear"));
        return;
    }
    QFile file(cache_file);
    if (!file.remove()) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Error clearing cache: ") + file.errorString());
        return;
    }
    core::dialogs::information(this, QStringLiteral("Success"), QStringLiteral("Metadata cache cleared successfully"));
}

// Units step by 1024, and only KB and MB carry a decimal: 1023 gives "1023 B", 1536 gives "1.5 KB"
// and 5242880 gives "5.0 MB". MB is the largest unit, so 2 GB reads "2048.0 MB".
QString ImageMetadataDialog::format_file_size(qint64 bytes)
{
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    if (bytes < 1024 * 1024) {
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    }
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

int show_image_metadata_dialog(QWidget* parent, const QString& image_path)
{
    core::dialogs::Owned<ImageMetadataDialog> dialog(parent);
    // Without a path the dialog opens empty and the user browses for an image. With one, the
    // refresh runs before the dialog does, so a message about an unreadable image appears first.
    if (!image_path.isEmpty()) {
        dialog->set_current_image_path(image_path);
        dialog->refresh_metadata();
    }
    return core::dialogs::run_dialog(dialog);
}

} // namespace storyboard
