#pragma once

#include "validation/validation_result.h"

#include <QString>

#include <functional>

// The console shape shared by the validators' printed analyses.
namespace validation::console_analysis
{

// An empty line, a rule of 50 "=", the title and another rule.
void print_title(const QString& title);
// A closing rule of 50 "=".
void print_rule();
// An empty line, the title and each message indented by two blanks; nothing for an empty list.
void print_section(const QString& title, const QStringList& messages);
// The three message sections of a result under their titles.
void print_sections(const ValidationResult& result, const QString& errors_title, const QString& warnings_title,
                    const QString& info_title);

// Runs a command-line check: its answer, or false after printing "<failure_prefix><message>"
// when it fails with an exception. Never throws.
bool run_check(const QString& failure_prefix, const std::function<bool()>& check);

} // namespace validation::console_analysis
