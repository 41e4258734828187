/*
 * Classifies config.json into one state with a message, tests whether a folder looks like a
 * project, and searches common places for a project that has moved. The classification runs from
 * the outside in: file, JSON, project_path, folder, project content, and the first failing step
 * decides the state. Expected problems return a state directly, while the rest are thrown and
 * become CONFIG_ERROR in one catch block. The search uses the same project test, so it suggests
 * only folders that the classification would accept too.
 */
#include "core/config/config_state.h"

#include "core/base/app_paths.h"
#include "core/base/error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace core
{

namespace
{

// A failure of the classification that becomes "CONFIG_ERROR".
class ClassifyError : public std::runtime_error
{
public:
    explicit ClassifyError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A stored path text as a file-system location: relative texts count from the working folder.
QString located(const QString& text)
{
    // QDir::filePath only joins the two texts; the result is neither cleaned nor checked for
    // existence.
    return QDir::isAbsolutePath(text) ? text : QDir(working_dir()).filePath(text);
}

bool entry_exists(const QString& path)
{
    if (path.contains(QChar(u'\0'))) {
        return false; // a name the platform rejects counts as nothing
    }
    return QFileInfo::exists(path);
}

// The decoder's description of the first byte that is not UTF-8, naming the byte and its offset.
QString utf8_fault(const QByteArray& bytes)
{
    // Runs after the parser has reported an encoding error and walks the bytes again just to
    // describe the first fault. Unsigned bytes are needed because the range comparisons would fail
    // with negative char values.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = data[i];
        int extra = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only code
        // points beyond U+10FFFF, so both fall through to the invalid start byte.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return QStringLiteral("cannot decode byte 0x%1 in position %2: invalid start byte")
                .arg(c, 2, 16, QLatin1Char('0'))
                .arg(i);
        }
        for (int k = 1; k <= extra; ++k) {
            // The first follower has narrower limits after four lead bytes: 0xE0 and 0xF0 exclude
            // overlong forms, 0xED excludes surrogates and 0xF4 excludes code points above
            // U+10FFFF. The size test comes first, so no byte past the end is read.
            const bool ok = i + k < size && (data[i + k] & 0xC0) == 0x80 &&
                            !(k == 1 && ((c == 0xE0 && data[i + 1] < 0xA0) || (c == 0xED && data[i + 1] > 0x9F) ||
                                         (c == 0xF0 && data[i + 1] < 0x90) || (c == 0xF4 && data[i + 1] > 0x8F)));
            if (!ok) {
                // The message names the lead byte, not the follower that failed. For the bytes 61
                // E2 82, the lead E2 at offset 1 lacks its second follower, giving position 1 and
                // "unexpected end of data".
                return QStringLiteral("cannot decode byte 0x%1 in position %2: %3")
                    .arg(c, 2, 16, QLatin1Char('0'))
                    .arg(i)
                    .arg(i + k < size ? QStringLiteral("invalid continuation byte")
                                      : QStringLiteral("unexpected end of data"));
            }
        }
        i += extra + 1;
    }
    // Reached only when the scan finds no fault, so the message still has some text.
    return QStringLiteral("invalid UTF-8");
}

const char* type_name(const Json& value)
{
    return value.type_name();
}

// Steps 4 and 5: the project_path text, or no value for "MISSING_PROJECT_PATH"/"EMPTY_PROJECT_PATH"
// (told apart by `missing`). Throws ClassifyError for values that cannot be classified.
std::optional<QString> project_path_text(const Json& value, bool& missing)
{
    missing = false;
    if (value.is_object()) {
        const auto it = value.find("project_path");
        if (it == value.end()) {
            missing = true;
            return std::nullopt;
        }
        const Json& path = *it;
        // Null, false, 0, an empty array and an empty object count as an empty path, just like
        // blank text. Other values that are not text, such as true or 5, reach the throw below.
        if (path.is_null() || (path.is_boolean() && !path.get<bool>()) ||
            (path.is_number() && path.get<double>() == 0.0) || (path.is_array() && path.empty()) ||
            (path.is_object() && path.empty())) {
            return std::nullopt;
        }
        if (path.is_string()) {
            const QString text = QString::fromStdString(path.get<std::string>());
            if (text.trimmed().isEmpty()) {
                return std::nullopt;
            }
            // Trimming serves only the blank test; the text is returned with its spaces.
            return text;
        }
        throw ClassifyError(
            QStringLiteral("project_path must be text, not %1").arg(QString::fromUtf8(type_name(path))));
    }
    // An array or a text at the top level counts as lacking the member, unless it contains the
    // name project_path: as an element of the array, or anywhere inside the text. Then it is an
    // error.
    if (value.is_array()) {
        for (const Json& element : value) {
            if (element.is_string() && element.get<std::string>() == "project_path") {
                throw ClassifyError(QStringLiteral("'project_path' cannot be read from a JSON array"));
            }
        }
        missing = true;
        return std::nullopt;
    }
    if (value.is_string()) {
        if (value.get<std::string>().find("project_path") != std::string::npos) {
            throw ClassifyError(QStringLiteral("'project_path' cannot be read from a JSON text"));
        }
        missing = true;
        return std::nullopt;
    }
    // Numbers, booleans and null at the top level end here.
    throw ClassifyError(
        QStringLiteral("the configuration is a JSON %1, not an object").arg(QString::fromUtf8(type_name(value))));
}

ConfigClassification state(const char* type, const QString& message)
{
    // A failure state carries no configuration object, only the message and the type.
    return {std::nullopt, message, QString::fromLatin1(type)};
}

// Project folder name: the last component of the path text (empty for a root).
QString last_component(const QString& text)
{
    // Skipping empty parts ignores a trailing slash: "/home/u/Film/" gives "Film", and "/" gives
    // an empty name.
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

} // namespace

ConfigClassification load_config_with_validation()
{
    const QString path = app_config_path();
    if (!QFileInfo::exists(path)) {
        return state(CONFIG_FILE_NOT_FOUND, QStringLiteral("Configuration file 'config.json' not found"));
    }
    try {
        QFileInfo info(path);
        // Tested before opening, so that a folder named config.json gets a clear message.
        if (info.isDir()) {
            throw ClassifyError(QStringLiteral("Is a directory: '%1'").arg(path));
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw ClassifyError(file.errorString());
        }
        const QByteArray bytes = file.readAll();
        file.close();

        const JsonReadResult parsed = parse_json_bytes(bytes);
        if (parsed.status == JsonReadStatus::NotJson) {
            return state(CONFIG_CORRUPT, QStringLiteral("Invalid JSON in config.json: ") + parsed.error);
        }
        // The bytes are kept until here because utf8_fault needs them to find the offset.
        if (parsed.status == JsonReadStatus::EncodingError) {
            return state(CONFIG_CORRUPT, QStringLiteral("Encoding error in config.json: ") + utf8_fault(bytes));
        }
        // Any other read status has no state of its own and becomes CONFIG_ERROR through the catch
        // block.
        if (!parsed.ok()) {
            throw ClassifyError(parsed.error);
        }

        bool missing = false;
        const std::optional<QString> text = project_path_text(parsed.value, missing);
        // Must come before the test of `text`, which has no value in both the missing and the
        // empty case.
        if (missing) {
            return state(CONFIG_MISSING_PROJECT_PATH, QStringLiteral("Missing 'project_path' in configuration"));
        }
        if (!text) {
            return state(CONFIG_EMPTY_PROJECT_PATH,
                         QStringLiteral("Project path is empty - ready for new project creation"));
        }
        const QString where = located(*text);
        if (!entry_exists(where)) {
            return state(CONFIG_PROJECT_MOVED,
                         QStringLiteral("Project path does not exist: ") + normal_path_text(*text));
        }
        // Receives the stored text, not `where`, because the function resolves relative paths
        // itself in the same way.
        if (!is_valid_zepra_project(*text)) {
            return state(CONFIG_PROJECT_CORRUPT,
                         QStringLiteral("Invalid ZEPRA project at: ") + normal_path_text(*text));
        }
        return {parsed.value, std::nullopt, QString::fromLatin1(CONFIG_VALID)};
    } catch (const std::exception& e) {
        return state(CONFIG_ERROR, QStringLiteral("Error loading config: ") + error_text(e));
    }
}

bool is_valid_zepra_project(const QString& project_path)
{
    try {
        if (project_path.isEmpty() || project_path.contains(QChar(u'\0'))) {
            return false;
        }
        const QDir folder(located(project_path));
        // All five entries must exist, relative to the project folder; what they contain is not
        // examined.
        for (const char* name : {"data", "media", "logs", "data/shots.db", "project_config.json"}) {
            if (!QFileInfo::exists(folder.filePath(QString::fromLatin1(name)))) {
                return false;
            }
        }
        return true;
    } catch (...) {
        // Any exception counts as "not a project", so callers need no handling of their own.
        return false;
    }
}

QStringList suggest_moved_projects(const std::optional<QString>& original_path)
{
    if (!original_path || original_path->isEmpty()) {
        return {};
    }
    const QString name = last_component(*original_path);
    if (name.isEmpty()) {
        return {};
    }
    const QString lower_name = name.toLower();
    const QDir home(QDir::homePath());
    const QDir working(working_dir());
    // The order matters: results are collected in this order and the list is cut after five.
    const QStringList locations = {
        home.filePath(QStringLiteral("Documents/ZEPRA Projects")),
        home.filePath(QStringLiteral("Desktop")),
        home.filePath(QStringLiteral("ZEPRA Projects")),
        working.filePath(QStringLiteral("projects")),
        working.filePath(QStringLiteral("data/projects")),
        home.filePath(QStringLiteral("Videos")),
        home.filePath(QStringLiteral("Pictures")),
    };

    QStringList found;
    for (const QString& location : locations) {
        if (!QFileInfo::exists(location)) {
            continue;
        }
        const QString exact = QDir::toNativeSeparators(QDir(location).filePath(name));
        // The exact name is tried before the listing, so it comes ahead of the longer names from
        // the same location.
        if (QFileInfo::exists(exact) && is_valid_zepra_project(exact)) {
            found << exact;
        }

        namespace fs = std::filesystem;
        std::error_code ec;
        fs::directory_iterator it(fs::path(location.toStdString()), ec);
        if (ec) {
            // A location that may not be listed is skipped, keeping an exact match already found
            // there. Any other error is thrown and ends the whole search.
            if (ec == std::errc::permission_denied) {
                continue;
            }
            throw fs::filesystem_error("cannot list folder", fs::path(location.toStdString()), ec);
        }
        // On an error, increment sets `ec` and turns the iterator into the end iterator, so the
        // loop stops and the check after it sees the cause.
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            const QString entry_name = QString::fromStdString(it->path().filename().string());
            std::error_code type_ec;
            // The separate error code keeps a failed type query from overwriting the state of the
            // listing. The prefix match ignores case: "Film" also finds "film_v2".
            if (!it->is_directory(type_ec) || !entry_name.toLower().startsWith(lower_name)) {
                continue;
            }
            const QString candidate = QDir::toNativeSeparators(QDir(location).filePath(entry_name));
            if (is_valid_zepra_project(candidate)) {
                found << candidate;
            }
        }
        if (ec && ec != std::errc::permission_denied) {
            throw std::filesystem::filesystem_error("cannot list folder", fs::path(location.toStdString()), ec);
        }
    }

    QStringList unique;
    for (const QString& path : found) {
        // A folder with the exact name is usually found twice, by the direct test and by the
        // listing; the first position is kept.
        if (!unique.contains(path)) {
            unique << path;
        }
        if (unique.size() == 5) {
            break;
        }
    }
    return unique;
}

} // namespace core
