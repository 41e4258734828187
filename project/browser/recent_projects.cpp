/*
 * Keeps the recent projects in a JSON registry file. Loading and saving work on the whole
 * document: it is read, checked and, for a save, changed in memory and written back, so members
 * not touched here survive. The helpers report trouble by throwing, and the functions that call
 * them catch it and write to the console. After a failure, load_project_registry and
 * save_project_registry also call create_fallback_cache, which copies the old file and puts an
 * empty registry in its place. with_recent_project only computes a list; the caller must save it.
 */
#include "project/browser/recent_projects.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/base/json_file.h"
#include "core/config/config_backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace project
{

namespace
{

using core::Json;

// Used both for writing and for the byte comparison in ensure_registry_structure; if the two
// differed, an unchanged file would not compare equal.
constexpr int REGISTRY_INDENT = 4;
const char* const REGISTRY = "project_registry";
const char* const RECENT = "recent_projects";
const char* const LOCATIONS = "project_locations";
const char* const METADATA = "project_metadata";
const char* const DEBUG_INFO = "debug_info";
const char* const LAST_ACCESSED = "last_accessed";
const char* const ACCESS_COUNT = "access_count";
const char* const NOTES = "notes";
const char* const NOTES_DEDICATED = "Dedicated cache file for project registry";
const char* const NOTES_FALLBACK = "Fallback cache file created due to missing original";

// Deriving from std::runtime_error lets one catch block handle these errors together with those of
// the JSON library.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit RegistryError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

std::string now_text()
{
    return core::to_std(core::clock::local_iso_micros(core::clock::now()));
}

// The file's object; no value when the file is missing. Throws when it cannot be read as an object.
std::optional<Json> read_registry()
{
    const core::JsonReadResult read = core::read_json_file(registry_path());
    // A missing file is kept apart from an unreadable one: callers start afresh on the first and
    // treat the second as an error.
    if (read.status == core::JsonReadStatus::Missing) {
        return std::nullopt;
    }
    if (!read.ok()) {
        throw RegistryError(read.error.isEmpty() ? QStringLiteral("the file cannot be read") : read.error);
    }
    if (!read.value.is_object()) {
        throw RegistryError(QStringLiteral("the registry does not hold a JSON object"));
    }
    return read.value;
}

// The object member `key`, checked.
Json& object_member(Json& parent, const char* key)
{
    // operator[] adds a null member for an absent key, so a missing member ends in the same error
    // as one of the wrong type. The parent must be an object.
    Json& member = parent[key];
    if (!member.is_object()) {
        throw RegistryError(QStringLiteral("'%1' is not an object").arg(QLatin1String(key)));
    }
    return member;
}

void write_registry(const Json& registry)
{
    QString error;
    if (!core::write_json_file(registry_path(), registry, REGISTRY_INDENT, &error)) {
        throw RegistryError(error);
    }
}

// Whether the file at `path` holds exactly `text`.
bool file_holds(const QString& path, const std::string& text)
{
    QFile file(path);
    // The sizes are compared first, so the content is read only when it can match. A file that
    // cannot be opened counts as different.
    return file.open(QIODevice::ReadOnly) && file.size() == qint64(text.size()) &&
           file.readAll() == QByteArrayView(text.data(), qsizetype(text.size()));
}

// A non-empty value that is not a path text (a number, true, a non-empty list or object).
bool is_truthy(const Json& value)
{
    // Decides whether an entry that is not a text deserves a warning: null, false, 0 and [] are
    // passed over silently, while 5 or [1] is reported.
    if (value.is_null()) {
        return false;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty();
    }
    return true;
}

} // namespace

QString registry_path()
{
    return core::work_file(QString::fromLatin1(REGISTRY_FILE));
}

// An empty path stays empty, which load_project_registry relies on to drop such entries. Forward
// slashes give a folder one spelling, as with_recent_project compares texts exactly.
QString normalize_project_path(const QString& project_path)
{
    if (project_path.isEmpty()) {
        return {};
    }
    return QDir::fromNativeSeparators(core::absolute_config_path(project_path));
}

// Adds the parts that are missing and leaves existing ones as they are. A project_registry that is
// not an object raises an error, which is logged without touching the file.
void ensure_registry_structure()
{
    try {
        // The result of the read is kept beside the working copy, because the decision to write
        // depends on whether there was a file at all.
        const std::optional<Json> read = read_registry();
        Json registry = read.value_or(Json::object());
        if (!registry.contains(REGISTRY)) {
            registry[REGISTRY] = Json::object();
        }
        Json& section = object_member(registry, REGISTRY);
        if (!section.contains(RECENT)) {
            section[RECENT] = Json::array();
        }
        if (!section.contains(LOCATIONS)) {
            section[LOCATIONS] = Json::array();
        }
        if (!section.contains(METADATA)) {
            section[METADATA] = Json::object();
        }
        // The time is stamped only when debug_info is created. A new stamp on each call would make
        // the text differ every time and defeat the comparison below.
        if (!registry.contains(DEBUG_INFO)) {
            Json info = Json::object();
            info[LAST_ACCESSED] = now_text();
            info[ACCESS_COUNT] = 0;
            info[NOTES] = NOTES_DEDICATED;
            registry[DEBUG_INFO] = std::move(info);
        }
        // A file that already holds these very bytes keeps them without a write: the rewrite would
        // change nothing and cost a flush to the disk at every start.
        if (!read || !file_holds(registry_path(), core::dump_json(registry, REGISTRY_INDENT))) {
            write_registry(registry);
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error ensuring cache structure: ") + core::error_text(e));
    }
}

// A missing file gives an empty list, while a failure gives no value, so the caller can tell the
// two apart. The order of the file is kept; duplicates and length are not looked at here.
std::optional<QStringList> load_project_registry()
{
    try {
        std::optional<Json> registry = read_registry();
        if (!registry) {
            core::console(QStringLiteral("Warning: Cache file project_registry_cache.json not found, initializing "
                                         "empty registry"));
            return QStringList();
        }
        const Json section = registry->contains(REGISTRY) ? (*registry)[REGISTRY] : Json::object();
        if (!section.is_object()) {
            throw RegistryError(QStringLiteral("'project_registry' is not an object"));
        }
        // The section is const, and operator[] on a const object requires the key to exist, so
        // contains() must come first. A missing list counts as empty; one of another type is an
        // error.
        const Json list = section.contains(RECENT) ? section[RECENT] : Json::array();
        if (!list.is_array()) {
            throw RegistryError(QStringLiteral("'recent_projects' is not a list"));
        }
        QStringList recent;
        for (const Json& entry : list) {
            if (entry.is_string()) {
                const QString normalized = normalize_project_path(core::to_q(entry.get<std::string>()));
                if (!normalized.isEmpty()) {
                    recent << normalized;
                }
            } else if (is_truthy(entry)) {
                // One odd entry costs only itself, never the whole list.
                core::console(QStringLiteral("Warning: Skipping a recent project entry that is not a folder path: ") +
                              core::to_q(core::dump_json(entry, -1)));
            }
        }
        return recent;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading project registry: ") + core::error_text(e));
        // The damaged file is replaced by an empty registry, so if that succeeds the next load
        // returns an empty list instead of failing again.
        create_fallback_cache();
        return std::nullopt;
    }
}

// False means that the given list was not stored: the fallback written after a failure holds an
// empty one.
bool save_project_registry(const QStringList& recent_projects)
{
    try {
        std::optional<Json> read = read_registry();
        Json registry;
        if (read) {
            registry = std::move(*read);
        } else {
            registry = Json::object();
            registry["version"] = "1.0";
            registry["created_at"] = now_text();
            registry[REGISTRY] = Json::object();
            Json info = Json::object();
            // The empty time and the count of 0 are only starting values; the common path below
            // stamps the time and raises the count to 1.
            info[LAST_ACCESSED] = "";
            info[ACCESS_COUNT] = 0;
            info[NOTES] = NOTES_DEDICATED;
            registry[DEBUG_INFO] = std::move(info);
        }
        // An existing file that lacks either part is not completed here but rejected, which leads
        // to the fallback. ensure_registry_structure is what adds missing parts.
        if (!registry.contains(REGISTRY) || !registry.contains(DEBUG_INFO)) {
            throw RegistryError(QStringLiteral("the registry lacks 'project_registry' or 'debug_info'"));
        }
        Json list = Json::array();
        for (const QString& path : recent_projects) {
            list.push_back(core::to_std(path));
        }
        // Only the recent list is replaced; the locations and metadata beside it stay.
        object_member(registry, REGISTRY)[RECENT] = std::move(list);
        Json& info = object_member(registry, DEBUG_INFO);
        info[LAST_ACCESSED] = now_text();
        // A missing count becomes 1, 7 becomes 8 and 2.5 becomes 3.5. Integers and floating-point
        // numbers are handled apart so that an integer stays one in the file.
        if (!info.contains(ACCESS_COUNT)) {
            info[ACCESS_COUNT] = 1;
        } else if (info[ACCESS_COUNT].is_number_integer()) {
            info[ACCESS_COUNT] = info[ACCESS_COUNT].get<qint64>() + 1;
        } else if (info[ACCESS_COUNT].is_number_float()) {
            info[ACCESS_COUNT] = info[ACCESS_COUNT].get<double>() + 1;
        } else {
            throw RegistryError(QStringLiteral("'access_count' is not a number"));
        }
        write_registry(registry);
        return true;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error saving project registry: ") + core::error_text(e));
        create_fallback_cache();
        return false;
    }
}

// The copy comes before the replacement, and a failure to read or copy the old file throws before
// the write, so the only content is not lost.
void create_fallback_cache()
{
    try {
        const QString path = registry_path();
        if (QFileInfo::exists(path)) {
            // This block closes the file before write_registry replaces it; on Windows, an open
            // handle can prevent a replacement.
            QFile current(path);
            if (!current.open(QIODevice::ReadOnly)) {
                throw RegistryError(QStringLiteral("the file cannot be copied before it is replaced: ") +
                                    current.errorString());
            }
            QString error;
            // The suffix is fixed, so a later fallback writes its copy under the same name.
            if (!core::write_file_atomic(path + QLatin1String(REGISTRY_BACKUP_SUFFIX), current.readAll(), &error)) {
                throw RegistryError(QStringLiteral("the file cannot be copied before it is replaced: ") + error);
            }
        }
        // Holds the same sections that ensure_registry_structure asks for, so that function has
        // nothing to add to it.
        Json registry = Json::object();
        registry["version"] = "1.0";
        registry["created_at"] = now_text();
        Json section = Json::object();
        section[RECENT] = Json::array();
        section[LOCATIONS] = Json::array();
        section[METADATA] = Json::object();
        registry[REGISTRY] = std::move(section);
        Json info = Json::object();
        info[LAST_ACCESSED] = now_text();
        info[ACCESS_COUNT] = 0;
        info[NOTES] = NOTES_FALLBACK;
        registry[DEBUG_INFO] = std::move(info);
        write_registry(registry);
    } catch (const std::exception& e) {
        // Errors end here because load_project_registry and save_project_registry call this from
        // their catch blocks, where a new exception would escape to their callers.
        core::console(QStringLiteral("Error creating fallback cache: ") + core::error_text(e));
    }
}

// Moves the path to the front: A, B, C with C gives C, A, B. The path must already be normalized,
// as another spelling would stay in the list as a second entry. removeOne takes out one match at
// most.
QStringList with_recent_project(QStringList recent_projects, const QString& normalized_path)
{
    recent_projects.removeOne(normalized_path);
    recent_projects.prepend(normalized_path);
    // The cut comes after the prepend, so the new path is kept and the entries at the end fall
    // out; a shorter list is returned whole.
    return recent_projects.mid(0, RECENT_PROJECTS_LIMIT);
}

} // namespace project
