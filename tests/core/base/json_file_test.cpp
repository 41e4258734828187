#include "core/base/json_file.h"
#include "tests/support/TempProject.h"

#include <gtest/gtest.h>

using core::Json;
using core::JsonReadStatus;

TEST(JsonWrittenForm, KeepsInsertionOrderEscapesToAsciiAndHasNoFinalNewline)
{
    Json j = Json::object();
    j["zeta"] = "caf\xc3\xa9 / \"q\" \\ \t\n";
    j["alpha"] = Json::array();
    j["nested"] = Json::object();
    j["emoji"] = "\xF0\x9F\x8E\xAC";
    j["list"] = {1, 2};
    j["zeta"] = "again"; // a member set again keeps its place
    const std::string text = core::dump_json(j, 2);
    EXPECT_EQ(text, "{\n"
                    "  \"zeta\": \"again\",\n"
                    "  \"alpha\": [],\n"
                    "  \"nested\": {},\n"
                    "  \"emoji\": \"\\ud83c\\udfac\",\n"
                    "  \"list\": [\n"
                    "    1,\n"
                    "    2\n"
                    "  ]\n"
                    "}");
}

TEST(JsonWrittenForm, EscapesControlAndDeleteCharactersButNotTheSlash)
{
    Json j = {{"s", std::string("a/b\x7f\x01\b\f\r\xc3\xa9")}};
    EXPECT_EQ(core::dump_json(j, 4), "{\n    \"s\": \"a/b\\u007f\\u0001\\b\\f\\r\\u00e9\"\n}");
}

TEST(JsonRead, TellsTheOutcomesApart)
{
    testing_support::TempProject dir;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        JsonReadStatus expected;
    };
    const Case cases[] = {
        {"object", "{\"a\": 1}", JsonReadStatus::Ok},
        {"empty", "", JsonReadStatus::NotJson},
        {"blank", "  \n", JsonReadStatus::NotJson},
        {"bom", "\xEF\xBB\xBF{\"a\": 1}", JsonReadStatus::NotJson},
        {"broken", "{\"a\": ", JsonReadStatus::NotJson},
        {"latin1", "{\"a\": \"caf\xe9\"}", JsonReadStatus::EncodingError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".json");
        dir.write(name, c.bytes);
        const auto result = core::read_json_file(dir.file(name));
        EXPECT_EQ(result.status, c.expected);
        if (c.expected == JsonReadStatus::EncodingError) {
            EXPECT_EQ(result.error, QStringLiteral("Encoding error"));
        }
    }
    EXPECT_EQ(core::read_json_file(dir.file("absent.json")).status, JsonReadStatus::Missing);
    EXPECT_EQ(core::read_json_file(dir.path()).status, JsonReadStatus::ReadError);
}

TEST(JsonWrite, IsAtomicAndKeepsUnknownKeysOnReadModifyWrite)
{
    testing_support::TempProject dir;
    dir.write("c.json", "{\"unknown\": {\"x\": [1]}, \"project_path\": \"old\"}");
    auto read = core::read_json_file(dir.file("c.json"));
    ASSERT_TRUE(read.ok());
    read.value["project_path"] = "new";
    ASSERT_TRUE(core::write_json_file(dir.file("c.json"), read.value, 4));
    EXPECT_EQ(dir.read("c.json"), QByteArray("{\n    \"unknown\": {\n        \"x\": [\n            1\n        ]\n    },\n"
                                             "    \"project_path\": \"new\"\n}"));
    QString error;
    EXPECT_FALSE(core::write_json_file(dir.file("c.json/inside.json"), read.value, 2, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(dir.read("c.json").contains("\"new\""));
}
