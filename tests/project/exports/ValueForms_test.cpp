/*
 * Pins down how exported values are written as text: the form of a real number, the kind a column
 * gets from its values, and the JSON layout of a snapshot. The tests work on values built in
 * memory, without a project or a database.
 */
#include "project/exports/snapshot_json.h"
#include "project/exports/value_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using project::exports::ColumnKind;

TEST(ExportValueForms, RealsTakeTheirShortestFormWithAPointOrAnExponent)
{
    // The cases sit on both sides of the switch in notation: 0.0001 and 9999999999999998.0 stay
    // plain, 0.00001 and 1e16 take an exponent of at least two digits. Whole numbers keep ".0",
    // and negative zero keeps its sign.
    const std::vector<std::pair<double, const char*>> cases{
        {3.0, "3.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {12345.678, "12345.678"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(project::exports::float_text(value), QString::fromLatin1(text));
    }
}

TEST(ExportValueForms, AColumnIsTypedByAllOfItsValues)
{
    const auto table = [](std::vector<QVariant> values) {
        core::DataTable t;
        t.columns << QStringLiteral("c");
        for (const QVariant& v : values) {
            t.rows.push_back(QVariantList{v});
        }
        return t;
    };
    const QVariant one = QVariant::fromValue<qint64>(1);
    const QVariant null;
    const QVariant real(2.5);
    const QVariant text(QStringLiteral("x"));
    struct Case
    {
        const char* name;
        std::vector<QVariant> values;
        ColumnKind kind;
    };
    // A NULL turns integers into reals, a text outweighs both, and a column without any value
    // counts as Null, whether it has rows or not.
    const std::vector<Case> cases{
        {"integers", {one, one}, ColumnKind::Integer},
        {"integers and a NULL", {one, null}, ColumnKind::Real},
        {"integers and a real", {one, real}, ColumnKind::Real},
        {"a text among numbers", {one, null, text}, ColumnKind::Mixed},
        {"NULLs only", {null, null}, ColumnKind::Null},
        {"no rows", {}, ColumnKind::Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(project::exports::column_kind(table(c.values), 0), c.kind);
    }
    // NaN stands in for NULL in a Real column; it never equals itself, hence isnan.
    EXPECT_TRUE(std::isnan(project::exports::typed_value(null, ColumnKind::Real).toDouble()));
    EXPECT_EQ(project::exports::typed_value(one, ColumnKind::Real).typeId(), QMetaType::Double);
    EXPECT_TRUE(project::exports::typed_value(null, ColumnKind::Mixed).isNull());
}

TEST(SnapshotJson, WritesPrintableAsciiWithTwoSpacesAndTheBareNonFiniteTokens)
{
    core::Json value = core::Json::object();
    // The space after \x01 and \x7f ends the hex escape, which would otherwise take in any hex
    // digits that follow.
    value["text"] = "é \"q\" \\ \n\r\t\b\f \x01 \x7f 東 😀";
    value["numbers"] =
        core::Json::array({1, -2, 3.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e-5});
    value["empty_object"] = core::Json::object();
    value["empty_array"] = core::Json::array();
    value["nested"] = core::Json{{"b", true}, {"n", nullptr}, {"a", false}};
    const QByteArray expected =
        "{\n"
        "  \"text\": \"\\u00e9 \\\"q\\\" \\\\ \\n\\r\\t\\b\\f \\u0001 \\u007f \\u6771 \\ud83d\\ude00\",\n"
        "  \"numbers\": [\n    1,\n    -2,\n    3.0,\n    NaN,\n    Infinity,\n    -Infinity,\n"
        "    1e-05\n  ],\n"
        "  \"empty_object\": {},\n"
        "  \"empty_array\": [],\n"
        "  \"nested\": {\n    \"b\": true,\n    \"n\": null,\n    \"a\": false\n  }\n"
        "}";
    EXPECT_EQ(project::exports::snapshot_json(value), expected);
}
