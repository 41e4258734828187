/*
 * Prints validator findings to the console in a fixed layout and turns an exception from a check
 * into a printed line and a false answer. Titles and filled sections start with an empty line, so
 * blocks can follow each other without extra spacing.
 */
#include "validation/console_analysis.h"

#include "core/base/console.h"
#include "core/base/error_text.h"

namespace validation::console_analysis
{

void print_title(const QString& title)
{
    core::console(QString());
    print_rule();
    core::console(title);
    print_rule();
}

void print_rule()
{
    core::console(QString(50, QLatin1Char('=')));
}

void print_section(const QString& title, const QStringList& messages)
{
    // Tested before the empty line is printed, so an empty list leaves neither a gap nor a bare
    // heading.
    if (messages.isEmpty()) {
        return;
    }
    core::console(QString());
    core::console(title);
    for (const QString& message : messages) {
        core::console(QStringLiteral("  ") + message);
    }
}

void print_sections(const ValidationResult& result, const QString& errors_title, const QString& warnings_title,
                    const QString& info_title)
{
    print_section(errors_title, result.errors);
    print_section(warnings_title, result.warnings);
    print_section(info_title, result.info);
}

bool run_check(const QString& failure_prefix, const std::function<bool()>& check)
{
    try {
        return check();
    } catch (const std::exception& e) {
        core::console(failure_prefix + core::error_text(e));
        return false;
    }
}

} // namespace validation::console_analysis
