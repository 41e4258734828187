/*
 * Tests shot names in two layers: a shared check for blank and overlong names, and a character
 * check that the full validation adds on top. Each check returns a flag with a message. The hint
 * function recognises messages by their wording, so a changed phrase must be changed in both
 * places.
 */
#include "shots/creation/shot_name_validation.h"

namespace shots
{

namespace
{

bool is_blank(const QString& name)
{
    for (const QChar c : name) {
        if (!c.isSpace()) {
            return false;
        }
    }
    return true;
}

// QString counts UTF-16 units, so an emoji stored as a surrogate pair has size 2 there but counts
// as 1 here.
qsizetype code_points(const QString& text)
{
    return text.toUcs4().size();
}

ShotNameCheck check_blank_and_length(const QString& name, int max_length)
{
    if (name.isEmpty() || is_blank(name)) {
        return {false, QStringLiteral("Shot name cannot be empty")};
    }
    if (code_points(name) > max_length) {
        return {false, QStringLiteral("Shot name must be %1 characters or less").arg(max_length)};
    }
    return {true, QString()};
}

} // namespace

QString forbidden_shot_name_characters()
{
    return QStringLiteral("<>:\"/\\|?*");
}

ShotNameCheck validate_shot_name(const QString& name, int max_length)
{
    ShotNameCheck check = check_blank_and_length(name, max_length);
    if (!check.valid) {
        return check;
    }
    const QString forbidden = forbidden_shot_name_characters();
    // Looking at single UTF-16 units is enough, since the forbidden characters are all ASCII and
    // half a surrogate pair never equals one.
    for (const QChar c : name) {
        if (forbidden.contains(c)) {
            return {false, QString(QStringLiteral("Shot name contains illegal characters (") + forbidden +
                                   QStringLiteral(")"))};
        }
    }
    return {true, QString()};
}

ShotNameCheck validate_shot_name_length_only(const QString& name, int max_length)
{
    return check_blank_and_length(name, max_length);
}

QStringList get_shot_name_suggestions(const QString& project_prefix)
{
    static const char* const suffixes[] = {"_00A_01E_scene-approach", "_00A_02P_over-trees-alternative",
                                           "_01B_03E_castle-approach", "_02C_01A_character-intro",
                                           "_02C_05P_dramatic-lighting"};
    QStringList names;
    for (const char* suffix : suffixes) {
        names << QString(project_prefix + QLatin1String(suffix));
    }
    // Exactly three code points guarantee that the two read below exist. The default prefix "QRX"
    // gives "QR_00A_01E_short-prefix-example".
    if (code_points(project_prefix) == 3) {
        names << QString(QString::fromUcs4(reinterpret_cast<const char32_t*>(project_prefix.toUcs4().constData()), 2) +
                         QStringLiteral("_00A_01E_short-prefix-example"));
    }
    return names;
}

QString format_shot_name_error_message(const QString& error)
{
    // A message with neither phrase, such as the one for an empty name, comes back unchanged.
    if (error.contains(QStringLiteral("characters or less"))) {
        return QString(error + QStringLiteral(" (Shot names can be any descriptive text)"));
    }
    if (error.contains(QStringLiteral("illegal characters"))) {
        return QString(error + QStringLiteral(" (Avoid filesystem-breaking characters: ") +
                       forbidden_shot_name_characters() + QStringLiteral(")"));
    }
    return error;
}

} // namespace shots
