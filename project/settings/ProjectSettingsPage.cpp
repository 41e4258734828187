/*
 * Shows the metadata of one project in a card and writes the edited fields back. The constructor
 * reads the record once and builds the whole card from it, so a record that cannot be read, or
 * that lacks a key, makes the constructor throw. The finished card is held aside and goes into the
 * scroll area when the page is first shown. Saving takes the text back from the edit fields,
 * checks it and stores the five values in one call. The date methods pass their work to the
 * functions of the settings store, and refresh_logs uses them on the text views of the log groups.
 */
#include "project/settings/ProjectSettingsPage.h"

#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/text_file.h"
#include "core/store/project_db.h"
#include "project/settings/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <utility>

namespace project
{
namespace
{

// In pixels. A longer text scrolls inside its own box, so it cannot push the rest of the card
// down.
constexpr int PROJECT_INFO_MAX_HEIGHT = 120;

// Visible only while a field is empty. It is not part of the field's text, so saving never stores
// it.
const QString FUTURE_PLACEHOLDER = QStringLiteral("This feature is for future versions");

// Bold at each size; callers choose only the points.
QFont arial(int points)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(true);
    return font;
}

// A read-only value the user can select and copy; never taken for markup.
QLabel* value_label(const QString& text, bool wrap, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextBrowserInteraction);
    return label;
}

// A caption in Arial 9 bold and its value, side by side.
QHBoxLayout* caption_row(const QString& caption, QLabel* value, QWidget* parent)
{
    // The row has no parent yet; it gets one when the caller adds it to a layout. The caption
    // label belongs to the given parent from the start.
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(caption, parent);
    label->setFont(arial(9));
    row->addWidget(label);
    // The value takes the free width, so it stands beside its caption.
    row->addWidget(value, 1);
    return row;
}

QLineEdit* line_edit(const char* name, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Looks up one entry and throws, naming the key, if it is absent. An entry that is present but
// empty is returned as empty. The difference matters for the editable fields: an absent value
// shown as blank would be written back as an empty one at the next save.
QString record_value(const MetadataRecord& record, const char* key)
{
    const auto it = record.constFind(QLatin1String(key));
    if (it == record.cend()) {
        throw std::runtime_error(std::string("the project metadata lacks ") + key);
    }
    return it.value();
}

} // namespace

// The path must be set before setup_ui runs, because the card reads the record of that project. If
// this throws, the child widgets made so far go with the base class.
ProjectSettingsPage::ProjectSettingsPage(const QString& project_path, QWidget* parent)
    : ui::ProjectPage({}, parent), m_project_path(project_path)
{
    setup_ui();
}

ProjectSettingsPage::~ProjectSettingsPage() = default;

void ProjectSettingsPage::setup_ui()
{
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(10, 10, 10, 10);
    main_layout->setSpacing(10);

    auto* scroll_area = new QScrollArea(this);
    scroll_area->setObjectName(QStringLiteral("scroll_area"));
    scroll_area->setWidgetResizable(true);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // A child of the scroll area from the start, though not yet its widget. A page that is never
    // shown therefore still deletes the card with its other children.
    auto* container = new QWidget(scroll_area);
    auto* container_layout = new QVBoxLayout(container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->setSpacing(10);
    // The step that can throw for a bad record; the two members below are set only after it has
    // succeeded.
    container_layout->addWidget(create_metadata_card());

    // The scroll area lays its widget out as soon as it holds one (every label measured, the
    // wrapped ones for their height at its width), and again at every change of its style or size:
    // the card waits, hidden, until the page is first shown, so that a window whose first frame
    // shows another tab does not pay for it.
    container->hide();
    m_scroll_area = scroll_area;
    m_card_holder = container;
    main_layout->addWidget(scroll_area);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// May be called any number of times: once the scroll area holds the card, the comparison fails and
// nothing is laid out again.
void ProjectSettingsPage::attach_card()
{
    if (m_card_holder && m_scroll_area->widget() != m_card_holder) {
        m_scroll_area->setWidget(m_card_holder);
    }
}

// Comes with each showing of the page, but only the first finds the card unattached. Attaching
// comes before the base class handles the event, so the card is in place by then.
void ProjectSettingsPage::showEvent(QShowEvent* event)
{
    attach_card();
    ui::ProjectPage::showEvent(event);
}

// Builds the paths, the editable form and the database dates from one record, and returns a frame
// without a parent; setup_ui gives it one by adding it to the container's layout. Reading the
// record, or a key that it lacks, can throw at several places below.
QFrame* ProjectSettingsPage::create_metadata_card()
{
    // Owned here until it is returned: a record that cannot be read leaves nothing behind.
    auto owned = std::make_unique<QFrame>();
    // Used as the parent of the widgets below, so if something throws, the unique_ptr deletes the
    // frame together with what was already built in it.
    QFrame* card = owned.get();
    card->setObjectName(QStringLiteral("metadata_card"));
    card->setFrameStyle(QFrame::Box | QFrame::Plain);
    card->setLineWidth(1);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Project Settings Info:"), card);
    title->setFont(arial(12));
    layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("ZEPRA storyboard management software: the settings and history of "
                                               "this project."),
                                card);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    auto* separator = new QFrame(card);
    separator->setFrameShape(QFrame::HLine);
    separator->setLineWidth(1);
    layout->addWidget(separator);

    // Read once: everything below shows this record.
    const MetadataRecord metadata = get_project_metadata();

    // Both paths may wrap, because the scroll area never shows a horizontal scroll bar.
    auto* path_value = value_label(m_project_path, true, card);
    path_value->setObjectName(QStringLiteral("path_value"));
    layout->addLayout(caption_row(QStringLiteral("Current Project Path:"), path_value, card));
    auto* db_value = value_label(QDir::toNativeSeparators(core::get_database_path(m_project_path)), true, card);
    db_value->setObjectName(QStringLiteral("db_value"));
    layout->addLayout(caption_row(QStringLiteral("Database:"), db_value, card));

    auto* metadata_group = new QGroupBox(QStringLiteral("Project Metadata"), card);
    metadata_group->setObjectName(QStringLiteral("metadata_group"));
    auto* metadata_layout = new QFormLayout(metadata_group);
    metadata_layout->setContentsMargins(10, 10, 10, 10);
    metadata_layout->setSpacing(10);
    // The two versions are labels and not edit fields, and save_metadata_changes does not send
    // their keys, so this page cannot change them.
    auto* schema_version_label =
        value_label(record_value(metadata, metadata_key::SCHEMA_VERSION), false, metadata_group);
    schema_version_label->setObjectName(QStringLiteral("schema_version_label"));
    metadata_layout->addRow(QStringLiteral("Schema Version:"), schema_version_label);
    auto* app_version_label = value_label(record_value(metadata, metadata_key::APP_VERSION), false, metadata_group);
    app_version_label->setObjectName(QStringLiteral("app_version_label"));
    metadata_layout->addRow(QStringLiteral("App Version:"), app_version_label);

    // The edit fields are kept in members because save_metadata_changes reads them again later;
    // the labels around them are not needed after this function.
    m_author_edit = line_edit("author_edit", record_value(metadata, metadata_key::AUTHOR), metadata_group);
    metadata_layout->addRow(QStringLiteral("Author:"), m_author_edit);
    m_description_edit =
        line_edit("description_edit", record_value(metadata, metadata_key::DESCRIPTION), metadata_group);
    metadata_layout->addRow(QStringLiteral("Description:"), m_description_edit);
    m_comfyui_output_path_edit = line_edit("comfyui_output_path_edit",
                                           record_value(metadata, metadata_key::COMFYUI_OUTPUT_PATH), metadata_group);
    m_comfyui_output_path_edit->setPlaceholderText(FUTURE_PLACEHOLDER);
    metadata_layout->addRow(QStringLiteral("ComfyUI Output Path:"), m_comfyui_output_path_edit);
    m_comfyui_URL_edit =
        line_edit("comfyui_URL_edit", record_value(metadata, metadata_key::COMFYUI_URL), metadata_group);
    m_comfyui_URL_edit->setPlaceholderText(FUTURE_PLACEHOLDER);
    metadata_layout->addRow(QStringLiteral("ComfyUI URL:"), m_comfyui_URL_edit);
    m_project_info_edit = new QTextEdit(metadata_group);
    m_project_info_edit->setObjectName(QStringLiteral("project_info_edit"));
    // Formatted text pasted into the box arrives as plain text, which matches how the value is
    // loaded here and read back on saving.
    m_project_info_edit->setAcceptRichText(false);
    m_project_info_edit->setPlainText(record_value(metadata, metadata_key::PROJECT_INFO));
    m_project_info_edit->setMaximumHeight(PROJECT_INFO_MAX_HEIGHT);
    metadata_layout->addRow(QStringLiteral("Project Info:"), m_project_info_edit);

    auto* save_button = new QPushButton(QStringLiteral("💾 Save Metadata Changes"), metadata_group);
    save_button->setObjectName(QStringLiteral("save_button"));
    save_button->setToolTip(QStringLiteral("Click to save changes to all metadata fields"));
    save_button->setStyleSheet(QStringLiteral("background-color: #4CAF50; color: white;"));
    connect(save_button, &QPushButton::clicked, this, &ProjectSettingsPage::save_metadata_changes);
    metadata_layout->addRow(save_button);
    auto* note_label = new QLabel(QStringLiteral("📝 Note: All fields are editable. Click 'Save' to update the "
                                                 "database. ComfyUI features will be enabled in future versions."),
                                  metadata_group);
    note_label->setObjectName(QStringLiteral("note_label"));
    note_label->setStyleSheet(QStringLiteral("font-style: italic; font-size: 9pt;"));
    note_label->setWordWrap(true);
    metadata_layout->addRow(note_label);
    layout->addWidget(metadata_group);

    auto* db_info_group = new QGroupBox(QStringLiteral("Database Information"), card);
    db_info_group->setObjectName(QStringLiteral("db_info_group"));
    auto* db_info_layout = new QVBoxLayout(db_info_group);
    db_info_layout->setContentsMargins(10, 10, 10, 10);
    db_info_layout->setSpacing(5);
    // Each pair joins a caption to the key of its value. The key also becomes the label's object
    // name, so changing a key changes the name by which the label can be found.
    const std::pair<const char*, const char*> db_info_fields[] = {
        {"Created:", metadata_key::PROJECT_START_DATE},
        {"Shots:", metadata_key::SHOTS_DATE_INFO},
        {"Takes:", metadata_key::TAKES_DATE_INFO},
        {"Assets:", metadata_key::ASSETS_DATE_INFO},
    };
    for (const auto& [caption, key] : db_info_fields) {
        auto* value = value_label(record_value(metadata, key), false, db_info_group);
        value->setObjectName(QLatin1String(key));
        db_info_layout->addLayout(caption_row(QLatin1String(caption), value, db_info_group));
    }
    layout->addWidget(db_info_group);
    // Gives up ownership as the very last step, after everything that can throw.
    return owned.release();
}

QFrame* ProjectSettingsPage::create_logs_page_note()
{
    // Made without a parent, so it belongs to the caller until it is placed in a layout or given a
    // parent.
    auto* card = new QFrame();
    card->setFrameStyle(QFrame::Box);
    card->setLineWidth(1);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("📝 Logs Page Information"), card);
    title->setFont(arial(12));
    layout->addWidget(title);
    // Joined with line breaks into a single label, so an empty entry appears as a blank line
    // between two blocks.
    const QStringList lines{
        QStringLiteral("All log functionality has been moved to a dedicated Logs page for better organization "
                       "and usability."),
        QString(),
        QStringLiteral("You can access logs through:"),
        QStringLiteral("• The 'Logs' tab in the main application"),
        QStringLiteral("• Project menu → Logs... (Ctrl+7)"),
        QString(),
        QStringLiteral("Features available in the Logs page:"),
        QStringLiteral("• Recent logs from all sources (top 20 entries)"),
        QStringLiteral("• Project activity logs with timestamps"),
        QStringLiteral("• Shot rename and deletion history"),
        QStringLiteral("• Error logs and validation reports"),
        QStringLiteral("• Direct file system access to log directories"),
        QStringLiteral("• Cascade-style expandable log entries"),
        QStringLiteral("• Auto-refresh and external viewer integration"),
    };
    auto* info = new QLabel(lines.join(QLatin1Char('\n')), card);
    info->setObjectName(QStringLiteral("logs_note_text"));
    info->setWordWrap(true);
    layout->addWidget(info);
    return card;
}

MetadataRecord ProjectSettingsPage::get_project_metadata() const
{
    // The namespace has to be written out: inside the class the plain name means this method,
    // which takes no argument, and the call would not compile.
    return project::get_project_metadata(m_project_path);
}

QString ProjectSettingsPage::parse_and_convert_datetime(const QString& dt_str) const
{
    // The zone is made from m_display_time_zone at each call, so a change of that member takes
    // effect with the next conversion. The two log conversions below do the same.
    return project::parse_and_convert_datetime(dt_str, QTimeZone(m_display_time_zone));
}

std::optional<QDateTime> ProjectSettingsPage::parse_datetime(const QString& dt_str)
{
    return project::parse_datetime(dt_str);
}

QString ProjectSettingsPage::convert_log_datetime(const QString& log_content) const
{
    return project::convert_log_datetime(log_content, QTimeZone(m_display_time_zone));
}

QString ProjectSettingsPage::convert_new_format_datetime(const QString& log_content) const
{
    return project::convert_new_format_datetime(log_content, QTimeZone(m_display_time_zone));
}

// Reads the file of each log group again and replaces the text in its views. Only views that stand
// directly in the group's layout are found, not those in a nested layout. A group with two views
// reads its file twice, and both show the same text.
void ProjectSettingsPage::refresh_logs()
{
    for (const LogGroup& entry : m_log_groups) {
        // A group whose widget is gone or has no layout is passed over, not treated as an error.
        QLayout* group_layout = entry.log_group ? entry.log_group->layout() : nullptr;
        if (!group_layout) {
            continue;
        }
        const int count = group_layout->count();
        for (int i = 0; i < count; ++i) {
            QLayoutItem* item = group_layout->itemAt(i);
            // An item that holds a spacer or another layout has no widget; the cast then gives
            // null and the loop goes on.
            auto* view = item ? qobject_cast<QTextEdit*>(item->widget()) : nullptr;
            if (!view) {
                continue;
            }
            // The try stands inside the loop, so one file that cannot be read does not keep the
            // other views from being refreshed.
            try {
                QString error;
                const std::optional<QString> text = core::read_utf8_text(entry.path, &error);
                if (!text) {
                    throw std::runtime_error(error.toStdString());
                }
                // The order matters, because the second conversion works on the result of the
                // first. A file named exactly project_log.log goes through both, while one named
                // errors.log gets only the first.
                QString shown = convert_log_datetime(*text);
                if (QFileInfo(entry.path).fileName() == QStringLiteral("project_log.log")) {
                    shown = convert_new_format_datetime(shown);
                }
                view->setPlainText(shown);
            } catch (const std::exception& e) {
                // After a failure the view keeps its former text, since the new one is set last.
                // The message goes to the first label found inside the view, if there is one.
                if (auto* error_label = view->findChild<QLabel*>()) {
                    error_label->setText(QStringLiteral("Error: ") + core::error_text(e));
                }
            }
        }
    }
}

// Works in three steps: take the trimmed texts, check them, store them. The first check that fails
// shows its warning and ends the method, so nothing is written unless all of them pass.
void ProjectSettingsPage::save_metadata_changes()
{
    const QString author = m_author_edit->text().trimmed();
    const QString description = m_description_edit->text().trimmed();
    const QString output_path = m_comfyui_output_path_edit->text().trimmed();
    const QString url = m_comfyui_URL_edit->text().trimmed();
    // Only the ends are trimmed; line breaks within the text stay.
    const QString project_info = m_project_info_edit->toPlainText().trimmed();

    const QString invalid = QStringLiteral("Validation Error");
    // Tested after trimming, so an author made only of spaces counts as empty. Description and
    // project info have no such check and may be cleared.
    if (author.isEmpty()) {
        core::dialogs::warning(this, invalid, QStringLiteral("Author field cannot be empty."));
        return;
    }
    // An empty URL skips the format check, so the user can clear the field; the empty value is
    // then stored. The output path below is treated the same way.
    if (!url.isEmpty() && !validate_url_format(url)) {
        core::dialogs::warning(this, invalid,
                               QStringLiteral("ComfyUI URL must be a valid URL format (e.g., ") +
                                   QLatin1String(core::DEFAULT_COMFYUI_URL) +
                                   QStringLiteral(" or https://comfyui.example.com/)"));
        return;
    }
    if (!output_path.isEmpty() && !validate_path_format(output_path)) {
        core::dialogs::warning(this, invalid,
                               QStringLiteral("ComfyUI output path must be a valid directory path (e.g., "
                                              "C:/path/to/output or /path/to/output)"));
        return;
    }
    QString error;
    // All five values go in one call with one result, so the page reports them together and needs
    // no message for each field.
    const bool saved = save_meta_values(m_project_path,
                                        {{QLatin1String(metadata_key::AUTHOR), author},
                                         {QLatin1String(metadata_key::DESCRIPTION), description},
                                         {QLatin1String(metadata_key::COMFYUI_OUTPUT_PATH), output_path},
                                         {QLatin1String(metadata_key::COMFYUI_URL), url},
                                         {QLatin1String(metadata_key::PROJECT_INFO), project_info}},
                                        &error);
    // The fields are not reset after a failure: what the user typed stays there for another try.
    if (!saved) {
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to update metadata: ") + error);
        return;
    }
    // The fields are not loaded again after saving, so they keep the text as typed: an author
    // entered with a space at the end is stored without it, while the field still has it.
    core::dialogs::information(this, QStringLiteral("Success"), QStringLiteral("All metadata updated successfully!"));
}

// The parent, if given, owns the page; with null the caller does. An exception from reading the
// project's record passes through to the caller.
ProjectSettingsPage* create_project_settings_page(const QString& project_path, QWidget* parent)
{
    return new ProjectSettingsPage(project_path, parent);
}

} // namespace project
