#pragma once

#include <QByteArrayView>
#include <QString>

namespace core
{

// UTF-8 bytes as text, with an initial byte-order mark kept as the character U+FEFF.
// QString::fromUtf8 and QString::fromStdString drop that mark, which would make a name
// "\uFEFFA" read back as "A" and meet the other "A". Invalid bytes become U+FFFD, as there.
QString text_from_utf8(QByteArrayView bytes);

} // namespace core
