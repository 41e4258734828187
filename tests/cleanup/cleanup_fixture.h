#pragma once

#include "core/base/clock.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <vector>

// Projects for the clean-up engine's tests: a real project (layout, database, placeholder takes of
// the fixture builder) with helpers to add rows and files and to read the project log back.
namespace cleanup_testing
{

// Fixture options for shots without their placeholder takes.
testing_support::ProjectFixtureOptions without_takes();

// add_take_with_file: no file is written.
constexpr int NO_FILE = -1;

class Project
{
public:
    // `shots` shots named "Shot 1", ... each with media/<id>/ holding the empty base_01.png,
    // video_01.mp4 and video_01.png and their takes rows.
    explicit Project(int shots = 0, const testing_support::ProjectFixtureOptions& options = {});
    Q_DISABLE_COPY_MOVE(Project)

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.file(relative); }
    const testing_support::TempProject& dir() const { return m_dir; }
    const std::vector<qint64>& ids() const { return m_ids; }
    qint64 id(size_t index) const { return m_ids.at(index); }

    SQLite::Database db() const;
    qint64 add_shot(const std::optional<QString>& name) const;
    void add_take(const QString& take_id, qint64 shot_id, const std::optional<QString>& take_type,
                  const std::optional<QString>& file_path) const;
    void add_asset(const std::optional<QString>& name, const QString& asset_type, const QString& file_path) const;
    // A take row with its file of `bytes` bytes (NO_FILE: none) at media/<shot>/<name>; returns the
    // stored (relative) path.
    QString add_take_with_file(qint64 shot_id, const QString& take_id, const char* take_type, const QString& name,
                               int bytes) const;
    // Many takes rows at once (ids "<prefix><n>", files media/<shot>/<name>, all empty), in one
    // transaction.
    void add_empty_takes(qint64 shot_id, const QString& prefix, const char* take_type, const QStringList& names) const;
    bool has_take(const QString& take_id) const;
    int take_count() const;

    // Files: `bytes` of content (0 for an empty placeholder), or a real PNG image.
    void write(const QString& relative, int bytes = 0) const;
    void write_png(const QString& relative) const;
    bool exists(const QString& relative) const { return m_dir.exists(relative); }
    qint64 size(const QString& relative) const;

    // The project log's lines, and whether one of them contains `fragment`.
    QStringList log_lines() const;
    bool logged(const QString& fragment) const;
    int count_logged(const QString& fragment) const;

private:
    testing_support::TempProject m_dir;
    std::vector<qint64> m_ids;
};

// Keeps a file from being deleted while it lives (an immutable file flag, or, without the right to
// set it, a read-only folder); false from active() when neither could be set.
class UndeletableFile final
{
public:
    explicit UndeletableFile(const QString& path);
    ~UndeletableFile();
    Q_DISABLE_COPY_MOVE(UndeletableFile)

    bool active() const { return m_immutable || m_read_only_folder; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_read_only_folder = false;
};

// Fixes the clock for the lifetime of the guard.
class FixedClock final
{
public:
    explicit FixedClock(core::clock::TimePoint t) { core::clock::set_fixed_now(t); }
    ~FixedClock() { core::clock::set_fixed_now(std::nullopt); }
    Q_DISABLE_COPY_MOVE(FixedClock)
};

} // namespace cleanup_testing
