#pragma once

#include "core/base/delay.h"
#include "shots/bulk/bulk_common.h"

#include "shots/creation/detail_container.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shots
{

// How long after a committed multi-shot update the page's table is reloaded.
inline constinit core::Delay MULTI_SHOT_REFRESH_DELAY{std::chrono::milliseconds(2000)};

// What a multi-shot update calls back into after a committed update; each may be empty.
struct MultiShotCallbacks
{
    // The full reload of the page that holds the table (its load_initial_data). Empty: the
    // manager refills the table itself from the database.
    std::function<void()> reload_table;
    // The main window's check of the offered sections (check_section_updates, handed to the
    // page as its section refresh callback). Empty: a warning line.
    std::function<void()> refresh_section_list;
};

// Drives the update of shared fields on several selected shots: reads the selection (shot ids
// of column 0, names of column 2), runs MultiShotUpdateDialog modally, and after a committed
// update refreshes the main window's section filter at once and the page's table 2000 ms later,
// through the callbacks it was given. The page reaches it through create_multi_shot_manager; the
// manager keeps itself alive (shared ownership) while the dialog and the pending refresh need it.
// GUI thread only.
class MultiShotManager final : public std::enable_shared_from_this<MultiShotManager>
{
public:
    MultiShotManager(const QString& project_path, const QString& db_path, QTableView* shots_table,
                     DetailContainerWrapper* detail_container, QLabel* event_info_box, QLabel* processing_status_label,
                     MultiShotCallbacks callbacks = {});
    Q_DISABLE_COPY_MOVE(MultiShotManager)

    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    QTableView* shots_table() const { return m_shots_table; }

    // Into event_info_box with its mark, or the console line "[<TYPE>] <message>".
    void update_event_info(const QString& message, const QString& event_type = QStringLiteral("info"));
    // Into processing_status_label, or the console line "[STATUS] <message>".
    void update_processing_status(const QString& message, const QString& color = QStringLiteral("black"));

    void show_multi_shot_update_dialog();
    void refresh_table();
    void refresh_section_filter_smart();
    void refresh_section_filter();

    // Every shot by order_number without created_date; an empty table on error.
    DataTable load_data_from_db() const;

    // Sets the non-empty values on exactly the given shots (WHERE shot_id = ?) in one transaction.
    // Returns the number of rows changed, or no value (with `error`) after a rollback. Passes the
    // own-write check first.
    std::optional<int> update_multiple_shots_in_db(const std::vector<qint64>& shot_ids, const QString& section,
                                                   const QString& color_scheme, const QString& time_of_day,
                                                   const QString& location, const QString& country, const QString& year,
                                                   QString* error = nullptr);

private:
    QString m_project_path;
    QString m_db_path;
    QPointer<QTableView> m_shots_table;
    QPointer<DetailContainerWrapper> m_detail_container;
    QPointer<QLabel> m_event_info_box;
    QPointer<QLabel> m_processing_status_label;
    MultiShotCallbacks m_callbacks;
};

std::shared_ptr<MultiShotManager> create_multi_shot_manager(const QString& project_path, const QString& db_path,
                                                            QTableView* shots_table,
                                                            DetailContainerWrapper* detail_container,
                                                            QLabel* event_info_box, QLabel* processing_status_label,
                                                            MultiShotCallbacks callbacks = {});

} // namespace shots
