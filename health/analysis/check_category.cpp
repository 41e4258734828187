/*
 * Sorts file names into kinds by extension, turns a check's running counters into its result
 * record, and builds the path text shown for an entry. Both file_type_of_name overloads go through
 * one template, so a UTF-16 view and a Latin-1 name follow the same rules. Nothing here changes
 * shared state between calls.
 */
#include "health/analysis/check_category.h"

#include <cstring>
#include <exception>
#include <initializer_list>

namespace health::checks
{
namespace
{

struct KindExtensions
{
    QString kind;
    std::initializer_list<const char*> extensions;
};
const KindExtensions KINDS[] = {
    {QStringLiteral("image"), {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tiff", ".webp"}},
    {QStringLiteral("video"), {".mp4", ".avi", ".mov", ".wmv", ".flv", ".webm", ".mkv"}},
    {QStringLiteral("audio"), {".mp3", ".wav", ".flac", ".ogg", ".aac"}},
    {QStringLiteral("document"), {".txt", ".pdf", ".doc", ".docx", ".xls", ".xlsx"}},
};

// The longest extension of the table, its dot included.
constexpr qsizetype LONGEST_EXTENSION = 5;

template <typename View> QString file_type_of(View name)
{
    // "photo.JPG" has its dot at 5 and is looked up as ".jpg"; ".png" (dot 0), "README" (dot -1)
    // and "clip." all end as "other".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) {
        return QStringLiteral("other");
    }
    const View extension = name.mid(dot);
    // This bound also keeps the loop below inside the buffer: at most 5 characters are written,
    // and the zeroed sixth ends the string for strcmp.
    if (extension.size() > LONGEST_EXTENSION) {
        return QStringLiteral("other"); // lower-casing never shortens a text
    }
    // An ASCII extension is lower-cased by hand; any other as the text library lower-cases it.
    char lower[LONGEST_EXTENSION + 1] = {};
    bool ascii = true;
    for (qsizetype i = 0; ascii && i < extension.size(); ++i) {
        const char16_t c = QChar(extension.at(i)).unicode();
        ascii = c < 0x80;
        lower[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    // After a non-ASCII character the buffer is only partly filled and is not read again. The full
    // lower-casing can still give a match: the Kelvin sign U+212A in place of the k of ".mkv"
    // becomes a plain k.
    const QString lowered = ascii ? QString() : extension.toString().toLower();
    for (const KindExtensions& kind : KINDS) {
        for (const char* known : kind.extensions) {
            if (ascii ? std::strcmp(lower, known) == 0 : lowered == QLatin1String(known)) {
                return kind.kind;
            }
        }
    }
    return QStringLiteral("other");
}

} // namespace

QString file_type_of_name(QStringView name)
{
    return file_type_of(name);
}

QString file_type_of_name(QLatin1String name)
{
    return file_type_of(name);
}

Record Category::record() const
{
    Record record{
        {QStringLiteral("connections"), Value(connections)},
        {QStringLiteral("valid_count"), valid},
        {QStringLiteral("missing_count"), missing},
    };
    // Entries keep the order in which they are added, so this one has to go in before total_count.
    if (counts_orphans) {
        record.set(QStringLiteral("orphaned_count"), orphaned);
    }
    record.set(QStringLiteral("total_count"), total);
    return record;
}

bool is_type_folder(const QString& name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("characters") || lower == QLatin1String("locations") ||
           lower == QLatin1String("other");
}

QString display_path(const QString& path, const Value& shot_name, const Value& shot_id)
{
    if (!is_truthy(shot_name)) {
        return path;
    }
    const QString name = printed_form(shot_name);
    const QLatin1String unknown("Unknown Shot ");
    // For id 7 the name "Unknown Shot 7" adds nothing to the path, while "Unknown Shot 8" is still
    // shown.
    if (name.startsWith(unknown) && QStringView(name).mid(unknown.size()) == printed_form(shot_id)) {
        return path;
    }
    return path + QStringLiteral(" (") + name + QLatin1Char(')');
}

} // namespace health::checks
