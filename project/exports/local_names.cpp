/*
 * Converts file names between the bytes the system uses and QString, in both directions. The two
 * conversions mirror each other around ESCAPED_BYTES, so a change to one needs the matching change
 * in the other. Each has a quick path for names without escapes and otherwise walks the name
 * character by character. canonical_path uses both: it encodes the path for the system call and
 * decodes the answer.
 */
#include "project/exports/local_names.h"

#include "core/base/utf8_text.h"

#include <algorithm>
#include <cstdlib>

namespace project::exports
{

namespace
{

constexpr char16_t ESCAPED_BYTES = 0xdc00; // U+DC80 to U+DCFF stand for the bytes 0x80 to 0xff
constexpr qsizetype LONGEST_UTF8 = 4;

} // namespace

QString name_from_local(QByteArrayView bytes)
{
    if (bytes.isValidUtf8()) {
        return core::text_from_utf8(bytes);
    }
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        // The character that starts here: the shortest valid UTF-8 from here on, if any.
        qsizetype length = 1;
        // The bounds test must precede sliced(), which requires a range inside the view. For C3 A9
        // the loop stops at length 2; for a final FF it runs past the end, so that byte is
        // escaped.
        while (length <= LONGEST_UTF8 && at + length <= bytes.size() && !bytes.sliced(at, length).isValidUtf8()) {
            ++length;
        }
        if (length > LONGEST_UTF8 || at + length > bytes.size()) {
            // Plain char may be signed: without the cast FF would count as -1 and give U+DBFF
            // instead of U+DCFF.
            name.append(QChar(static_cast<char16_t>(ESCAPED_BYTES + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        name.append(core::text_from_utf8(bytes.sliced(at, length)));
        at += length;
    }
    return name;
}

QByteArray local_name(QStringView name)
{
    const auto escaped = [](char16_t unit) { return unit >= ESCAPED_BYTES + 0x80 && unit <= ESCAPED_BYTES + 0xff; };
    if (std::none_of(name.begin(), name.end(), [&](QChar c) { return escaped(c.unicode()); })) {
        return name.toUtf8();
    }
    // A supplementary character's low surrogate may lie in that range too: pairs are text.
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype at = 0; at < name.size();) {
        // U+1F4A9 is D83D DCA9, for example: taken alone, DCA9 would turn into the byte A9.
        const bool pair = at + 1 < name.size() && name[at].isHighSurrogate() && name[at + 1].isLowSurrogate();
        if (!pair && escaped(name[at].unicode())) {
            bytes.append(static_cast<char>(name[at].unicode() - ESCAPED_BYTES));
            ++at;
            continue;
        }
        const qsizetype length = pair ? 2 : 1;
        bytes.append(name.sliced(at, length).toUtf8());
        at += length;
    }
    return bytes;
}

QString canonical_path(const QString& path)
{
    // Given a null buffer, realpath allocates the result itself, so it is freed below once its
    // text has been copied.
    char* resolved = ::realpath(local_name(path).constData(), nullptr);
    if (!resolved) {
        return {};
    }
    const QString canonical = name_from_local(resolved);
    std::free(resolved);
    return canonical;
}

} // namespace project::exports
