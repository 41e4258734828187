#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// File names and paths as the file system stores them (bytes), carried as text without loss, so
// that the archive can list, open and name a file whose name is no valid UTF-8. Any thread.
namespace project::exports
{

// A file name or path as the file system stores it (bytes) as text, without loss: what is valid
// UTF-8 reads as its characters (a byte-order mark included), and each other byte b as the lone
// surrogate U+DC00 + b, which valid UTF-8 never yields. Qt's own decoding turns such bytes into
// U+FFFD, after which the file cannot be found again.
QString name_from_local(QByteArrayView bytes);
// The bytes of a name or path that name_from_local gave (any other text: its UTF-8).
QByteArray local_name(QStringView name);
// The path with every link resolved and no "." or ".." (realpath(3)); empty when nothing is there.
QString canonical_path(const QString& path);

} // namespace project::exports
