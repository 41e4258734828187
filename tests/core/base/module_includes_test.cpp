// Each module includes only the modules below it: core, then ui, then viewers, then the feature
// modules (which include none of each other), then project (which uses validation), then app.
// The floating windows of viewers/ are app/'s to hand over through ui::FloatingViewers; the other
// modules take from viewers/ only the model area's mesh reading, thumbnails and local web page.
// What each built object read, directly or through other files, is what the build's dependency log
// records (tests/support/build_records.h), judged by the module folder each file lies in, so that no
// spelling escapes (an include folder into another module, an included .inl, a header named by a
// macro, #import, a forced include, a link) and nothing that is no include counts (a commented
// line, a line inside #if 0). Product code never includes test code, whichever target compiles it.

#include "tests/support/guard_tree.h"
#include "tests/support/module_guards.h"
#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace
{

// What of viewers/ a module other than viewers and app may include: no floating window.
const QSet<QString> VIEWERS_OUTSIDE_WINDOWS = {
    QStringLiteral("viewers/model/local_web_page.h"),
    QStringLiteral("viewers/model/model_mesh.h"),
    // The mesh view reads its model through the model reader process, as the 3D viewer does, and
    // the reader's answer comes through its pipe.
    QStringLiteral("viewers/model/answer_pipe.h"),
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

// Each storyboard plant reaches a shots header (or a window of viewers/, or a file of no module) in
// its own way; the other plants include only what the order allows, or nothing, in the same ways.
const testing_support::PlantRow INCLUDE_PLANTS[] = {
    {"storyboard", "quoted", "#include \"shots/page/shot_page.h\"", "shots::first_shot()", "", true},
    {"storyboard", "angle", "#include <shots/page/shot_page.h>", "shots::first_shot()", "", true},
    {"storyboard", "relative", "#include \"../shots/page/shot_page.h\"", "shots::first_shot()", "", true},
    {"storyboard", "include_folder", "#include \"page/shot_page.h\"", "shots::first_shot()",
     "target_include_directories(@ PRIVATE ${CMAKE_SOURCE_DIR}/shots)", true},
    {"storyboard", "system_folder", "#include <page/shot_page.h>", "shots::first_shot()",
     "target_include_directories(@ SYSTEM PRIVATE ${CMAKE_SOURCE_DIR}/shots)", true},
    {"storyboard", "inl", "#include \"inl_form.inl\"", "shots::first_shot()", "", true},
    {"storyboard", "import", "#import \"shots/page/shot_page.h\"", "shots::first_shot()", "", true},
    {"storyboard", "continued_line", "#include \\\n    \"shots/page/shot_page.h\"", "shots::first_shot()", "", true},
    {"storyboard", "continued_directive", "#inc\\\nlude \"shots/page/shot_page.h\"", "shots::first_shot()", "", true},
    {"storyboard", "macro", "#define SHOTS_HEADER \"shots/page/shot_page.h\"\n#include SHOTS_HEADER",
     "shots::first_shot()", "", true},
    {"storyboard", "stringized", "#define HEADER_OF(path) #path\n#include HEADER_OF(shots/page/shot_page.h)",
     "shots::first_shot()", "", true},
    {"storyboard", "forced", "", "shots::first_shot()",
     "target_compile_options(@ PRIVATE -include ${CMAKE_SOURCE_DIR}/shots/page/shot_page.h)", true},
    {"storyboard", "symlink", "#include \"storyboard/linked_page.h\"", "shots::first_shot()", "", true},
    {"storyboard", "included_source", "#include \"shots/bulk/shot_deletion.cpp\"", "shots::delete_shots(9)", "", true},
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
    // What the order allows, and what is no include.
    {"storyboard", "commented", "// #include \"shots/page/shot_page.h\"\n/* #include \"shots/page/shot_page.h\" */",
     "1", "", false},
    {"storyboard", "if_zero",
     "#if 0\n#include \"shots/page/shot_page.h\"\n#endif\n#ifdef NOT_DEFINED\n"
     "#include \"shots/bulk/missing.h\"\n#endif",
     "1", "", false},
    {"storyboard", "in_a_text", "const char* const text = \"#include \\\"shots/page/shot_page.h\\\"\";", "int(text[0])",
     "", false},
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

} // namespace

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

TEST(ModuleIncludes, NoProductSourceIncludesTestCodeWhicheverTargetCompilesIt)
{
    const testing_support::BuildRecords records = testing_support::product_build_records();
    ASSERT_TRUE(records.problems.isEmpty()) << records.problems.join(QLatin1Char('\n')).toStdString();
    const QStringList found = testing_support::test_code_in_product_sources(records);
    EXPECT_TRUE(found.isEmpty()) << "Product code that includes test code:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

TEST(ModuleIncludes, TheDependencyCheckFindsAHeaderHoweverItIsReached)
{
    // The files the plants reach besides the tree's own.
    testing_support::GuardTree tree;
    tree.write(QStringLiteral("storyboard/inl_form.inl"), "#include \"shots/page/shot_page.h\"\n");
    tree.write(QStringLiteral("tests/support/test_tools.h"), "#pragma once\ninline int test_tools() { return 1; }\n");
    tree.write(QStringLiteral("loose.h"), "#pragma once\ninline int loose() { return 1; }\n");
    tree.write(QStringLiteral("storyboard/own.h.in"), "#pragma once\ninline int own() { return 1; }\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("../shots/page/shot_page.h"),
                            QDir(tree.source_dir()).filePath(QStringLiteral("storyboard/linked_page.h"))));
    QStringList expected = testing_support::plant_rows(tree, INCLUDE_PLANTS);
    // Product code compiled by a target of the tests: a test build that reaches a test header from a
    // product source, and one that compiles the product source as it stands.
    tree.write(QStringLiteral("storyboard/probe_tool.cpp"),
               "#ifdef WITH_TEST_HOOKS\n#include \"tests/support/test_tools.h\"\n#endif\n"
               "int main() { return 0; }\n");
    tree.write(QStringLiteral("tests/CMakeLists.txt"),
               "add_executable(probe_tool_test ${CMAKE_SOURCE_DIR}/storyboard/probe_tool.cpp)\n"
               "target_include_directories(probe_tool_test PRIVATE ${CMAKE_SOURCE_DIR})\n"
               "target_compile_definitions(probe_tool_test PRIVATE WITH_TEST_HOOKS)\n"
               "add_executable(probe_tool_plain ${CMAKE_SOURCE_DIR}/storyboard/probe_tool.cpp)\n");
    tree.add_cmake(QString(), "add_subdirectory(tests)\n");
    expected << QStringLiteral("probe_tool_test");
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const testing_support::BuildRecords records = tree.records();
    ASSERT_TRUE(records.problems.isEmpty()) << records.problems.join(QLatin1Char('\n')).toStdString();
    const QStringList found =
        testing_support::misplaced_includes(records, testing_support::module_uses(), viewers_window_rule) +
        testing_support::test_code_in_product_sources(records);
    expected.sort();
    EXPECT_EQ(testing_support::finding_targets(found).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString())
        << found.join(QLatin1Char('\n')).toStdString();
}
