#include "shots/bulk/shot_deletion.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include "core/base/integer_text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <stdexcept>

namespace shots
{

namespace
{

struct FoundShot
{
    qint64 shot_id = 0;
    QString stored_name;
};

std::optional<FoundShot> find_by_id(SQLite::Database& db, qint64 shot_id)
{
    SQLite::Statement query(db, "SELECT shot_id, shot_name FROM shots WHERE shot_id = ?");
    query.bind(1, static_cast<int64_t>(shot_id));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return FoundShot{query.getColumn(0).getInt64(), core::column_text(query.getColumn(1))};
}

std::optional<FoundShot> find_by_name(SQLite::Database& db, const QString& identifier)
{
    SQLite::Statement query(db, "SELECT shot_id, shot_name FROM shots WHERE shot_name = ?");
    core::bind_text(query, 1, identifier);
    if (query.executeStep()) {
        return FoundShot{query.getColumn(0).getInt64(), core::column_text(query.getColumn(1))};
    }
    if (const auto id = core::parse_integer_text(identifier)) {
        return find_by_id(db, *id);
    }
    return std::nullopt;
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
    if (!core::check_own_write(project_path, &error)) {
        result.error = error;
        return result;
    }
    auto db = core::open_database(db_path, core::DbOpen::ReadWrite, &error);
    if (!db) {
        result.error = error;
        return result;
    }
    std::vector<qint64> ids;
    QStringList names;
    try {
        // The write lock is taken up front: a database held by another writer fails the run once
        // (after the busy wait) instead of once per shot.
        db->exec("BEGIN IMMEDIATE TRANSACTION");
        for (const SelectedShot& shot : shots) {
            const QString identifier = shot.shot_name;
            try {
                const auto found = shot.shot_id ? find_by_id(*db, *shot.shot_id) : find_by_name(*db, identifier);
                if (!found) {
                    core::console(QStringLiteral("Shot %1 not found, skipping").arg(identifier));
                    result.failures << QStringLiteral("%1: not found").arg(identifier);
                    continue;
                }
                // One savepoint per shot: a shot that fails part-way leaves no register row behind.
                db->exec("SAVEPOINT delete_one_shot");
                try {
                    // Fresh statements per shot: a statement that failed for one shot is not reused.
                    SQLite::Statement register_row(
                        *db, "INSERT INTO deleted_shots (old_shot_id, shot_name, created_date) VALUES (?, ?, ?)");
                    register_row.bind(1, static_cast<int64_t>(found->shot_id));
                    core::bind_text(register_row, 2, found->stored_name);
                    core::bind_text(register_row, 3, core::clock::utc_iso_micros());
                    register_row.exec();
                    SQLite::Statement delete_takes(*db, "DELETE FROM takes WHERE shot_id = ?");
                    delete_takes.bind(1, static_cast<int64_t>(found->shot_id));
                    delete_takes.exec();
                    SQLite::Statement delete_shot(*db, "DELETE FROM shots WHERE shot_id = ?");
                    delete_shot.bind(1, static_cast<int64_t>(found->shot_id));
                    delete_shot.exec();
                    db->exec("RELEASE SAVEPOINT delete_one_shot");
                } catch (...) {
                    // Only while the transaction still stands: otherwise the savepoint went with it.
                    if (sqlite3_get_autocommit(db->getHandle()) == 0) {
                        db->exec("ROLLBACK TO SAVEPOINT delete_one_shot");
                        db->exec("RELEASE SAVEPOINT delete_one_shot");
                    }
                    throw;
                }
                ids.push_back(found->shot_id);
                names << identifier;
            } catch (const std::exception& e) {
                const QString text = QString::fromUtf8(e.what());
                core::console(QStringLiteral("Error deleting shot %1: %2").arg(identifier, text));
                result.failures << QStringLiteral("%1: %2").arg(identifier, text);
                // Some failures (a full disk, an I/O error, a trigger's RAISE(ROLLBACK)) end the whole
                // transaction: the earlier shots are back, and going on would delete the later ones
                // one by one outside any transaction. The run fails as a whole instead.
                if (sqlite3_get_autocommit(db->getHandle()) != 0) {
                    throw std::runtime_error(e.what());
                }
            }
        }
        db->exec("COMMIT");
    } catch (const std::exception& e) {
        try {
            db->exec("ROLLBACK");
        } catch (...) {
        }
        result = DeletionResult{};
        result.error = QString::fromUtf8(e.what());
        return result;
    }
    db.reset();

    // The rows are gone for good: only now do their media folders go.
    for (size_t i = 0; i < ids.size(); ++i) {
        QString folder_error;
        if (!remove_media_folder(project_path, ids[i], &folder_error)) {
            core::console(QStringLiteral("Error deleting shot %1: %2").arg(names[qsizetype(i)], folder_error));
            result.failures << QStringLiteral("%1: media folder not removed (%2)").arg(names[qsizetype(i)], folder_error);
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
    auto db = core::open_database(db_path, core::DbOpen::ReadOnly, &error);
    if (!db) {
        return failure(error);
    }
    qint64 takes_count = 0;
    try {
        SQLite::Statement count(*db, "SELECT COUNT(*) FROM takes t JOIN shots s ON t.shot_id = s.shot_id "
                                     "WHERE s.shot_name = ?");
        core::bind_text(count, 1, shot_name);
        count.executeStep();
        takes_count = count.getColumn(0).getInt64();
    } catch (const std::exception& e) {
        return failure(QString::fromUtf8(e.what()));
    }
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    QString folder;
    try {
        SQLite::Statement id(*db, "SELECT shot_id FROM shots WHERE shot_name = ?");
        core::bind_text(id, 1, shot_name);
        if (id.executeStep()) {
            folder = QDir(media).filePath(QString::number(id.getColumn(0).getInt64()));
        }
    } catch (const std::exception&) {
        folder.clear();
    }
    db.reset();
    if (folder.isEmpty()) {
        // The older layout named folders after their shot; a name that leaves media/ names nothing.
        folder = core::resolve_inside(media, shot_name);
    }
    const bool exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    const qsizetype files = exists ? QDir(folder)
                                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                                         .size()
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

void delete_shots(QWidget* page, const QString& project_path, const QString& db_path, QTableWidget* shots_table,
                  const PageHooks& hooks)
{
    const auto event = [&hooks](const QString& message, const QString& type) {
        if (hooks.update_event_info) {
            hooks.update_event_info(message, type);
        }
    };
    try {
        if (!shots_table || shots_table->selectedItems().isEmpty()) {
            core::dialogs::warning(page, QStringLiteral("No Selection"), QStringLiteral("Please select shots to delete."));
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

        QMessageBox box(page);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Delete Shots Confirmation"));
        // Names are free text: shown as typed, never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        auto* delete_button = new QPushButton(QStringLiteral("Delete"));
        delete_button->setStyleSheet(QStringLiteral("background-color: #F44336; color: white;"));
        box.addButton(delete_button, QMessageBox::AcceptRole);
        box.addButton(new QPushButton(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        core::dialogs::run_message_box(box);
        if (box.clickedButton() != delete_button) {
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
                                QString(QStringLiteral("Error deleting shots: ") + QString::fromUtf8(e.what())));
    }
}

} // namespace shots
