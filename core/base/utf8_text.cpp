/*
 * Decodes UTF-8 with QString::fromUtf8 unless the bytes start with a byte-order mark, which needs
 * a decoder told to keep it.
 */
#include "core/base/utf8_text.h"

#include <QStringDecoder>

namespace core
{

QString text_from_utf8(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes);
    }
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace core
