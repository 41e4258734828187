// The libraries link in the module order that the includes follow: every target_link_libraries of
// the product's CMakeLists.txt files names only libraries of its own module or of the modules it
// may use (tests/support/product_sources.h). This reads those files and lists each link against it.

#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace
{

const QString UNRESOLVED = QStringLiteral("?");

// The module of a zepra_ library ("zepra_core_widgets" gives "core"), UNRESOLVED for a name built
// from a variable, and nothing for a library of no module (zepra_common, Qt, system libraries).
QString module_of_library(const QString& name)
{
    static const QStringList modules = [] {
        QStringList names = testing_support::module_uses().keys();
        // The longest first, so that a module whose name starts another's is not taken for it.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return names;
    }();
    if (!name.startsWith(QLatin1String("zepra_"))) {
        return QString();
    }
    if (name.contains(QLatin1String("${"))) {
        return UNRESOLVED;
    }
    const QString rest = name.mid(6);
    for (const QString& module : modules) {
        if (rest == module || rest.startsWith(module + QLatin1Char('_'))) {
            return module;
        }
    }
    return QString();
}

// "line: what" for each link of one CMakeLists.txt (its path relative to the source folder) that the
// module order does not allow. The target's module is the one its name gives, else the folder's.
QStringList misplaced_links(const QString& relative, const QString& text)
{
    static const QHash<QString, QSet<QString>> uses = testing_support::module_uses();
    static const QRegularExpression comment(QStringLiteral("#[^\n]*"));
    static const QRegularExpression call(QStringLiteral(R"re(\btarget_link_libraries\s*\(([^)]*)\))re"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));
    static const QSet<QString> scopes = {QStringLiteral("PUBLIC"), QStringLiteral("PRIVATE"),
                                         QStringLiteral("INTERFACE")};
    const QString folder_module = relative.section(QLatin1Char('/'), 0, 0);
    QString code = text;
    code.replace(comment, QString());
    QStringList found;
    for (auto it = call.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int line = int(code.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
        const QStringList words = match.captured(1).split(space, Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            continue;
        }
        QString module = module_of_library(words.first());
        if (module.isEmpty() || module == UNRESOLVED) {
            module = folder_module;
        }
        for (const QString& library : words.mid(1)) {
            const QString target = module_of_library(library);
            if (scopes.contains(library) || target.isEmpty() || target == module) {
                continue;
            }
            if (module == QLatin1String("app") && target == UNRESOLVED) {
                continue; // app links every module of the build by name
            }
            if (target == UNRESOLVED || !uses.value(module).contains(target)) {
                found << QStringLiteral("%1: %2 links %3").arg(line).arg(words.first(), library);
            }
        }
    }
    return found;
}

} // namespace

TEST(ModuleLinks, TheCheckReadsEveryLinkOfACMakeFile)
{
    struct Row
    {
        const char* file;
        const char* text;
        int misplaced;
    };
    const Row rows[] = {
        {"project/actions/CMakeLists.txt", "target_link_libraries(zepra_project PUBLIC zepra_shots)", 1},
        {"shots/CMakeLists.txt", "target_link_libraries(zepra_shots PRIVATE zepra_storyboard)", 1},
        {"ui/CMakeLists.txt", "target_link_libraries(zepra_ui PUBLIC zepra_core_widgets zepra_viewers)", 1},
        {"core/CMakeLists.txt", "target_link_libraries(zepra_core_widgets PUBLIC zepra_ui)", 1},
        {"validation/CMakeLists.txt", "target_link_libraries(zepra_validation PUBLIC zepra_project)", 1},
        {"cleanup/CMakeLists.txt",
         "target_link_libraries(zepra_cleanup\n    PUBLIC zepra_core\n    PRIVATE zepra_health)", 1},
        {"health/CMakeLists.txt", "TARGET_LINK_LIBRARIES ( zepra_health PUBLIC zepra_asset_library zepra_cleanup )", 2},
        // Another module's target changed from this folder is judged by its own module.
        {"core/CMakeLists.txt", "target_link_libraries(zepra_shots PUBLIC zepra_storyboard)", 1},
        {"storyboard/CMakeLists.txt", "target_link_libraries(zepra_storyboard PUBLIC zepra_${other})", 1},
        // What the order allows.
        {"project/CMakeLists.txt", "target_link_libraries(zepra_project PUBLIC zepra_validation zepra_ui zepra_core)",
         0},
        {"asset_library/CMakeLists.txt", "target_link_libraries(zepra_asset_library PUBLIC zepra_viewers)", 0},
        {"health/routing/CMakeLists.txt", "target_link_libraries(zepra_health PUBLIC zepra_core_widgets)", 0},
        {"validation/cli/CMakeLists.txt", "target_link_libraries(${name} PRIVATE zepra_validation)", 0},
        {"core/media/CMakeLists.txt", "target_link_libraries(zepra_opencv_frames PRIVATE zepra_common ${OpenCV_LIBS})",
         0},
        {"storyboard/CMakeLists.txt", "target_link_libraries(zepra_storyboard PRIVATE PkgConfig::EXIV2 ZLIB::ZLIB)", 0},
        {"app/CMakeLists.txt", "target_link_libraries(zepra_app PUBLIC zepra_${module})", 0},
        {"app/CMakeLists.txt", "target_link_libraries(zepra_app PUBLIC zepra_shots zepra_project)", 0},
        {"project/actions/CMakeLists.txt", "# target_link_libraries(zepra_project PUBLIC zepra_shots)", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + ": " + row.text);
        const QStringList found = misplaced_links(QString::fromLatin1(row.file), QString::fromUtf8(row.text));
        EXPECT_EQ(found.size(), row.misplaced) << found.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ModuleLinks, NoModuleLinksASiblingOrAModuleAboveIt)
{
    const QDir source(QStringLiteral(ZEPRA_SOURCE_DIR));
    QStringList misplaced;
    int files = 0;
    for (const QString& folder : testing_support::module_folders(source)) {
        files += testing_support::read_source_texts(
            source, folder, [](const QString& name) { return name == QLatin1String("CMakeLists.txt"); },
            [&misplaced](const QString& relative, const QString& text) {
                if (text.isNull()) {
                    misplaced << relative + QStringLiteral(": unreadable");
                    return;
                }
                for (const QString& link : misplaced_links(relative, text)) {
                    misplaced << relative + QLatin1Char(':') + link;
                }
            });
    }
    // Every module and most areas have a CMakeLists.txt of their own.
    EXPECT_GT(files, 30);
    EXPECT_TRUE(misplaced.isEmpty()) << "Links against the module order:\n"
                                     << misplaced.join(QLatin1Char('\n')).toStdString();
}
