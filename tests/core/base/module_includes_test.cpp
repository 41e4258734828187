// Each module includes only the modules below it: core, then ui, then viewers, then the feature
// modules (which include none of each other), then project (which uses validation), then app.
// The floating windows of viewers/ are app/'s to hand over through ui::FloatingViewers; the other
// modules take from viewers/ only the model area's mesh reading, thumbnails and local web page.
// Two checks: the include lines of the product sources (in quotes or angle brackets, by the
// module's path or by a relative one); and every file that each built object read, directly or
// through other files, as the build's dependency log records it (tests/support/build_records.h),
// judged by the module folder it lies in, so that no spelling escapes: an include folder into
// another module, an included .inl, a header named by a macro, a forced include, a link.

#include "tests/support/guard_tree.h"
#include "tests/support/module_guards.h"
#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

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

// The floating windows of viewers/ are app/'s alone (testing_support::HeaderRule).
QString viewers_window_rule(const QString& module, const QString& header)
{
    if (header.startsWith(QLatin1String("viewers/")) && module != QLatin1String("viewers") &&
        module != QLatin1String("app") && !VIEWERS_OUTSIDE_WINDOWS.contains(header)) {
        return QStringLiteral("the floating windows come through ui::FloatingViewers");
    }
    return QString();
}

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

TEST(ModuleIncludes, NoObjectReadsAHeaderOfAModuleItMayNotUse)
{
    const testing_support::BuildRecords records = testing_support::product_build_records();
    ASSERT_TRUE(records.problems.isEmpty()) << records.problems.join(QLatin1Char('\n')).toStdString();
    // Most objects read headers of the modules below their own: records that show few such reads
    // were not the compiler's.
    int reaching_below = 0;
    for (const testing_support::BuiltObject& object : records.objects) {
        reaching_below += std::any_of(object.includes.cbegin(), object.includes.cend(), [&](const QString& include) {
            const QString place = records.place(include);
            return testing_support::is_product_place(place) && !place.isEmpty() && place != object.module;
        });
    }
    EXPECT_GT(reaching_below, 200);
    const QStringList misplaced =
        testing_support::misplaced_includes(records, testing_support::module_uses(), viewers_window_rule);
    EXPECT_TRUE(misplaced.isEmpty()) << "Includes against the module order:\n"
                                     << misplaced.join(QLatin1Char('\n')).toStdString();
}

TEST(ModuleIncludes, TheDependencyCheckFindsAHeaderHoweverItIsReached)
{
    // Each storyboard plant reaches a shots header (or a window of viewers/, or a file of no module)
    // in its own way; the other plants include only what the order allows, in the same ways.
    testing_support::GuardTree tree;
    tree.write(QStringLiteral("storyboard/inl_form.inl"), "#include \"shots/page/shot_page.h\"\n");
    tree.write(QStringLiteral("tests/support/test_tools.h"), "#pragma once\ninline int test_tools() { return 1; }\n");
    tree.write(QStringLiteral("loose.h"), "#pragma once\ninline int loose() { return 1; }\n");
    tree.write(QStringLiteral("storyboard/own.h.in"), "#pragma once\ninline int own() { return 1; }\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("../shots/page/shot_page.h"),
                            QDir(tree.source_dir()).filePath(QStringLiteral("storyboard/linked_page.h"))));
    const testing_support::PlantRow plants[] = {
        {"storyboard", "quoted", "#include \"shots/page/shot_page.h\"", "shots::first_shot()", "", true},
        {"storyboard", "angle", "#include <shots/page/shot_page.h>", "shots::first_shot()", "", true},
        {"storyboard", "relative", "#include \"../shots/page/shot_page.h\"", "shots::first_shot()", "", true},
        {"storyboard", "include_folder", "#include \"page/shot_page.h\"", "shots::first_shot()",
         "target_include_directories(@ PRIVATE ${CMAKE_SOURCE_DIR}/shots)", true},
        {"storyboard", "system_folder", "#include <page/shot_page.h>", "shots::first_shot()",
         "target_include_directories(@ SYSTEM PRIVATE ${CMAKE_SOURCE_DIR}/shots)", true},
        {"storyboard", "inl", "#include \"inl_form.inl\"", "shots::first_shot()", "", true},
        {"storyboard", "macro", "#define SHOTS_HEADER \"shots/page/shot_page.h\"\n#include SHOTS_HEADER",
         "shots::first_shot()", "", true},
        {"storyboard", "stringized", "#define HEADER_OF(path) #path\n#include HEADER_OF(shots/page/shot_page.h)",
         "shots::first_shot()", "", true},
        {"storyboard", "forced", "", "shots::first_shot()",
         "target_compile_options(@ PRIVATE -include ${CMAKE_SOURCE_DIR}/shots/page/shot_page.h)", true},
        {"storyboard", "symlink", "#include \"storyboard/linked_page.h\"", "shots::first_shot()", "", true},
        {"storyboard", "included_source", "#include \"shots/bulk/shot_deletion.cpp\"", "shots::delete_shots(9)", "",
         true},
        {"storyboard", "shots_build_folder", "#include \"shot_page.h\"", "shots::first_shot()",
         "configure_file(${CMAKE_SOURCE_DIR}/shots/page/shot_page.h ${CMAKE_BINARY_DIR}/shots/copied/shot_page.h "
         "COPYONLY)\ntarget_include_directories(@ PRIVATE ${CMAKE_BINARY_DIR}/shots/copied)",
         true},
        {"storyboard", "tests_header", "#include \"tests/support/test_tools.h\"", "test_tools()", "", true},
        {"storyboard", "top_header", "#include \"loose.h\"", "loose()", "", true},
        // Options that leave the SYSTEM folder's header out of the dependency record.
        {"storyboard", "dependency_options", "#include <page/shot_page.h>", "shots::first_shot()",
         "target_include_directories(@ SYSTEM PRIVATE ${CMAKE_SOURCE_DIR}/shots)\n"
         "target_compile_options(@ PRIVATE -MMD)",
         true},
        {"storyboard", "preprocessor_options", "#include <page/shot_page.h>", "shots::first_shot()",
         "target_include_directories(@ SYSTEM PRIVATE ${CMAKE_SOURCE_DIR}/shots)\n"
         "target_compile_options(@ PRIVATE -Wp,-MMD,${CMAKE_CURRENT_BINARY_DIR}/elsewhere.d)",
         true},
        {"storyboard", "window", "#include \"viewers/image/FloatingImageViewer.h\"", "viewers::open_image_viewer()", "",
         true},
        {"health", "sibling", "#include \"storyboard/gallery/gallery.h\"", "storyboard::cards()", "", true},
        // What the order allows.
        {"storyboard", "own_and_core",
         "#include \"storyboard/gallery/gallery.h\"\n#include \"core/base/clock.h\"\n#include <vector>",
         "storyboard::cards() + core::now()", "", false},
        {"storyboard", "own_generated", "#include \"own.h\"", "own()",
         "configure_file(own.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/own.h COPYONLY)\n"
         "target_include_directories(@ PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)",
         false},
        {"storyboard", "mesh", "#include \"viewers/model/model_mesh.h\"", "viewers::mesh_faces()", "", false},
        {"health", "core_folder", "#include \"base/clock.h\"", "core::now()",
         "target_include_directories(@ PRIVATE ${CMAKE_SOURCE_DIR}/core)", false},
        {"app", "everything",
         "#include \"shots/page/shot_page.h\"\n#include \"storyboard/gallery/gallery.h\"\n"
         "#include \"viewers/image/FloatingImageViewer.h\"",
         "shots::first_shot() + storyboard::cards() + viewers::open_image_viewer()", "", false},
    };
    QStringList expected = testing_support::plant_rows(tree, plants);
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const testing_support::BuildRecords records = tree.records();
    ASSERT_TRUE(records.problems.isEmpty()) << records.problems.join(QLatin1Char('\n')).toStdString();
    const QStringList found =
        testing_support::misplaced_includes(records, testing_support::module_uses(), viewers_window_rule);
    expected.sort();
    EXPECT_EQ(testing_support::finding_targets(found).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString())
        << found.join(QLatin1Char('\n')).toStdString();
}
