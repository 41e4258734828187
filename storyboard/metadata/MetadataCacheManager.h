#pragma once

#include "core/base/cancel_check.h"
#include "core/base/delay.h"
#include "core/base/file_stamp.h"
#include "core/base/json_file.h"
#include "storyboard/metadata/MediaMetadata.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// The persistent memory of the metadata loader for one project: the media metadata records the
// extractor produced, in <project>/data/metadata_cache.json, and the failure record of files whose
// extraction failed, in <project>/data/failed_metadata_cache.json.
//
// Keys name the file as passed, its kind and its version:
//   "<path>_<class>_<stem>_<modification time>"   /p/media/12/base_01.png_base_image_base_01_2024-05-01T12:34:56Z
//   "<path>_unknown_no_mtime"                      when the file is missing or its status unreadable
// so a replaced file is never answered with the record of the one it replaced.
//
// For an hour after a recorded failure, get() answers nothing for that file even when a record is
// cached; failures older than a day go at cleanup_old_failed_entries(). The cache holds at most
// max_entries records: the store that reaches the bound drops the least recently used fifth (at
// least 50) in one block. The program's bound is generous (DEFAULT_MAX_ENTRIES): every media file
// of a large project fits, so a second pass over a project's files is answered from memory and
// nothing a pass has just stored is dropped by that pass.
//
// Each file is written when what it holds has changed, and the cache file in batches that grow
// with it: after a store, once it lacks at least max(SAVE_EVERY, records / SAVE_DIVISOR) changes
// (stores, and records the bound dropped). A fill from empty thus writes at 50, 100, 200, 400, ...
// records, and all its saves together write at most about twice the records it stored, where a
// save at every 50th record wrote a number growing with the square of the fill. The failure file
// is written after every recorded failure while it holds at most FAILURES_AT_ONCE of them, past
// that in batches of at least half the failures beyond those (at 51, 52, 54, 58, 66, 82, ...), and
// after a purge that removed something. A failure or a purge leaves the cache file to its own
// schedule, and a store writes the failure file only with a save of the cache file and when the
// failure file lacks something. An eviction is written apart from the batches, on a worker, once
// no record has been stored for EVICTION_WRITE_QUIET and the extractors have nothing left in flight
// (save_cache_after_eviction): a fifth of the records left the cache, and a cache at the bound
// would otherwise keep them in its file until the pages' stop wrote the whole file, on the way out
// of the program. The wait lets the records stored right after an eviction go into the same write:
// records read from the file count as used when they were read, in the file's order, so the first
// eviction after a start drops the oldest records of the file, among them many of the project's
// own, which the pages ask for again at once. Once the count is below the bound (a file read with
// more records than the bound takes a few evictions in a row), evictions come at most once per
// fifth of the bound stored, so these writes too stay a few records per record stored. At the
// pages' stop, each file is written when it lacks something.
//
// One manager per project in the process: every page's loader gets it from for_project(), so the
// image and video galleries share one memory and never overwrite each other's saves. Thread-safe:
// get() runs on the GUI thread, set() and set_failed() on the extractors' workers; a save writes the
// files outside the lock that lookups take.
namespace storyboard
{

class JsonCacheStore;

// How long no record must have been stored before an eviction is written.
inline constinit core::Delay EVICTION_WRITE_QUIET{std::chrono::milliseconds(2000)};

struct MetadataCacheStats
{
    int total_entries = 0;
    int failed_entries = 0;
    int memory_usage = 0; // total_entries * 100
};

class MetadataCacheManager final
{
public:
    static constexpr int DEFAULT_MAX_ENTRIES = 100000;
    static constexpr double FAILURE_BLOCK_SECONDS = 3600;
    static constexpr double FAILURE_KEEP_SECONDS = 86400;
    static constexpr int SAVE_EVERY = 50;  // the smallest batch of changes a store writes
    static constexpr int SAVE_DIVISOR = 2; // ... and at least this part of the records
    static constexpr int FAILURES_AT_ONCE = 50;

    // The project's one manager (by the canonical project folder), built on first use with
    // `max_entries` (the program's bound; tests ask for a smaller one before anything else opens
    // the project's cache). Later callers get the manager as it was built.
    static std::shared_ptr<MetadataCacheManager> for_project(const QString& project_path,
                                                             int max_entries = DEFAULT_MAX_ENTRIES);

    // A manager of its own over the project's two files (tests; the program uses for_project).
    explicit MetadataCacheManager(const QString& project_path, int max_entries = DEFAULT_MAX_ENTRIES);
    ~MetadataCacheManager();
    Q_DISABLE_COPY_MOVE(MetadataCacheManager)

    QString project_path() const { return m_project_path; }
    int max_entries() const { return m_max_entries; }
    QString cache_file() const { return m_cache_file; }
    QString failed_cache_file() const { return m_failed_cache_file; }

    // The record of the file's current version, unless a failure of it was recorded less than an
    // hour ago. `stamp` is the file's status when the caller has read it already.
    std::optional<MediaMetadata> get(const QString& file_path);
    std::optional<MediaMetadata> get(const QString& file_path, const core::FileStamp& stamp);

    // A worker passes its cancel check: a cancelled write leaves the file to its owner's own save
    // (JsonCacheStore.h); the record is kept in memory either way.
    void set(const QString& file_path, const MediaMetadata& metadata);
    void set(const QString& file_path, const MediaMetadata& metadata, const core::FileStamp& stamp,
             const core::CancelCheck& cancelled = {});

    void set_failed(const QString& file_path, const QString& error);
    void set_failed(const QString& file_path, const QString& error, const core::FileStamp& stamp,
                    const core::CancelCheck& cancelled = {});

    // Removes failure entries more than a day old (an entry without a time counts as 0).
    void cleanup_old_failed_entries();

    // Writes both files; failures are logged ("Warning: Could not save metadata cache: <error>",
    // "Warning: Could not save failed metadata cache: <error>") and never passed on.
    void save_cache();
    // Writes the cache file when it still holds records that the bound dropped, with the records
    // stored since its last write, and the failure file with it when that lacks something; the
    // same messages. An extractor calls it on a worker once it has nothing in flight and
    // eviction_write_wait() comes to zero.
    void save_cache_after_eviction(const core::CancelCheck& cancelled = {});
    // Nothing when no eviction waits for its write; otherwise how long the write should still
    // wait: what is left of EVICTION_WRITE_QUIET since the last store (zero: now).
    std::optional<std::chrono::milliseconds> eviction_write_wait() const;
    // Writes each of the two files that lacks what the manager holds (a store or removal since it
    // was last read or written, or the file missing or unreadable), with the same messages. Every
    // page's loader calls it as the page stops, so a project closes with at most one write of each
    // file whatever the number of pages.
    void save_cache_if_changed();

    MetadataCacheStats get_cache_stats();

    QString generate_cache_key(const QString& file_path) const;
    static QString generate_cache_key(const QString& file_path, const core::FileStamp& stamp);
    // "base_image", "video_workflow", "image", "video_file", "video" or "unknown".
    static QString determine_file_type(const QString& file_path);

private:
    void save_failed_cache();
    // After a write of the cache file was attempted: its failure logged, and the failure file
    // written when it lacks something, since the two files go together.
    void after_cache_write(core::JsonUpdate written, const QString& error, const core::CancelCheck& cancelled);

    const QString m_project_path;
    const int m_max_entries;
    const QString m_cache_file;
    const QString m_failed_cache_file;
    std::shared_ptr<JsonCacheStore> m_cache;
    std::shared_ptr<JsonCacheStore> m_failed_cache;
    std::atomic<std::chrono::steady_clock::rep> m_last_store{0}; // steady clock, at the last set()
};

} // namespace storyboard
