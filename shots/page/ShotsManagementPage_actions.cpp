// The Shots page's actions: adding shots and takes, opening the editors, the right-click menu,
// the column picker, the column width modes and the bulk operations.
#include "shots/page/ShotsManagementPage.h"

#include "core/base/sections.h"
#include "shots/page/ShotsManager.h"
#include "shots/page/shot_filter.h"

#include "shots/bulk/MultiShotManager.h"
#include "shots/bulk/csv_import.h"
#include "shots/bulk/shot_deletion.h"
#include "shots/creation/AddTakesDialog.h"
#include "shots/creation/add_new_shot.h"
#include "shots/creation/detail_container.h"
#include "shots/creation/plain_message.h"
#include "shots/details/ShotDetailsDialog.h"
#include "shots/details/ShotDetailsWidget.h"

#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <map>
#include <stdexcept>

namespace shots
{
namespace
{

// Restores the table's sorting state however the scope is left.
class SortingPause final
{
public:
    // Members are initialised in declaration order and before the body, so the old state is read
    // while it still holds. Reading it after the call below would give false every time.
    explicit SortingPause(QTableView* table) : m_table(table), m_was_enabled(table->isSortingEnabled())
    {
        // While sorting is on, the view may sort again as columns are touched; the width methods
        // need a steady table from measuring to resizing.
        table->setSortingEnabled(false);
    }
    // Switching sorting back on makes QTableView sort at once by the header's current indicator,
    // so this can be more than setting a flag.
    ~SortingPause() { m_table->setSortingEnabled(m_was_enabled); }
    Q_DISABLE_COPY_MOVE(SortingPause)

private:
    // Not owned: the table has to outlive the pause, which holds for a local object in a page
    // method.
    QTableView* m_table;
    bool m_was_enabled;
};

} // namespace

// The map is built on the first call and then kept. The match is exact, including case: "year"
// gives 80, while "Year" is not found and falls back to 120.
int header_width_for(const QString& column_label)
{
    static const std::map<QString, int> widths = {
        {QStringLiteral("shot_id"), 100},
        {QStringLiteral("order_number"), 150},
        {QStringLiteral("shot_name"), 140},
        {QStringLiteral("section"), 100},
        {QStringLiteral("description"), 140},
        {QStringLiteral("image_prompt"), 150},
        {QStringLiteral("colour_scheme_image"), 220},
        {QStringLiteral("time_of_day"), 140},
        {QStringLiteral("location"), 110},
        {QStringLiteral("country"), 120},
        {QStringLiteral("year"), 80},
        {QStringLiteral("video_prompt"), 150},
    };
    const auto found = widths.find(column_label);
    return found == widths.end() ? 120 : found->second;
}

// ---- adding shots and takes ----

void ShotsManagementPage::add_new_shot()
{
    // This first block only checks the preconditions. An empty database needs no reference shot;
    // otherwise exactly one row has to be selected, and each refusal returns before the handler
    // below is reached.
    try {
        QString error;
        // The count comes from the database and not from the table, so a section or search that
        // hides the rows does not lift the need for a selection.
        const std::optional<qint64> count = core::read_shot_count(m_db_path, &error);
        if (!count) {
            // A failed read is turned into an exception so that it ends in the same message box as
            // other errors of this check.
            throw std::runtime_error(error.toStdString());
        }
        if (*count > 0) {
            // The set holds distinct rows, so a fully selected row counts once, however many cells
            // it has.
            const std::set<int> rows = selected_rows();
            if (rows.empty()) {
                core::dialogs::warning(this, QStringLiteral("No Selection"),
                                       QStringLiteral("Please select exactly one shot to add a new shot relative to."));
                return;
            }
            if (rows.size() > 1) {
                core::dialogs::warning(this, QStringLiteral("Multiple Selection"),
                                       QStringLiteral("Please select only one shot to add a new shot relative to.\n\n"
                                                      "You can choose to add the new shot either before or after the "
                                                      "selected shot."));
                return;
            }
        }
    } catch (const std::exception& e) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Database Error"),
                           QStringLiteral("Error checking database: ") + core::error_text(e));
        return;
    }

    try {
        // The entry writes instructions and status texts into these; they are never shown.
        DetailContainerWrapper detail_container;
        // Both objects live on this call's stack, so the pointers given to add_new_shot_handler
        // are valid only until this block is left.
        QLabel processing_status_label{QString()};
        // The callback holds a guarded pointer instead of `this`: if the page is destroyed before
        // it runs, it does nothing.
        QPointer<ShotsManagementPage> self(this);
        const std::function<void()> refresh_callback = [self] {
            if (self) {
                // The reload comes first, so the page already holds the new rows when the owner's
                // section callback runs. That callback is last, and nothing here touches the page
                // after it.
                self->load_initial_data();
                self->update_event_info(QStringLiteral("✅ New shot added successfully"), QStringLiteral("success"));
                self->refresh_section_list();
            }
        };
        add_new_shot_handler(m_project_path, m_db_path, m_shots_table, &detail_container, &processing_status_label,
                             refresh_callback);
    } catch (const std::exception& e) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"),
                           QStringLiteral("Error adding new shot: ") + core::error_text(e));
    }
}

// Needs exactly one selected row with a name; the user then confirms, and the dialog adds the
// takes. Unlike add_new_shot, it does not call refresh_section_list afterwards.
void ShotsManagementPage::add_new_take()
{
    try {
        const std::set<int> rows = selected_rows();
        if (rows.empty()) {
            core::dialogs::warning(this, QStringLiteral("No Selection"),
                                   QStringLiteral("Please select a shot to add takes to."));
            return;
        }
        if (rows.size() > 1) {
            core::dialogs::warning(this, QStringLiteral("Multiple Selection"),
                                   QStringLiteral("Please select only one shot to add takes to."));
            return;
        }
        // The two checks above leave exactly one element in the set, so reading its first one is
        // valid.
        const int row = *rows.begin();
        const std::optional<QString> name = shot_name_at(row);
        if (!name) {
            core::dialogs::warning(this, QStringLiteral("Error"), QStringLiteral("Could not determine shot name."));
            return;
        }
        const QString shot_name = *name;
        // The id may be absent without ending the action: the dialog is then made from the name
        // alone, whereas a missing name stops it above.
        const std::optional<qint64> shot_id = shot_id_at(row);

        const QString text = QStringLiteral(
            "⚠️ WARNING: Adding new takes will create placeholders for BOTH image and video storyboards.\n"
            "\n"
            "This will create:\n"
            "• base_xx.png (for image storyboard)\n"
            "• video_xx.mp4 (for video storyboard)\n"
            "• video_xx.png (for video workflow)\n"
            "\n"
            "If you only want to add takes for a specific storyboard, use the 'Add Take' button in the respective "
            "storyboard popup instead.");
        const auto answer = core::dialogs::warning(this, QStringLiteral("Add New Takes"), text,
                                                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            // Of the early returns in this method, this is the only one that leaves a line in the
            // project log; the refused selections just show a box.
            update_event_info(QStringLiteral("❌ Add takes cancelled by user"), QStringLiteral("info"));
            return;
        }

        // The row's id names exactly the selected shot, even where names repeat.
        core::dialogs::Owned<AddTakesDialog> dialog =
            shot_id ? core::dialogs::Owned<AddTakesDialog>(*shot_id, shot_name, m_project_path, m_db_path, this)
                    : core::dialogs::Owned<AddTakesDialog>(shot_name, m_project_path, m_db_path, this);
        // Connected before the dialog runs so that no signal is missed. With the page as context
        // object, Qt drops the connection when the page is destroyed, which keeps the captured
        // `this` valid.
        connect(dialog.get(), &AddTakesDialog::takes_added, this, [this] {
            load_initial_data();
            update_event_info(QStringLiteral("✅ New take(s) added successfully"), QStringLiteral("success"));
        });
        core::dialogs::run_dialog(dialog);
    } catch (const std::exception& e) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"),
                           QStringLiteral("Error adding new take: ") + core::error_text(e));
    }
}

// ---- the shot editors ----

void ShotsManagementPage::open_details_dialog(qint64 shot_id, const QString& shot_name, bool report_id)
{
    // The shot is found by shot_id alone; shot_name serves only the event texts. The viewers are
    // handed over and the signal is connected before the dialog is shown.
    try {
        auto* dialog = new ShotDetailsDialog(m_project_path, shot_id);
        if (ShotDetailsWidget* editor = dialog->shot_details_widget()) {
            editor->set_floating_viewers(m_floating_viewers);
        }
        // For id 12 the suffix is " (ID: 12)". The opening from a selection asks for it, the
        // double click does not.
        const QString suffix = report_id ? QStringLiteral(" (ID: %1)").arg(shot_id) : QString();
        // The table is reloaded whatever the result, so a cancelled dialog refreshes it too; only
        // the event text depends on the result. The name and suffix are captured as copies,
        // because the caller's references need not live until the dialog finishes.
        connect(dialog, &QDialog::finished, this, [this, shot_name, suffix](int result) {
            load_initial_data();
            if (result == QDialog::Accepted) {
                update_event_info(QStringLiteral("✅ Shot details updated for '") + shot_name + QStringLiteral("'") +
                                      suffix,
                                  QStringLiteral("success"));
            } else {
                update_event_info(QStringLiteral("ℹ️ Shot details view cancelled for '") + shot_name +
                                      QStringLiteral("'") + suffix,
                                  QStringLiteral("info"));
            }
        });
        dialog->show_dialog(this);
    } catch (const std::exception& e) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"),
                           QStringLiteral("Error loading shot details: ") + core::error_text(e));
    }
}

// The selection decides what opens: nothing selected gives a warning, one shot its editor, and two
// or more the multi-shot update dialog.
void ShotsManagementPage::display_shot_details()
{
    const std::vector<ShotInfo> shots = get_selected_shot_info();
    if (shots.empty()) {
        core::dialogs::warning(this, QStringLiteral("No Selection"),
                               QStringLiteral("Please select a shot to view details."));
        return;
    }
    if (shots.size() > 1) {
        try {
            QPointer<ShotsManagementPage> self(this);
            MultiShotCallbacks callbacks;
            callbacks.reload_table = [self] {
                if (self) {
                    self->load_initial_data();
                }
            };
            // A copy of the owner's function, called without going through the page, so it needs
            // no guard of its own. It is empty when the page was made without a callback.
            callbacks.refresh_section_list = m_section_refresh_callback;
            // This local shared pointer keeps the manager alive at least until the dialog call
            // below has returned.
            const std::shared_ptr<MultiShotManager> manager = create_multi_shot_manager(
                m_project_path, m_db_path, m_shots_table, nullptr, nullptr, nullptr, std::move(callbacks));
            manager->show_multi_shot_update_dialog();
        } catch (const std::exception& e) {
            show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"),
                               QStringLiteral("Error loading multi-shot manager: ") + core::error_text(e));
        }
        return;
    }
    // Exactly one entry is left at this point, since the empty and the multiple case have both
    // returned.
    open_details_dialog(shots.front().shot_id, shots.front().shot_name, true);
}

// Opens the editor for the clicked row only, whatever else is selected, while display_shot_details
// goes by the whole selection.
void ShotsManagementPage::on_table_double_clicked(const QModelIndex& index)
{
    // A click on a cell without a value, or on a row without a name, ends silently. A missing id
    // is reported instead, and by then the row has already been selected.
    if (!index.isValid() || !cell_text_at(index.row(), index.column())) {
        return;
    }
    const int row = index.row();
    const std::optional<QString> name = shot_name_at(row);
    if (!name) {
        return;
    }
    const QString shot_name = *name;
    // Selects the row: with one click per toggle, a plain selectRow could take it out again.
    m_shots_table->selectionModel()->select(m_shots_table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::optional<qint64> shot_id = shot_id_at(row);
    if (!shot_id) {
        core::dialogs::critical(this, QStringLiteral("Error"),
                                QStringLiteral("Error loading shot details: the row holds no shot id"));
        return;
    }
    open_details_dialog(*shot_id, shot_name, false);
}

// ---- right-click menu and navigation ----

std::unique_ptr<QMenu> ShotsManagementPage::create_context_menu(const QPoint& pos)
{
    // indexAt expects viewport coordinates, the same ones that _show_context_menu later maps to
    // the screen.
    const QModelIndex index = m_shots_table->indexAt(pos);
    if (!index.isValid() || !cell_text_at(index.row(), index.column())) {
        return nullptr;
    }
    const int row = index.row();
    const std::optional<QString> name = shot_name_at(row);
    const std::optional<qint64> shot_id = shot_id_at(row);
    if (!name || !shot_id) {
        return nullptr;
    }
    // The name and id are copied into the actions, so they still mean the clicked shot if the rows
    // are sorted or reloaded before an entry is triggered.
    const QString shot_name = *name;
    const int id = int(*shot_id);

    // The menu has two owners: the returned pointer and the table as Qt parent. Deleting the menu
    // first removes it from the table's children; if the table goes first, it deletes the menu,
    // and the holder of the pointer must release it.
    auto menu = std::make_unique<QMenu>(m_shots_table);
    QAction* image = menu->addAction(QStringLiteral("🎬 Navigate to Image Storyboard"));
    connect(image, &QAction::triggered, this, [this, shot_name, id] { _navigate_to_image_storyboard(shot_name, id); });
    QAction* video = menu->addAction(QStringLiteral("🎥 Navigate to Video Storyboard"));
    connect(video, &QAction::triggered, this, [this, shot_name, id] { _navigate_to_video_storyboard(shot_name, id); });
    // The two storyboard entries are greyed out while a real section filter applies; "All
    // Sections" or no value leaves them enabled. The width and details entries do not depend on
    // it.
    const bool filtered = core::section_filter_in_force(m_section_filter);
    image->setEnabled(!filtered);
    video->setEnabled(!filtered);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("📏 Reset All Columns to Header Width")), &QAction::triggered, this,
            [this] { reset_columns_to_header_width(); });
    connect(menu->addAction(QStringLiteral("📏 Reset All Columns to Full Width")), &QAction::triggered, this,
            [this] { reset_columns_to_field_entries(); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("📋 View Shot Details")), &QAction::triggered, this,
            [this, shot_name, id] { _view_shot_details(shot_name, id); });
    return menu;
}

void ShotsManagementPage::_show_context_menu(const QPoint& pos)
{
    std::unique_ptr<QMenu> menu = create_context_menu(pos);
    if (menu) {
        // exec runs a nested event loop in which the page can be destroyed. The guard turns null
        // if the menu was deleted meanwhile; without the release below, the unique_ptr would
        // delete it a second time.
        QPointer<QMenu> guard(menu.get());
        menu->exec(m_shots_table->viewport()->mapToGlobal(pos));
        if (!guard) {
            menu.release(); // the table went away with the menu while it ran
        }
    }
}

void ShotsManagementPage::_navigate_to_image_storyboard(const QString& shot_name, int shot_id)
{
    // The order changes here: the menu's methods take the name first, the signals take the id
    // first.
    emit navigate_to_image_storyboard_signal(shot_id, shot_name);
}

void ShotsManagementPage::_navigate_to_video_storyboard(const QString& shot_name, int shot_id)
{
    emit navigate_to_video_storyboard_signal(shot_id, shot_name);
}

void ShotsManagementPage::_on_navigate_to_image_storyboard(int shot_id, const QString& shot_name)
{
    // Takes its arguments in the signal's own order, id before name, and passes them on unchanged.
    emit navigate_to_image_storyboard_signal(shot_id, shot_name);
}

void ShotsManagementPage::_on_navigate_to_video_storyboard(int shot_id, const QString& shot_name)
{
    emit navigate_to_video_storyboard_signal(shot_id, shot_name);
}

void ShotsManagementPage::_on_view_shot_details()
{
    display_shot_details();
}

void ShotsManagementPage::_view_shot_details(const QString& shot_name, int shot_id)
{
    // The arguments are not used: the menu entry acts on the table's selection, with the same
    // three outcomes as display_shot_details.
    Q_UNUSED(shot_name)
    Q_UNUSED(shot_id)
    display_shot_details();
}

// ---- column widths ----

void ShotsManagementPage::reset_columns_to_field_entries()
{
    // Works in three passes: let each column fit its contents, note the widths, then make the
    // columns draggable again at those widths plus a margin.
    QHeaderView* header = m_shots_table->horizontalHeader();
    const SortingPause pause(m_shots_table);
    const int count = header->count();
    for (int c = 0; c < count; ++c) {
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    // Forces the measuring to happen now, so that the sizes read in the next loop are the fitted
    // ones.
    header->resizeSections(QHeaderView::ResizeToContents);
    std::vector<int> content_widths;
    content_widths.reserve(size_t(count));
    for (int c = 0; c < count; ++c) {
        content_widths.push_back(header->sectionSize(c));
    }
    for (int c = 0; c < count; ++c) {
        // The mode has to change first, because a ResizeToContents section ignores resizeSection
        // and cannot be dragged. A column measured at 87 pixels ends at 97.
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, content_widths[size_t(c)] + 10);
    }
}

void ShotsManagementPage::reset_columns_to_header_width()
{
    QHeaderView* header = m_shots_table->horizontalHeader();
    const SortingPause pause(m_shots_table);
    const int count = m_shots_table->model()->columnCount();
    QStringList column_labels;
    for (int c = 0; c < count; ++c) {
        // The width is chosen by label and not by position, so the result stays right when the
        // columns come in another order.
        column_labels << m_shots_table->model()->headerData(c, Qt::Horizontal).toString();
    }
    for (int c = 0; c < count; ++c) {
        // Interactive mode is set before the width, since a section left in ResizeToContents would
        // not accept it. A "time_of_day" column becomes 140 wide.
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, header_width_for(column_labels.at(c)));
    }
}

// ---- the search column picker ----

void ShotsManagementPage::show_column_picker_dialog()
{
    // Builds the dialog, runs it and then settles the outcome. Its check boxes are kept in members
    // while it is open, because on_select_all_changed and on_column_picker_applied read them from
    // there.
    core::dialogs::Owned<QDialog> owned(this);
    QDialog& dialog = *owned;
    dialog.setWindowTitle(QStringLiteral("Select Columns to Search"));
    dialog.setModal(true);
    dialog.resize(300, 400);
    auto* layout = new QVBoxLayout(&dialog);

    m_column_checkboxes.clear();
    m_column_names = searchable_column_names();
    int checked = 0;
    for (const QString& name : m_column_names) {
        auto* box = new QCheckBox(&dialog);
        box->setText(name); // set after construction: a label carries no shortcut marker
        // Before any pick only shot_name is ticked. Later the stored pick is shown again, and an
        // applied empty pick counts as one: then no box is ticked.
        box->setChecked(m_selected_columns ? m_selected_columns->contains(name) : name == QStringLiteral("shot_name"));
        checked += box->isChecked() ? 1 : 0;
        m_column_checkboxes.append(box);
        layout->addWidget(box);
    }
    m_select_all_checkbox = new QCheckBox(QStringLiteral("Select All"), &dialog);
    // Starts ticked only if each column is: with twelve names, eleven ticked boxes leave it clear.
    m_select_all_checkbox->setChecked(checked == int(m_column_names.size()));
    // Connected after the starting state is set, so that setting it does not run the slot. The
    // link goes one way: changing a single column box leaves "Select All" as it is.
    connect(m_select_all_checkbox, &QCheckBox::stateChanged, this, [this] { on_select_all_changed(); });
    layout->addWidget(m_select_all_checkbox);

    auto* line = new QFrame(&dialog);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* apply = new QPushButton(QStringLiteral("Apply"), &dialog);
    apply->setObjectName(QStringLiteral("apply_button"));
    // The captured reference stays valid for the connection's whole life, since the button is a
    // child of that dialog.
    connect(apply, &QPushButton::clicked, this, [this, &dialog] { on_column_picker_applied(&dialog); });
    buttons->addWidget(apply);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    // Rejecting stores nothing, so an earlier pick survives a cancelled dialog.
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    core::dialogs::run_dialog(owned);
    // The dialog is a child of the page, so an empty holder means that the page was destroyed
    // while the dialog ran. No member may be touched from here on.
    if (!owned.get()) {
        return; // gone with the page
    }
    // Apply has stored the pick; any other ending keeps it, and a first one sets the default.
    if (!m_selected_columns) {
        m_selected_columns = QStringList{QStringLiteral("shot_name")};
    }
    // The dialog's widgets go with it: the lists must not keep pointers to them.
    m_column_checkboxes.clear();
    // The null pointer also marks that no picker is open; on_select_all_changed checks for it.
    m_select_all_checkbox = nullptr;
}

void ShotsManagementPage::on_select_all_changed()
{
    if (!m_select_all_checkbox) {
        return;
    }
    const bool checked = m_select_all_checkbox->isChecked();
    for (QCheckBox* box : m_column_checkboxes) {
        box->setChecked(checked);
    }
}

void ShotsManagementPage::on_column_picker_applied(QDialog* dialog)
{
    QStringList picked;
    for (const QCheckBox* box : m_column_checkboxes) {
        if (box->isChecked()) {
            picked << box->text();
        }
    }
    // The names keep the order of the boxes, which is the table order. With nothing ticked an
    // empty list is stored, which is not the same as no value, so the shot_name default is not put
    // in its place.
    m_selected_columns = picked;
    if (dialog) {
        // Accepting only asks the dialog's loop to end; the search below still runs before
        // show_column_picker_dialog continues.
        dialog->accept();
    }
    // The search text has not changed, but the columns it looks in have, so the search is run
    // again by hand.
    on_search_text_changed(m_search_field->text());
}

// ---- bulk operations ----

PageHooks ShotsManagementPage::page_hooks()
{
    // Each hook holds its own copy of the guarded pointer, so a bulk operation may keep the hooks
    // longer than the page lives; they then do nothing.
    QPointer<ShotsManagementPage> self(this);
    PageHooks hooks;
    hooks.update_event_info = [self](const QString& message, const QString& event_type) {
        if (self) {
            self->update_event_info(message, event_type);
        }
    };
    hooks.log_to_project_log = [self](const QString& message, const QString& log_type) {
        if (self) {
            // Goes straight to the manager, so the line carries the given type and not the page's
            // "EVENT:" mark.
            self->manager().log_to_project_log(message, log_type);
        }
    };
    // The bulk operations reload the page only after a committed import or deletion, which may
    // have added or removed a section.
    hooks.load_initial_data = [self] {
        if (self) {
            self->load_initial_data();
            self->refresh_section_list();
        }
    };
    return hooks;
}

void ShotsManagementPage::refresh_section_list()
{
    // The callback is optional, and calling an empty std::function would throw
    // std::bad_function_call.
    if (m_section_refresh_callback) {
        m_section_refresh_callback();
    }
}

void ShotsManagementPage::import_csv()
{
    // The `shots::` prefix is needed: inside the class the plain name finds this method, which
    // takes no arguments, and hides the free function.
    shots::import_csv(this, m_project_path, m_db_path, page_hooks());
}

void ShotsManagementPage::delete_shots()
{
    // Qualified for the same reason as in import_csv. The hooks reload the page and its section
    // list after a committed deletion.
    shots::delete_shots(this, m_project_path, m_db_path, m_shots_table, page_hooks());
}

} // namespace shots
