#pragma once

#include "shots/bulk/bulk_common.h"

#include <QString>
#include <QStringList>

#include <vector>

class QAbstractItemView;
class QWidget;

// Confirmed deletion of shots: their rows, their takes, their media folders and a register row
// each in deleted_shots, in one transaction. GUI thread.
namespace shots
{

struct DeletionResult
{
    bool success = false;
    int deleted_count = 0;
    QString error;                   // empty on success
    std::vector<qint64> deleted_ids; // the shots the committed run removed
    QStringList deleted_names;       // their stored names, same order
    QStringList failures;            // one text per shot that was skipped or failed
};

// Deletes exactly the given shots: a shot with an id by its id, one without by its name (the
// first shot bearing it) or, when the name is the text of an integer, by that id. One savepoint
// per shot; the media folders of the deleted shots go after the commit. Passes the own-write
// check first. Never throws.
DeletionResult delete_selected_shots(const QString& project_path, const QString& db_path,
                                     const std::vector<SelectedShot>& shots);
// The same for plain identifiers (a shot name or a shot id as text).
DeletionResult delete_selected_shots(const QString& project_path, const QString& db_path,
                                     const QStringList& identifiers);

// The five-line summary of what deleting the shot named `shot_name` removes; read-only.
QString get_deletion_details(const QString& project_path, const QString& db_path, const QString& shot_name);

// The "Delete Shots" button: warns without a selection, confirms with the list of names, runs the
// deletion of the selected rows' shots, reports and reloads the table through `hooks`.
void delete_shots(QWidget* page, const QString& project_path, const QString& db_path, QAbstractItemView* shots_table,
                  const PageHooks& hooks);

} // namespace shots
