#pragma once

#include "core/base/cancel_check.h"
#include "core/base/file_stamp.h"
#include "core/base/json_file.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A cache kept in one JSON file: an object whose members are the entries (name the key, value any
// JSON), in the order of first insertion. The media caches are built on it: the metadata cache and
// its failure record (metadata/MetadataCacheManager.h), the image size cache and the video
// metadata cache.
//
// One store per file in the process: open() hands every caller of the same file the same store,
// so two pages never overwrite each other's saves. The file is read when the store is opened, and
// read again whenever it has changed or gone since the store last read or wrote it (a Clear Cache
// that deletes the file empties the store). A file that cannot be read, is not JSON (an empty file
// and a byte-order mark included) or holds no object is reported through `report`, its store starts
// empty and the next save replaces it (keeping the old bytes as "<file>.bak" first when asked).
// Saves are atomic (temporary file, then rename) and write the whole object in the common written
// form (pure ASCII, the given indent, no final line break).
//
// The size bound follows the owner's rule, applied by put():
//   LeastRecentlyUsedBlock  when the count reaches max_entries, the least recently used
//                           max(minimum_block, count / block_divisor) entries go in one block;
//                           entries read from the file count as used when they were read, in
//                           the file's order; access times are kept in memory only
//   FirstInserted           while the count exceeds max_entries, the entry inserted first goes
//
//     JsonCacheOptions options;
//     options.eviction = JsonCacheOptions::Eviction::FirstInserted;
//     options.max_entries = 100;
//     options.load_warning = QStringLiteral("Error reading cache: ");
//     const auto store = JsonCacheStore::open(project + "/data/video_metadata_cache.json", options);
//     if (std::optional<core::Json> hit = store->get(key)) { ... }
//     store->put(key, record);
//     QString error;
//     if (!store->save(&error)) { ... }
//
// Thread-safe: one mutex guards the entries and is held only for map work. An entry's key and
// value never change once stored (a store replaces them whole): a save takes a pointer to each
// under the mutex into a list allocated before the mutex is taken (under a millisecond for 100,000
// entries; what leaves the store meanwhile is kept until the save ends), then builds the text and
// writes the file outside it, one save at a time, so a lookup never waits for a file write nor for
// the allocator. A save's cost is linear in the entry count; save_when_due() keeps the cost of
// many stores linear in their number too.
//
// A save of background work takes the work's cancel check: it asks it as it takes its turn to
// write, while it builds the text and before the file is replaced, and a save cancelled at any of
// these points leaves the file as it was (Unchanged). So once its owner has cancelled the work, a
// save of the owner's own that waits for the file writes next, and no save of that work writes
// after it (the owner's last write comes before the project's lock goes).
namespace storyboard
{

// When a lookup that read a file stores the answer in its cache file: at once, or with a later
// save that writes the answers of many lookups together.
enum class CacheWrite {
    Now,
    Deferred,
};

struct JsonCacheOptions
{
    enum class Eviction {
        None,
        LeastRecentlyUsedBlock,
        FirstInserted,
    };

    Eviction eviction = Eviction::None;
    int max_entries = 0; // no bound at 0
    int minimum_block = 50;
    int block_divisor = 5;
    // Before the first save replaces a file that could not be read, copy it to "<file>.bak".
    bool backup_unreadable = false;
    int indent = 2;
    // Load failures reach `report` as load_warning followed by the error; the console by default.
    QString load_warning = QStringLiteral("Warning: Could not load cache: ");
    std::function<void(const QString&)> report;
};

class JsonCacheStore final
{
public:
    // The process's store of `file_path` (the same store for every spelling of the path that leads
    // to one file). The options of the first opener hold for as long as the store lives.
    static std::shared_ptr<JsonCacheStore> open(const QString& file_path, const JsonCacheOptions& options);

    ~JsonCacheStore();
    Q_DISABLE_COPY_MOVE(JsonCacheStore)

    QString file_path() const { return m_file_path; }

    // The entry's value, marking it used.
    std::optional<core::Json> get(const QString& key);
    bool contains(const QString& key);
    // Stores the value (a present key keeps its place), applies the size bound and returns the
    // entry count after it.
    int put(const QString& key, const core::Json& value);
    // Removes every entry for which `remove` answers true; returns how many went.
    int remove_if(const std::function<bool(const QString& key, const core::Json& value)>& remove);
    int size();
    // The entries in the file's order.
    std::vector<std::pair<QString, core::Json>> entries();

    // Writes the whole store to its file; false with `error` when the file was left as it was by a
    // failure (a cancelled save is none).
    bool save(QString* error = nullptr, const core::CancelCheck& cancelled = {});
    // Writes the file only when it lacks at least `min_changes` changes (Unchanged otherwise);
    // never reads a file that no operation has read yet.
    core::JsonUpdate save_changes(int min_changes = 1, QString* error = nullptr,
                                  const core::CancelCheck& cancelled = {});
    // Writes the file only when at least max(min_changes, (entries - free_entries) / size_divisor)
    // changes (rounded up) were made since it last matched the store (stores, removals, and the
    // entries the size bound dropped): with divisor 2, between two saves come at least half as
    // many changes as the second writes entries past the free ones, so the saves of any run of
    // stores write at most a few entries per store. Unchanged otherwise.
    core::JsonUpdate save_when_due(int min_changes, int size_divisor, int free_entries = 0, QString* error = nullptr,
                                   const core::CancelCheck& cancelled = {});
    // Writes the file only when it still holds entries that the size bound dropped since it last
    // matched the store (Unchanged otherwise): an eviction reaches the file with the next call,
    // whatever the batches of save_when_due() wait for.
    core::JsonUpdate save_evictions(QString* error = nullptr, const core::CancelCheck& cancelled = {});
    // Whether the file still holds entries that the size bound dropped.
    bool evictions_unsaved();
    // The changes the file lacks: the stores and removals since it last matched the store, and one
    // more while it is missing or unreadable (the entries the size bound dropped not counted).
    int unsaved_changes();

private:
    struct Member
    {
        QString key;
        core::Json value;
    };
    struct Entry
    {
        std::shared_ptr<const Member> member; // none: a hole left by a removal
        quint64 used = 0;                     // access sequence number
    };

    JsonCacheStore(QString file_path, JsonCacheOptions options);

    // When a write goes ahead: always (min_changes 0), or once the file lacks at least
    // max(min_changes, (entries - free_entries) / size_divisor) changes. A batch counts the
    // changes made (stores, removals, evictions); otherwise a missing or unreadable file counts as
    // one more change and evictions do not count. With `evictions`, only while the file holds
    // entries the size bound dropped.
    struct WriteRule
    {
        int min_changes = 0;
        int size_divisor = 0;
        int free_entries = 0;
        bool batch = false;
        bool evictions = false;
    };

    core::JsonUpdate write(const WriteRule& rule, QString* error, const core::CancelCheck& cancelled = {});
    // The file's text from the snapshot; no value once `cancelled` answers true.
    std::optional<std::string> text_of(const std::vector<const Member*>& snapshot,
                                       const core::CancelCheck& cancelled) const;
    // Whether a write by the rule would go ahead now; reads the file first if it changed.
    bool write_due(const WriteRule& rule);
    bool write_due_locked(const WriteRule& rule) const;
    // These run with m_mutex held; a load failure text goes to `failure`.
    void refresh_locked(QString* failure);
    void load_locked(QString* failure);
    void insert_locked(std::shared_ptr<const Member> member);
    void erase_locked(qsizetype position);
    // A member that leaves the store lives on while a save may be reading it.
    void retire_locked(std::shared_ptr<const Member> member);
    // Closes the holes once they make up half of m_order.
    void compact_locked();
    void evict_locked();
    quint64 unsaved_locked() const;
    void report(const QString& failure) const;

    const QString m_file_path;
    const JsonCacheOptions m_options;

    QMutex m_mutex; // the entries, the order and what is known of the file
    // The entries in the file's order, side by side in memory so that a save's pass over them is
    // quick; a removal leaves a hole, closed in bulk (compact_locked).
    std::vector<Entry> m_order;
    qsizetype m_holes = 0;
    qsizetype m_first = 0;               // every position before it is a hole
    QHash<QString, qsizetype> m_entries; // key to position in m_order
    quint64 m_use_counter = 0;
    quint64 m_changes = 0;         // stores and removals since the store was built
    quint64 m_saved_changes = 0;   // m_changes when the file last matched the entries
    quint64 m_evictions = 0;       // entries the size bound dropped since the store was built
    quint64 m_saved_evictions = 0; // m_evictions when the file last matched the entries
    // The entry count, readable without the mutex: a save sizes its list by it before locking.
    std::atomic<qsizetype> m_size_hint{0};
    core::FileStamp m_file_seen;
    bool m_loaded = false;
    bool m_file_unreadable = false;
    int m_saves_running = 0;
    std::vector<std::shared_ptr<const Member>> m_retired; // members left while a save ran

    QMutex m_write_mutex; // one file write at a time; never taken while m_mutex is held
};

} // namespace storyboard
