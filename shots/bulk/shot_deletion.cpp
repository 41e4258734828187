#include "shots/bulk/shot_deletion.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"
#include "core/store/shot_store.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "core/base/integer_text.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots
{

namespace
{

// The shot a selected row names: its id when the row has one, else the one shot its name (or the
// integer it reads as) names.
core::ShotLookup find_selected(SQLite::Database& db, const SelectedShot& shot)
{
    if (shot.shot_id) {
        core::ShotLookup lookup;
        if (std::optional<core::Shot> found = core::find_shot(db, *shot.shot_id)) {
            lookup.status = core::ShotLookup::Status::Found;
            lookup.shot = std::move(*found);
        }
        return lookup;
    }
    return core::resolve_shot_name_or_id(db, shot.shot_name, core::parse_integer_text);
}

// Removes media/<shot_id>/ of a deleted shot; the path is built from the id alone, and the
// removal never follows a symbolic link out of media/.
bool remove_media_folder(const QString& project_path, qint64 shot_id, QString* error)
{
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    const QString folder = QDir(media).filePath(QString::number(shot_id));
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    if (!QFileInfo(media).isDir() || !core::is_inside(project_path, media)) {
        *error = QStringLiteral("the media folder lies outside the project: %1").arg(media);
        return false;
    }
    if (info.isSymLink() || !info.isDir()) {
        // A link (or a stray file) in place of the folder: remove the entry itself, never its target.
        if (!QFile::remove(folder)) {
            *error = QStringLiteral("cannot remove %1").arg(folder);
            return false;
        }
        return true;
    }
    return core::remove_tree_no_follow(folder, error);
}

} // namespace

DeletionResult delete_selected_shots(const QString& project_path, const QString& db_path,
                                     const std::vector<SelectedShot>& shots)
{
    DeletionResult result;
    QString error;
    auto db = core::open_for_writing(project_path, db_path, &error);
    if (!db) {
        result.error = error;
        return result;
    }
    std::vector<qint64> ids;
    QStringList names;
    try {
        // The write lock is taken up front: a database held by another writer fails the run once
        // (after the busy wait) instead of once per shot.
        core::ImmediateTransaction transaction(*db);
        for (const SelectedShot& shot : shots) {
            const QString identifier = shot.shot_name;
            try {
                const core::ShotLookup found = find_selected(*db, shot);
                if (found.status == core::ShotLookup::Status::NotFound) {
                    core::console(QStringLiteral("Shot %1 not found, skipping").arg(identifier));
                    result.failures << QStringLiteral("%1: not found").arg(identifier);
                    continue;
                }
                if (found.status == core::ShotLookup::Status::Ambiguous) {
                    core::console(QStringLiteral("Shot %1 skipped: %2").arg(identifier, found.error));
                    result.failures << QStringLiteral("%1: %2").arg(identifier, found.error);
                    continue;
                }
                // One savepoint per shot: a shot that fails part-way leaves no register row behind.
                core::Savepoint savepoint(*db, "delete_one_shot");
                core::record_deleted_shot(*db, found.shot.shot_id, found.shot.shot_name, core::clock::utc_iso_micros());
                core::delete_shot_rows(*db, found.shot.shot_id);
                savepoint.release();
                ids.push_back(found.shot.shot_id);
                names << identifier;
            } catch (const std::exception& e) {
                const QString text = core::error_text(e);
                core::console(QStringLiteral("Error deleting shot %1: %2").arg(identifier, text));
                result.failures << QStringLiteral("%1: %2").arg(identifier, text);
                // Some failures (a full disk, an I/O error, a trigger's RAISE(ROLLBACK)) end the whole
                // transaction: the earlier shots are back, and going on would delete the later ones
                // one by one outside any transaction. The run fails as a whole instead.
                if (!core::transaction_is_open(*db)) {
                    throw std::runtime_error(e.what());
                }
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        result = DeletionResult{};
        result.error = core::error_text(e);
        return result;
    }
    db.reset();

    // The rows are gone for good: only now do their media folders go.
    for (size_t i = 0; i < ids.size(); ++i) {
        QString folder_error;
        if (!remove_media_folder(project_path, ids[i], &folder_error)) {
            core::console(QStringLiteral("Error deleting shot %1: %2").arg(names[qsizetype(i)], folder_error));
            result.failures
                << QStringLiteral("%1: media folder not removed (%2)").arg(names[qsizetype(i)], folder_error);
        }
    }
    result.success = true;
    result.deleted_count = int(ids.size());
    result.deleted_ids = ids;
    result.deleted_names = names;
    return result;
}

DeletionResult delete_selected_shots(const QString& project_path, const QString& db_path,
                                     const QStringList& identifiers)
{
    std::vector<SelectedShot> shots;
    shots.reserve(size_t(identifiers.size()));
    for (const QString& identifier : identifiers) {
        shots.push_back(SelectedShot{std::nullopt, identifier});
    }
    return delete_selected_shots(project_path, db_path, shots);
}

QString get_deletion_details(const QString& project_path, const QString& db_path, const QString& shot_name)
{
    const auto failure = [&shot_name](const QString& error) {
        return QStringLiteral("Error getting deletion details for '%1': %2").arg(shot_name, error);
    };
    QString error;
    auto db = core::try_open_reader(db_path, &error);
    if (!db) {
        return failure(error);
    }
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    qint64 takes_count = 0;
    QString folder;
    try {
        takes_count = core::count_takes_of_shots_named(*db, shot_name);
        // The folder of the one shot of that name (media/<shot_id>/).
        const core::ShotLookup lookup = core::resolve_shot_name(*db, shot_name);
        if (lookup.found()) {
            folder = QDir(media).filePath(QString::number(lookup.shot.shot_id));
        }
    } catch (const std::exception& e) {
        return failure(core::error_text(e));
    }
    db.reset();
    if (folder.isEmpty()) {
        // The older layout named folders after their shot; a name that leaves media/ names nothing.
        folder = core::resolve_inside(media, shot_name);
    }
    const bool exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    const qsizetype files =
        exists ? QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size()
               : 0;
    const QString shown = exists ? QDir::toNativeSeparators(QDir(project_path).relativeFilePath(folder))
                                 : QStringLiteral("Does not exist");
    return QStringLiteral("Shot '%1' deletion details:\n"
                          "- Shot record from database: 1 entry\n"
                          "- Associated takes: %2 entries\n"
                          "- Media files: ~%3 files\n"
                          "- Media folder: %4")
        .arg(shot_name, QString::number(takes_count), QString::number(files), shown);
}

void delete_shots(QWidget* page, const QString& project_path, const QString& db_path, QAbstractItemView* shots_table,
                  const PageHooks& hooks)
{
    const auto event = [&hooks](const QString& message, const QString& type) {
        if (hooks.update_event_info) {
            hooks.update_event_info(message, type);
        }
    };
    try {
        if (!shots_table || table_selected_rows(shots_table).empty()) {
            core::dialogs::warning(page, QStringLiteral("No Selection"),
                                   QStringLiteral("Please select shots to delete."));
            return;
        }
        const std::vector<SelectedShot> shots = selected_shots(shots_table);
        QString text = QStringLiteral("⚠️ WARNING: This action cannot be undone!\n\n"
                                      "⚠️ All selected shots and their media files will be permanently deleted!\n"
                                      "⚠️ Database entries for these shots will also be removed!\n\n"
                                      "Selected Shots to Delete:\n");
        QStringList listed;
        for (const SelectedShot& shot : shots) {
            text += QString(QStringLiteral("- ") + shot.shot_name + QLatin1Char('\n'));
            listed << shot.shot_name;
        }

        core::dialogs::OwnedMessageBox box(QMessageBox::Warning, QStringLiteral("Delete Shots Confirmation"), QString(),
                                           QMessageBox::NoButton, page);
        // Names are free text: shown as typed, never read as markup.
        box->setTextFormat(Qt::PlainText);
        box->setText(text);
        auto* delete_button = new QPushButton(QStringLiteral("Delete"));
        delete_button->setStyleSheet(QStringLiteral("background-color: #F44336; color: white;"));
        box->addButton(delete_button, QMessageBox::AcceptRole);
        box->addButton(new QPushButton(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        if (!core::dialogs::run_message_box(box)) {
            return; // the page went while the box was open
        }
        if (box->clickedButton() != delete_button) {
            event(QStringLiteral("❌ Shot deletion cancelled by user"), QStringLiteral("info"));
            return;
        }

        event(QStringLiteral("📤 Deleting shots..."), QStringLiteral("processing"));
        const DeletionResult result = delete_selected_shots(project_path, db_path, shots);
        if (!result.success) {
            core::dialogs::critical(page, QStringLiteral("Delete Failed"),
                                    QString(QStringLiteral("Error deleting shots: ") + result.error));
            event(QString(QStringLiteral("❌ Error deleting shots: ") + result.error), QStringLiteral("error"));
            return;
        }
        if (hooks.load_initial_data) {
            hooks.load_initial_data();
        }
        event(QStringLiteral("✅ Successfully deleted %1 shots: %2")
                  .arg(QString::number(result.deleted_count), result.deleted_names.join(QStringLiteral(", "))),
              QStringLiteral("success"));
        QString done = QStringLiteral("Successfully deleted %1 shots!").arg(result.deleted_count);
        if (!result.failures.isEmpty()) {
            done += QString(QStringLiteral("\n\nNot everything could be deleted:\n- ") +
                            result.failures.join(QStringLiteral("\n- ")));
        }
        core::dialogs::information(nullptr, QStringLiteral("Delete Complete"), done);
    } catch (const std::exception& e) {
        core::dialogs::critical(page, QStringLiteral("Error"),
                                QString(QStringLiteral("Error deleting shots: ") + core::error_text(e)));
    }
}

} // namespace shots
