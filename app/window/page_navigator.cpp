// Cross-page navigation: a page shown by its row, a shot handed to a storyboard or selected in
// the Shots table.

#include "app/window/page_navigator.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "ui/pages/ProjectPage.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>

#include <exception>
#include <optional>

namespace app
{
namespace
{

// Integer conversion of the navigation search: an integer converts to itself, a text when it
// spells a whole decimal number; anything else fails.
std::optional<qlonglong> to_integer(const QVariant& value)
{
    // Rejected up front so that an absent id is never taken for the number 0.
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    default:
        break;
    }
    // Surrounding spaces are allowed and base 10 is fixed: " 12 " gives 12, while "12.5" and
    // "0x1F" give no value.
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

// The first row of a shots table whose name cell (column 2) shows exactly `name`; -1 for none.
int row_named(const QAbstractItemModel& model, const QString& name)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        // In a model with fewer than three columns the index is invalid and so is its data, so the
        // row is skipped. The comparison is case-sensitive.
        const QVariant cell = model.index(row, 2).data(Qt::DisplayRole);
        if (cell.isValid() && cell.toString() == name) {
            return row;
        }
    }
    return -1;
}

// Gives nullptr both for a missing page and for a widget that is no ProjectPage, so one null test
// covers both.
ui::ProjectPage* project_page(QWidget* widget)
{
    return qobject_cast<ui::ProjectPage*>(widget);
}

} // namespace

// The tab widget is used by reference and must outlive the navigator.
PageNavigator::PageNavigator(QTabWidget& tabs, QObject* parent) : QObject(parent), m_tabs(tabs) {}

// Only records the page in the slot for its id, replacing an earlier entry. The page must also be
// a tab of the tab widget, or show_page returns false.
void PageNavigator::set_page(PageId id, QWidget* page)
{
    m_pages[static_cast<std::size_t>(id)] = page;
}

QWidget* PageNavigator::page_of(PageId id) const
{
    return m_pages[static_cast<std::size_t>(id)];
}

// The tab position is looked up on each call rather than stored, so it stays right when tabs are
// moved or inserted.
bool PageNavigator::show_page(PageId id)
{
    QWidget* page = page_of(id);
    const int index = page ? m_tabs.indexOf(page) : -1;
    if (index < 0) {
        return false;
    }
    m_tabs.setCurrentIndex(index);
    return true;
}

// A returned table has a model, which the callers rely on. The tab is switched first, so it may
// change even when nullptr comes back.
QTableView* PageNavigator::show_shots_table()
{
    show_page(PageId::Shots);
    ui::ProjectPage* contract = project_page(page_of(PageId::Shots));
    QTableView* table = contract ? contract->shots_table() : nullptr;
    if (!table || !table->model()) {
        core::console(QStringLiteral("Shots management page not found or doesn't have expected structure"));
        return nullptr;
    }
    return table;
}

void PageNavigator::navigate_to_image_storyboard(int shot_id, const QString& shot_name)
{
    navigate_to_storyboard(PageId::Images, QStringLiteral("image"), shot_id, shot_name);
}

void PageNavigator::navigate_to_video_storyboard(int shot_id, const QString& shot_name)
{
    navigate_to_storyboard(PageId::Videos, QStringLiteral("video"), shot_id, shot_name);
}

// Shows the storyboard's tab and hands it the shot; `kind` is "image" or "video" in the console lines.
void PageNavigator::navigate_to_storyboard(PageId id, const QString& kind, int shot_id, const QString& shot_name)
{
    // An exception from the page ends as a console line and does not reach the caller. The tab is
    // shown before the hand-over, so it stays in front even if that fails.
    try {
        show_page(id);
        ui::ProjectPage* contract = project_page(page_of(id));
        if (contract && contract->offers(ui::PageAbility::NavigateToShot)) {
            contract->navigate_to_shot(shot_id, shot_name);
            // The three-argument arg fills the places in one pass, so a shot name that itself
            // contains "%2" is printed unchanged.
            core::console(QStringLiteral("Successfully navigated to shot '%1' (ID: %2) in %3 storyboard")
                              .arg(shot_name, QString::number(shot_id), kind));
        } else {
            // Works on a copy to turn "image" into "Image"; `kind` must not be empty, since its
            // first character is accessed.
            QString label = kind;
            label[0] = label[0].toUpper();
            core::console(label + QStringLiteral(" storyboard page not found or doesn't have navigate_to_shot method"));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error navigating to ") + kind + QStringLiteral(" storyboard: ") +
                      core::error_text(e));
    }
}

// Looks for the id in column 0 first and falls back to the name, so with duplicate names a
// matching id picks the right row. The tab is already switched when the search starts, and an
// unsuccessful search leaves the table's selection as it was.
void PageNavigator::navigate_to_shots_page_with_selection_and_id(const QString& shot_name, const QVariant& shot_id)
{
    const QString id_text = shot_id.toString();
    try {
        QTableView* table = show_shots_table();
        if (!table) {
            return;
        }
        const QAbstractItemModel* model = table->model();
        int target = -1;
        const auto conversion_failed = [&] {
            core::console(QStringLiteral("Could not convert shot_id '%1' to integer").arg(id_text));
        };
        const std::optional<qlonglong> sought = to_integer(shot_id);
        // An id that is no whole number skips the row scan, but the name search below still runs.
        if (!sought) {
            conversion_failed();
        } else {
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex cell = model->index(row, 0);
                const QVariant shown = cell.data(Qt::DisplayRole);
                if (!shown.isValid()) {
                    continue; // no cell there
                }
                // The value under Qt::UserRole takes precedence over the displayed text, which is
                // parsed only when the former is absent or does not convert.
                const QVariant raw = cell.data(Qt::UserRole);
                std::optional<qlonglong> value;
                if (raw.isValid() && !raw.isNull()) {
                    value = to_integer(raw);
                }
                if (!value) {
                    // A blank cell with no stored value is passed over. Any other cell that fails
                    // to convert ends the id search: with texts "3", "abc", "7" and 7 sought, the
                    // scan stops at "abc" and the name decides.
                    if (shown.toString().isEmpty() && !(raw.isValid() && !raw.isNull())) {
                        continue;
                    }
                    value = to_integer(shown.toString());
                    if (!value) {
                        conversion_failed();
                        break;
                    }
                }
                // `value` is set on every path that gets here, so the dereference is valid.
                if (*value == *sought) {
                    target = row;
                    break;
                }
            }
        }
        if (target < 0) {
            target = row_named(*model, shot_name);
        }
        if (target >= 0) {
            // Clearing first drops rows chosen earlier, which a multi-selection mode would
            // otherwise keep.
            table->clearSelection();
            table->selectRow(target);
            const QModelIndex first = model->index(target, 0);
            table->scrollTo(first);
            // Made current without a selection command: in multi-selection mode a plain
            // setCurrentIndex would toggle the row just selected off again.
            table->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
            core::console(QStringLiteral("Successfully selected shot '%1' (ID: %2) in shots management page")
                              .arg(shot_name, id_text));
        } else {
            core::console(QStringLiteral("Shot '%1' (ID: %2) not found in the table").arg(shot_name, id_text));
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error navigating to shots page with selection and ID: ") + core::error_text(e));
    }
}

// Matches by name alone, so the first of several shots with the same name is selected. If there is
// none, the Shots tab is still shown and the existing selection stays.
void PageNavigator::navigate_to_shots_page_with_selection(const QString& shot_name)
{
    try {
        QTableView* table = show_shots_table();
        if (!table) {
            return;
        }
        const int row = row_named(*table->model(), shot_name);
        if (row >= 0) {
            table->clearSelection();
            table->selectRow(row);
            table->scrollTo(table->model()->index(row, 0));
            core::console(QStringLiteral("Successfully selected shot '%1' in shots management page").arg(shot_name));
            return;
        }
        core::console(QStringLiteral("Shot '%1' not found in the table").arg(shot_name));
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error navigating to shots page with selection: ") + core::error_text(e));
    }
}

} // namespace app
