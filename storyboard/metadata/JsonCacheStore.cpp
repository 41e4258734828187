#include "storyboard/metadata/JsonCacheStore.h"

#include "core/base/console.h"
#include "core/base/safe_paths.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>

namespace storyboard
{
namespace
{

QMutex g_registry_mutex;
QHash<QString, std::weak_ptr<JsonCacheStore>>& registry()
{
    static QHash<QString, std::weak_ptr<JsonCacheStore>> stores;
    return stores;
}

} // namespace

std::shared_ptr<JsonCacheStore> JsonCacheStore::open(const QString& file_path, const JsonCacheOptions& options)
{
    const QString key = core::canonical_path(file_path);
    QMutexLocker lock(&g_registry_mutex);
    if (const std::shared_ptr<JsonCacheStore> existing = registry().value(key).lock()) {
        return existing;
    }
    std::shared_ptr<JsonCacheStore> store(new JsonCacheStore(file_path, options));
    registry().insert(key, store);
    return store;
}

JsonCacheStore::JsonCacheStore(QString file_path, JsonCacheOptions options)
    : m_file_path(std::move(file_path)), m_options(std::move(options))
{
}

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

void JsonCacheStore::load_locked(QString* failure)
{
    m_loaded = true;
    m_order.clear();
    m_entries.clear();
    m_file_seen = core::stat_file(m_file_path);
    m_file_unreadable = false;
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
    for (auto& [name, value] : object->items()) {
        insert_locked(core::to_q(name), std::move(value));
    }
}

void JsonCacheStore::insert_locked(const QString& key, core::Json value)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        const auto position = m_order.insert(m_order.end(), key);
        it = m_entries.insert(key, Entry{std::move(value), 0, position});
    } else {
        it->value = std::move(value);
    }
    it->used = ++m_use_counter;
}

void JsonCacheStore::erase_locked(QHash<QString, Entry>::iterator it)
{
    m_order.erase(it->position);
    m_entries.erase(it);
}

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
            m_entries.remove(m_order.front());
            m_order.pop_front();
        }
        return;
    case JsonCacheOptions::Eviction::LeastRecentlyUsedBlock: {
        const int count = static_cast<int>(m_entries.size());
        if (count < max || count == 0) {
            return;
        }
        const int block = std::max(m_options.minimum_block, count / std::max(1, m_options.block_divisor));
        // Oldest use first; equal uses cannot occur (the counter only grows), so the order is total.
        std::vector<std::pair<quint64, QString>> by_use;
        by_use.reserve(static_cast<size_t>(count));
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            by_use.emplace_back(it->used, it.key());
        }
        const size_t removed = std::min(static_cast<size_t>(block), by_use.size());
        std::partial_sort(by_use.begin(), by_use.begin() + static_cast<std::ptrdiff_t>(removed), by_use.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < removed; ++i) {
            const auto it = m_entries.find(by_use[i].second);
            if (it != m_entries.end()) {
                erase_locked(it);
            }
        }
        return;
    }
    }
}

std::optional<core::Json> JsonCacheStore::get(const QString& key)
{
    QString failure;
    std::optional<core::Json> result;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        const auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            it->used = ++m_use_counter;
            result = it->value;
        }
    }
    report(failure);
    return result;
}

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
    QString failure;
    int count = 0;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        insert_locked(key, value);
        evict_locked();
        count = static_cast<int>(m_entries.size());
    }
    report(failure);
    return count;
}

int JsonCacheStore::remove_if(const std::function<bool(const QString&, const core::Json&)>& remove)
{
    QString failure;
    int removed = 0;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        for (auto position = m_order.begin(); position != m_order.end();) {
            const auto it = m_entries.find(*position);
            ++position;
            if (it != m_entries.end() && remove(it.key(), it->value)) {
                erase_locked(it);
                ++removed;
            }
        }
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
        result.reserve(m_order.size());
        for (const QString& key : m_order) {
            result.emplace_back(key, m_entries.value(key).value);
        }
    }
    report(failure);
    return result;
}

bool JsonCacheStore::save(QString* error)
{
    QMutexLocker write_lock(&m_write_mutex);
    core::Json snapshot = core::Json::object();
    bool keep_backup = false;
    QString failure;
    {
        QMutexLocker lock(&m_mutex);
        refresh_locked(&failure);
        for (const QString& key : m_order) {
            snapshot[core::to_std(key)] = m_entries.value(key).value;
        }
        keep_backup = m_options.backup_unreadable && m_file_unreadable && QFile::exists(m_file_path);
        ++m_saves_running;
    }
    report(failure);

    QString write_error;
    bool ok = true;
    if (keep_backup) {
        const QString backup = m_file_path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(m_file_path, backup)) {
            ok = false;
            write_error = QStringLiteral("could not keep the unreadable file as %1").arg(backup);
        }
    }
    ok = ok && core::write_json_file(m_file_path, snapshot, m_options.indent, &write_error);

    QMutexLocker lock(&m_mutex);
    --m_saves_running;
    if (ok) {
        m_file_seen = core::stat_file(m_file_path);
        m_file_unreadable = false;
    } else if (error) {
        *error = write_error;
    }
    return ok;
}

} // namespace storyboard
