/*
 * Serves cache entries from memory and syncs them with one JSON file in both directions. Lookups
 * and edits lock m_mutex, let refresh_locked() pull in a file that changed on disk, work on the
 * entry list and its key index, and hand a load failure to report() after unlocking. The four save
 * methods differ only in the WriteRule they give to write(), which takes m_write_mutex first and
 * m_mutex for two short spells, before and after the slow work. What the file lacks is the
 * distance between m_changes and m_evictions and their saved counterparts, so an edit must advance
 * the right counter.
 */
#include "storyboard/metadata/JsonCacheStore.h"

#include "core/base/console.h"
#include "core/base/safe_paths.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <utility>

namespace storyboard
{
namespace
{

// Held both to find or add a store and to drop an expired one, so two openers of one file cannot
// each build a store.
QMutex g_registry_mutex;
// The weak pointers let a store die with its last user; the registry alone keeps none alive.
QHash<QString, std::weak_ptr<JsonCacheStore>>& registry()
{
    static QHash<QString, std::weak_ptr<JsonCacheStore>> stores;
    return stores;
}

} // namespace

// Canonicalizes the path before locking, which keeps the file system work outside the registry
// mutex. When a store already exists, `options` is ignored.
std::shared_ptr<JsonCacheStore> JsonCacheStore::open(const QString& file_path, const JsonCacheOptions& options)
{
    const QString key = core::canonical_path(file_path);
    QMutexLocker lock(&g_registry_mutex);
    if (const std::shared_ptr<JsonCacheStore> existing = registry().value(key).lock()) {
        return existing;
    }
    // The constructor is private, so std::make_shared could not reach it. Nothing is read here:
    // the first operation that needs the entries loads the file.
    std::shared_ptr<JsonCacheStore> store(new JsonCacheStore(file_path, options));
    registry().insert(key, store);
    return store;
}

JsonCacheStore::JsonCacheStore(QString file_path, JsonCacheOptions options)
    : m_file_path(std::move(file_path)), m_options(std::move(options))
{
}

// The registry's weak pointer has already expired when this runs, so open() may put a new store
// under the same key before the lock below is taken. As the destructor takes g_registry_mutex, the
// last reference must not be dropped by code that holds it.
JsonCacheStore::~JsonCacheStore()
{
    QMutexLocker lock(&g_registry_mutex);
    // A store opened again meanwhile has taken the slot; only an expired entry is ours to drop.
    const QString key = core::canonical_path(m_file_path);
    const auto it = registry().constFind(key);
    if (it != registry().constEnd() && it->expired()) {
        registry().erase(it);
    }
}

// Call it with m_mutex released: the owner's callback may use this store again, and the mutex is
// not recursive. An empty text means no failure, so callers need not test for one.
void JsonCacheStore::report(const QString& failure) const
{
    if (failure.isEmpty()) {
        return;
    }
    const QString line = m_options.load_warning + failure;
    if (m_options.report) {
        m_options.report(line);
    } else {
        core::console(line);
    }
}

// Runs at the start of an operation, at the price of one file status query once the store is
// loaded. A differing stamp, a vanished file included, replaces the entries in memory.
void JsonCacheStore::refresh_locked(QString* failure)
{
    if (!m_loaded) {
        load_locked(failure);
        return;
    }
    // While a save writes, the file is ours and is about to match the entries.
    if (m_saves_running > 0) {
        return;
    }
    if (!(core::stat_file(m_file_path) == m_file_seen)) {
        load_locked(failure);
    }
}

// Clears the members without retire_locked(). That holds because refresh_locked() never gets here
// while a save is using raw pointers to them.
void JsonCacheStore::load_locked(QString* failure)
{
    // Set before the read, so a file that fails to load is not parsed again by each operation,
    // only once its stamp changes.
    m_loaded = true;
    m_order.clear();
    m_entries.clear();
    m_holes = 0;
    m_first = 0;
    // Taken before the read: if the file changes while it is being read, the next stamp differs
    // and the file is loaded again.
    m_file_seen = core::stat_file(m_file_path);
    m_file_unreadable = false;
    // What was stored and not saved yields to what the file holds now.
    m_saved_changes = m_changes;
    m_saved_evictions = m_evictions;
    m_size_hint.store(0, std::memory_order_relaxed);
    bool missing = false;
    QString error;
    std::optional<core::Json> object = core::read_json_object(m_file_path, &error, &missing);
    if (!object) {
        m_file_unreadable = true;
        *failure = error;
        return;
    }
    if (missing) {
        return;
    }
    m_order.reserve(object->size());
    m_entries.reserve(static_cast<qsizetype>(object->size()));
    for (auto& [name, value] : object->get_ref<core::Json::object_t&>()) {
        insert_locked(std::make_shared<const Member>(Member{core::to_q(name), std::move(value)}));
    }
}

// A new key goes to the end of m_order; a present key keeps its position and gets a new member.
// Either way the entry becomes the most recently used.
void JsonCacheStore::insert_locked(std::shared_ptr<const Member> member)
{
    const auto it = m_entries.constFind(member->key);
    if (it == m_entries.constEnd()) {
        // The index entry comes first: it needs the key before the member is moved away, and the
        // size before the push is the new position.
        m_entries.insert(member->key, static_cast<qsizetype>(m_order.size()));
        m_order.push_back(Entry{std::move(member), ++m_use_counter});
        m_size_hint.store(m_entries.size(), std::memory_order_relaxed);
        return;
    }
    Entry& entry = m_order[static_cast<size_t>(it.value())];
    retire_locked(std::exchange(entry.member, std::move(member)));
    entry.used = ++m_use_counter;
}

// Leaves a hole instead of shifting the list, so the positions of other entries stay valid and
// callers can erase several in a row. Closing holes is left to the caller.
void JsonCacheStore::erase_locked(qsizetype position)
{
    Entry& entry = m_order[static_cast<size_t>(position)];
    m_entries.remove(entry.member->key);
    retire_locked(std::move(entry.member));
    entry.member.reset();
    ++m_holes;
    m_size_hint.store(m_entries.size(), std::memory_order_relaxed);
}

// Without a running save the member is released on return. Otherwise m_retired keeps it, since the
// save's snapshot holds plain pointers that own nothing.
void JsonCacheStore::retire_locked(std::shared_ptr<const Member> member)
{
    if (m_saves_running > 0) {
        m_retired.push_back(std::move(member));
    }
}

// Waiting for half spreads the cost of a pass over many removals: with 10 positions, 4 holes stay
// (8 < 10) and 5 are closed. Positions change here, so no position taken earlier may be used
// afterwards.
void JsonCacheStore::compact_locked()
{
    if (m_holes == 0 || m_holes * 2 < static_cast<qsizetype>(m_order.size())) {
        return;
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (!m_order[i].member) {
            continue;
        }
        if (i != kept) {
            m_order[kept] = std::move(m_order[i]);
            // The key is already in the index; only its position is updated, to match the move.
            // Live entries keep their relative order, which is the file's order.
            m_entries[m_order[kept].member->key] = static_cast<qsizetype>(kept);
        }
        ++kept;
    }
    m_order.resize(kept);
    m_holes = 0;
    m_first = 0;
}

// Dropped entries are counted in m_evictions and not in m_changes, so save_evictions() can tell
// them from stores and removals.
void JsonCacheStore::evict_locked()
{
    const int max = m_options.max_entries;
    if (max <= 0) {
        return;
    }
    switch (m_options.eviction) {
    case JsonCacheOptions::Eviction::None:
        return;
    case JsonCacheOptions::Eviction::FirstInserted:
        while (m_entries.size() > max) {
            // The scan ends because more than max entries are live and none lies before m_first.
            // Keeping m_first between calls avoids walking the same holes again.
            while (!m_order[static_cast<size_t>(m_first)].member) {
                ++m_first;
            }
            erase_locked(m_first);
            ++m_evictions;
        }
        compact_locked();
        return;
    case JsonCacheOptions::Eviction::LeastRecentlyUsedBlock: {
        const int count = static_cast<int>(m_entries.size());
        if (count < max || count == 0) {
            return;
        }
        // With the default 50 and 5, a count of 100 gives max(50, 20) = 50 entries to drop, and a
        // count of 1000 gives max(50, 200) = 200.
        const int block = std::max(m_options.minimum_block, count / std::max(1, m_options.block_divisor));
        // Oldest use first; equal uses cannot occur (the counter only grows), so the order is total.
        std::vector<std::pair<quint64, qsizetype>> by_use;
        by_use.reserve(static_cast<size_t>(count));
        for (size_t i = 0; i < m_order.size(); ++i) {
            if (m_order[i].member) {
                by_use.emplace_back(m_order[i].used, static_cast<qsizetype>(i));
            }
        }
        const size_t removed = std::min(static_cast<size_t>(block), by_use.size());
        // Only the oldest `removed` entries need sorting; the order of the rest does not matter.
        std::partial_sort(by_use.begin(), by_use.begin() + static_cast<std::ptrdiff_t>(removed), by_use.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < removed; ++i) {
            erase_locked(by_use[i].second);
        }
        m_evictions += removed;
        compact_locked();
        return;
    }
    }
}

// Only the pointer is taken under the lock. The shared ownership keeps the member alive, so the
// JSON value is copied after unlocking even if another thread replaces the entry.
std::optional<core::Json> JsonCacheStore::get(const QString& key)
{
    QString failure;
    std::shared_ptr<const Member> member;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        const auto it = m_entries.constFind(key);
        if (it != m_entries.constEnd()) {
            Entry& entry = m_order[static_cast<size_t>(it.value())];
            entry.used = ++m_use_counter;
            member = entry.member;
        }
    }
    report(failure);
    if (!member) {
        return std::nullopt;
    }
    return member->value;
}

// Unlike get(), this does not mark the entry used, so a check does not protect it from eviction.
bool JsonCacheStore::contains(const QString& key)
{
    QString failure;
    bool found = false;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        found = m_entries.contains(key);
    }
    report(failure);
    return found;
}

int JsonCacheStore::put(const QString& key, const core::Json& value)
{
    // Copied before the lock is taken.
    std::shared_ptr<const Member> member = std::make_shared<const Member>(Member{key, value});
    QString failure;
    int count = 0;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        // Inserting before evicting makes the new entry the most recently used, hence last in line
        // under LeastRecentlyUsedBlock. With max_entries 100 and the default block, the 100th
        // entry triggers a drop of 50 and put() returns 50.
        insert_locked(std::move(member));
        evict_locked();
        ++m_changes;
        count = static_cast<int>(m_entries.size());
    }
    report(failure);
    return count;
}

// `remove` runs with m_mutex held, so it must not call back into this store.
int JsonCacheStore::remove_if(const std::function<bool(const QString&, const core::Json&)>& remove)
{
    QString failure;
    int removed = 0;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        for (size_t i = 0; i < m_order.size(); ++i) {
            const std::shared_ptr<const Member>& member = m_order[i].member;
            if (member && remove(member->key, member->value)) {
                erase_locked(static_cast<qsizetype>(i));
                ++removed;
            }
        }
        // Only after the loop, because compaction would shift the positions still to be visited.
        compact_locked();
        m_changes += static_cast<quint64>(removed);
    }
    report(failure);
    return removed;
}

int JsonCacheStore::size()
{
    QString failure;
    int count = 0;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        count = static_cast<int>(m_entries.size());
    }
    report(failure);
    return count;
}

std::vector<std::pair<QString, core::Json>> JsonCacheStore::entries()
{
    QString failure;
    std::vector<std::pair<QString, core::Json>> result;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        result.reserve(static_cast<size_t>(m_entries.size()));
        for (const Entry& entry : m_order) {
            if (entry.member) {
                result.emplace_back(entry.member->key, entry.member->value);
            }
        }
    }
    report(failure);
    return result;
}

int JsonCacheStore::unsaved_changes()
{
    QString failure;
    int changes = 0;
    {
        QMutexLocker lock(&m_mutex);
        // A store nothing has read yet holds nothing the file lacks.
        if (m_loaded) {
            refresh_locked(&failure);
            changes = static_cast<int>(std::min<quint64>(unsaved_locked(), INT_MAX));
        }
    }
    report(failure);
    return changes;
}

quint64 JsonCacheStore::unsaved_locked() const
{
    // A missing or unreadable file lacks even an empty store.
    const bool file_stale = m_file_unreadable || !m_file_seen.exists;
    return m_changes - m_saved_changes + (file_stale ? 1 : 0);
}

bool JsonCacheStore::save(QString* error, const core::CancelCheck& cancelled)
{
    // The default rule has min_changes 0, which writes unconditionally. A cancelled save returns
    // true, as only Failed counts as failure.
    return write(WriteRule{}, error, cancelled) != core::JsonUpdate::Failed;
}

core::JsonUpdate JsonCacheStore::save_changes(int min_changes, QString* error, const core::CancelCheck& cancelled)
{
    // The floor of 1 matters: a 0 passed through would turn this into an unconditional write.
    return write(WriteRule{std::max(1, min_changes), 0, 0, false}, error, cancelled);
}

core::JsonUpdate JsonCacheStore::save_when_due(int min_changes, int size_divisor, int free_entries, QString* error,
                                               const core::CancelCheck& cancelled)
{
    return write(WriteRule{std::max(1, min_changes), size_divisor, free_entries, true}, error, cancelled);
}

core::JsonUpdate JsonCacheStore::save_evictions(QString* error, const core::CancelCheck& cancelled)
{
    return write(WriteRule{1, 0, 0, false, true}, error, cancelled);
}

// Compares counters only, without looking at the file, so it answers from what the last operation
// knew.
bool JsonCacheStore::evictions_unsaved()
{
    QMutexLocker lock(&m_mutex);
    return m_evictions != m_saved_evictions;
}

bool JsonCacheStore::write_due(const WriteRule& rule)
{
    QString failure;
    bool due = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_loaded) {
            refresh_locked(&failure);
            due = write_due_locked(rule);
        }
    }
    report(failure);
    return due;
}

bool JsonCacheStore::write_due_locked(const WriteRule& rule) const
{
    if (rule.min_changes <= 0) {
        return true;
    }
    if (rule.evictions) {
        return m_evictions != m_saved_evictions;
    }
    const quint64 lacking =
        rule.batch ? (m_changes - m_saved_changes) + (m_evictions - m_saved_evictions) : unsaved_locked();
    // May be negative while the store has fewer entries than the free ones. The test below then
    // leaves by_size at 0 instead of casting a negative number to a huge unsigned one.
    const qsizetype counted = m_entries.size() - rule.free_entries;
    // Rounds up: 1001 entries with 100 free and divisor 2 give (901 + 1) / 2 = 451 changes needed,
    // unless min_changes is larger.
    const quint64 by_size = rule.size_divisor > 0 && counted > 0
                                ? (static_cast<quint64>(counted) + static_cast<quint64>(rule.size_divisor) - 1) /
                                      static_cast<quint64>(rule.size_divisor)
                                : 0;
    return lacking >= std::max(static_cast<quint64>(rule.min_changes), by_size);
}

std::optional<std::string> JsonCacheStore::text_of(const std::vector<const Member*>& snapshot,
                                                   const core::CancelCheck& cancelled) const
{
    // A cancel is asked every so many members: a text of 100,000 records takes tens of milliseconds.
    constexpr size_t CHECK_EVERY = 2048;
    core::JsonObjectWriter writer(m_options.indent);
    for (size_t i = 0; i < snapshot.size(); ++i) {
        if (i % CHECK_EVERY == 0 && core::is_cancelled(cancelled)) {
            return std::nullopt;
        }
        writer.add(core::to_std(snapshot[i]->key), snapshot[i]->value);
    }
    return writer.finish();
}

core::JsonUpdate JsonCacheStore::write(const WriteRule& rule, QString* error, const core::CancelCheck& cancelled)
{
    // A write that is not due returns at once instead of waiting for a save that another thread
    // runs meanwhile (a store on a worker while an eviction is written, for one).
    if (rule.min_changes > 0 && !write_due(rule)) {
        return core::JsonUpdate::Unchanged;
    }
    // Locked before m_mutex and held to the end, so snapshots reach the file in the order they
    // were taken.
    QMutexLocker write_lock(&m_write_mutex);
    if (core::is_cancelled(cancelled)) {
        return core::JsonUpdate::Unchanged; // the owner's own save writes what the store holds
    }
    // The entries as they stand, one pointer each, so the lock is held briefly: nothing frees a
    // member while the save runs (retire_locked). The list is allocated before the lock is taken:
    // a block this large can keep the allocator busy (with many small blocks freed just before)
    // for tens of milliseconds, and a lookup must not wait that long.
    std::vector<const Member*> snapshot;
    quint64 changes = 0;
    quint64 evictions = 0;
    bool keep_backup = false;
    QString failure;
    for (;;) {
        const size_t expected = static_cast<size_t>(m_size_hint.load(std::memory_order_relaxed));
        if (snapshot.capacity() < expected) {
            snapshot = {};
            // The spare room absorbs stores made before the lock is taken: 1000 expected entries
            // reserve 1000 + 125 + 64 = 1189.
            snapshot.reserve(expected + expected / 8 + 64);
        }
        QMutexLocker lock(&m_mutex);
        if (rule.min_changes > 0 && !m_loaded) {
            return core::JsonUpdate::Unchanged; // nothing was read, so nothing was stored
        }
        refresh_locked(&failure);
        // Asked again because a save that held m_write_mutex meanwhile may already have written
        // these changes.
        if (!write_due_locked(rule)) {
            lock.unlock();
            report(failure);
            return core::JsonUpdate::Unchanged;
        }
        if (static_cast<size_t>(m_entries.size()) > snapshot.capacity()) {
            continue; // the store grew past the list since it was sized: size it again
        }
        for (const Entry& entry : m_order) {
            if (entry.member) {
                snapshot.push_back(entry.member.get());
            }
        }
        // Recorded together with the snapshot. If m_changes is 10 here and 12 when the write ends,
        // 10 is marked saved and 2 changes remain unsaved.
        changes = m_changes;
        evictions = m_evictions;
        keep_backup = m_options.backup_unreadable && m_file_unreadable && QFile::exists(m_file_path);
        // From here refresh_locked() leaves the entries alone and leaving members are retired.
        // Each later exit must lower the count again, or the file would never be checked for
        // changes.
        ++m_saves_running;
        break;
    }
    report(failure);

    const std::optional<std::string> built = text_of(snapshot, cancelled);
    if (!built || core::is_cancelled(cancelled)) {
        // Declared ahead of the lock so that it is destroyed after it: freeing many members then
        // delays no lookup.
        std::vector<std::shared_ptr<const Member>> retired;
        QMutexLocker lock(&m_mutex);
        if (--m_saves_running == 0) {
            retired.swap(m_retired); // freed once the lock is released
        }
        return core::JsonUpdate::Unchanged;
    }
    const std::string& text = *built;

    QString write_error;
    bool ok = true;
    if (keep_backup) {
        const QString backup = m_file_path + QStringLiteral(".bak");
        // QFile::copy does not overwrite, so an earlier backup has to go first. If the copy fails,
        // the unreadable file is not replaced and the save fails.
        QFile::remove(backup);
        if (!QFile::copy(m_file_path, backup)) {
            ok = false;
            write_error = QStringLiteral("could not keep the unreadable file as %1").arg(backup);
        }
    }
    ok = ok && core::write_file_atomic(m_file_path, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                       &write_error);

    std::vector<std::shared_ptr<const Member>> retired;
    QMutexLocker lock(&m_mutex);
    if (--m_saves_running == 0) {
        retired.swap(m_retired); // freed once the lock is released
    }
    // The counters and the stamp stay untouched on failure, so the same changes are still due at
    // the next save.
    if (!ok) {
        if (error) {
            *error = write_error;
        }
        return core::JsonUpdate::Failed;
    }
    // Takes the stamp of the file just written, so the next refresh does not mistake this save for
    // an outside change and reload, losing stores made during the write.
    m_file_seen = core::stat_file(m_file_path);
    m_file_unreadable = false;
    m_saved_changes = changes;
    m_saved_evictions = evictions;
    return core::JsonUpdate::Written;
}

} // namespace storyboard
