#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <vector>

namespace testing_support
{

// The sizes the project's style bounds: functions of at most 60 lines, a .cpp of at most 600.
inline constexpr int LONGEST_FUNCTION_LINES = 60;
inline constexpr int LONGEST_CPP_LINES = 600;

// One function definition of a C++ source: a free function, a member function (in its class body
// or out of it), a constructor with its initializers, an operator, a function template. Its lines
// run from the line of its name to the line of its closing brace; the lambdas and local classes
// inside it are part of it.
struct FunctionSpan
{
    QString name; // as written at the definition ("storyboard::VideoCard::setup_ui", "operator()")
    int name_line = 0;
    int last_line = 0;
    int lines() const { return last_line - name_line + 1; }
};

// Every function definition of `text`, read with its comments, literals and preprocessor lines left
// out, in the order they stand.
std::vector<FunctionSpan> function_spans(const QString& text);

// The number of lines of `text` (a last line without a line feed counts).
int line_count(const QString& text);

// What a source tree holds past those sizes: "<file>:<line>: <function>: <n> lines" for each
// function over LONGEST_FUNCTION_LINES in the .cpp and .h files of its product modules
// (module_folders() of tests/support/product_sources.h), and "<file>: <n> lines" for each .cpp over
// LONGEST_CPP_LINES, each list sorted by file and line.
struct StyleReport
{
    QStringList long_functions;
    QStringList long_files;
    int files = 0; // the files read
};
StyleReport style_report(const QDir& source);

} // namespace testing_support
