#include "core/base/json_file.h"

#include "core/base/error_text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace core
{

bool is_valid_utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

namespace
{

// The offset of the first bracket that opens a level past JSON_MAX_DEPTH, or -1. Brackets inside
// strings do not count; the parser judges everything else.
qsizetype too_deep_at(const QByteArray& bytes)
{
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JSON_MAX_DEPTH) {
                return i;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return -1;
}

// "line 2 column 5 (char 9)" of a byte offset, lines and columns counted from 1.
QString position_text(const QByteArray& bytes, qsizetype at)
{
    const QByteArrayView before(bytes.constData(), at);
    const qsizetype line_start = before.lastIndexOf('\n') + 1;
    return QStringLiteral("line %1 column %2 (char %3)").arg(before.count('\n') + 1).arg(at - line_start + 1).arg(at);
}

// Builds an ordered JSON value from the parser's events. The ordered object searches its keys
// one by one on every insert, which makes a parse of an object of n members cost n*n string
// comparisons (a 10,000-shot mapping: 212 ms against 19 ms for the unordered parse); this builder
// sets members through a JsonMemberIndex instead. A repeated key keeps its first place and takes
// the last value, as the library's own parse does.
class OrderedJsonBuilder
{
public:
    explicit OrderedJsonBuilder(Json& root) : m_root(root) {}

    bool null() { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(Json(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)) != nullptr; }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)) != nullptr; }
    bool string(Json::string_t& value) { return put(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t)
    {
        Json* object = put(Json::object());
        m_stack.push_back(Frame{object, JsonMemberIndex(*object)});
        return true;
    }

    bool key(Json::string_t& name)
    {
        m_slot = &(*m_stack.back().members)[std::move(name)];
        return true;
    }

    bool end_object()
    {
        m_stack.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        m_stack.push_back(Frame{put(Json::array()), std::nullopt});
        return true;
    }

    bool end_array()
    {
        m_stack.pop_back();
        return true;
    }

    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    struct Frame
    {
        Json* value;
        std::optional<JsonMemberIndex> members; // objects only
    };

    // Places a finished value where the parse stands; the pointer stays valid while its
    // container is the innermost open one.
    Json* put(Json&& value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_stack.back().value;
        if (container.is_array()) {
            container.get_ref<Json::array_t&>().push_back(std::move(value));
            return &container.get_ref<Json::array_t&>().back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }

    Json& m_root;
    Json* m_slot = nullptr;
    std::vector<Frame> m_stack;
};

} // namespace

Json parse_ordered_json(const char* begin, const char* end)
{
    Json root;
    OrderedJsonBuilder builder(root);
    Json::sax_parse(begin, end, &builder);
    return root;
}

JsonReadResult parse_json_bytes(const QByteArray& bytes)
{
    JsonReadResult result;
    if (!is_valid_utf8(bytes)) {
        result.status = JsonReadStatus::EncodingError;
        result.error = QStringLiteral("Encoding error");
        return result;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        result.status = JsonReadStatus::NotJson;
        result.error = QStringLiteral("Unexpected UTF-8 byte-order mark at line 1 column 1");
        return result;
    }
    if (bytes.trimmed().isEmpty()) {
        result.status = JsonReadStatus::NotJson;
        result.error = QStringLiteral("Expecting value: line 1 column 1 (char 0)");
        return result;
    }
    // The parser stops at a NUL byte as at the end of its input and would take what follows for no
    // part of the text; JSON never holds one, not even inside a string.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        result.status = JsonReadStatus::NotJson;
        result.error = QStringLiteral("Unexpected NUL byte: ") + position_text(bytes, nul);
        return result;
    }
    if (const qsizetype at = too_deep_at(bytes); at >= 0) {
        result.status = JsonReadStatus::NotJson;
        result.error = QStringLiteral("Nested deeper than %1 levels at char %2").arg(JSON_MAX_DEPTH).arg(at);
        return result;
    }
    try {
        result.value = parse_ordered_json(bytes.constData(), bytes.constData() + bytes.size());
        result.status = JsonReadStatus::Ok;
    } catch (const std::exception& e) {
        result.status = JsonReadStatus::NotJson;
        result.error = error_text(e);
    }
    return result;
}

JsonReadResult read_json_file(const QString& path)
{
    remove_stale_temporaries(path);
    JsonReadResult result;
    QFileInfo info(path);
    if (!info.exists()) {
        result.status = JsonReadStatus::Missing;
        result.error = QStringLiteral("No such file or directory: '%1'").arg(path);
        return result;
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        result.status = JsonReadStatus::ReadError;
        result.error = file.errorString().isEmpty() ? QStringLiteral("Cannot read '%1'").arg(path) : file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = JsonReadStatus::ReadError;
        result.error = file.errorString();
        return result;
    }
    return parse_json_bytes(bytes);
}

std::string dump_json(const Json& value, int indent)
{
    return value.dump(indent, ' ', true, Json::error_handler_t::replace);
}

bool write_json_file(const QString& path, const Json& value, int indent, QString* error, Flush flush)
{
    const std::string text = dump_json(value, indent);
    return write_file_atomic(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())), error, flush);
}

void JsonObjectWriter::add(const std::string& name, const Json& value)
{
    m_text += m_text.empty() ? '{' : ',';
    if (m_indent >= 0) {
        m_text += '\n';
        m_text.append(static_cast<std::size_t>(m_indent), ' ');
    }
    // A name is escaped as a string value is.
    m_text += dump_json(Json(name), -1);
    m_text += m_indent >= 0 ? ": " : ":";
    const std::string text = dump_json(value, m_indent);
    if (m_indent <= 0) {
        m_text += text;
        return;
    }
    // The value sits one level deeper than on its own: every line after its first is indented once
    // more. Line breaks occur only between its parts (those inside strings are escaped).
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        m_text.append(text, from, at + 1 - from);
        m_text.append(static_cast<std::size_t>(m_indent), ' ');
        from = at + 1;
    }
    m_text.append(text, from, std::string::npos);
}

std::string JsonObjectWriter::finish()
{
    std::string text = std::exchange(m_text, std::string());
    if (text.empty()) {
        return "{}";
    }
    if (m_indent >= 0) {
        text += '\n';
    }
    text += '}';
    return text;
}

JsonMemberIndex::JsonMemberIndex(Json& object) : m_members(object.get_ref<Json::object_t&>()) {}

void JsonMemberIndex::index_members()
{
    if (m_position.empty()) {
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            m_position.emplace(m_members[i].first, i);
        }
    }
}

Json* JsonMemberIndex::find(const std::string& name)
{
    if (m_members.size() < INDEX_FROM) {
        for (auto& member : m_members) {
            if (member.first == name) {
                return &member.second;
            }
        }
        return nullptr;
    }
    index_members();
    const auto it = m_position.find(name);
    return it == m_position.end() ? nullptr : &m_members[it->second].second;
}

Json& JsonMemberIndex::operator[](std::string name)
{
    if (m_members.size() < INDEX_FROM) {
        if (Json* found = find(name)) {
            return *found;
        }
        m_members.emplace_back(std::move(name), nullptr);
        return m_members.back().second;
    }
    index_members();
    const auto [at, added] = m_position.try_emplace(name, m_members.size());
    if (added) {
        m_members.emplace_back(std::move(name), nullptr);
    }
    return m_members[at->second].second;
}

std::optional<Json> read_json_object(const QString& path, QString* error, bool* missing)
{
    JsonReadResult read = read_json_file(path);
    if (missing) {
        *missing = read.status == JsonReadStatus::Missing;
    }
    if (read.status == JsonReadStatus::Missing) {
        return Json::object();
    }
    QString failure;
    if (!read.ok()) {
        failure = read.error.isEmpty() ? QStringLiteral("Cannot read '%1'").arg(path) : read.error;
    } else if (!read.value.is_object()) {
        failure = QStringLiteral("%1 does not hold a JSON object").arg(QFileInfo(path).fileName());
    } else {
        return std::move(read.value);
    }
    if (error) {
        *error = failure;
    }
    return std::nullopt;
}

JsonUpdate update_json_object(const QString& path, int indent, const std::function<bool(Json&)>& edit, QString* error)
{
    std::optional<Json> object = read_json_object(path, error);
    if (!object) {
        return JsonUpdate::Failed;
    }
    if (!edit(*object)) {
        return JsonUpdate::Unchanged;
    }
    return write_json_file(path, *object, indent, error) ? JsonUpdate::Written : JsonUpdate::Failed;
}

bool json_truthy(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_null()) {
        return false;
    }
    return !value.empty() && !(value.is_string() && value.get<std::string>().empty());
}

QString json_string(const Json& object, const char* key, const QString& fallback)
{
    if (!object.is_object()) {
        return fallback;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return fallback;
    }
    return to_q(it->get<std::string>());
}

} // namespace core
