// Lists what a source tree holds past the project's style sizes: every product function over 60
// lines and every product .cpp over 600 lines (tests/support/style_report.h), so that a change can
// be compared with the tree before it:
//
//     build/tests/zepra-style-report [SOURCE_DIR]
//
// SOURCE_DIR is this build's source tree unless another is named. Exits with 2 when it holds no
// product module with sources, and 0 otherwise: the report is for reading, not a gate.

#include "tests/support/style_report.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const QDir source(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZEPRA_SOURCE_DIR));
    const testing_support::StyleReport report = testing_support::style_report(source);
    if (report.files == 0) {
        std::fprintf(stderr, "%s holds no product module with sources\n", qPrintable(source.absolutePath()));
        return 2;
    }
    std::printf("%s: %d files read\n", qPrintable(source.absolutePath()), report.files);
    std::printf("Functions over %d lines: %lld\n", testing_support::LONGEST_FUNCTION_LINES,
                static_cast<long long>(report.long_functions.size()));
    for (const QString& line : report.long_functions)
        std::printf("  %s\n", qPrintable(line));
    std::printf(".cpp files over %d lines: %lld\n", testing_support::LONGEST_CPP_LINES,
                static_cast<long long>(report.long_files.size()));
    for (const QString& line : report.long_files)
        std::printf("  %s\n", qPrintable(line));
    return 0;
}
