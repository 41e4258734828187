// The style report finds every function definition of a source with the lines it spans, however it
// is written, and nothing that only looks like one (tests/support/style_report.h).

#include "tests/support/TempProject.h"
#include "tests/support/style_report.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{

// "name first-last" of each function of `text`, joined with "; ".
std::string spans_of(const char* text)
{
    QStringList found;
    for (const testing_support::FunctionSpan& span : testing_support::function_spans(QString::fromUtf8(text)))
        found << QStringLiteral("%1 %2-%3").arg(span.name).arg(span.name_line).arg(span.last_line);
    return found.join(QStringLiteral("; ")).toStdString();
}

} // namespace

TEST(StyleReport, FindsEveryFunctionDefinitionWithTheLinesItSpans)
{
    struct Row
    {
        const char* text;
        const char* spans;
    };
    const Row rows[] = {
        {"int f()\n{\n    return 1;\n}\n", "f 1-4"},
        {"namespace a::b\n{\nvoid X::g() const\n{\n}\n} // namespace a::b\n", "X::g 3-5"},
        {"class X final : public Y\n{\npublic:\n    int rows() const override { return 3; }\nprivate slots:\n"
         "    void step()\n    {\n    }\n};\n",
         "rows 4-4; step 6-8"},
        // A constructor's initializers, braced and with a lambda, and a destructor.
        {"X::X(int a)\n    : m_a{a}, m_b(a), m_c([this] { return 1; }), Base<int>{}\n{\n    run();\n}\nX::~X() = "
         "default;\nX::~X()\n{\n}\n",
         "X::X 1-5; X::~X 7-9"},
        {"bool operator==(const A& a, const A& b) { return a.v == b.v; }\nauto L::operator()(int x) const -> int\n{\n"
         "    return x;\n}\n",
         "operator== 1-1; L::operator() 2-5"},
        {"template <typename Work, typename = std::enable_if_t<(1 > 0)>>\nauto run(Work work) noexcept(false)\n{\n"
         "    return work();\n}\n",
         "run 2-5"},
        {"QHash<QString, std::function<void()>> table()\n{\n    return {};\n}\n", "table 1-4"},
        {"extern \"C\" {\nint c_call(void) { return 0; }\n}\nextern \"C\" int other(void) { return 1; }\n",
         "c_call 2-2; other 4-4"},
        // A macro call without a semicolon before a definition, and a long definition head.
        {"Q_LOGGING_CATEGORY(lc, \"zepra\")\nstd::vector<int>\nvery_long_name(int a,\n               int b)\n{\n}\n",
         "very_long_name 3-6"},
        // Lambdas, local classes and braces in comments, texts and directives are the function's own.
        {"void f()\n{\n    // }\n    const char* open = \"{\";\n    const char brace = '}';\n#define OPEN {\n"
         "    struct Local { int g() { return 2; } };\n    auto h = [] {\n        return 3;\n    };\n}\n"
         "void after() {}\n",
         "f 1-11; after 12-12"},
        // What only looks like a function: initializers, enums, a lambda at namespace scope, members.
        {"const Row rows[] = {\n    {\"a\", f(1)},\n};\nenum class Kind { A, B };\nconst auto l = [](int x) { "
         "return x; };\nstruct S\n{\n    int m_x{0};\n    std::function<void()> m_f = [] {};\n    S() = default;\n};\n",
         ""},
        {"#define BODY { return 1; }\nint g() BODY\nint h()\n{\n}\n", "h 3-5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(spans_of(row.text), row.spans);
    }
}

TEST(StyleReport, ListsTheLongFunctionsAndCppFilesOfTheProductModulesOnly)
{
    testing_support::TempProject tree;
    const auto function = [](const char* name, int body_lines) -> QByteArray {
        QByteArray text = QByteArray("void ") + name + "()\n{\n";
        for (int i = 0; i < body_lines; ++i)
            text += "    step();\n";
        return text + "}\n";
    };
    tree.write("shots/CMakeLists.txt", "");
    // 61 lines and 60 lines, in a .cpp of 601 lines.
    QByteArray page = function("too_long", 58) + function("long_enough", 57);
    while (page.count('\n') < 601)
        page += "// more\n";
    tree.write("shots/page/page.cpp", page);
    tree.write("shots/page/page.h", function("inline_too_long", 70));
    // A header of 700 lines is no .cpp; tests and a folder without a CMakeLists.txt are no product.
    tree.write("shots/page/big.h", QByteArray(700, '\n'));
    tree.write("tests/CMakeLists.txt", "");
    tree.write("tests/long_test.cpp", function("test_too_long", 70));
    tree.write("scripts/long.cpp", function("script_too_long", 70));
    const testing_support::StyleReport report = testing_support::style_report(QDir(tree.path()));
    EXPECT_EQ(report.files, 3);
    EXPECT_EQ(report.long_functions.join(QLatin1Char('\n')).toStdString(),
              "shots/page/page.cpp:1: too_long: 61 lines\nshots/page/page.h:1: inline_too_long: 73 lines");
    EXPECT_EQ(report.long_files.join(QLatin1Char('\n')).toStdString(), "shots/page/page.cpp: 601 lines");
}
