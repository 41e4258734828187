#pragma once

#include "shots/bulk/bulk_common.h"
#include "shots/page/ShotsTableModel.h"
#include "ui/pages/ProjectPage.h"
#include "ui/viewers/floating_viewers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;
class QModelIndex;
class QTableView;
class QVBoxLayout;

namespace shots
{

class ShotsManager;

// One selected row of the shots table: the shot id of column 0 and the name of column 2.
struct ShotInfo
{
    qint64 shot_id = 0;
    QString shot_name;
};

// The "Shots" tab: the title, the database line, the action row, the search row and the shots
// table. It keeps the rows of its last database load and narrows them in memory by section and
// by a search over picked columns; it opens the shot editors, the add dialogs and the bulk
// operations, and asks its owner (the main window) to show a shot in a storyboard. Every user
// action leaves an "EVENT:" line in the project log. A project page that reloads by section and
// offers its section filter and its shot table (ui::ProjectPage). Made inside the parent it is
// given (the main window's tab pages), else without one; GUI thread only.
class ShotsManagementPage final : public ui::ProjectPage
{
    Q_OBJECT

public:
    // `section_refresh_callback` is called after an add, import, deletion or multi-shot update
    // that was committed (the window re-checks its section list); `floating_viewers` are handed
    // to the shot editors the page opens.
    explicit ShotsManagementPage(const QString& project_path, std::optional<QString> section_filter = std::nullopt,
                                 std::function<void()> section_refresh_callback = {},
                                 ui::FloatingViewers floating_viewers = {}, QWidget* parent = nullptr);
    ~ShotsManagementPage() override;
    Q_DISABLE_COPY_MOVE(ShotsManagementPage)

    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    // The section the page filters by ("All Sections", or no value: no filter).
    std::optional<QString> section_filter() const override { return m_section_filter; }
    // Stores the section for the page and its manager without touching the table.
    void set_section_filter(const QString& section) override;
    const std::function<void()>& section_refresh_callback() const { return m_section_refresh_callback; }
    ShotsManager& manager() const { return *m_manager; }

    // The shots table: a view over the page's ShotsTableModel. Its cells are read through the
    // accessors below (or the model), never as widget items.
    QTableView* shots_table() const override { return m_shots_table; }
    ShotsTableModel* shots_model() const { return m_shots_model; }
    // The text a cell shows, the shot id of a row (column 0) and its name (column 2); no value
    // where the row holds none.
    std::optional<QString> cell_text_at(int row, int column) const;
    std::optional<qint64> shot_id_at(int row) const;
    std::optional<QString> shot_name_at(int row) const;
    QLabel* info_label() const { return m_info_label; }
    QPushButton* refresh_button() const { return m_refresh_button; }
    QPushButton* view_details_button() const { return m_view_details_button; }
    QPushButton* add_shot_button() const { return m_add_shot_button; }
    QPushButton* add_take_button() const { return m_add_take_button; }
    QPushButton* delete_button() const { return m_delete_button; }
    QPushButton* import_csv_button() const { return m_import_csv_button; }
    QLineEdit* search_field() const { return m_search_field; }
    QPushButton* column_picker_button() const { return m_column_picker_button; }

    const DataTable& original_shots_data() const { return m_original_shots_data; }
    const QString& current_search_text() const { return m_current_search_text; }
    // No value until the first search or the first picker closed without Apply.
    const std::optional<QStringList>& selected_columns() const { return m_selected_columns; }
    const QStringList& column_names() const { return m_column_names; }
    const QList<QCheckBox*>& column_checkboxes() const { return m_column_checkboxes; }
    QCheckBox* select_all_checkbox() const { return m_select_all_checkbox; }

    // Shows the kept rows of one section without reading the database; the page's own section
    // (plain equality) does nothing at all.
    void apply_section_filter(const std::optional<QString>& section_filter);
    // Refill the table from given rows (a subset of the kept rows); the kept rows stay as they are.
    void update_table_with_data(const DataTable& filtered_data);
    void load_filtered_data(const DataTable& filtered_data);

    // The distinct selected rows, ascending.
    std::set<int> selected_rows() const;
    QStringList get_selected_shot_names() const;
    std::vector<ShotInfo> get_selected_shot_info() const;
    // The picked search columns; the first call makes them [shot_name].
    const QStringList& get_selected_columns();

    // The right-click menu for a point of the table's viewport, its entries connected; nullptr
    // where no row with a name and an id lies under the point.
    std::unique_ptr<QMenu> create_context_menu(const QPoint& pos);

    // Without a section: re-filters the kept rows (which changes nothing). With one: stores it
    // and reloads from the database. skip_section_refresh is accepted and has no effect.
    void refresh_data(const std::optional<QString>& section = std::nullopt, bool skip_section_refresh = false) override;

public slots:
    // Full reload from the database under the manager's section filter; the search still in the
    // search field is applied again to the new rows.
    void load_initial_data();
    // "Refresh Data": always a reload from the database under the current section.
    void on_refresh_button_clicked();

    void on_search_text_changed(const QString& search_text);
    void display_shot_details();
    void reset_columns_to_header_width();
    void reset_columns_to_field_entries();

    // The page's event line ("EVENT: <text>", marks spelled out) in the project log. A failed
    // write is printed on the console and returns false.
    bool update_event_info(const QString& message, const QString& event_type = QStringLiteral("info"));

    void on_selection_changed();
    void update_selection_visual_feedback();
    void apply_selection_styling();

    void show_column_picker_dialog();
    void on_select_all_changed();
    void on_column_picker_applied(QDialog* dialog);

    void add_new_shot();
    void add_new_take();
    void import_csv();
    void delete_shots();

    void on_table_double_clicked(const QModelIndex& index);
    void _show_context_menu(const QPoint& pos);
    void _navigate_to_image_storyboard(const QString& shot_name, int shot_id);
    void _navigate_to_video_storyboard(const QString& shot_name, int shot_id);
    void _on_navigate_to_image_storyboard(int shot_id, const QString& shot_name);
    void _on_navigate_to_video_storyboard(int shot_id, const QString& shot_name);
    void _on_view_shot_details();
    void _view_shot_details(const QString& shot_name, int shot_id);

protected:
    void showEvent(QShowEvent* event) override;
    // A theme change recolours the rows that show colours of their own.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup_ui(const DataTable& first_load);
    void create_top_menu_bar(QVBoxLayout* parent_layout);
    void refresh(const std::optional<QString>& section_filter, bool reload);
    void refill(const DataTable& rows);
    // Keeps freshly loaded rows as the page's rows; `fill` puts them into the table too (the
    // table built from the same load already shows them).
    void show_loaded_rows(DataTable data, bool fill);
    void reapply_search();
    void set_info_count(int count);
    void open_details_dialog(qint64 shot_id, const QString& shot_name, bool report_id);
    // After a committed change that may add or remove a section: the owner's section refresh.
    void refresh_section_list();
    PageHooks page_hooks();
    // The row brushes of the table's palette: of the selected rows, or of the others.
    ShotsTableModel::Brushes palette_brushes(bool selected) const;

    QString m_project_path;
    QString m_db_path;
    std::optional<QString> m_section_filter;
    std::function<void()> m_section_refresh_callback;
    ui::FloatingViewers m_floating_viewers;
    std::unique_ptr<ShotsManager> m_manager;

    QPushButton* m_refresh_button = nullptr;
    QLabel* m_info_label = nullptr;
    QPushButton* m_view_details_button = nullptr;
    QPushButton* m_add_shot_button = nullptr;
    QPushButton* m_add_take_button = nullptr;
    QPushButton* m_delete_button = nullptr;
    QPushButton* m_import_csv_button = nullptr;
    QLineEdit* m_search_field = nullptr;
    QPushButton* m_column_picker_button = nullptr;
    QTableView* m_shots_table = nullptr;
    ShotsTableModel* m_shots_model = nullptr;

    DataTable m_original_shots_data;
    QString m_current_search_text;
    std::optional<QStringList> m_selected_columns;
    QStringList m_column_names;
    QList<QCheckBox*> m_column_checkboxes;
    QCheckBox* m_select_all_checkbox = nullptr;
};

// The factory of the main window's "Shots" tab. A null section_filter text counts as no filter.
ShotsManagementPage* create_shots_management_page(const QString& project_path,
                                                  const QString& section_filter = QString(),
                                                  const std::function<void()>& section_refresh_callback = {},
                                                  const ui::FloatingViewers& floating_viewers = {},
                                                  QWidget* parent = nullptr);

// The twelve searchable columns, in table order.
QStringList searchable_column_names();

// The fixed widths of "Reset All Columns to Header Width"; 120 for a label not listed.
int header_width_for(const QString& column_label);

} // namespace shots
