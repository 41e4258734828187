/*
 * Builds the shot overview page and keeps its table in step with the database, the search field
 * and the selection. Rows come from the manager as a DataTable and stay whole in
 * m_original_shots_data; a search picks rows from that copy and refill() puts them in the table,
 * so widening a search needs no database read. setup_ui() has to run before any rows are shown,
 * since it creates the table, the model and the labels the other methods use. Selection changes
 * and model resets both lead to on_selection_changed(), which updates the row colours and the
 * details button.
 */
#include "shots/page/ShotsManagementPage.h"

#include "shots/page/NumericTableWidgetItem.h"
#include "shots/page/ShotsManager.h"
#include "shots/page/ShotsTableModel.h"
#include "shots/page/shot_filter.h"

#include "core/base/console.h"
#include "core/store/shots_csv_import.h"

#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace shots
{

QStringList searchable_column_names()
{
    // Puts the id ahead of the CSV columns, so a search can also look in shot_id.
    return QStringList{QStringLiteral("shot_id")} + core::shots_csv_columns();
}

ShotsManagementPage* create_shots_management_page(const QString& project_path, const QString& section_filter,
                                                  const std::function<void()>& section_refresh_callback,
                                                  const ui::FloatingViewers& floating_viewers, QWidget* parent)
{
    std::optional<QString> section;
    // A null string means no section at all, while a string that is empty but not null is passed
    // on as a filter.
    if (!section_filter.isNull()) {
        section = section_filter;
    }
    return new ShotsManagementPage(project_path, section, section_refresh_callback, floating_viewers, parent);
}

// Members are initialised in the order the class declares them, so m_project_path has to be
// declared before m_db_path and m_manager, which are built from it. The section and the callback
// are copied into the page because the manager is given them as well.
ShotsManagementPage::ShotsManagementPage(const QString& project_path, std::optional<QString> section_filter,
                                         std::function<void()> section_refresh_callback,
                                         ui::FloatingViewers floating_viewers, QWidget* parent)
    : ui::ProjectPage(ui::PageAbility::RefreshData | ui::PageAbility::SectionFilter, parent),
      m_project_path(QDir::cleanPath(project_path)),
      m_db_path(QDir(m_project_path).filePath(QStringLiteral("data/shots.db"))), m_section_filter(section_filter),
      m_section_refresh_callback(section_refresh_callback), m_floating_viewers(std::move(floating_viewers)),
      m_manager(std::make_unique<ShotsManager>(m_project_path, section_filter, section_refresh_callback))
{
    // One read builds the table and becomes the page's rows: the table is filled once.
    DataTable first_load = m_manager->load_data_from_db();
    // setup_ui() only reads the rows and show_loaded_rows() then takes them over, so these two
    // calls cannot be swapped. The false says that the table already holds the rows.
    setup_ui(first_load);
    show_loaded_rows(std::move(first_load), false);
}

// Defined here, where ShotsManager is a complete type, because std::unique_ptr needs that to
// delete its object.
ShotsManagementPage::~ShotsManagementPage() = default;

// Creates the widgets from top to bottom: title, refresh row, action buttons, search row, table.
// The table is filled from first_load as it is created.
void ShotsManagementPage::setup_ui(const DataTable& first_load)
{
    auto* layout = new QVBoxLayout();

    auto* title = new QLabel(QStringLiteral("Shot Management Overview"));
    title->setObjectName(QStringLiteral("title_label"));
    title->setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    layout->addWidget(title);

    auto* info_row = new QHBoxLayout();
    m_refresh_button = new QPushButton(QStringLiteral("Refresh Data"));
    m_refresh_button->setObjectName(QStringLiteral("refresh_button"));
    // The lambda drops the checked flag that clicked() sends.
    connect(m_refresh_button, &QPushButton::clicked, this, [this] { on_refresh_button_clicked(); });
    info_row->addWidget(m_refresh_button);
    info_row->addSpacing(20);
    m_info_label = new QLabel(QStringLiteral("Database: ") + QDir::toNativeSeparators(m_db_path));
    m_info_label->setObjectName(QStringLiteral("info_label"));
    m_info_label->setTextFormat(Qt::PlainText);
    info_row->addWidget(m_info_label);
    info_row->addStretch();
    layout->addLayout(info_row);

    create_top_menu_bar(layout);

    auto* search_row = new QHBoxLayout();
    search_row->addSpacing(10);
    m_search_field = new QLineEdit();
    m_search_field->setObjectName(QStringLiteral("search_field"));
    m_search_field->setPlaceholderText(QStringLiteral("Search shots by selected columns..."));
    m_search_field->setFixedWidth(250);
    connect(m_search_field, &QLineEdit::textChanged, this, &ShotsManagementPage::on_search_text_changed);
    search_row->addWidget(m_search_field);
    m_column_picker_button = new QPushButton(QStringLiteral("Column Picker"));
    m_column_picker_button->setObjectName(QStringLiteral("column_picker_button"));
    m_column_picker_button->setFixedWidth(150);
    m_column_picker_button->setToolTip(QStringLiteral("Select columns to search in"));
    connect(m_column_picker_button, &QPushButton::clicked, this, [this] { show_column_picker_dialog(); });
    search_row->addWidget(m_column_picker_button);
    search_row->addStretch();
    layout->addLayout(search_row);

    auto* content = new QVBoxLayout();
    m_shots_table = m_manager->create_shots_table(this, first_load);
    m_shots_model = shots::shots_model(m_shots_table);
    // The selection model belongs to the model set on the view. Calling setModel() later would
    // install a new one, and this connection would no longer report changes.
    connect(m_shots_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ShotsManagementPage::on_selection_changed);
    // A reload resets the model, which empties the selection without selectionChanged: the button
    // and the row colours follow that change too.
    connect(m_shots_model, &QAbstractItemModel::modelReset, this, &ShotsManagementPage::on_selection_changed);
    connect(m_shots_table, &QTableView::doubleClicked, this, &ShotsManagementPage::on_table_double_clicked);
    // Lets eventFilter() see the table's palette and style changes.
    m_shots_table->installEventFilter(this);
    m_shots_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_shots_table, &QTableView::customContextMenuRequested, this, &ShotsManagementPage::_show_context_menu);
    content->addWidget(m_shots_table);
    // Stretch 1 gives the table the spare height, as the other rows have no stretch.
    layout->addLayout(content, 1);

    // The widgets above were made without a parent; setting the layout makes them children of the
    // page, which then deletes them.
    setLayout(layout);
}

void ShotsManagementPage::create_top_menu_bar(QVBoxLayout* parent_layout)
{
    auto make_button = [](const QString& text, const char* name) {
        auto* button = new QPushButton(text);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_view_details_button = make_button(QStringLiteral("View Selected Shot Details"), "view_details_button");
    m_view_details_button->setFixedWidth(280);
    // Disabled until on_selection_changed() finds a selection. The other buttons in this row start
    // enabled.
    m_view_details_button->setEnabled(false);
    connect(m_view_details_button, &QPushButton::clicked, this, [this] { display_shot_details(); });
    m_add_shot_button = make_button(QStringLiteral("Add New Shot"), "add_shot_button");
    connect(m_add_shot_button, &QPushButton::clicked, this, [this] { add_new_shot(); });
    m_add_take_button = make_button(QStringLiteral("Add New Take"), "add_take_button");
    connect(m_add_take_button, &QPushButton::clicked, this, [this] { add_new_take(); });
    m_delete_button = make_button(QStringLiteral("Delete Shots"), "delete_button");
    connect(m_delete_button, &QPushButton::clicked, this, [this] { delete_shots(); });
    m_import_csv_button = make_button(QStringLiteral("Import CSV"), "import_csv_button");
    m_import_csv_button->setFixedWidth(120);
    connect(m_import_csv_button, &QPushButton::clicked, this, [this] { import_csv(); });

    auto* row = new QHBoxLayout();
    row->addWidget(m_view_details_button);
    row->addSpacing(20);
    row->addWidget(m_add_shot_button);
    row->addWidget(m_add_take_button);
    row->addWidget(m_delete_button);
    row->addWidget(m_import_csv_button);
    row->addStretch();

    auto* separator = new QFrame();
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    parent_layout->addLayout(row);
    parent_layout->addWidget(separator);
}

void ShotsManagementPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

// ---- loading and refilling ----

void ShotsManagementPage::set_info_count(int count)
{
    m_info_label->setText(
        QStringLiteral("Database: %1 | Total Shots: %2").arg(QDir::toNativeSeparators(m_db_path)).arg(count));
}

void ShotsManagementPage::load_initial_data()
{
    // The true makes show_loaded_rows() fill the table, which still holds the rows of the previous
    // load.
    show_loaded_rows(m_manager->load_data_from_db(), true);
}

void ShotsManagementPage::show_loaded_rows(DataTable data, bool fill)
{
    // A table built while the database could not be read has no columns yet: it takes them now.
    if (m_shots_model->columns().isEmpty() && !data.columns.isEmpty()) {
        // The columns have to be in place before rows are filled in. A failed read without columns
        // leaves the existing ones alone.
        set_shots_table_columns(m_shots_table, data.columns);
    }
    // `data` is moved from here on, so the code below reads the member.
    m_original_shots_data = std::move(data);
    if (fill) {
        fill_shots_rows(m_shots_table, m_original_shots_data);
    }
    // Counts all loaded rows first; reapply_search() may then lower the number. With 40 shots
    // loaded and a search that matches 3, the label ends at 3.
    set_info_count(int(m_original_shots_data.rows.size()));
    reapply_search();
}

// A reload keeps what the user searched for: the text still in the search field narrows the new
// rows again, quietly (the search was logged when it was typed). A pattern that does not compile
// leaves every row, as it does while typing.
void ShotsManagementPage::reapply_search()
{
    const QString text = m_search_field->text();
    if (text.isEmpty()) {
        return;
    }
    // Searches the full set with the text as typed, the same input on_search_text_changed() uses.
    const SearchOutcome outcome = search_rows(m_original_shots_data, text, get_selected_columns());
    if (outcome.pattern_ok) {
        refill(outcome.rows);
    }
}

void ShotsManagementPage::refill(const DataTable& rows)
{
    // Replaces the rows in the table but not m_original_shots_data, so later searches still start
    // from every loaded row. The label counts the rows given here.
    fill_shots_rows(m_shots_table, rows);
    set_info_count(int(rows.rows.size()));
}

void ShotsManagementPage::update_table_with_data(const DataTable& filtered_data)
{
    refill(filtered_data);
    m_shots_table->viewport()->update();
    m_shots_table->updateGeometry();
}

void ShotsManagementPage::load_filtered_data(const DataTable& filtered_data)
{
    refill(filtered_data);
    const int shown = int(filtered_data.rows.size());
    core::console(QStringLiteral("Search debug: %1 -> %2 results").arg(m_current_search_text).arg(shown));
    if (!m_current_search_text.isEmpty() && shown > 0) {
        // One write for all the "  Found:" lines: a write per row costs more than the search.
        const int name_column = filtered_data.column_index(QStringLiteral("shot_name"));
        QString lines;
        // Only an estimate to save reallocations: the prefix and line break take 10 characters,
        // leaving 14 for a name. Longer names still fit, as the string grows.
        lines.reserve(shown * 24);
        for (const QVariantList& row : filtered_data.rows) {
            // The break goes between entries, so the text does not end in an empty line.
            if (!lines.isEmpty()) {
                lines += QLatin1Char('\n');
            }
            lines += QStringLiteral("  Found: ");
            lines +=
                name_column >= 0 && name_column < row.size() ? cell_text(row.at(name_column)) : QStringLiteral("N/A");
        }
        core::console(lines);
    }
    m_shots_table->viewport()->update();
    m_shots_table->updateGeometry();
}

void ShotsManagementPage::refresh(const std::optional<QString>& section_filter, bool reload)
{
    update_event_info(QStringLiteral("🔄 Refreshing data..."), QStringLiteral("processing"));
    // No value keeps the current section. A given one is stored in the page and the manager before
    // the load below, so that the load runs with it.
    if (section_filter) {
        m_section_filter = section_filter;
        m_manager->set_section_filter(section_filter);
    }
    const bool sorting = m_shots_table->isSortingEnabled();
    // With sorting on, the table could be reordered while its rows are being replaced. The earlier
    // state is restored afterwards, so a table that was not sorted stays that way.
    m_shots_table->setSortingEnabled(false);
    if (reload) {
        load_initial_data();
    } else {
        apply_section_filter(m_section_filter);
    }
    m_shots_table->setSortingEnabled(sorting);
    update_event_info(QStringLiteral("✅ Data refreshed successfully."), QStringLiteral("success"));
}

void ShotsManagementPage::refresh_data(const std::optional<QString>& section, bool skip_section_refresh)
{
    Q_UNUSED(skip_section_refresh)
    refresh(section, section.has_value());
}

void ShotsManagementPage::set_section_filter(const QString& section)
{
    // Only records the section, in the page and in the manager, which must agree. No rows are
    // loaded or filtered here.
    m_section_filter = section;
    m_manager->set_section_filter(section);
}

void ShotsManagementPage::on_refresh_button_clicked()
{
    // Passes the current section back in, so the button reloads from the database without changing
    // the filter.
    refresh(m_section_filter, true);
}

// ---- section filter and search ----

void ShotsManagementPage::apply_section_filter(const std::optional<QString>& section_filter)
{
    if (section_filter == m_section_filter) {
        return;
    }
    m_section_filter = section_filter;
    m_manager->set_section_filter(section_filter);
    // Filters the rows already in memory and leaves m_original_shots_data whole, so another
    // section can be picked from the same data.
    update_table_with_data(filter_rows_by_section(m_original_shots_data, section_filter));
}

void ShotsManagementPage::on_search_text_changed(const QString& search_text)
{
    // The lower-case copy is for the console lines in load_filtered_data(); the search itself gets
    // the text as typed.
    m_current_search_text = search_text.toLower();
    const QStringList columns = get_selected_columns();
    // Starts from every loaded row rather than those on screen, so deleting a letter brings rows
    // back.
    const SearchOutcome outcome = search_rows(m_original_shots_data, search_text, columns);
    // The table keeps the rows of the last search that worked, so a half-typed pattern does not
    // empty it.
    if (!outcome.pattern_ok) {
        core::console(QStringLiteral("Search pattern error: ") + outcome.pattern_error);
        return;
    }
    update_event_info(outcome.report, QStringLiteral("info"));
    load_filtered_data(outcome.rows);
}

const QStringList& ShotsManagementPage::get_selected_columns()
{
    // The default applies only while no choice has been stored; a stored empty list stays empty.
    // The result refers to the member, so copy it if the choice may change while it is in use.
    if (!m_selected_columns) {
        m_selected_columns = QStringList{QStringLiteral("shot_name")};
    }
    return *m_selected_columns;
}

// ---- project log ----

bool ShotsManagementPage::update_event_info(const QString& message, const QString& event_type)
{
    Q_UNUSED(event_type)
    QString text = message;
    // The log gets words in place of the symbols: "✅ Data refreshed successfully." is written as
    // "EVENT: Success Data refreshed successfully." The level is INFO whatever the event type.
    text.replace(QStringLiteral("📤"), QStringLiteral("Exporting"));
    text.replace(QStringLiteral("🔄"), QStringLiteral("Refreshing"));
    text.replace(QStringLiteral("✅"), QStringLiteral("Success"));
    text.replace(QStringLiteral("❌"), QStringLiteral("Error"));
    return m_manager->log_to_project_log(QStringLiteral("EVENT: ") + text, QStringLiteral("INFO"));
}

// ---- selection ----

std::set<int> ShotsManagementPage::selected_rows() const
{
    // The set is ordered and free of duplicates, so callers that loop over it go through the rows
    // from top to bottom.
    return table_selected_rows(m_shots_table);
}

std::optional<QString> ShotsManagementPage::cell_text_at(int row, int column) const
{
    return m_shots_model->text(row, column);
}

std::optional<qint64> ShotsManagementPage::shot_id_at(int row) const
{
    return table_shot_id(m_shots_table, row);
}

std::optional<QString> ShotsManagementPage::shot_name_at(int row) const
{
    // The name is found by position, while load_filtered_data() finds it by column name. If the
    // column order changes, this index has to change with it.
    return cell_text_at(row, 2);
}

QStringList ShotsManagementPage::get_selected_shot_names() const
{
    QStringList names;
    for (const int row : selected_rows()) {
        // Rows without a name are left out, so the list can be shorter than the selection.
        if (const std::optional<QString> name = shot_name_at(row)) {
            names << *name;
        }
    }
    return names;
}

std::vector<ShotInfo> ShotsManagementPage::get_selected_shot_info() const
{
    std::vector<ShotInfo> shots;
    for (const int row : selected_rows()) {
        const std::optional<QString> name = shot_name_at(row);
        // A row needs a name, text in column 0 and a readable id; otherwise it is skipped and the
        // rest are still returned.
        if (!name || !cell_text_at(row, 0)) {
            continue;
        }
        // The table is filled from the database and cannot be edited: column 0 holds the id.
        if (const std::optional<qint64> id = shot_id_at(row)) {
            shots.push_back(ShotInfo{*id, *name});
        }
    }
    return shots;
}

void ShotsManagementPage::on_selection_changed()
{
    const bool any = m_shots_table->selectionModel() && m_shots_table->selectionModel()->hasSelection();
    // Runs before the early return, so that the row colours are also updated when the selection
    // becomes empty.
    update_selection_visual_feedback();
    if (!any) {
        m_view_details_button->setEnabled(false);
        m_view_details_button->setText(QStringLiteral("View Selected Shot Details"));
        return;
    }
    m_view_details_button->setEnabled(true);
    // Counts names rather than rows. The number appears from two upwards: three named shots give
    // "(3 selected)", one gives the plain text.
    const int count = int(get_selected_shot_names().size());
    m_view_details_button->setText(count > 1 ? QStringLiteral("View Selected Shot Details (%1 selected)").arg(count)
                                             : QStringLiteral("View Selected Shot Details"));
}

void ShotsManagementPage::update_selection_visual_feedback()
{
    // Supplies brushes for both states, while apply_selection_styling() gives none for the
    // unselected rows.
    m_shots_model->style_rows(selected_rows(), palette_brushes(true), palette_brushes(false));
}

bool ShotsManagementPage::eventFilter(QObject* watched, QEvent* event)
{
    // The row colours are brushes of the table's palette at the time they were set: a new theme
    // (a new palette, or a new style sheet that polishes the table anew) brings new ones.
    if (watched == m_shots_table && m_shots_model &&
        (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
        m_shots_model->recolour(palette_brushes(true), palette_brushes(false));
    }
    // The event is passed on after recolouring, so this branch does not swallow it.
    return ProjectPage::eventFilter(watched, event);
}

void ShotsManagementPage::apply_selection_styling()
{
    m_shots_model->style_rows(selected_rows(), palette_brushes(true), std::nullopt);
}

ShotsTableModel::Brushes ShotsManagementPage::palette_brushes(bool selected) const
{
    // Read from the table rather than the page, and afresh on each call, so the brushes match the
    // table's current theme.
    const QPalette palette = m_shots_table->palette();
    if (selected) {
        return {QBrush(palette.color(QPalette::Highlight)), QBrush(palette.color(QPalette::HighlightedText))};
    }
    return {QBrush(palette.color(QPalette::Base)), QBrush(palette.color(QPalette::Text))};
}

} // namespace shots
