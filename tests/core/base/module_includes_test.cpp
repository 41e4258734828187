// Each module includes only the modules below it: core, then ui, then viewers, then the feature
// modules (which include none of each other), then project (which uses validation), then app.
// The floating windows of viewers/ are app/'s to hand over through ui::FloatingViewers; the other
// modules take from viewers/ only the model area's mesh reading, thumbnails and local web page.
// This reads the product sources and lists each include that reaches sideways or upwards, in
// quotes or angle brackets, by the module's path or by a relative one.

#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace
{

// What of viewers/ a module other than viewers and app may include: no floating window.
const QSet<QString> VIEWERS_OUTSIDE_WINDOWS = {
    QStringLiteral("viewers/model/local_web_page.h"),
    QStringLiteral("viewers/model/model_mesh.h"),
    // The mesh view reads its model through the model reader process, as the 3D viewer does.
    QStringLiteral("viewers/model/model_reader.h"),
    QStringLiteral("viewers/model/model_thumbnail.h"),
};

// The path that an include line of the file `relative` reaches, relative to the source folder
// ("shots/page/x.h"), or nothing for a line that includes nothing. A path that starts with "./"
// or "../", or a quoted name without a folder, is taken from the including file's folder.
QString included_path(const QString& relative, const QString& line)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re"));
    const QRegularExpressionMatch match = include.match(line);
    if (!match.hasMatch()) {
        return QString();
    }
    const QString path = match.captured(2).trimmed();
    const bool from_own_folder = path.startsWith(QLatin1String("./")) || path.startsWith(QLatin1String("../")) ||
                                 (match.captured(1) == QLatin1String("\"") && !path.contains(QLatin1Char('/')));
    if (from_own_folder) {
        return QDir::cleanPath(QFileInfo(relative).path() + QLatin1Char('/') + path);
    }
    return QDir::cleanPath(path);
}

// Why the include line of the file `relative` (in `module`) breaks the module order, or nothing.
QString misplaced_include(const QString& relative, const QString& line)
{
    static const QHash<QString, QSet<QString>> uses = testing_support::module_uses();
    const QString module = relative.section(QLatin1Char('/'), 0, 0);
    const QString path = included_path(relative, line);
    const QString target = path.section(QLatin1Char('/'), 0, 0);
    if (!uses.contains(module) || !uses.contains(target) || target == module) {
        return QString();
    }
    if (!uses.value(module).contains(target)) {
        return QStringLiteral("%1 includes %2").arg(module, path);
    }
    if (target == QLatin1String("viewers") && module != QLatin1String("app") &&
        !VIEWERS_OUTSIDE_WINDOWS.contains(path)) {
        return QStringLiteral("%1 includes %2 (the floating windows come through ui::FloatingViewers)")
            .arg(module, path);
    }
    return QString();
}

} // namespace

TEST(ModuleIncludes, TheCheckReadsEveryFormOfAnInclude)
{
    struct Row
    {
        const char* file;
        const char* line;
        bool misplaced;
    };
    const Row rows[] = {
        // Sideways, upwards and past the floating-viewer entry points, in each spelling.
        {"storyboard/videos/VideoCard.cpp", R"l(#include "shots/page/ShotsManagementPage.h")l", true},
        {"storyboard/videos/VideoCard.cpp", R"l(#include <shots/page/ShotsManagementPage.h>)l", true},
        {"storyboard/videos/VideoCard.cpp", R"l(  #  include   "shots/bulk/csv_import.h")l", true},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "../../shots/bulk/csv_import.h")l", true},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "../../shots/../shots/bulk/csv_import.h")l", true},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "../../viewers/video/FloatingVideoPlayer.h")l", true},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "viewers/image/FloatingImageViewer.h")l", true},
        {"shots/details/ShotDetailsWidget.cpp", R"l(#include <viewers/shared/viewer_openers.h>)l", true},
        {"asset_library/gallery/AssetsPage.cpp", R"l(#include "viewers/model/Floating3DViewer.h")l", true},
        {"core/base/clock.cpp", R"l(#include "ui/theme/theme_manager.h")l", true},
        {"ui/pages/ProjectPage.cpp", R"l(#include "viewers/shared/viewer_support.h")l", true},
        {"project/actions/simple_project.cpp", R"l(#include "shots/bulk/csv_import.h")l", true},
        {"validation/run/ProjectValidator.cpp", R"l(#include "project/wizard/project_creation.h")l", true},
        // What the order allows, and lines that include nothing of a module.
        {"storyboard/videos/VideoCard.cpp", R"l(#include "core/base/clock.h")l", false},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "storyboard/videos/VideoCard.h")l", false},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "../gallery/GalleryPage.h")l", false},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "ui/viewers/floating_viewers.h")l", false},
        {"storyboard/videos/VideoCard.cpp", R"l(#include "local_header.h")l", false},
        {"storyboard/videos/VideoCard.cpp", R"l(#include <QString>)l", false},
        {"storyboard/videos/VideoCard.cpp", R"l(#include <SQLiteCpp/SQLiteCpp.h>)l", false},
        {"storyboard/videos/VideoCard.cpp", R"l(// #include "shots/x.h" would be wrong here)l", false},
        {"asset_library/media/mesh_plot_page.h", R"l(#include "viewers/model/model_mesh.h")l", false},
        {"project/file_menu/FileMenuManager.cpp", R"l(#include "validation/run/ProjectValidator.h")l", false},
        {"app/window/main_window.cpp", R"l(#include "viewers/shared/viewer_openers.h")l", false},
        {"app/window/main_window.cpp", R"l(#include "shots/page/ShotsManagementPage.h")l", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + ": " + row.line);
        EXPECT_EQ(!misplaced_include(QString::fromLatin1(row.file), QString::fromUtf8(row.line)).isEmpty(),
                  row.misplaced);
    }
}

TEST(ModuleIncludes, NoModuleIncludesASiblingOrAModuleAboveIt)
{
    const QDir source(QStringLiteral(ZEPRA_SOURCE_DIR));
    QStringList misplaced;
    int files = 0;
    for (const QString& module : testing_support::module_uses().keys()) {
        ASSERT_TRUE(source.exists(module)) << module.toStdString();
        files += testing_support::read_source_lines(
            source, module, [&misplaced](const QString& relative, int number, const QString& line) {
                const QString reason = number == 0 ? QStringLiteral("unreadable") : misplaced_include(relative, line);
                if (!reason.isEmpty()) {
                    misplaced << QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(reason);
                }
            });
    }
    EXPECT_GT(files, 200);
    EXPECT_TRUE(misplaced.isEmpty()) << "Includes against the module order:\n"
                                     << misplaced.join(QLatin1Char('\n')).toStdString();
}
