/*
 * Loads a project's shots from its database, builds the table view that shows them and appends
 * lines to the project log. Rows travel as a DataTable from the load into the ShotsTableModel
 * behind the view; the columns are set up first and the rows filled in after. The section filter
 * narrows both the load and the CSV export. Loading and logging do not throw their handled
 * failures at the caller: they print them on the console and return an empty table or false.
 */
#include "shots/page/ShotsManager.h"

#include "core/base/sections.h"
#include "shots/page/NumericTableWidgetItem.h"
#include "shots/page/ShotsTableModel.h"
#include "shots/page/shot_filter.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/logging/log_file_writer.h"
#include "core/store/shot_store.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTextEdit>

#include <chrono>
#include <ctime>
#include <exception>

namespace shots
{
// Gives UTC time with six decimals: 1,500,000 microseconds after the epoch become
// "1970-01-01T00:00:01.500000Z".
QString page_log_time_stamp()
{
    using namespace std::chrono;
    const auto now = core::clock::now();
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(micros / 1000000);
    // C++ keeps the sign in a remainder; adding a million and reducing again holds the value
    // within 0 to 999999, so the unsigned cast cannot wrap.
    const unsigned fraction = unsigned(((micros % 1000000) + 1000000) % 1000000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%06uZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
}

// Only stores its arguments and derives the database path; nothing is opened or checked until a
// method needs it.
ShotsManager::ShotsManager(const QString& project_path, std::optional<QString> section_filter,
                           std::function<void()> section_refresh_callback)
    : m_project_path(project_path), m_db_path(QDir(project_path).filePath(QStringLiteral("data/shots.db"))),
      m_section_filter(std::move(section_filter)), m_section_refresh_callback(std::move(section_refresh_callback))
{
}

DataTable ShotsManager::load_data_from_db() const
{
    DataTable table;
    try {
        auto db = core::open_reader(m_db_path);
        // "All Sections" is turned into no value here, as it would otherwise be passed on as the
        // name of a section.
        const std::optional<QString> section =
            core::section_filter_in_force(m_section_filter) ? m_section_filter : std::nullopt;
        table = core::load_shots_table(*db, section, core::RealValues::AsNumber);
        core::drop_column(table, QStringLiteral("created_date"));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading shots data: ") + core::error_text(e));
        // A table filled before the error is dropped, so callers get either a complete load or
        // nothing.
        return DataTable{};
    }
    return table;
}

// Null for a null table and also for a view that shows a model of another type, so callers have
// one check for both.
ShotsTableModel* shots_model(const QTableView* table)
{
    return table ? qobject_cast<ShotsTableModel*>(table->model()) : nullptr;
}

void set_shots_table_columns(QTableView* table, const QStringList& columns)
{
    if (ShotsTableModel* model = shots_model(table)) {
        // The columns go in first, because the header needs its sections before widths can be set
        // on them. The table itself must not be null here.
        model->set_columns(columns);
    }
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    // Labels wider than their starting width keep their beginning in view instead of losing both ends.
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < int(columns.size()); ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        // Columns beyond the end of the width list keep the header's default width.
        if (c < int(std::size(INITIAL_COLUMN_WIDTHS))) {
            table->setColumnWidth(c, INITIAL_COLUMN_WIDTHS[c]);
        }
    }
}

void fill_shots_rows(QTableView* table, const DataTable& data)
{
    ShotsTableModel* model = shots_model(table);
    if (!model) {
        return;
    }
    // Sorting rests while the rows are replaced; restoring it sorts the new rows by the header's
    // indicator, or keeps their load order while no column is chosen.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    model->set_rows(data);
    table->setSortingEnabled(sorting);
}

QTableView* ShotsManager::create_shots_table(QWidget* parent_widget) const
{
    return create_shots_table(parent_widget, load_data_from_db());
}

QTableView* ShotsManager::create_shots_table(QWidget* parent_widget, const DataTable& data) const
{
    // Made inside the page that shows it: a table adopted once filled would be restyled whole, its
    // headers measured again over all of its rows.
    auto* table = new QTableView(parent_widget);
    table->setObjectName(QStringLiteral("shots_table"));
    // setModel does not take ownership, so the table is made the model's parent and deletes it
    // along with itself.
    table->setModel(new ShotsTableModel(table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each click toggles a row and leaves the others selected, which is why the page's actions
    // count the selected rows themselves.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    // No sort column until the user clicks a header: the rows keep their load order.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once, so the indicator has to be cleared before this call.
    table->setSortingEnabled(true);
    table->verticalHeader()->setVisible(true);
    // Row numbers stand in the middle of their rows, level with the cells' text.
    table->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    fix_table_corner(table);

    set_shots_table_columns(table, data.columns);
    fill_shots_rows(table, data);
    return table;
}

bool ShotsManager::log_to_project_log(const QString& message, const QString& log_type) const
{
    QString error;
    const QDir project(m_project_path);
    if (!project.exists()) {
        error = QStringLiteral("the project folder does not exist: ") + QDir::toNativeSeparators(m_project_path);
    } else if (!project.exists(QStringLiteral("logs")) && !project.mkdir(QStringLiteral("logs"))) {
        error = QStringLiteral("cannot create the logs folder");
    } else {
        const QString line = page_log_time_stamp() + QStringLiteral(" [") + log_type + QStringLiteral("] ") + message;
        if (core::append_log_line(core::project_log_path(m_project_path), line, &error)) {
            return true;
        }
    }
    // The failing branches and a failed write meet here. The console is used because the log
    // itself could not be written.
    core::console(QStringLiteral("Error writing to project log: ") + error);
    return false;
}

QTextEdit* ShotsManager::create_processing_log_widget() const
{
    // Made without a parent, so it belongs to the caller until it is placed in a layout or given
    // one.
    auto* box = new QTextEdit();
    box->setReadOnly(true);
    box->setMaximumHeight(300);
    box->setPlaceholderText(QStringLiteral("Processing log will appear here..."));
    return box;
}

export_manager::PageExportResult ShotsManager::export_shots_to_csv() const
{
    // No filter is passed on as an empty string; a stored "All Sections" goes through unchanged.
    return export_manager::export_page_shots_to_csv(m_project_path, m_section_filter.value_or(QString()));
}

} // namespace shots
