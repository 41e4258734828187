/*
 * Chooses which add-shot form to open and finds the reference shot for it. add_new_shot_handler is
 * the entry: without shots it opens the first-shot form, otherwise it turns the single selected
 * row into a ReferenceShot and passes that shot's name and order to the insert form. The row's id
 * is preferred, and the name rules apply when it has none. Problems after the first check end in
 * the status label instead of a form. Both forms go through run_form, which connects the refresh
 * callback before the modal run.
 */
#include "shots/creation/add_new_shot.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"
#include "shots/bulk/bulk_common.h"
#include "shots/creation/AddShotDialog.h"
#include "shots/creation/creation_log.h"
#include "shots/creation/detail_container.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <set>

namespace shots
{

namespace
{

// TooLarge is kept apart from NotInteger so that digits beyond 64 bits are reported as an error
// instead of being treated as an ordinary name.
enum class IntegerText {
    NotInteger,
    Integer,
    TooLarge,
};

// Reads text the way an integer conversion of the whole text does: surrounding white space, a
// sign, and single underscores between digits allowed.
IntegerText read_integer(const QString& text, qint64* value, bool loose)
{
    // The strict pattern takes "12" but not "+12" or "1_2". The relaxed one takes those and "
    // 1_000 ", but neither "_1" nor "1__0", since an underscore must stand between digits.
    static const QRegularExpression strict(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression relaxed(QStringLiteral("^\\s*[+-]?[0-9]+(_[0-9]+)*\\s*$"));
    if (!(loose ? relaxed : strict).match(text).hasMatch()) {
        return IntegerText::NotInteger;
    }
    // toLongLong does not accept underscores, so " 1_000 " is first reduced to "1000".
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('_'));
    bool ok = false;
    *value = digits.toLongLong(&ok);
    // The pattern has already vouched for the shape, so a failed conversion means overflow:
    // 9223372036854775807 still fits, 9223372036854775808 does not.
    return ok ? IntegerText::Integer : IntegerText::TooLarge;
}

QString too_large_text(const QString& text)
{
    return QStringLiteral("integer %1 does not fit a 64-bit shot id").arg(text.trimmed());
}

// The reference from a found shot: its order number, and its stored name when asked.
void take_reference(const core::Shot& shot, ReferenceShot& out, bool take_name)
{
    out.status = ReferenceShot::Status::Found;
    out.order_number = shot.order_number;
    // Without take_name, out.shot_name keeps what the caller put there; resolve_reference_by_name
    // fills it with the row's name beforehand.
    if (take_name) {
        out.shot_name = shot.shot_name;
    }
}

// A miss leaves out untouched, so its status stays NotFound and the caller can go on to another
// lookup. Database exceptions pass through to the resolver's catch.
bool lookup_by_id(SQLite::Database& db, qint64 id, ReferenceShot& out, bool take_name)
{
    const std::optional<core::Shot> shot = core::find_shot(db, id);
    if (shot) {
        take_reference(*shot, out, take_name);
    }
    return shot.has_value();
}

// The one shot bearing the name; a name borne by several shots is an error, not a reference.
bool lookup_by_name(SQLite::Database& db, const QString& name, ReferenceShot& out)
{
    const core::ShotLookup lookup = core::resolve_shot_name(db, name);
    if (lookup.status == core::ShotLookup::Status::Ambiguous) {
        out.status = ReferenceShot::Status::Error;
        out.error = lookup.error;
        // True here means that the search is settled, not that a shot was found. It stops
        // resolve_reference_by_name from going on to read an ambiguous name as an id.
        return true;
    }
    if (lookup.found()) {
        take_reference(lookup.shot, out, false);
    }
    return lookup.found();
}

void set_status(QLabel* label, const QString& text)
{
    if (label) {
        label->setText(text);
    }
}

QWidget* make_instructions(bool several)
{
    // Has no parent when returned, so the caller must place it. The layout makes the title and the
    // text its children.
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("instructions_widget"));
    auto* layout = new QVBoxLayout(widget);
    layout->setObjectName(QStringLiteral("instructions_layout"));
    auto* title = new QLabel(several ? QStringLiteral("⚠️ Please Select Only One Shot")
                                     : QStringLiteral("⚠️ Please Select a Shot First"));
    title->setObjectName(QStringLiteral("title_label"));
    title->setStyleSheet(QStringLiteral("color: orange; font-weight: bold; font-size: 16px;"));
    layout->addWidget(title);

    const QString paragraph =
        several ? QStringLiteral("To add a new shot, please select exactly one shot from the table above. "
                                 "Multiple shots are currently selected.")
                : QStringLiteral("To add a new shot, please select exactly one shot from the table above to use as a "
                                 "reference point. You can choose to add the new shot either before or after the "
                                 "selected shot.");
    const QStringList items =
        several ? QStringList{QStringLiteral("Click on only one shot row in the table above to select it"),
                              QStringLiteral("Use Ctrl+Click or Shift+Click to deselect other shots if needed"),
                              QStringLiteral("Click the 'Add New Shot' button again")}
                : QStringList{QStringLiteral("Click the checkbox of a single shot row in the table above to select it"),
                              QStringLiteral("The selected shot will be highlighted"),
                              QStringLiteral("Click the 'Add New Shot' button again")};
    // The paragraph goes in as raw HTML, while each list item is escaped. New paragraph wording
    // containing "<" or "&" must therefore be written as HTML.
    QString html = QString(QStringLiteral("<p style='font-size: 14px;'>") + paragraph +
                           QStringLiteral("</p><h4 style='font-weight: bold; font-size: 14px;'>Instructions:</h4>"
                                          "<ol style='font-size: 14px;'>"));
    for (const QString& item : items) {
        html += QString(QStringLiteral("<li>") + item.toHtmlEscaped() + QStringLiteral("</li>"));
    }
    html += QStringLiteral("</ol>");
    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("instructions_text"));
    text->setReadOnly(true);
    text->setHtml(html);
    layout->addWidget(text);
    return widget;
}

void show_instructions(DetailContainerWrapper* container, bool several)
{
    if (container) {
        container->clear();
        container->addWidget(make_instructions(several));
    }
}

void run_form(AddShotDialog& dialog, const std::function<void()>& refresh_callback)
{
    // An empty std::function throws when called, so it is not connected at all. The connection
    // must exist before run_dialog, because shot_added is emitted during the modal run. The lambda
    // holds its own copy of the callback.
    if (refresh_callback) {
        QObject::connect(&dialog, &AddShotDialog::shot_added, &dialog, [refresh_callback] { refresh_callback(); });
    }
    core::dialogs::run_dialog(dialog);
}

struct SelectedRow
{
    QString name;
    std::optional<qint64> shot_id;
};

// Shared by the handler and get_selected_shot_names, so both see the same rows in the same order.
std::vector<SelectedRow> selected_rows(const QAbstractItemView* table)
{
    std::vector<SelectedRow> rows;
    for (const SelectedShot& shot : selected_shots(table)) {
        rows.push_back(SelectedRow{shot.shot_name, shot.shot_id});
    }
    return rows;
}

} // namespace

// A failed read and an empty table both give false, so the handler takes the first-shot path for
// either; the console line tells them apart.
bool check_database_has_shots(const QString& db_path)
{
    QString error;
    const std::optional<qint64> count = core::read_shot_count(db_path, &error);
    if (!count) {
        core::console(QString(QStringLiteral("Error checking database for shots: ") + error));
        return false;
    }
    return *count > 0;
}

QtShotDetailsManager::QtShotDetailsManager(const QString& project_path, QAbstractItemView* shots_table)
    : m_project_path(project_path), m_db_path(core::project_db_path(project_path)), m_shots_table(shots_table)
{
}

QStringList QtShotDetailsManager::get_selected_shot_names(const QAbstractItemView* shots_table) const
{
    QStringList names;
    for (const SelectedRow& row : selected_rows(shots_table)) {
        names << row.name;
    }
    return names;
}

ReferenceShot resolve_reference_by_id(SQLite::Database& db, qint64 shot_id)
{
    ReferenceShot out;
    try {
        // If no row has the id, the result stays NotFound with an empty shot_name, so a message
        // about it needs the name from the table row.
        lookup_by_id(db, shot_id, out, true);
    } catch (const std::exception& e) {
        out.status = ReferenceShot::Status::Error;
        out.error = core::error_text(e);
    }
    return out;
}

ReferenceShot resolve_reference_by_name(SQLite::Database& db, const QString& name)
{
    // "shot_12" yields "12" and "shot_007" yields 7 as the id. "Shot_12" and "shot_12b" do not
    // match and are treated as whole names.
    static const QRegularExpression shot_prefix(QStringLiteral("^shot_([0-9]+)$"));
    ReferenceShot out;
    // Set before any lookup, so the row's name remains wherever a lookup does not replace it with
    // the stored one.
    out.shot_name = name;
    try {
        qint64 id = 0;
        QString digits = name;
        if (const auto match = shot_prefix.match(name); match.hasMatch()) {
            digits = match.captured(1);
        }
        const IntegerText id_like = read_integer(digits, &id, false);
        if (id_like == IntegerText::TooLarge) {
            out.status = ReferenceShot::Status::Error;
            out.error = too_large_text(digits);
            return out;
        }
        if (id_like == IntegerText::Integer) {
            // The id wins: "12" refers to the shot with id 12 even if another shot is named "12",
            // and the name is tried only when that id does not exist. An id hit also replaces
            // shot_name with the stored name.
            if (!lookup_by_id(db, id, out, true)) {
                lookup_by_name(db, name, out);
            }
            // Returns even when both lookups missed, because the relaxed reading below would add
            // nothing: "12" was already tried as an id, and "shot_12" is not an integer as a
            // whole.
            return out;
        }
        // From here on the text is not plainly an id, so a shot really named "+12" is found by its
        // name before the text is read as id 12.
        if (lookup_by_name(db, name, out)) {
            return out;
        }
        // Overflow is judged only after the name lookup, so a shot whose name is a sign and twenty
        // digits can still be found by name.
        const IntegerText loose = read_integer(name, &id, true);
        if (loose == IntegerText::TooLarge) {
            out.status = ReferenceShot::Status::Error;
            out.error = too_large_text(name);
        } else if (loose == IntegerText::Integer) {
            lookup_by_id(db, id, out, false);
        }
    } catch (const std::exception& e) {
        // add_new_shot_handler has no try block around the resolvers, so exceptions are turned
        // into a status here.
        out.status = ReferenceShot::Status::Error;
        out.error = core::error_text(e);
    }
    return out;
}

void create_first_shot_form(const QString& project_path, const QString& db_path,
                            const std::function<void()>& refresh_callback)
{
    // The dialog lives on the stack and has no parent, so no parent can delete it a second time.
    // The modal run ends before it goes out of scope.
    AddShotDialog dialog(QStringLiteral("NEW_SHOT"), 1, project_path, db_path, nullptr, true);
    run_form(dialog, refresh_callback);
}

void create_add_shot_form(const QString& selected_shot_name, qint64 selected_order, const QString& project_path,
                          const QString& db_path, const std::function<void()>& refresh_callback)
{
    AddShotDialog dialog(selected_shot_name, selected_order, project_path, db_path, nullptr, false);
    run_form(dialog, refresh_callback);
}

void add_new_shot_handler(const QString& project_path, const QString& db_path, QAbstractItemView* shots_table,
                          DetailContainerWrapper* detail_container, QLabel* processing_status_label,
                          const std::function<void()>& refresh_callback)
{
    // Comes before the selection checks, since an empty project has no row that could be selected.
    if (!check_database_has_shots(db_path)) {
        create_first_shot_form(project_path, db_path, refresh_callback);
        return;
    }
    const std::vector<SelectedRow> rows = selected_rows(shots_table);
    if (rows.empty()) {
        set_status(processing_status_label, QStringLiteral("❌ Please select a shot first to add before or after."));
        show_instructions(detail_container, false);
        return;
    }
    if (rows.size() > 1) {
        set_status(processing_status_label,
                   QStringLiteral("❌ Please select only one shot to add a new shot relative to."));
        show_instructions(detail_container, true);
        return;
    }
    const SelectedRow& row = rows.front();
    // Writes to both the label and the project log. It serves the failed open and the empty order
    // number; the other failures below go to the label alone.
    const auto order_error = [&](const QString& error) {
        const QString message = QString(QStringLiteral("Error getting shot order: ") + error);
        set_status(processing_status_label, QString(QStringLiteral("❌ ") + message));
        log_creation_error(project_path, message);
    };

    QString open_error;
    auto db = core::try_open_reader(db_path, &open_error);
    if (!db) {
        order_error(open_error);
        return;
    }
    // The row's shot id names exactly the selected shot; a name alone is resolved by its rules.
    ReferenceShot reference =
        row.shot_id ? resolve_reference_by_id(*db, *row.shot_id) : resolve_reference_by_name(*db, row.name);
    // Closes the reader before the modal form runs, so it is not held open for as long as the user
    // types. The reference holds its own values and stays usable.
    db.reset();
    // The status is tested before order_number, because an error or a miss leaves that without a
    // value too and would be reported as an empty order.
    if (reference.status == ReferenceShot::Status::Error) {
        set_status(processing_status_label,
                   QString(QStringLiteral("❌ Error processing selected shot: ") + reference.error));
        return;
    }
    if (reference.status == ReferenceShot::Status::NotFound) {
        set_status(processing_status_label,
                   QStringLiteral("❌ Selected shot '%1' not found in database.").arg(row.name));
        return;
    }
    // Guards the dereference in the last call. Only a missing value stops here; a stored order of
    // 0 passes.
    if (!reference.order_number) {
        order_error(QStringLiteral("the order number of shot '%1' is empty").arg(reference.shot_name));
        return;
    }
    create_add_shot_form(reference.shot_name, *reference.order_number, project_path, db_path, refresh_callback);
}

} // namespace shots
