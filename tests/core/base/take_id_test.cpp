/*
 * Pins take ids to name-based UUIDs: number, kind and name are joined with underscores, then
 * hashed by uuid5_dns.
 */
#include "core/base/take_id.h"

#include <gtest/gtest.h>

TEST(TakeId, IsTheDnsUuid5OfTheName)
{
    // Reference value of uuid5(NAMESPACE_DNS, "python.org").
    EXPECT_EQ(core::uuid5_dns(QStringLiteral("python.org")), QStringLiteral("886313e1-3b8a-5372-9b90-0c9aee199e5d"));
    EXPECT_EQ(core::make_take_id(12, QStringLiteral("base_image"), QStringLiteral("base_01")),
              core::uuid5_dns(QStringLiteral("12_base_image_base_01")));
}
