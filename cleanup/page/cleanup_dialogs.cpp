/*
 * Builds the three windows that ask the user to confirm a removal. Each takes an analysis result,
 * moves it into a member and lays itself out once, in its constructor: a red warning, a summary of
 * counts, a read-only list of what would go, and OK and Cancel; the zeroed-out takes dialog adds
 * two check boxes. The helpers at the top make the shared parts, and list lines are gathered in an
 * EntryList before its text view is made. Nothing is deleted here: OK merely ends the dialog as
 * accepted, and the page then reads the stored results and options.
 */
#include "cleanup/page/cleanup_dialogs.h"

#include "cleanup/engine/megabytes.h"
#include "cleanup/page/cleanup_reports.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace cleanup
{
namespace
{

// Upper limit for the list view in pixels; a longer list scrolls inside it and does not stretch
// the dialog.
constexpr int LIST_MAX_HEIGHT = 200;

// Entries stand back from the headings in a grey that stays readable on light and dark themes
// alike: the text colour two thirds of the way from the background (#555 on white).
QColor secondary_text_colour(QWidget* view)
{
    // The view has not been shown yet, and Qt applies style and palette only when a widget is
    // polished. Without this call the colours read below could be those from before the style was
    // applied.
    view->ensurePolished();
    const QColor text = view->palette().color(QPalette::Text);
    const QColor base = view->palette().color(QPalette::Base);
    // Works on one channel in the range 0 to 1. Black text on white gives 0 * 2/3 + 1/3 = 0.333,
    // which is 85 of 255 or hex 55; white text on black gives 0.667, hex aa.
    const auto mix = [](double a, double b) { return a * 2.0 / 3.0 + b / 3.0; };
    return QColor::fromRgbF(float(mix(text.redF(), base.redF())), float(mix(text.greenF(), base.greenF())),
                            float(mix(text.blueF(), base.blueF())));
}

// The lines of a dialog's list, shown as one read-only text: bold headings, grey entries, plain
// detail lines and empty spacing lines. Names and paths go in as text, never as markup.
class EntryList final
{
public:
    // These four calls only store lines, in the order in which they will appear; no widget exists
    // until make_view.
    void heading(const QString& text) { m_lines.push_back({text, Style::Heading}); }
    void entry(const QString& text) { m_lines.push_back({text, Style::Entry}); }
    void detail(const QString& text) { m_lines.push_back({text, Style::Detail}); }
    // An empty line in detail style, so the renderer needs no separate case for spacing.
    void space() { m_lines.push_back({QString(), Style::Detail}); }

    // Renders the stored lines into a new text view, one text block for each line. The parent owns
    // the view. The list itself is not changed, and with no lines the view is simply empty.
    QTextEdit* make_view(QWidget* parent) const
    {
        auto* view = new QTextEdit(parent);
        view->setObjectName(QStringLiteral("removal_list"));
        view->setReadOnly(true);
        view->setMaximumHeight(LIST_MAX_HEIGHT);
        QTextDocument* document = view->document();
        // The user cannot edit the text, so recording undo steps for every insertion would only
        // cost memory.
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        // Groups all insertions into one edit, so the document is laid out once at the end and not
        // after each line, which matters for long lists.
        cursor.beginEditBlock();
        QTextCharFormat heading;
        heading.setFontWeight(QFont::Bold);
        QTextCharFormat entry;
        entry.setForeground(secondary_text_colour(view));
        // An empty format, passed explicitly so that a detail line does not carry on the bold or
        // grey of the line before it.
        const QTextCharFormat detail;
        bool first = true;
        for (const Line& line : m_lines) {
            // A new document already holds one empty block, which takes the first line. Three
            // lines therefore need two insertBlock calls; one more would leave a blank line at the
            // top.
            if (!first) {
                cursor.insertBlock();
            }
            first = false;
            // insertText treats the string as plain characters, so a path containing an angle
            // bracket or an ampersand shows exactly as it is.
            cursor.insertText(line.text, line.style == Style::Heading ? heading
                                         : line.style == Style::Entry ? entry
                                                                      : detail);
        }
        cursor.endEditBlock();
        // Puts the view's own cursor at the top, so the list opens at its first line.
        view->moveCursor(QTextCursor::Start);
        return view;
    }

private:
    enum class Style {
        Heading,
        Entry,
        Detail,
    };
    struct Line
    {
        QString text;
        Style style;
    };
    std::vector<Line> m_lines;
};

QString mb(qint64 bytes)
{
    return megabytes_text(bytes, 2);
}

QLabel* warning_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("warning_label"));
    // Keeps the line breaks in the warnings. As rich text, each newline would shrink to a space.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    label->setWordWrap(true);
    return label;
}

// A group box holding one word-wrapped rich-text summary (counts and fixed captions only).
QGroupBox* summary_group(const QString& rich_text, QWidget* parent)
{
    auto* group = new QGroupBox(QStringLiteral("Analysis Summary"), parent);
    auto* layout = new QVBoxLayout(group);
    // The text format stays at Qt's automatic choice, which sees the bold tags and renders rich
    // text. Newlines and indentation in the captions then count as plain white space, and the br
    // tags make the line breaks. Names or paths must not be put in here, as they would be read as
    // markup.
    auto* label = new QLabel(rich_text, group);
    label->setObjectName(QStringLiteral("summary_text"));
    label->setWordWrap(true);
    layout->addWidget(label);
    return group;
}

QGroupBox* list_group(const QString& title, const EntryList& list, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    // The view gets the group as its parent and so is destroyed with it; the EntryList can go out
    // of scope once this returns.
    layout->addWidget(list.make_view(group));
    return group;
}

// Added last in each dialog, so that the buttons stand at the bottom. accept emits the signal on
// which the page starts its removal, while reject closes the dialog without it.
void add_buttons(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// Shown when no orphaned video thumbnails are listed. It says that workflow thumbnails are
// preserved, a promise the second text leaves out because that removal takes some of them.
const QString ZEROED_WARNING = QStringLiteral(
    "⚠️ WARNING: This action cannot be undone!\nThis will permanently delete the selected zeroed-out files and "
    "database entries.\n\nNote: Only surplus zeroed-out takes (0-byte files) will be removed. Valid files, "
    "placeholders, and workflow thumbnails will be preserved.");
// The same removal deletes the orphaned video thumbnails it lists, with the workflow takes naming them.
const QString ZEROED_AND_PNG_WARNING = QStringLiteral(
    "⚠️ WARNING: This action cannot be undone!\nThis will permanently delete the selected zeroed-out files and "
    "database entries, and the orphaned video thumbnails listed below.\n\nNote: Only surplus zeroed-out takes "
    "(0-byte files) and the listed video thumbnails whose video file is missing will be removed, the thumbnails "
    "together with the workflow takes that name them. Valid files and placeholders will be preserved.");

} // namespace

// ---- zeroed-out takes ----

ConfirmationDialog::ConfirmationDialog(ZeroedOutAnalysis analysis_results, QWidget* parent)
    : QDialog(parent), m_analysis_results(std::move(analysis_results))
{
    // Runs after the results were moved into the member. setup_ui must read the member, as the
    // parameter has been emptied by the move.
    setup_ui();
}

// Lays out the dialog from top to bottom. Whether thumbnails were found decides three things here:
// the warning text, an extra summary line and a second section in the list.
void ConfirmationDialog::setup_ui()
{
    setWindowTitle(QStringLiteral("Confirm Zeroed-Out Takes Removal"));
    setMinimumWidth(600);
    auto* layout = new QVBoxLayout(this);
    const std::vector<OrphanedVideoPng>& pngs = m_analysis_results.orphaned_video_pngs;
    layout->addWidget(warning_label(pngs.empty() ? ZEROED_WARNING : ZEROED_AND_PNG_WARNING, this));

    const QString total = QString::number(qint64(m_analysis_results.zeroed_out_takes.size()));
    const QString removable = QString::number(qint64(m_analysis_results.removable_zeroed_takes.size()));
    // Built once and not updated when a box is unticked. With 10 takes found and 7 removable it
    // shows 10, then 7 three times, because each removable take stands for one file and one
    // database entry.
    QString summary = QStringLiteral("\n        <b>Total Zeroed-Out Takes Found:</b> ") + total +
                      QStringLiteral("<br>\n        <b>Safe for Removal:</b> ") + removable +
                      QStringLiteral("<br>\n        <b>Files to be Deleted:</b> ") + removable +
                      QStringLiteral("<br>\n        <b>Database Entries to be Removed:</b> ") + removable;
    if (!pngs.empty()) {
        summary += QStringLiteral("<br>\n        <b>Orphaned Video Thumbnails to be Deleted:</b> ") +
                   QString::number(qint64(pngs.size()));
    }
    summary += QStringLiteral("\n        ");
    layout->addWidget(summary_group(summary, this));

    auto* options = new QGroupBox(QStringLiteral("Removal Options"), this);
    auto* options_layout = new QVBoxLayout(options);
    m_remove_files_checkbox = new QCheckBox(QStringLiteral("Remove zeroed-out files from filesystem"), options);
    m_remove_files_checkbox->setObjectName(QStringLiteral("remove_files_checkbox"));
    // Both boxes start ticked, so pressing OK straight away asks for files and database entries
    // alike. Unticking both is not prevented here; the page refuses that choice after OK.
    m_remove_files_checkbox->setChecked(true);
    m_remove_database_checkbox = new QCheckBox(QStringLiteral("Remove database entries"), options);
    m_remove_database_checkbox->setObjectName(QStringLiteral("remove_database_checkbox"));
    m_remove_database_checkbox->setChecked(true);
    options_layout->addWidget(m_remove_files_checkbox);
    options_layout->addWidget(m_remove_database_checkbox);
    layout->addWidget(options);

    EntryList list;
    // The groups refer to the take records by pointer, so the list text is built while the
    // analysis results stay unchanged in the member.
    for (const ShotGroup<TakeRecord>& group : group_takes_by_shot(m_analysis_results.removable_zeroed_takes)) {
        list.heading(group.shot_name);
        for (const TakeRecord* take : group.records) {
            list.entry(QStringLiteral("  • ") + QDir::toNativeSeparators(take->file_path) + QStringLiteral(" (") +
                       take->take_type + QStringLiteral(")"));
        }
        list.space();
    }
    // Thumbnails share the list with the takes but follow under a heading of their own and are
    // grouped by shot again, so a shot that has both appears twice.
    if (!pngs.empty()) {
        list.heading(QStringLiteral("Orphaned video thumbnails (video file missing)"));
        for (const ShotGroup<OrphanedVideoPng>& group : group_pngs_by_shot(pngs)) {
            list.heading(group.shot_name);
            for (const OrphanedVideoPng* png : group.records) {
                list.entry(QStringLiteral("  • ") + QDir::toNativeSeparators(png->file_path) + QStringLiteral(" (") +
                           mb(png->file_size) + QStringLiteral(" MB)"));
            }
            list.space();
        }
    }
    layout->addWidget(list_group(QStringLiteral("Zeroed-Out Takes to be Removed"), list, this));
    add_buttons(this, layout);
}

// Reads the boxes at the time of the call, which also works once the dialog has been accepted and
// hidden. The values are filled in by position: files first, then database.
RemovalOptions ConfirmationDialog::get_removal_options() const
{
    return {m_remove_files_checkbox->isChecked(), m_remove_database_checkbox->isChecked()};
}

// ---- orphaned media folders ----

OrphanedFolderConfirmationDialog::OrphanedFolderConfirmationDialog(OrphanedFolderAnalysis analysis_results,
                                                                   QWidget* parent)
    : QDialog(parent), m_analysis_results(std::move(analysis_results))
{
    setup_ui();
}

// Shows the folders grouped by type. The grouping is kept in m_orphaned_by_type, while the text
// list is a local that ends with this function.
void OrphanedFolderConfirmationDialog::setup_ui()
{
    setWindowTitle(QStringLiteral("Confirm Orphaned Media Folder Removal"));
    setMinimumWidth(600);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning_label(
        QStringLiteral(
            "⚠️ WARNING: This action cannot be undone!\nThis will permanently delete the selected orphaned "
            "media folders and all their contents.\n\nNote: Only orphaned folders (not corresponding to any "
            "database entries) will be removed. Valid folders and their contents will be preserved."),
        this));
    layout->addWidget(summary_group(
        QStringLiteral("\n        <b>Orphaned Folders Found:</b> ") +
            QString::number(qint64(m_analysis_results.orphaned_folders.size())) +
            QStringLiteral("<br>\n        <b>Files to be Deleted:</b> All contents of selected folders<br>\n        "
                           "<b>Database Entries:</b> Not applicable (folders not in database)\n        "),
        this));

    for (const OrphanedFolder& folder : m_analysis_results.orphaned_folders) {
        // Folders without a type share one group with any whose type is literally "unknown".
        const QString type = folder.folder_type.isEmpty() ? QStringLiteral("unknown") : folder.folder_type;
        // A linear search that keeps groups in the order their types first appear: types a, b, a
        // give group a with two folders, then group b with one.
        auto found = std::find_if(m_orphaned_by_type.begin(), m_orphaned_by_type.end(),
                                  [&](const auto& entry) { return entry.first == type; });
        if (found == m_orphaned_by_type.end()) {
            m_orphaned_by_type.push_back({type, {}});
            // found was the end position when nothing matched, so it has to be set to the new last
            // group before the folder is added through it.
            found = std::prev(m_orphaned_by_type.end());
        }
        // Stores the address of the element in m_analysis_results, not a copy. These pointers hold
        // only while that list is neither resized nor replaced.
        found->second.push_back(&folder);
    }
    EntryList list;
    for (const auto& [type, folders] : m_orphaned_by_type) {
        list.heading(title_case(type) + QStringLiteral(" Folders"));
        for (const OrphanedFolder* folder : folders) {
            const FolderContents& contents = folder->contents;
            // A folder without an asset type gets "N/A" in the brackets, so the line keeps its
            // form.
            list.entry(QStringLiteral("  • ") + folder->folder_name + QStringLiteral(" (") +
                       folder->asset_type.value_or(QStringLiteral("N/A")) + QStringLiteral(")"));
            list.detail(QStringLiteral("    Files: %1 total (%2 valid, %3 placeholders)")
                            .arg(contents.file_count)
                            .arg(contents.valid_files)
                            .arg(contents.placeholder_files));
            // The thumbnail count and its indented file lines appear only when there are some;
            // otherwise the path line follows the file counts directly.
            if (!contents.orphaned_thumbnails.empty()) {
                list.detail(QStringLiteral("    ⚠️ Orphaned Thumbnails: %1 found")
                                .arg(qint64(contents.orphaned_thumbnails.size())));
                for (const FolderThumbnail& thumbnail : contents.orphaned_thumbnails) {
                    list.detail(QStringLiteral("      - ") + thumbnail.file_path + QStringLiteral(" (") +
                                mb(thumbnail.file_size) + QStringLiteral(" MB)"));
                }
            }
            // The path closes each folder's lines; the entry above shows only the folder name,
            // which need not tell two folders apart.
            list.detail(QStringLiteral("    Path: ") + folder->path);
        }
        list.space();
    }
    layout->addWidget(list_group(QStringLiteral("Orphaned Folders to be Removed"), list, this));
    add_buttons(this, layout);
}

// ---- orphaned video PNGs ----

OrphanedVideoPNGConfirmationDialog::OrphanedVideoPNGConfirmationDialog(OrphanedPngAnalysis analysis_results,
                                                                       QWidget* parent)
    : QDialog(parent), m_analysis_results(std::move(analysis_results))
{
    setup_ui();
}

// Lays out warning, summary and list without options, since this removal concerns files alone.
void OrphanedVideoPNGConfirmationDialog::setup_ui()
{
    setWindowTitle(QStringLiteral("Confirm Orphaned Video PNG Removal"));
    setMinimumWidth(600);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning_label(
        QStringLiteral(
            "⚠️ WARNING: This action cannot be undone!\nThis will permanently delete the selected orphaned "
            "video thumbnail files.\n\nNote: Only orphaned video thumbnails (without corresponding video "
            "files) will be removed. Valid video thumbnails will be preserved."),
        this));
    const std::vector<OrphanedVideoPng>& pngs = m_analysis_results.orphaned_video_pngs;
    // Adds up bytes and converts once for display, so rounding does not build up from file to
    // file. The 64-bit type matters: three files of 1,000,000,000 bytes make 3,000,000,000, above
    // the 32-bit signed limit of 2,147,483,647.
    qint64 total = 0;
    for (const OrphanedVideoPng& png : pngs) {
        total += png.file_size;
    }
    const QString found = QString::number(qint64(pngs.size()));
    layout->addWidget(summary_group(QStringLiteral("\n        <b>Orphaned Video PNGs Found:</b> ") + found +
                                        QStringLiteral("<br>\n        <b>Total Size to Recover:</b> ") + mb(total) +
                                        QStringLiteral(" MB<br>\n        <b>Files to be Deleted:</b> ") + found +
                                        QStringLiteral("<br>\n        <b>Database Entries:</b> Not applicable (files "
                                                       "not in database)\n        "),
                                    this));
    EntryList list;
    for (const ShotGroup<OrphanedVideoPng>& group : group_pngs_by_shot(pngs)) {
        list.heading(group.shot_name);
        for (const OrphanedVideoPng* png : group.records) {
            // Shows the bare file name with size and the reason the analysis gave, where the
            // zeroed-out dialog lists the full path. The page still removes by full path, taken
            // from the stored results.
            list.entry(QStringLiteral("  • ") + QFileInfo(png->file_path).fileName() + QStringLiteral(" (") +
                       mb(png->file_size) + QStringLiteral(" MB) - ") + png->reason);
        }
        list.space();
    }
    layout->addWidget(list_group(QStringLiteral("Orphaned Video PNGs to be Removed"), list, this));
    add_buttons(this, layout);
}

} // namespace cleanup
