/*
 * Takes the table's selection through the bulk update: show_multi_shot_update_dialog filters the
 * selected shots and runs the dialog, and the dialog calls back into update_multiple_shots_in_db
 * for the write and into the two status methods for its messages. Once a write is committed, the
 * detail panel is reset and the section list refreshed at once, while the table reload waits on a
 * timer. The widgets belong to the page and are held through QPointer, so each use tests whether
 * the widget still exists. Status texts fall back to the console when their label is gone.
 */
#include "shots/bulk/MultiShotManager.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"
#include "shots/bulk/MultiShotUpdateDialog.h"

#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <set>
#include <stdexcept>

namespace shots
{

namespace
{

// The information mark is the fallback, so "info" and any unknown type both get it.
QString mark_of(const QString& event_type)
{
    if (event_type == QLatin1String("processing")) {
        return QStringLiteral("🔄 ");
    }
    if (event_type == QLatin1String("success")) {
        return QStringLiteral("✅ ");
    }
    if (event_type == QLatin1String("error")) {
        return QStringLiteral("❌ ");
    }
    return QStringLiteral("ℹ️ ");
}

} // namespace

// The widgets are neither owned nor required: a null one, or one destroyed later, reads as null
// through its QPointer.
MultiShotManager::MultiShotManager(const QString& project_path, const QString& db_path, QTableView* shots_table,
                                   DetailContainerWrapper* detail_container, QLabel* event_info_box,
                                   QLabel* processing_status_label, MultiShotCallbacks callbacks)
    : m_project_path(project_path), m_db_path(db_path), m_shots_table(shots_table),
      m_detail_container(detail_container), m_event_info_box(event_info_box),
      m_processing_status_label(processing_status_label), m_callbacks(std::move(callbacks))
{
}

void MultiShotManager::update_event_info(const QString& message, const QString& event_type)
{
    if (!m_event_info_box) {
        // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the
        // message itself stays as it is.
        core::console(QStringLiteral("[%1] %2").arg(event_type.toUpper(), message));
        return;
    }
    m_event_info_box->setText(QString(mark_of(event_type) + message));
    // Drops the label's own style sheet, so no colour set earlier clings to the new message.
    m_event_info_box->setStyleSheet(QString());
}

void MultiShotManager::update_processing_status(const QString& message, const QString& color)
{
    // The colour is accepted but has no effect: "red" and "green" from the callers both end in the
    // label's default look.
    Q_UNUSED(color)
    if (!m_processing_status_label) {
        core::console(QString(QStringLiteral("[STATUS] ") + message));
        return;
    }
    m_processing_status_label->setText(message);
    m_processing_status_label->setStyleSheet(QString());
}

void MultiShotManager::show_multi_shot_update_dialog()
{
    if (!m_shots_table || m_shots_table->selectionModel()->selectedIndexes().isEmpty()) {
        update_event_info(QStringLiteral("Please select at least one shot to update"), QStringLiteral("error"));
        update_processing_status(QStringLiteral("Please select at least one shot to update"), QStringLiteral("red"));
        return;
    }
    // Each selected row is its own shot (by the id in column 0), even when two share a name.
    std::vector<SelectedShot> shots = selected_shots(m_shots_table);
    // Keeps each shot id once and drops rows without one, since the write goes by id. Rows with
    // the ids 7, 7, none and 9 give 7 and 9, which is enough to continue; 7 and 7 give one shot
    // and are refused below.
    std::vector<SelectedShot> with_ids;
    std::set<qint64> seen;
    for (const SelectedShot& shot : shots) {
        if (shot.shot_id && seen.insert(*shot.shot_id).second) {
            with_ids.push_back(shot);
        }
    }
    if (with_ids.size() < 2) {
        update_event_info(QStringLiteral("Multi-shot update requires at least two shots to be selected"),
                          QStringLiteral("error"));
        update_processing_status(QStringLiteral("Please select at least two shots for multi-shot update"),
                                 QStringLiteral("red"));
        return;
    }
    // Keeps the manager alive through the dialog and the delayed refresh, whoever created it.
    std::shared_ptr<MultiShotManager> self = weak_from_this().lock();
    // An object that no shared_ptr owns has nothing to lock. The delayed refresh then runs on a
    // shared manager built from the same paths, widgets and callbacks, while the dialog goes on
    // using this one.
    if (!self) {
        self = create_multi_shot_manager(m_project_path, m_db_path, m_shots_table, m_detail_container, m_event_info_box,
                                         m_processing_status_label, m_callbacks);
    }
    // The dialog takes over the filtered list; with_ids must not be read after this line.
    MultiShotUpdateDialog dialog(std::move(with_ids), this);
    const int result = core::dialogs::run_dialog(dialog);
    // A committed update refreshes however the dialog was closed.
    if (result != QDialog::Accepted && !dialog.update_committed()) {
        return;
    }
    if (m_shots_table) {
        // The table is the timer's context object, so the call is dropped if the table is
        // destroyed during the delay. The lambda's copy of self keeps the manager alive until
        // then.
        QTimer::singleShot(MULTI_SHOT_REFRESH_DELAY.ms(), m_shots_table.data(), [self] { self->refresh_table(); });
    }
    // The panel may still show values read before the update, so it is emptied and the user
    // selects a shot again.
    if (m_detail_container) {
        m_detail_container->clear();
        auto* label = new QLabel(QStringLiteral("### No shot selected."));
        m_detail_container->addWidget(label);
    }
    refresh_section_filter_smart();
}

// Prefers the page's own reload and refills the cells itself only without one. Both unusable cases
// throw to the handler at the end, which prints them; as the method runs from a timer, nothing may
// escape into Qt's event loop.
void MultiShotManager::refresh_table()
{
    try {
        if (!m_shots_table) {
            throw std::runtime_error("the shots table no longer exists");
        }
        if (m_callbacks.reload_table) {
            m_callbacks.reload_table();
            return;
        }
        // Without the page's reload, only a table of widget items can be refilled here.
        auto* table = qobject_cast<QTableWidget*>(m_shots_table.data());
        if (!table) {
            throw std::runtime_error("the shots table has no reload of its own");
        }
        const DataTable data = load_data_from_db();
        // A sorted table would move a row while its cells are put in, mixing the shots' cells.
        const bool sorting = table->isSortingEnabled();
        table->setSortingEnabled(false);
        // Sizes the table first and then removes the old cell items; clearContents() leaves the
        // headers and the row count alone.
        table->setRowCount(int(data.rows.size()));
        table->clearContents();
        // Painting is held back while the cells are filled, so the view is redrawn once and not
        // for each item.
        table->setUpdatesEnabled(false);
        for (size_t r = 0; r < data.rows.size(); ++r) {
            const QVariantList& row = data.rows[r];
            // Cells are matched by position and stop at the shorter side: with 12 values and 10
            // columns the last two values are left out.
            for (qsizetype c = 0; c < row.size() && c < table->columnCount(); ++c) {
                auto* item = new QTableWidgetItem(core::value_text(row[c]));
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                table->setItem(int(r), int(c), item);
            }
        }
        table->setUpdatesEnabled(true);
        // Turning sorting back on makes Qt sort at once by the current sort column, so this must
        // wait until every row is complete.
        table->setSortingEnabled(sorting);
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error refreshing table: ") + core::error_text(e)));
    }
}

// Hands the work to the main window's callback; without one it prints a warning and the section
// list stays as it is.
void MultiShotManager::refresh_section_filter_smart()
{
    if (m_callbacks.refresh_section_list) {
        m_callbacks.refresh_section_list();
        core::console(QStringLiteral("Smart section filter refresh triggered after multi-shot update"));
    } else {
        core::console(QStringLiteral("Warning: Could not find section refresh method in parent window"));
    }
}

void MultiShotManager::refresh_section_filter()
{
    refresh_section_filter_smart();
}

// Opens its own reader for each call. The result is empty both for a project without shots and for
// a failed load; the console line tells them apart.
DataTable MultiShotManager::load_data_from_db() const
{
    try {
        auto db = core::open_reader(m_db_path);
        DataTable table = core::load_shots_table(*db, std::nullopt, core::RealValues::AsText);
        // Removing the column moves the later ones one place to the left, and refresh_table relies
        // on these positions when it fills the cells.
        core::drop_column(table, QStringLiteral("created_date"));
        return table;
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error loading shots data: ") + core::error_text(e)));
        return {};
    }
}

// Has two ways to fail, no write access and an exception during the update; both return no value
// and fill `error` when the caller passed one. A returned 0 is therefore a success that changed no
// row.
std::optional<int> MultiShotManager::update_multiple_shots_in_db(const std::vector<qint64>& shot_ids,
                                                                 const QString& section, const QString& color_scheme,
                                                                 const QString& time_of_day, const QString& location,
                                                                 const QString& country, const QString& year,
                                                                 QString* error)
{
    QString failure;
    auto db = core::open_for_writing(m_project_path, m_db_path, &failure);
    if (!db) {
        if (error) {
            *error = failure;
        }
        return std::nullopt;
    }
    // Only the fields the user filled in are written; the others keep each shot's own value.
    core::ShotFields fields;
    fields.section = section;
    fields.colour_scheme_image = color_scheme;
    fields.time_of_day = time_of_day;
    fields.location = location;
    fields.country = country;
    fields.year = year;
    try {
        // An immediate transaction takes SQLite's write lock at the start and not at the first
        // update. If an update throws, the object is destroyed without commit() and the shots
        // already changed go back to their old values.
        core::ImmediateTransaction transaction(*db);
        int updated = 0;
        for (const qint64 shot_id : shot_ids) {
            // Adds up the changed rows: three ids that all exist give 3, and an id whose row is
            // gone adds 0 without stopping the others.
            updated += core::update_shot_fields(*db, shot_id, fields, core::FieldWrite::NonEmptyOnly);
        }
        transaction.commit();
        return updated;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
        return std::nullopt;
    }
}

// Creates the manager under shared ownership, which is what lets weak_from_this() succeed in
// show_multi_shot_update_dialog.
std::shared_ptr<MultiShotManager> create_multi_shot_manager(const QString& project_path, const QString& db_path,
                                                            QTableView* shots_table,
                                                            DetailContainerWrapper* detail_container,
                                                            QLabel* event_info_box, QLabel* processing_status_label,
                                                            MultiShotCallbacks callbacks)
{
    return std::make_shared<MultiShotManager>(project_path, db_path, shots_table, detail_container, event_info_box,
                                              processing_status_label, std::move(callbacks));
}

} // namespace shots
