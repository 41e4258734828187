/*
 * Checks that typed settings survive a write and a reopening of the store, and that unreadable
 * text is told apart from a missing value. The tests share one persistent store, so each clears it
 * before use and again at the end. SettingsValue objects hold the key and default, while the
 * opened store is passed to each call.
 */
#include "core/base/settings_value.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace
{

constexpr core::SettingsStoreName TEST_STORE{"ZEPRA", "SettingsValueTest"};
const core::SettingsValue<int> ZOOM{"zoom_level", 100};
const core::SettingsValue<QByteArray> GEOMETRY{"window_geometry", QByteArray()};
const core::SettingsValue<bool> MUTED{"muted", false};

} // namespace

TEST(SettingsValue, ReadsTheDefaultWhenAbsentAndTheStoredValueOtherwise)
{
    {
        const auto settings = TEST_STORE.open();
        settings->clear();
        EXPECT_FALSE(ZOOM.is_stored(*settings));
        EXPECT_EQ(ZOOM.read(*settings), 100);
        EXPECT_TRUE(GEOMETRY.read(*settings).isEmpty());
        ZOOM.write(*settings, 175);
        // The byte 0xff is not valid UTF-8, so this value comes back intact only if it is kept as
        // raw bytes.
        GEOMETRY.write(*settings, QByteArray("\x01\x02\xff", 3));
        MUTED.write(*settings, true);
    }
    // A fresh store of the same name reads what the first one wrote, as the next run would.
    const auto settings = TEST_STORE.open();
    EXPECT_EQ(ZOOM.read(*settings), 175);
    EXPECT_EQ(GEOMETRY.read(*settings), QByteArray("\x01\x02\xff", 3));
    EXPECT_TRUE(MUTED.read(*settings));
    settings->clear();
}

TEST(SettingsValue, TextThatIsNoNumberIsRefusedApartFromAnAbsentValue)
{
    const auto settings = TEST_STORE.open();
    settings->clear();
    struct Case
    {
        QVariant stored;
        std::optional<int> expected;
    };
    const Case cases[] = {{QStringLiteral("175"), 175},
                          {QStringLiteral(" 40 "), 40},
                          {0, 0},
                          {QStringLiteral("abc"), std::nullopt},
                          {QStringLiteral("12.5"), std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Writing through QSettings under ZOOM's key stores text that ZOOM.write, given an int,
        // could not.
        settings->setValue(QStringLiteral("zoom_level"), c.stored);
        QString error;
        EXPECT_EQ(ZOOM.read_checked(*settings, &error), c.expected);
        EXPECT_EQ(error.isEmpty(), c.expected.has_value());
        // For "abc" read_checked gives no value and sets an error, while read falls back to 100; a
        // stored 0 stays 0.
        EXPECT_EQ(ZOOM.read(*settings), c.expected.value_or(100));
    }
    settings->clear();
}
