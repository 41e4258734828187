#pragma once

#include <QString>
#include <QStringList>

// The rules for shot names: not blank, at most `max_length` characters (code points, surrounding
// white space included) and none of the nine characters that break file paths. Pure functions.
namespace shots
{

struct ShotNameCheck
{
    bool valid = false;
    QString error; // empty when valid
};

// The nine characters refused in names, in the order the messages list them: <>:"/\|?*
QString forbidden_shot_name_characters();

// Blank, length, then forbidden characters; the first failing test decides.
ShotNameCheck validate_shot_name(const QString& name, int max_length = 50);
// Blank and length only.
ShotNameCheck validate_shot_name_length_only(const QString& name, int max_length = 50);
// Five example names built on the prefix, plus a sixth with a two-letter prefix when it has three characters.
QStringList get_shot_name_suggestions(const QString& project_prefix = QStringLiteral("QRX"));
// The message with a hint for the user appended.
QString format_shot_name_error_message(const QString& error);

} // namespace shots
