#pragma once

#include "core/base/atomic_file.h"
#include "core/base/utf8_text.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

// JSON files: one written form (insertion order, pure ASCII with \uXXXX escapes, indent n,
// no final line break), atomic writes, and reads that tell a missing file, an unreadable one,
// bytes that are not UTF-8 and text that is not JSON apart.
namespace core
{

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects a read accepts. Copying and writing a document recurse
// once per level, so a deeper one could exhaust the stack (and its indented form grows with the
// square of its depth); such a document counts as not JSON.
inline constexpr int JSON_MAX_DEPTH = 512;

enum class JsonReadStatus {
    Ok,
    Missing,       // no such file
    ReadError,     // exists but cannot be opened or read
    EncodingError, // not UTF-8 (checked before parsing)
    NotJson,       // empty, begins with a byte-order mark, nested deeper than JSON_MAX_DEPTH, or not JSON
};

struct JsonReadResult
{
    JsonReadStatus status = JsonReadStatus::Missing;
    Json value;
    QString error; // description of the failure; "Encoding error" for EncodingError

    bool ok() const { return status == JsonReadStatus::Ok; }
};

// Parses bytes with the same three outcomes as a file read (Ok, EncodingError, NotJson).
JsonReadResult parse_json_bytes(const QByteArray& bytes);

// The same value as Json::parse of [begin, end) (keys in file order, a repeated key in its first
// place with its last value, the same exceptions), in time linear in the number of members.
Json parse_ordered_json(const char* begin, const char* end);
// The file's bytes parsed. A read also removes the temporaries that writers of the file killed
// before their rename left beside it (remove_stale_temporaries).
JsonReadResult read_json_file(const QString& path);

// The written form with an indent of `indent` spaces. Never throws: text that is not valid UTF-8
// inside a string is replaced.
std::string dump_json(const Json& value, int indent);

// Writes the written form atomically (temporary file in the same folder, then rename).
bool write_json_file(const QString& path, const Json& value, int indent, QString* error = nullptr,
                     Flush flush = Flush::ToDisk);

// The written form of an object, built member by member from members held elsewhere: the same
// text as dump_json of an object holding them in the order added (names must differ), without
// copying them into one. Linear in the number of members, where filling an ordered object by name
// is not (it compares each new name with every member before it).
//
//     JsonObjectWriter writer(2);
//     for (const auto& [name, value] : entries) { writer.add(name, *value); }
//     const std::string text = writer.finish();
class JsonObjectWriter final
{
public:
    explicit JsonObjectWriter(int indent) : m_indent(indent) {}

    void add(const std::string& name, const Json& value);
    // The text; the writer starts empty again.
    std::string finish();

private:
    int m_indent;
    std::string m_text;
};

// Finds and sets the members of one ordered object by name in time linear in their number (the
// object's own operator[] and find compare the name with every member before it). A name already
// there keeps its place and takes the new value; a new one goes to the end, as with operator[].
// Members reach the object only through the index while it is in use, and the object stays where
// it is meanwhile.
class JsonMemberIndex final
{
public:
    // `object` must hold an object.
    explicit JsonMemberIndex(Json& object);

    Json* find(const std::string& name);
    // The member's value; a new member starts as null.
    Json& operator[](std::string name);

private:
    // Objects smaller than this are searched; a name index costs more than it saves there.
    static constexpr std::size_t INDEX_FROM = 16;

    void index_members();

    Json::object_t::Container& m_members;
    std::unordered_map<std::string, std::size_t> m_position; // built once the object is large
};

// Conversions between QString and the library's UTF-8 strings.
inline std::string to_std(const QString& s)
{
    return s.toStdString();
}
inline QString to_q(const std::string& s)
{
    return text_from_utf8(s);
}

// The object stored at `path`, read afresh. A missing file gives an empty object (and sets
// `missing`); no value, with `error`, when the file cannot be read, is not JSON or its top level
// is not an object.
std::optional<Json> read_json_object(const QString& path, QString* error = nullptr, bool* missing = nullptr);

enum class JsonUpdate {
    Written,
    Unchanged, // `edit` asked for no write
    Failed,
};

// One read-change-write of a file that holds an object: `edit` changes the object just read (an
// empty one when the file is missing) and returns false to leave the file as it is; every member
// it does not touch keeps its value and place. A file that read_json_object refuses is never
// replaced (Failed with `error`), and a failed write leaves the old file whole.
JsonUpdate update_json_object(const QString& path, int indent, const std::function<bool(Json&)>& edit,
                              QString* error = nullptr);

// JSON truthiness: false, 0, null, "" and empty arrays and objects are false, everything else true.
bool json_truthy(const Json& value);

// Reads a string member; returns `fallback` when the member is missing or not a string.
QString json_string(const Json& object, const char* key, const QString& fallback = QString());
// True when the UTF-8 bytes are valid.
bool is_valid_utf8(const QByteArray& bytes);

} // namespace core
