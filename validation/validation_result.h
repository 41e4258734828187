#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The record every validator returns, and the message shapes they share.
namespace validation
{

// One validator call's findings. `passed` starts true and only ever turns false; the three lists
// hold complete one-line messages in the order they were found.
struct ValidationResult
{
    bool passed = true;
    QStringList errors;
    QStringList warnings;
    QStringList info;
};

// Status marks that open the messages of the file and empty-folder validators: a sign and one
// blank, or a sign with the emoji variation selector and two blanks.
inline const QString MARK_ERROR = QStringLiteral("\u274C ");
inline const QString MARK_OK = QStringLiteral("\u2705 ");
inline const QString MARK_WARNING = QStringLiteral("\u26A0\uFE0F  ");
inline const QString MARK_INFO = QStringLiteral("\u2139\uFE0F  ");

// How many items a capped list names before its "... and <n> more" line.
inline constexpr int LISTED_ITEMS = 5;

// Appends the first LISTED_ITEMS of `item_lines` to `list` and, when there are more, `more_line`
// with %1 replaced by the number left out.
void append_capped(QStringList& list, const QStringList& item_lines, const QString& more_line);

// A stored value as the messages write it: "None" for NULL.
QString text_or_none(const std::optional<QString>& value);

// "PASSED" or "FAILED".
QString status_word(bool passed);

} // namespace validation
