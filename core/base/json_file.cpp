#include "core/base/json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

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

} // namespace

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
    if (const qsizetype at = too_deep_at(bytes); at >= 0) {
        result.status = JsonReadStatus::NotJson;
        result.error = QStringLiteral("Nested deeper than %1 levels at char %2").arg(JSON_MAX_DEPTH).arg(at);
        return result;
    }
    try {
        result.value = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        result.status = JsonReadStatus::Ok;
    } catch (const std::exception& e) {
        result.status = JsonReadStatus::NotJson;
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

JsonReadResult read_json_file(const QString& path)
{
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
        result.error = file.errorString().isEmpty() ? QStringLiteral("Cannot read '%1'").arg(path)
                                                    : file.errorString();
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

bool write_file_atomic(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error) {
            *error = QStringLiteral("Cannot create folder '%1'").arg(info.absolutePath());
        }
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    // Flushed here: commit() does not notice a failed flush of its buffer (a full disk) and would
    // rename a truncated file over the target.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error) {
            *error = file.errorString();
        }
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

bool write_json_file(const QString& path, const Json& value, int indent, QString* error)
{
    const std::string text = dump_json(value, indent);
    return write_file_atomic(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())), error);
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
