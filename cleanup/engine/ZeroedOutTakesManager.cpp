/*
 * Sets up the engine and holds the small parts its analyses and removals share: two tests of a
 * single file, the hand-over to the thumbnail analyzer, and the ways to open the project database.
 * One write gate is created here and handed to both the analyzer and the log, so closing it once
 * reaches them all. The file tests turn an exception into a log line and the answer false, whereas
 * the database openers leave failures to their callers.
 */
#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "cleanup/engine/media_tree.h"
#include "core/media/image_files.h"
#include "core/store/write_access.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace cleanup
{

// Members are initialised in the order of their declaration in the class, so m_project_path and
// m_writes must stay declared before the members built from them.
ZeroedOutTakesManager::ZeroedOutTakesManager(const QString& project_path, std::optional<int> busy_timeout_ms)
    : m_project_path(QDir::cleanPath(QFileInfo(project_path).absoluteFilePath())),
      m_db_path(core::project_db_path(m_project_path)), m_busy_timeout_ms(busy_timeout_ms),
      m_writes(std::make_shared<WriteGate>()), m_thumbnail_analyzer(project_path, m_writes),
      m_logger(m_project_path, QLatin1String(LOGGER_NAME), m_writes)
{
}

void ZeroedOutTakesManager::stop_writes() const
{
    m_writes->close();
}

bool ZeroedOutTakesManager::writes_stopped() const
{
    return m_writes->is_closed();
}

QString ZeroedOutTakesManager::media_path() const
{
    return QDir(m_project_path).filePath(QStringLiteral("media"));
}

bool ZeroedOutTakesManager::is_zeroed_out_file(const QString& file_path) const
{
    try {
        // A missing file and one with content both answer false, and neither is logged.
        return tree::file_state(tree::to_path(file_path)) == tree::FileState::Empty;
    } catch (const std::exception& e) {
        m_logger.error(QStringLiteral("Error checking zeroed-out status for ") + file_path + QStringLiteral(": ") +
                       error_text(e));
        return false;
    }
}

bool ZeroedOutTakesManager::is_valid_image_file(const QString& file_path) const
{
    QString error;
    try {
        // A file whose status cannot be read is a failure of the test, not a missing file.
        tree::exists(tree::to_path(file_path));
    } catch (const std::exception& e) {
        error = error_text(e);
    }
    // The image test is skipped when the status could not be read, which keeps the first error
    // text. An invalid image alone logs nothing; only a filled error text does.
    const bool valid = error.isEmpty() && core::is_valid_image_file(file_path, &error);
    if (!error.isEmpty()) {
        m_logger.error(QStringLiteral("Error checking image file validity for ") + file_path + QStringLiteral(": ") +
                       error);
    }
    return valid;
}

ThumbnailAnalysis ZeroedOutTakesManager::analyze_thumbnail_files(const core::CancelCheck& cancelled) const
{
    return m_thumbnail_analyzer.analyze_thumbnail_files(cancelled);
}

core::Connection ZeroedOutTakesManager::open_for_removal() const
{
    auto db = core::open_for_writing_or_throw(m_project_path, m_db_path);
    if (m_busy_timeout_ms) {
        core::set_busy_timeout(*db, *m_busy_timeout_ms); // else the connection keeps core::DB_BUSY_TIMEOUT
    }
    return db;
}

core::Connection ZeroedOutTakesManager::open_for_reading() const
{
    return core::open_reader(m_db_path);
}

} // namespace cleanup
