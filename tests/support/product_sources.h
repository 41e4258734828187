#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <functional>

namespace testing_support
{

// Reads every .cpp and .h file below `folder` of the source tree `source`, line by line, and
// hands each line to `read` with the file's path relative to `source` and the line's number (from
// 1). A file that cannot be opened is handed over as one line numbered 0 whose text is
// "unreadable". Answers the number of files read; tests that scan the product check it, since a
// scan that read few files looked in the wrong place.
inline int read_source_lines(const QDir& source, const QString& folder,
                             const std::function<void(const QString& relative, int number, const QString& text)>& read)
{
    int files = 0;
    QDirIterator it(source.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".cpp")) && !path.endsWith(QLatin1String(".h"))) {
            continue;
        }
        const QString relative = source.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            read(relative, 0, QStringLiteral("unreadable"));
            continue;
        }
        ++files;
        int number = 0;
        while (!file.atEnd()) {
            read(relative, ++number, QString::fromUtf8(file.readLine()));
        }
    }
    return files;
}

} // namespace testing_support
