// The modules use and link each other in the module order that the includes follow
// (tests/support/product_sources.h), as what the build made shows it, which no spelling in a CMake
// file can hide (tests/support/module_guards.h): no built object uses a symbol that only objects of a
// module its own may not use define, however it reaches that module's archive (a link of any
// spelling, a file, a path, -l, a linker option, or none at all: the program links every module);
// and no product executable or shared library's link command takes in such a module's library,
// however the CMake files name it.

#include "tests/support/guard_tree.h"
#include "tests/support/module_guards.h"
#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace
{

std::string lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// The ways a target's link can be written, each with @ for the module it links (its library is
// zepra_@, its archive ${CMAKE_BINARY_DIR}/@/libzepra_@.a) and X for the target.
struct LinkForm
{
    const char* name;
    const char* cmake;
};
const LinkForm LINK_FORMS[] = {
    {"name", "target_link_libraries(X PRIVATE zepra_@)"},
    {"variable", "set(X_library zepra_@)\ntarget_link_libraries(X PRIVATE ${X_library})"},
    {"generator_expression", "target_link_libraries(X PRIVATE $<1:zepra_@>)"},
    {"configuration", "target_link_libraries(X PRIVATE $<$<NOT:$<CONFIG:Debug>>:zepra_@>)"},
    {"quoted_name", "target_link_libraries(X PRIVATE \"zepra_@\")"},
    {"alias", "target_link_libraries(X PRIVATE zepra::@)"},
    {"bridge", "add_library(X_bridge INTERFACE)\ntarget_link_libraries(X_bridge INTERFACE zepra_@)\n"
               "target_link_libraries(X PRIVATE X_bridge)"},
    {"carrier", "add_library(X_carrier STATIC carrier.cpp)\ntarget_link_libraries(X_carrier PUBLIC zepra_@)\n"
                "target_link_libraries(X PRIVATE X_carrier)"},
    {"set_property", "set_property(TARGET X APPEND PROPERTY LINK_LIBRARIES zepra_@)"},
    {"imported_archive", "add_library(X_imported STATIC IMPORTED)\n"
                         "set_target_properties(X_imported PROPERTIES IMPORTED_LOCATION "
                         "${CMAKE_BINARY_DIR}/@/libzepra_@.a)\n"
                         "target_link_libraries(X PRIVATE X_imported)\nadd_dependencies(X zepra_@)"},
    {"target_file", "target_link_libraries(X PRIVATE $<TARGET_FILE:zepra_@>)\nadd_dependencies(X zepra_@)"},
    {"archive_path",
     "target_link_libraries(X PRIVATE ${CMAKE_BINARY_DIR}/@/libzepra_@.a)\nadd_dependencies(X zepra_@)"},
    {"library_search",
     "target_link_libraries(X PRIVATE -L${CMAKE_BINARY_DIR}/@ -lzepra_@)\nadd_dependencies(X zepra_@)"},
    {"library_file_search",
     "target_link_libraries(X PRIVATE -L${CMAKE_BINARY_DIR}/@ -l:libzepra_@.a)\nadd_dependencies(X zepra_@)"},
    {"linker_option",
     "target_link_options(X PRIVATE \"LINKER:${CMAKE_BINARY_DIR}/@/libzepra_@.a\")\nadd_dependencies(X zepra_@)"},
};

// Each storyboard plant uses shots without including it, reaching its archive in a way that no
// link of its own shows (a file, a path, a linker option, an imported archive, a link of another
// configuration, or no link at all: the program links every module); the other plants use what the
// order allows.
const testing_support::PlantRow SYMBOL_PLANTS[] = {
    {"storyboard", "target_file", "namespace shots { int shot_count(); }", "shots::shot_count()",
     "target_link_libraries(@ PUBLIC $<TARGET_FILE:zepra_shots>)\nadd_dependencies(@ zepra_shots)", true},
    {"storyboard", "archive_path", "extern \"C\" int shots_c_count();", "shots_c_count()",
     "target_link_libraries(@ PUBLIC ${CMAKE_BINARY_DIR}/shots/libzepra_shots.a)\nadd_dependencies(@ zepra_shots)",
     true},
    {"storyboard", "library_search", "namespace shots { extern int shots_opened; }", "shots::shots_opened + 1",
     "target_link_libraries(@ INTERFACE -L${CMAKE_BINARY_DIR}/shots -lzepra_shots)", true},
    {"storyboard", "linker_option", "namespace shots { int shot_count(); }",
     "[] { int (*volatile count)() = &shots::shot_count; return count != nullptr; }()",
     "target_link_options(@ INTERFACE \"LINKER:${CMAKE_BINARY_DIR}/shots/libzepra_shots.a\")", true},
    {"storyboard", "vtable", "namespace shots { struct ShotPage { virtual ~ShotPage(); virtual int rows() const; }; }",
     "[] { const shots::ShotPage* page = new shots::ShotPage; const int rows = page->rows(); delete page; "
     "return rows; }()",
     "", true},
    {"storyboard", "weak_reference", "namespace shots { [[gnu::weak]] int shot_count(); }",
     "shots::shot_count ? shots::shot_count() : 1", "", true},
    {"storyboard", "asm_label", "int shot_total() asm(\"_ZN5shots10shot_countEv\");", "shot_total()", "", true},
    {"storyboard", "imported_archive", "namespace shots { int shot_count(); }", "shots::shot_count()",
     "add_library(@_imported STATIC IMPORTED)\n"
     "set_target_properties(@_imported PROPERTIES IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/shots/libzepra_shots.a)\n"
     "target_link_libraries(@ PUBLIC @_imported)\nadd_dependencies(@ zepra_shots)",
     true},
    // Linked in Debug builds only, while the code that uses it is compiled in every one.
    {"storyboard", "debug_only_link", "namespace shots { int shot_count(); }", "shots::shot_count()",
     "target_link_libraries(@ PUBLIC $<$<CONFIG:Debug>:zepra_shots>)", true},
    {"storyboard", "global_constructor",
     "namespace shots { int shot_count(); }\nnamespace { const int registered = shots::shot_count(); }", "registered",
     "", true},
    {"health", "sibling", "namespace storyboard { int cards(); }", "storyboard::cards()", "", true},
    // What the order allows.
    {"storyboard", "core_call", "namespace core { int now(); }", "core::now()", "", false},
    {"storyboard", "shared_template", "#include <vector>", "int(std::vector<long>(4).size())", "", false},
    {"storyboard", "window", "namespace viewers { int open_image_viewer(); }", "viewers::open_image_viewer()", "",
     false},
    {"app", "everything", "namespace shots { int shot_count(); }\nnamespace storyboard { int cards(); }",
     "shots::shot_count() + storyboard::cards()", "", false},
};

} // namespace

TEST(ModuleLinks, NoModuleUsesTheSymbolsOfAModuleItMayNotUse)
{
    const testing_support::BuildTools tools = testing_support::product_build_tools();
    const testing_support::BuildRecords records = testing_support::product_build_records();
    ASSERT_TRUE(records.problems.isEmpty()) << records.problems.join(QLatin1Char('\n')).toStdString();
    QStringList problems;
    const auto symbols = testing_support::read_product_symbols(records, tools, &problems);
    ASSERT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    const testing_support::SymbolUses uses =
        testing_support::symbol_uses(records, testing_support::module_uses(), symbols);
    // The modules call into the modules below them thousands of times: a scan that saw few uses
    // read the wrong objects.
    EXPECT_GT(uses.allowed, 1000);
    EXPECT_TRUE(uses.misplaced.isEmpty()) << "Uses against the module order:\n"
                                          << uses.misplaced.join(QLatin1Char('\n')).toStdString();
    const QStringList links = testing_support::misplaced_link_inputs(records, testing_support::module_uses());
    EXPECT_TRUE(links.isEmpty()) << "Links against the module order:\n" << links.join(QLatin1Char('\n')).toStdString();
}

TEST(ModuleLinks, TheSymbolCheckFindsAUseHoweverTheLinkIsWritten)
{
    // Each storyboard plant uses shots without including it, reaching its archive in a way that
    // CMake's graph does not show (a file, a path, a linker option, or no link at all: the program
    // links both modules); the other plants use what the order allows. The program links, so the
    // planted uses are real.
    testing_support::GuardTree tree;
    QStringList expected = testing_support::plant_rows(tree, SYMBOL_PLANTS);
    // Executables of storyboard: one calls shots through the archive's path, one only links it; an
    // executable of viewers links what viewers may use.
    tree.write(QStringLiteral("storyboard/tool.cpp"), "namespace shots { int shot_count(); }\n"
                                                      "int main() { return shots::shot_count(); }\n");
    tree.write(QStringLiteral("storyboard/linker.cpp"), "int main() { return 0; }\n");
    tree.write(QStringLiteral("viewers/reader.cpp"), "namespace viewers { int mesh_faces(); }\n"
                                                     "int main() { return viewers::mesh_faces(); }\n");
    tree.add_cmake(QStringLiteral("storyboard"),
                   "add_executable(zepra_storyboard_tool tool.cpp)\n"
                   "target_link_libraries(zepra_storyboard_tool PRIVATE ${CMAKE_BINARY_DIR}/shots/libzepra_shots.a "
                   "zepra_core)\n"
                   "add_dependencies(zepra_storyboard_tool zepra_shots)\n"
                   "add_executable(zepra_storyboard_linker linker.cpp)\n"
                   "target_link_libraries(zepra_storyboard_linker PRIVATE $<TARGET_FILE:zepra_shots>)\n"
                   "add_dependencies(zepra_storyboard_linker zepra_shots)\n");
    tree.add_cmake(QStringLiteral("viewers"), "add_executable(zepra-model-reader reader.cpp)\n"
                                              "target_link_libraries(zepra-model-reader PRIVATE zepra_viewers)\n");
    expected << QStringLiteral("zepra_storyboard_tool") << QStringLiteral("zepra_storyboard_linker");
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const testing_support::BuildRecords records = tree.records();
    ASSERT_TRUE(records.problems.isEmpty()) << records.problems.join(QLatin1Char('\n')).toStdString();
    QStringList problems;
    const auto symbols =
        testing_support::read_product_symbols(records, testing_support::product_build_tools(), &problems);
    ASSERT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    const testing_support::SymbolUses uses =
        testing_support::symbol_uses(records, testing_support::module_uses(), symbols);
    const QStringList links = testing_support::misplaced_link_inputs(records, testing_support::module_uses());
    // The executable that only links shots is found by its link; every other plant by its symbols.
    expected.sort();
    EXPECT_EQ(testing_support::finding_targets(uses.misplaced + links).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString())
        << (uses.misplaced + links).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(testing_support::finding_targets(links).join(QLatin1Char('\n')).toStdString(),
              "zepra_storyboard_linker\nzepra_storyboard_tool");
    EXPECT_GT(uses.allowed, 4);
}

TEST(ModuleLinks, TheLinkCheckFindsALinkHoweverItIsWritten)
{
    // Each executable (and a shared library) of storyboard links shots in one of the ways a link can
    // be written; each of health links core, which it may, in the same ways. None uses what it
    // links, so that only the link commands show it.
    testing_support::GuardTree tree;
    tree.add_cmake(QStringLiteral("core"), "add_library(zepra::core ALIAS zepra_core)\n");
    tree.add_cmake(QStringLiteral("shots"), "add_library(zepra::shots ALIAS zepra_shots)\n");
    QStringList expected;
    const std::pair<const char*, const char*> folders[] = {{"storyboard", "shots"}, {"health", "core"}};
    for (const auto& [folder, linked] : folders) {
        const QString module = QString::fromLatin1(folder);
        const auto written = [&](const char* cmake, const QString& target) {
            return QString::fromLatin1(cmake)
                .replace(QLatin1Char('X'), target)
                .replace(QLatin1Char('@'), QString::fromLatin1(linked))
                .toUtf8();
        };
        tree.write(module + QStringLiteral("/tool.cpp"), "int main() { return 0; }\n");
        tree.write(module + QStringLiteral("/carrier.cpp"), "int carrier_part() { return 1; }\n");
        QStringList targets;
        QByteArray cmake;
        for (const LinkForm& form : LINK_FORMS) {
            const QString target = QStringLiteral("zepra_%1_link_%2").arg(module, QString::fromLatin1(form.name));
            cmake += QStringLiteral("add_executable(%1 tool.cpp)\n").arg(target).toUtf8() +
                     written(form.cmake, target) + '\n';
            targets << target;
        }
        const QString shared = QStringLiteral("zepra_%1_shared_link").arg(module);
        cmake += written("add_library(X SHARED carrier.cpp)\ntarget_link_libraries(X PRIVATE zepra_@)\n", shared);
        // link_libraries() acts on every later target of its folder: a folder of its own.
        const QString later = QStringLiteral("zepra_%1_link_libraries").arg(module);
        tree.write(module + QStringLiteral("/linked/CMakeLists.txt"),
                   written("link_libraries(zepra_@)\nadd_executable(X ../tool.cpp)\n", later));
        cmake += "add_subdirectory(linked)\n";
        tree.add_cmake(module, cmake);
        if (module == QLatin1String("storyboard"))
            expected << targets << shared << later;
    }
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const testing_support::BuildRecords records = tree.records();
    ASSERT_TRUE(records.problems.isEmpty()) << lines(records.problems);
    const QStringList found = testing_support::misplaced_link_inputs(records, testing_support::module_uses());
    expected.sort();
    EXPECT_EQ(lines(testing_support::finding_targets(found)), lines(expected)) << lines(found);
}
