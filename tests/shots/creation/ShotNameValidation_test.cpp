/*
 * Table-driven checks of the shot name rules, the error formatter and the name suggestions.
 * Validation stops at the first rule that fails, in the order blank, too long, illegal character,
 * so a name that breaks several gets a single message. The formatter works on those message texts
 * by looking for phrases in them, which ties its hints to the wording used by the validators.
 */
#include "shots/creation/shot_name_validation.h"

#include <gtest/gtest.h>

using shots::format_shot_name_error_message;
using shots::get_shot_name_suggestions;
using shots::validate_shot_name;
using shots::validate_shot_name_length_only;

TEST(ShotNameValidation, AppliesBlankLengthAndCharacterRulesInOrder)
{
    const QString fifty(50, QLatin1Char('a'));
    // Length is measured before trimming: a blank, 49 letters and a blank make 51 and fail,
    // although the trimmed name would fit. The name of 59 letters and a "?" breaks two rules and
    // reports the length. A wide space (U+3000) and a tab count as blank too.
    const struct
    {
        QString name;
        int max_length;
        bool valid;
        QString error;
        // Differs from the full result only where a character is illegal: "scene/one" passes here
        // and fails there.
        bool length_only_valid;
    } cases[] = {
        {QString(), 50, false, "Shot name cannot be empty", false},
        {"   ", 50, false, "Shot name cannot be empty", false},
        {QString::fromUtf8("\u3000\t"), 50, false, "Shot name cannot be empty", false},
        {fifty, 50, true, QString(), true},
        {QString(51, QLatin1Char('a')), 50, false, "Shot name must be 50 characters or less", false},
        {QString(" " + QString(49, QLatin1Char('b')) + " "), 50, false, "Shot name must be 50 characters or less",
         false},
        {"abcdefghijk", 10, false, "Shot name must be 10 characters or less", false},
        {QString(QString(59, QLatin1Char('c')) + "?"), 50, false, "Shot name must be 50 characters or less", false},
        {"scene/one", 50, false, "Shot name contains illegal characters (<>:\"/\\|?*)", true},
        {"a:b", 50, false, "Shot name contains illegal characters (<>:\"/\\|?*)", true},
        {"QRX_00A-01.e scene", 50, true, QString(), true},
        {QString::fromUtf8("城のシーン_01"), 50, true, QString(), true},
        // 50 code points outside the basic plane count as 50, not 100 UTF-16 units.
        {QString::fromUcs4(std::u32string(50, U'\U0001F600').data(), 50), 50, true, QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto full = validate_shot_name(c.name, c.max_length);
        EXPECT_EQ(full.valid, c.valid);
        // A null QString equals an empty one, so the valid cases need no text of their own.
        EXPECT_EQ(full.error, c.error);
        EXPECT_EQ(validate_shot_name_length_only(c.name, c.max_length).valid, c.length_only_valid);
    }
}

TEST(ShotNameValidation, FormatterAddsTheHintOfTheFirstMatchingPhrase)
{
    EXPECT_EQ(format_shot_name_error_message("Shot name must be 50 characters or less"),
              "Shot name must be 50 characters or less (Shot names can be any descriptive text)");
    EXPECT_EQ(
        format_shot_name_error_message("Shot name contains illegal characters (<>:\"/\\|?*)"),
        "Shot name contains illegal characters (<>:\"/\\|?*) (Avoid filesystem-breaking characters: <>:\"/\\|?*)");
    // No known phrase in it, so the text comes back without a hint.
    EXPECT_EQ(format_shot_name_error_message("Shot name cannot be empty"), "Shot name cannot be empty");
    // Both phrases occur, and the length hint wins although its phrase stands later in the text:
    // what counts is the order of the checks, not the position.
    EXPECT_EQ(format_shot_name_error_message("illegal characters and 9 characters or less"),
              "illegal characters and 9 characters or less (Shot names can be any descriptive text)");
}

TEST(ShotNameValidation, SuggestionsAddAShortPrefixNameOnlyForThreeLetterPrefixes)
{
    const QStringList names = get_shot_name_suggestions();
    // Five names for a prefix of any length tried here, plus a sixth for the three-letter default.
    // That extra one is built on the first two letters, QRX giving QR, and is put at the end.
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names.front(), "QRX_00A_01E_scene-approach");
    EXPECT_EQ(names[4], "QRX_02C_05P_dramatic-lighting");
    EXPECT_EQ(names.back(), "QR_00A_01E_short-prefix-example");
    EXPECT_EQ(get_shot_name_suggestions("AB").size(), 5);
    EXPECT_EQ(get_shot_name_suggestions("ABCD").size(), 5);
}
