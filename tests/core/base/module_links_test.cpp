// The libraries link in the module order that the includes follow (tests/support/product_sources.h).
// Three checks: every target_link_libraries of the product's CMakeLists.txt files names only libraries
// of its own module or of the modules it may use; the link graph that CMake itself computes (its
// graphviz output, with each target's folder from its file API), configured from the sources in a
// folder of the test's own, follows the order whatever the spelling of a link: a variable, a
// generator expression, a quoted name, an ALIAS, a bridge INTERFACE library, set_property,
// link_libraries; and what the build made follows it, which no spelling can hide
// (tests/support/module_guards.h): no built object uses a symbol that only objects of a module its
// own may not use define, and no executable's link command takes in such a module's library,
// however the link reaches it (a file, a path, -l, a linker option, or none at all).

#include "core/base/json_file.h"
#include "tests/support/TempProject.h"
#include "tests/support/guard_tree.h"
#include "tests/support/module_guards.h"
#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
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

// ---- the link graph CMake computes

constexpr int CMAKE_TIMEOUT_MS = 240000;

// The targets of a configured tree and the links between them.
struct LinkGraph
{
    QHash<QString, QString> module;    // target -> the module of the folder that defines it
    QHash<QString, QStringList> links; // target -> what it links (and depends on)
    QString error;                     // why the graph could not be made
};

QString read_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

core::Json read_json_file(const QString& path)
{
    return core::Json::parse(read_text(path).toStdString(), nullptr, false);
}

// Configures `source` into `build` with CMake's graphviz output and its file API's code model, and
// reads both: the edges from the graphviz file (aliases resolved, interface links included), the
// folder of each target from the code model.
LinkGraph configure_link_graph(const QString& source, const QString& build)
{
    LinkGraph graph;
    QDir().mkpath(build + QStringLiteral("/.cmake/api/v1/query"));
    QFile query(build + QStringLiteral("/.cmake/api/v1/query/codemodel-v2"));
    if (!query.open(QIODevice::WriteOnly)) {
        graph.error = QStringLiteral("cannot write the file API query");
        return graph;
    }
    query.close();
    const QString dot = build + QStringLiteral("/links.dot");
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(ZEPRA_CMAKE_COMMAND),
                {QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"),
                 QStringLiteral(ZEPRA_CMAKE_GENERATOR), QStringLiteral("-DCMAKE_BUILD_TYPE=" ZEPRA_BUILD_TYPE),
                 QStringLiteral("--graphviz=") + dot});
    if (!cmake.waitForFinished(CMAKE_TIMEOUT_MS) || cmake.exitStatus() != QProcess::NormalExit ||
        cmake.exitCode() != 0) {
        graph.error = QStringLiteral("cmake failed: ") + QString::fromLocal8Bit(cmake.readAll());
        return graph;
    }
    // "nodeN" [ label = "name", ... ];   "nodeA" -> "nodeB" ...
    static const QRegularExpression node(QStringLiteral(R"re(^\s*"(node\d+)" \[ label = "([^"]*)")re"));
    static const QRegularExpression edge(QStringLiteral(R"re(^\s*"(node\d+)" -> "(node\d+)")re"));
    QHash<QString, QString> names;
    const QStringList lines = read_text(dot).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = node.match(line);
        // A target with aliases is labelled "name\n(alias)".
        if (match.hasMatch())
            names.insert(match.captured(1), match.captured(2).section(QStringLiteral("\\n"), 0, 0));
    }
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = edge.match(line);
        if (match.hasMatch())
            graph.links[names.value(match.captured(1))] << names.value(match.captured(2));
    }
    const QDir reply(build + QStringLiteral("/.cmake/api/v1/reply"));
    const QStringList indexes = reply.entryList({QStringLiteral("index-*.json")}, QDir::Files, QDir::Name);
    if (indexes.isEmpty() || names.isEmpty()) {
        graph.error = QStringLiteral("cmake wrote no graph or no code model");
        return graph;
    }
    const core::Json index = read_json_file(reply.filePath(indexes.last()));
    const QSet<QString> modules = [] {
        const auto uses = testing_support::module_uses();
        return QSet<QString>(uses.keyBegin(), uses.keyEnd());
    }();
    for (const core::Json& object : index.value("objects", core::Json::array())) {
        if (object.value("kind", std::string()) != "codemodel")
            continue;
        const core::Json model =
            read_json_file(reply.filePath(QString::fromStdString(object.value("jsonFile", std::string()))));
        for (const core::Json& configuration : model.value("configurations", core::Json::array())) {
            for (const core::Json& target : configuration.value("targets", core::Json::array())) {
                const core::Json detail =
                    read_json_file(reply.filePath(QString::fromStdString(target.value("jsonFile", std::string()))));
                const QString folder =
                    QString::fromStdString(detail.value("paths", core::Json::object()).value("source", std::string()));
                const QString top = folder.section(QLatin1Char('/'), 0, 0);
                graph.module.insert(QString::fromStdString(target.value("name", std::string())),
                                    modules.contains(top) ? top : QString());
            }
        }
    }
    if (graph.module.isEmpty())
        graph.error = QStringLiteral("the code model names no target");
    return graph;
}

// "a (m) -> b (n)" for each product target a of module m that reaches a target b of a module n it
// may not use. The way from a to b may pass through targets of no module (interface libraries, the
// imported ones, the top folder's); it stops at a target of a module, whose own links are its own.
QStringList misplaced_graph_links(const LinkGraph& graph)
{
    static const QHash<QString, QSet<QString>> uses = testing_support::module_uses();
    QStringList found;
    for (auto it = graph.module.cbegin(); it != graph.module.cend(); ++it) {
        const QString& module = it.value();
        if (module.isEmpty())
            continue;
        QSet<QString> seen = {it.key()};
        QStringList pending = graph.links.value(it.key());
        while (!pending.isEmpty()) {
            const QString next = pending.takeLast();
            if (seen.contains(next))
                continue;
            seen.insert(next);
            const QString reached = graph.module.value(next);
            if (reached.isEmpty()) {
                pending << graph.links.value(next);
            } else if (reached != module && !uses.value(module).contains(reached)) {
                found << QStringLiteral("%1 (%2) -> %3 (%4)").arg(it.key(), module, next, reached);
            }
        }
    }
    found.sort();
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

TEST(ModuleLinks, TheGraphCheckFindsALinkHoweverItIsSpelled)
{
    // A small tree of the same folders: each storyboard target links shots in one of the ways a
    // link can be written; each health target links core, which it may, in the same ways.
    testing_support::TempProject tree;
    tree.write("s.cpp", "void f() {}\n");
    tree.write("CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\n"
                                 "project(links LANGUAGES CXX)\n"
                                 "foreach(folder core shots storyboard health)\n"
                                 "    add_subdirectory(${folder})\n"
                                 "endforeach()\n");
    tree.mkdir("core");
    tree.write("core/CMakeLists.txt", "add_library(zepra_core STATIC ../s.cpp)\n"
                                      "add_library(zepra::core ALIAS zepra_core)\n");
    tree.mkdir("shots");
    tree.write("shots/CMakeLists.txt", "add_library(zepra_shots STATIC ../s.cpp)\n"
                                       "add_library(zepra::shots ALIAS zepra_shots)\n"
                                       "target_link_libraries(zepra_shots PUBLIC zepra_core)\n");
    const char* const forms[][2] = {
        {"variable", "set(other zepra_@)\ntarget_link_libraries(zepra_X_variable PUBLIC ${other})"},
        {"generator_expression", "target_link_libraries(zepra_X_generator_expression PUBLIC $<1:zepra_@>)"},
        {"quoted_name", "target_link_libraries(zepra_X_quoted_name PRIVATE \"zepra_@\")"},
        {"alias", "target_link_libraries(zepra_X_alias PUBLIC zepra::@)"},
        {"bridge", "add_library(X_bridge_to_@ INTERFACE)\ntarget_link_libraries(X_bridge_to_@ INTERFACE zepra_@)\n"
                   "target_link_libraries(zepra_X_bridge PUBLIC X_bridge_to_@)"},
        {"set_property", "set_property(TARGET zepra_X_set_property APPEND PROPERTY LINK_LIBRARIES zepra_@)"},
        {"set_property_interface",
         "set_property(TARGET zepra_X_set_property_interface APPEND PROPERTY INTERFACE_LINK_LIBRARIES zepra_@)"},
        {"link_libraries", "link_libraries(zepra_@)\nadd_library(zepra_X_link_libraries_after STATIC ../s.cpp)"},
    };
    // folder, its module's name in the targets, the module it links
    const char* const folders[][2] = {{"storyboard", "shots"}, {"health", "core"}};
    for (const auto& [folder, linked] : folders) {
        QString text;
        for (const auto& [form, link] : forms) {
            if (QString::fromLatin1(form) != QLatin1String("link_libraries"))
                text += QStringLiteral("add_library(zepra_X_%1 STATIC ../s.cpp)\n").arg(QString::fromLatin1(form));
        }
        for (const auto& [form, link] : forms)
            text += QString::fromLatin1(link) + QLatin1Char('\n'); // link_libraries last: it acts on later targets
        text.replace(QStringLiteral("@"), QString::fromLatin1(linked));
        text.replace(QStringLiteral("X"), QString::fromLatin1(folder));
        tree.mkdir(QString::fromLatin1(folder));
        tree.write(QString::fromLatin1(folder) + QStringLiteral("/CMakeLists.txt"), text.toUtf8());
    }
    const LinkGraph graph = configure_link_graph(tree.path(), tree.file("build"));
    ASSERT_TRUE(graph.error.isEmpty()) << graph.error.toStdString();
    const QStringList found = misplaced_graph_links(graph);
    QStringList expected;
    for (const auto& [form, link] : forms) {
        const QString target = QString::fromLatin1(form) == QLatin1String("link_libraries")
                                   ? QStringLiteral("zepra_storyboard_link_libraries_after")
                                   : QStringLiteral("zepra_storyboard_") + QString::fromLatin1(form);
        expected << target + QStringLiteral(" (storyboard) -> zepra_shots (shots)");
    }
    expected.sort();
    // Every planted storyboard -> shots link, and none of the health -> core links.
    EXPECT_EQ(found.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST(ModuleLinks, TheLinkGraphOfTheProductFollowsTheModuleOrder)
{
    testing_support::TempProject build;
    const LinkGraph graph = configure_link_graph(QStringLiteral(ZEPRA_SOURCE_DIR), build.file("tree"));
    ASSERT_TRUE(graph.error.isEmpty()) << graph.error.toStdString();
    // Every module and its areas, the executables and the tests: a graph of few targets was not
    // the product's.
    EXPECT_GT(graph.module.size(), 30);
    for (const char* module : {"core", "ui", "viewers", "shots", "storyboard", "project", "app"}) {
        EXPECT_TRUE(graph.module.values().contains(QString::fromLatin1(module))) << module;
    }
    EXPECT_TRUE(graph.links.value(QStringLiteral("zepra_app")).contains(QStringLiteral("zepra_storyboard")));
    const QStringList found = misplaced_graph_links(graph);
    EXPECT_TRUE(found.isEmpty()) << "Links against the module order:\n" << found.join(QLatin1Char('\n')).toStdString();
}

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
    const testing_support::PlantRow plants[] = {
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
        {"storyboard", "vtable",
         "namespace shots { struct ShotPage { virtual ~ShotPage(); virtual int rows() const; }; }",
         "[] { const shots::ShotPage* page = new shots::ShotPage; const int rows = page->rows(); delete page; "
         "return rows; }()",
         "", true},
        {"storyboard", "weak_reference", "namespace shots { [[gnu::weak]] int shot_count(); }",
         "shots::shot_count ? shots::shot_count() : 1", "", true},
        {"storyboard", "asm_label", "int shot_total() asm(\"_ZN5shots10shot_countEv\");", "shot_total()", "", true},
        {"health", "sibling", "namespace storyboard { int cards(); }", "storyboard::cards()", "", true},
        // What the order allows.
        {"storyboard", "core_call", "namespace core { int now(); }", "core::now()", "", false},
        {"storyboard", "shared_template", "#include <vector>", "int(std::vector<long>(4).size())", "", false},
        {"storyboard", "window", "namespace viewers { int open_image_viewer(); }", "viewers::open_image_viewer()", "",
         false},
        {"app", "everything", "namespace shots { int shot_count(); }\nnamespace storyboard { int cards(); }",
         "shots::shot_count() + storyboard::cards()", "", false},
    };
    QStringList expected = testing_support::plant_rows(tree, plants);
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
