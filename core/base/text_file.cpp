/*
 * Reads a whole file into memory, decodes it in one step and reduces its line ends to line feeds.
 */
#include "core/base/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace core
{

std::optional<QString> read_utf8_text(const QString& path, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<QString> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (QFileInfo(path).isDir()) {
        return fail(QStringLiteral("Is a directory: ") + path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(file.errorString() + QStringLiteral(": ") + path);
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so only error() tells a partial read from a
    // complete one.
    if (file.error() != QFileDevice::NoError) {
        return fail(file.errorString() + QStringLiteral(": ") + path);
    }
    // Stateless makes a character cut off at the end of the bytes an error instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return fail(QStringLiteral("the file is not valid UTF-8 text: ") + path);
    }
    // Pairs go first: replacing lone CRs before them would turn one CR LF into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace core
