#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace testing_support
{

// Reads every file below `folder` of the source tree `source` whose name passes `wanted`, and hands
// its whole text to `read` with the file's path relative to `source` (forward slashes). A file that
// cannot be opened is handed over with the null text. Answers the number of files read; tests that
// scan the product check it, since a scan that read few files looked in the wrong place.
inline int read_source_texts(const QDir& source, const QString& folder,
                             const std::function<bool(const QString& file_name)>& wanted,
                             const std::function<void(const QString& relative, const QString& text)>& read)
{
    int files = 0;
    QDirIterator it(source.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!wanted(it.fileName())) {
            continue;
        }
        const QString relative = source.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            read(relative, QString());
            continue;
        }
        ++files;
        read(relative, QString::fromUtf8(file.readAll()));
    }
    return files;
}

inline bool is_cpp_source(const QString& file_name)
{
    return file_name.endsWith(QLatin1String(".cpp")) || file_name.endsWith(QLatin1String(".h"));
}

// Whether the top-level folder `name` may hold product code: every folder but the tests and the
// benchmarks.
inline bool is_product_folder(const QString& name)
{
    return name != QLatin1String("tests") && name != QLatin1String("bench");
}

// The product's module folders: top-level folders with their own CMakeLists.txt (a build folder
// has none), tests and benchmarks left out.
inline QStringList module_folders(const QDir& source)
{
    QStringList folders;
    for (const QString& name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (is_product_folder(name) && QFileInfo::exists(source.filePath(name + QStringLiteral("/CMakeLists.txt")))) {
            folders << name;
        }
    }
    return folders;
}

// The module order of the README: core, then ui, then viewers, then the feature modules (which use
// none of each other), then project (which uses validation of them), then app (which uses every
// module). Each module with the modules it may use besides itself.
inline QHash<QString, QSet<QString>> module_uses()
{
    const QSet<QString> base = {QStringLiteral("core"), QStringLiteral("ui"), QStringLiteral("viewers")};
    QHash<QString, QSet<QString>> uses;
    uses.insert(QStringLiteral("core"), {});
    uses.insert(QStringLiteral("ui"), {QStringLiteral("core")});
    uses.insert(QStringLiteral("viewers"), {QStringLiteral("core"), QStringLiteral("ui")});
    for (const char* feature : {"shots", "storyboard", "asset_library", "health", "validation", "cleanup"}) {
        uses.insert(QString::fromLatin1(feature), base);
    }
    QSet<QString> project = base;
    project.insert(QStringLiteral("validation"));
    uses.insert(QStringLiteral("project"), project);
    QSet<QString> app(uses.keyBegin(), uses.keyEnd());
    uses.insert(QStringLiteral("app"), app);
    return uses;
}

} // namespace testing_support
