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
