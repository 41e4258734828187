/*
 * Checks JSON files from the bytes on disk up to edits of one member, mostly in a temporary
 * folder, and the parser, object writer and member index beneath them on values in memory. Two
 * write tests start a second process that dies or pauses in its own rename, which holds open the
 * moment between a finished temporary and the replaced file; helpers start it, watch its state and
 * list the folder. Those tests pass the kind of temporary to that process, while another switches
 * it here through a shared setting. Parser and index are measured against the JSON library's own
 * results.
 */
#include "core/base/json_file.h"
#include "tests/support/TempProject.h"
#include "tests/support/thread_time.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

using core::Json;
using core::JsonReadStatus;

TEST(JsonWrittenForm, KeepsInsertionOrderEscapesToAsciiAndHasNoFinalNewline)
{
    Json j = Json::object();
    j["zeta"] = "caf\xc3\xa9 / \"q\" \\ \t\n";
    j["alpha"] = Json::array();
    j["nested"] = Json::object();
    // One character beyond the 16-bit range becomes a surrogate pair: U+1F3AC less 0x10000 is
    // 0xF3AC, whose upper ten bits give d83c and lower ten dfac.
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
    // Bytes that are not UTF-8 get a status of their own: in the last case 0xE9 opens a three-byte
    // sequence, but a quote follows. An empty or blank file counts as broken JSON, not as a
    // missing file.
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
    // A folder exists but cannot be read as a file, so it must not pass for a missing one.
    EXPECT_EQ(core::read_json_file(dir.path()).status, JsonReadStatus::ReadError);
}

TEST(JsonWrite, IsAtomicAndKeepsUnknownKeysOnReadModifyWrite)
{
    testing_support::TempProject dir;
    dir.write("c.json", "{\"unknown\": {\"x\": [1]}, \"project_path\": \"old\"}");
    auto read = core::read_json_file(dir.file("c.json"));
    ASSERT_TRUE(read.ok());
    // Setting a present member changes its value in place, so "unknown" stays first in the bytes
    // compared below.
    read.value["project_path"] = "new";
    ASSERT_TRUE(core::write_json_file(dir.file("c.json"), read.value, 4));
    EXPECT_EQ(dir.read("c.json"),
              QByteArray("{\n    \"unknown\": {\n        \"x\": [\n            1\n        ]\n    },\n"
                         "    \"project_path\": \"new\"\n}"));
    QString error;
    // c.json is a regular file and cannot hold another, so this write has to fail whatever the
    // permissions are. It must say why and leave c.json with its last content.
    EXPECT_FALSE(core::write_json_file(dir.file("c.json/inside.json"), read.value, 2, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(dir.read("c.json").contains("\"new\""));
}

TEST(JsonRead, RefusesANulByteWhereverItStands)
{
    // The parser stops at a NUL as at the end of its input: what follows would pass unseen.
    const struct
    {
        const char* name;
        // Built with an explicit length, since a QByteArray made from a bare literal would end at
        // the first NUL.
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"after a whole object", QByteArray("{\"a\": 1}\0{\"b\": 2", 17), "line 1 column 9 (char 8)"},
        {"at the end", QByteArray("{\"a\": 1}\n\0", 10), "line 2 column 1 (char 9)"},
        {"first", QByteArray("\0{}", 3), "line 1 column 1 (char 0)"},
        {"inside a string", QByteArray("{\"a\": \"x\0y\"}", 13), "line 1 column 9 (char 8)"},
        {"after an escape", QByteArray("[\"\\\0\"]", 6), "line 1 column 4 (char 3)"},
    };
    testing_support::TempProject dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(QStringLiteral("nul.json"), c.bytes);
        const core::JsonReadResult read = core::read_json_file(dir.file(QStringLiteral("nul.json")));
        EXPECT_EQ(read.status, JsonReadStatus::NotJson);
        EXPECT_EQ(read.error, QStringLiteral("Unexpected NUL byte: ") + QLatin1String(c.error));
    }
    // Written as an escape it is text like any other.
    EXPECT_TRUE(core::parse_json_bytes("{\"a\": \"x\\u0000y\"}").ok());
}

namespace
{

// Every entry of a folder, hidden ones included.
QStringList entries(const QString& folder)
{
    // Names that begin with a dot count as hidden, and without that filter a leftover temporary
    // with such a name would go unnoticed. Sorting by name lets callers compare the result with a
    // fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The written form of {"version": n}.
QByteArray version_file(int n)
{
    // Has to match the writer's output at indent 2 byte for byte, including the absent final
    // newline.
    return "{\n  \"version\": " + QByteArray::number(n) + "\n}";
}

// Runs `test` once for each kind of temporary, on data/settings.json of a new folder written at
// version 1.
void for_each_temporary_kind(
    const std::function<void(const testing_support::TempProject& dir, const QString& path, const char* kind)>& test)
{
    // The kind is only handed on to `test`, which passes it to the writer process; this process
    // keeps its own setting.
    for (const char* kind : {"unnamed", "named"}) {
        SCOPED_TRACE(kind);
        testing_support::TempProject dir;
        // The file gets a subfolder to itself, so entries() of "data" shows just the file and
        // whatever temporaries lie beside it.
        const QString path = dir.file(QStringLiteral("data/settings.json"));
        ASSERT_TRUE(core::write_json_file(path, {{"version", 1}}, 2));
        // A failed ASSERT inside `test` returns from that call only, and the loop goes on to the
        // next kind. State left by one kind cannot reach the other, as each has a new folder.
        test(dir, path, kind);
    }
}

// Starts the writer of json_writer_main.cpp on `path` with version 2.
void start_writer(QProcess& writer, const char* stop, const char* temporaries, const QString& path)
{
    // Returns without waiting for the process, so callers wait for its start or end themselves.
    // Version 2 is used by this writer alone: the tests write 1 and 3 from their own process,
    // which makes the content tell whose write came last.
    writer.start(QStringLiteral(ZEPRA_JSON_WRITER_PATH),
                 {QLatin1String(stop), QLatin1String(temporaries), path, QStringLiteral("2")});
}

// Whether the process is stopped (state T in /proc/<pid>/stat).
bool is_stopped(qint64 pid)
{
    // A process that is gone has no such file, which reads as not stopped.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    // The line runs "pid (name) state ...", and the name may itself hold spaces and parentheses.
    // With "42 (a) b) T 1" the first ')' would mislead; the last one ends the name, and the state
    // letter stands two characters after it.
    const qsizetype after_name = line.lastIndexOf(')');
    return after_name >= 0 && line.mid(after_name + 2, 1) == "T";
}

} // namespace

TEST(JsonWrite, AWriterKilledBeforeItsRenameLeavesNothingOnceTheFileIsReadOrWrittenAgain)
{
    for (const bool next_is_a_write : {true, false}) {
        SCOPED_TRACE(next_is_a_write ? "next a write" : "next a read");
        for_each_temporary_kind(
            [&](const testing_support::TempProject& dir, const QString& path, const char* temporaries) {
                // Killed with its new bytes whole in their temporary, right before the rename: the file
                // keeps its old bytes, and the temporary stays beside it.
                QProcess killed;
                // The child raises SIGKILL in its own replacement of rename, so no cleanup code of
                // the writer gets to run.
                start_writer(killed, "die", temporaries, path);
                ASSERT_TRUE(killed.waitForFinished(60000));
                // Death by a signal is reported as CrashExit. A writer that got through without
                // calling rename would end normally and fail here.
                EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
                EXPECT_EQ(dir.read(QStringLiteral("data/settings.json")), version_file(1));
                // The old file and one temporary, for the unnamed kind too, because a file needs a
                // name before it can be renamed. This is an ASSERT since the cleanup checked below
                // would prove nothing without a leftover.
                ASSERT_EQ(entries(dir.file(QStringLiteral("data"))).size(), 2);

                // The next write or read of the file removes it.
                if (next_is_a_write) {
                    ASSERT_TRUE(core::write_json_file(path, {{"version", 3}}, 2));
                } else {
                    // Version 1 and not 2: the killed writer's bytes are whole, but they were not
                    // renamed into place and must be dropped, not recovered.
                    EXPECT_EQ(core::read_json_file(path).value, core::Json({{"version", 1}}));
                }
                // Holds after a read as well, so reading a JSON file can change the folder it lies
                // in.
                EXPECT_EQ(entries(dir.file(QStringLiteral("data"))), QStringList{QStringLiteral("settings.json")});
                EXPECT_EQ(dir.read(QStringLiteral("data/settings.json")), version_file(next_is_a_write ? 3 : 1));
            });
    }
}

TEST(JsonWrite, LeavesTheTemporaryOfAWriterStillAtWorkAlone)
{
    for_each_temporary_kind([](const testing_support::TempProject& dir, const QString& path, const char* temporaries) {
        // Another process stopped right before its rename, its temporary named and whole.
        QProcess paused;
        // If an ASSERT below returns early, the destructor of `paused` kills the child, so no
        // stopped process is left behind.
        start_writer(paused, "pause", temporaries, path);
        ASSERT_TRUE(paused.waitForStarted(60000));
        // The child stops itself nowhere but on entry to a rename, so state T means that its
        // temporary is complete. Listing the folder before that could catch it half way.
        ASSERT_TRUE(testing_support::wait_until([&] { return is_stopped(paused.processId()); }, 60000));
        const QStringList with_temporary = entries(dir.file(QStringLiteral("data")));
        ASSERT_EQ(with_temporary.size(), 2);

        // A write and a read of this process meanwhile leave it, and the other writer's rename
        // goes through.
        ASSERT_TRUE(core::write_json_file(path, {{"version", 3}}, 2));
        EXPECT_TRUE(core::read_json_file(path).ok());
        // The same names as before, the other writer's temporary among them. Were it removed, the
        // paused rename would find no source and the child would exit with 1.
        EXPECT_EQ(entries(dir.file(QStringLiteral("data"))), with_temporary);
        ::kill(pid_t(paused.processId()), SIGCONT);
        ASSERT_TRUE(paused.waitForFinished(60000));
        EXPECT_EQ(paused.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(paused.exitCode(), 0);
        EXPECT_EQ(entries(dir.file(QStringLiteral("data"))), QStringList{QStringLiteral("settings.json")});
        // The rename that comes last wins: the file went from version 1 to 3 by this process and
        // ends at 2, with no merge of the two.
        EXPECT_EQ(dir.read(QStringLiteral("data/settings.json")), version_file(2));
    });
}

TEST(JsonWrite, ReplacesTheFileWithItsPermissionsThroughALinkAndLeavesOthersAlone)
{
    // Flushed to the disk or not, a write replaces the file the same way.
    for (const auto& [temporaries, flush] :
         {std::pair{"unnamed", core::Flush::ToDisk}, std::pair{"named", core::Flush::ToDisk},
          std::pair{"unnamed", core::Flush::None}, std::pair{"named", core::Flush::None}}) {
        SCOPED_TRACE(std::string(temporaries) + (flush == core::Flush::None ? ", not flushed" : ", flushed"));
        // The switch holds for the whole process and outlasts this loop, so the test sets it to
        // true again at its end for whatever runs after it.
        core::set_unnamed_temporaries_for_testing(QByteArray(temporaries) == "unnamed");
        const auto write = [flush](const QString& path, const core::Json& value, QString* error = nullptr) {
            return core::write_json_file(path, value, 2, error, flush);
        };
        testing_support::TempProject dir;
        // Files beside it that only look like temporaries, or are another file's, stay.
        const QStringList others = {QStringLiteral(".a.json.0123abcd.zepra-tmp"),
                                    QStringLiteral(".settings.json.0123abcd.tmp"),
                                    QStringLiteral(".settings.json.0123ABCD.zepra-tmp"),
                                    QStringLiteral("settings.json.backup"), QStringLiteral("settings.json.aB3xY9")};
        // None of the five may be removed by a write of settings.json: one carries the name of
        // a.json, one ends in .tmp, one has capital hex digits and two lack the leading dot.
        for (const QString& other : others) {
            dir.write(other, "keep");
        }
        const QString path = dir.file(QStringLiteral("settings.json"));
        dir.write(QStringLiteral("settings.json"), "{}");
        // Mode 0640. The replacement is a new file with permissions of its own, so the old ones
        // have to be carried over to it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        EXPECT_TRUE(write(path, {{"version", 2}}));
        // Qt also reports what the current user may do, so ReadUser and WriteUser appear although
        // they were not set above.
        EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                     QFileDevice::ReadGroup);

        // Through a link the link's target is replaced; the link stays a link.
        ASSERT_TRUE(QFile::link(path, dir.file(QStringLiteral("link.json"))));
        // Renaming onto a link replaces the link itself, so the write must first find the target
        // and put its temporary in place of that.
        EXPECT_TRUE(write(dir.file(QStringLiteral("link.json")), {{"version", 3}}));
        EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("link.json"))).isSymLink());
        EXPECT_EQ(dir.read(QStringLiteral("settings.json")), version_file(3));

        // A name as long as the file system allows is written all the same.
        const QString long_name = QString(250, QLatin1Char('n')) + QStringLiteral(".json");
        // 250 + 5 = 255 bytes, the usual limit for one name on Linux. A temporary named by adding
        // to this name would not fit, so its name has to be formed differently here.
        EXPECT_TRUE(write(dir.file(long_name), {{"version", 4}}));
        EXPECT_EQ(dir.read(long_name), version_file(4));

        QString error;
        dir.mkdir(QStringLiteral("folder.json"));
        EXPECT_FALSE(write(dir.file(QStringLiteral("folder.json")), {{"version", 5}}, &error));
        EXPECT_EQ(error, QStringLiteral("Filename refers to a directory"));

        QStringList expected = others + QStringList{QStringLiteral("folder.json"), QStringLiteral("link.json"),
                                                    QStringLiteral("settings.json"), long_name};
        // entries() lists by name, so the expected list needs the same order. Equality also shows
        // that neither the four successful writes nor the refused one left a temporary behind.
        expected.sort();
        EXPECT_EQ(entries(dir.path()), expected);
        for (const QString& other : others) {
            EXPECT_EQ(dir.read(other), QByteArray("keep"));
        }
    }
    core::set_unnamed_temporaries_for_testing(true);
}

namespace
{

QByteArray nested(int levels)
{
    // nested(3) is "[[[]]]", three levels with nothing inside.
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

} // namespace

TEST(JsonRead, RefusesDocumentsNestedDeeperThanTheLimitAsNotJson)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        JsonReadStatus expected;
    };
    // The smallest document that must be refused; the limit itself is still accepted, for arrays
    // and objects alike.
    const QByteArray too_deep = nested(core::JSON_MAX_DEPTH + 1);
    const Case cases[] = {
        {"arrays at the limit", nested(core::JSON_MAX_DEPTH), JsonReadStatus::Ok},
        {"objects at the limit",
         QByteArray("{\"a\": ").repeated(core::JSON_MAX_DEPTH) + "0" + QByteArray("}").repeated(core::JSON_MAX_DEPTH),
         JsonReadStatus::Ok},
        {"one level past it", too_deep, JsonReadStatus::NotJson},
        {"past it inside a member", "{\"project_path\": \"/p\", \"x\": " + too_deep + "}", JsonReadStatus::NotJson},
        {"a million levels", nested(1000000), JsonReadStatus::NotJson},
        // Brackets inside strings, escaped quotes included, are text, not levels.
        {"brackets in strings", "[\"" + QByteArray(2000, '[') + "\\\"{{{\", \"]]\"]", JsonReadStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::JsonReadResult result = core::parse_json_bytes(c.bytes);
        EXPECT_EQ(result.status, c.expected) << result.error.toStdString();
        if (c.expected == JsonReadStatus::NotJson) {
            // The message spells out 512, so a change of JSON_MAX_DEPTH has to change this text
            // too.
            EXPECT_TRUE(result.error.startsWith(QStringLiteral("Nested deeper than 512 levels at char ")))
                << result.error.toStdString();
        } else {
            // What was accepted can be copied and written out.
            const core::Json copy = result.value;
            // The library copies a nested value by recursion, one level at a time, so the depth
            // limit has to leave enough stack for this as well as for parsing.
            EXPECT_FALSE(core::dump_json(copy, 2).empty());
        }
    }
}

TEST(JsonObjectUpdate, ChangesOnlyWhatTheEditTouchesAndLeavesUnusableFilesAlone)
{
    testing_support::TempProject dir;
    const QString path = dir.file("s.json");
    // The edit's return value decides about the write: true asks for it, false leaves the file as
    // it is.
    const auto set_b = [](core::Json& object) {
        object["b"] = 2;
        return true;
    };

    // A missing file starts from an empty object.
    EXPECT_EQ(core::update_json_object(path, 2, set_b, nullptr), core::JsonUpdate::Written);
    EXPECT_EQ(dir.read("s.json"), QByteArray("{\n  \"b\": 2\n}"));

    // Other members keep their values and places; a new member comes last.
    dir.write("s.json", "{\"z\": {\"deep\": [1]}, \"b\": 1}");
    // The whole file is laid out anew at the indent passed in, so even the untouched "z" changes
    // its look, though not its value.
    EXPECT_EQ(core::update_json_object(path, 4, set_b, nullptr), core::JsonUpdate::Written);
    EXPECT_EQ(dir.read("s.json"), QByteArray("{\n    \"z\": {\n        \"deep\": [\n            1\n        ]\n    },\n"
                                             "    \"b\": 2\n}"));

    // An edit that asks for no write leaves the bytes as they were.
    dir.write("s.json", "{\"b\":1}");
    // The text has no space after the colon, so a rewrite at any indent would show in the bytes.
    EXPECT_EQ(core::update_json_object(
                  path, 4, [](core::Json&) { return false; }, nullptr),
              core::JsonUpdate::Unchanged);
    EXPECT_EQ(dir.read("s.json"), QByteArray("{\"b\":1}"));

    // In turn: cut short, with a byte order mark, an array, not UTF-8, empty, and too deep. The
    // empty file fails although a missing one counts as an empty object, since something is there
    // that an edit would overwrite.
    const QByteArray unusable[] = {"{\"b\": ", "\xEF\xBB\xBF{\"b\": 1}",
                                   "[1]",      "{\"a\": \"caf\xe9\"}",
                                   "",         "{\"x\": " + nested(core::JSON_MAX_DEPTH + 1) + "}"};
    for (const QByteArray& bytes : unusable) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        dir.write("s.json", bytes);
        QString error;
        EXPECT_EQ(core::update_json_object(path, 4, set_b, &error), core::JsonUpdate::Failed);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(dir.read("s.json"), bytes);
    }
    QString error;
    dir.write("a.json", "[1]");
    EXPECT_FALSE(core::read_json_object(dir.file("a.json"), &error));
    // The message gives the file's name without its folder.
    EXPECT_EQ(error, QStringLiteral("a.json does not hold a JSON object"));
}

TEST(JsonTruthiness, FalseZeroNullAndEmptyValuesAreFalse)
{
    for (const char* text : {"false", "0", "0.0", "null", "\"\"", "[]", "{}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(core::json_truthy(core::Json::parse(text)));
    }
    // A string counts by its length and not its meaning, so "false" and "no" are true; an array or
    // object counts by having members, whatever they hold.
    for (const char* text : {"true", "1", "-2", "0.5", "\"no\"", "\"false\"", "[0]", "{\"a\": null}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(core::json_truthy(core::Json::parse(text)));
    }
}

// The reader builds ordered values itself (members appended, repeated keys through an index); it
// must give what the library's own parse gives, for small objects and for ones past the index.
TEST(JsonParse, GivesTheLibrarysValueOrderAndErrorsInLinearTime)
{
    // Keys run from k39 down to k0 with values 0 to 39, so their order differs from a sorted one
    // and a parser that sorted them would be caught.
    std::string wide = "{";
    for (int i = 0; i < 40; ++i) {
        wide += "\"k" + std::to_string(39 - i) + "\": " + std::to_string(i) + ",";
    }
    // k7, first set to 32, becomes "again" at its old place, and k39 turns from a number into an
    // object. The k7 inside that object is a member of its own, so repeated keys must be tracked
    // for each object separately.
    wide += "\"k7\": \"again\", \"k39\": {\"x\": [1, {\"k7\": null}]}}";
    const std::vector<std::string> documents = {
        R"({"b": 1, "a": [true, false, null, -5, 18446744073709551615, 2.5e-3, "caf\u00e9"], "c": {}})",
        R"({"a": 1, "b": 2, "a": {"z": 1}})", // a repeated key keeps its first place and its last value
        R"([[], {}, [{"x": {"y": [1, 2, {"z": "w"}]}}]])",
        R"("just text")",
        "42",
        wide,
    };
    for (const std::string& text : documents) {
        SCOPED_TRACE(text);
        const Json ours = core::parse_ordered_json(text.data(), text.data() + text.size());
        // Compared as text because that shows the order of members as well as their values.
        EXPECT_EQ(ours.dump(), Json::parse(text).dump());
    }
    for (const std::string bad : {"{\"a\": }", "[1, 2", "{\"a\": 1} x", "{\"a\" 1}"}) {
        SCOPED_TRACE(bad);
        std::string expected;
        try {
            const Json unused = Json::parse(bad);
            ADD_FAILURE() << unused.dump();
        } catch (const std::exception& e) {
            expected = e.what();
        }
        std::string got;
        try {
            const Json unused = core::parse_ordered_json(bad.data(), bad.data() + bad.size());
            ADD_FAILURE() << unused.dump();
        } catch (const std::exception& e) {
            got = e.what();
        }
        // Guards the comparison below: had neither parser thrown, both messages would be empty and
        // equal.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(got, expected);
    }
    // 100,000 members (a metadata cache at its bound) read in a small multiple of the library's own
    // parse of the same text, in the thread's processor time, which other programs do not stretch;
    // the member by member search took minutes.
    std::string large = "{";
    for (int i = 0; i < 100000; ++i) {
        large += "\"/media/" + std::to_string(i) + "/video_01.mp4\": {\"w\": " + std::to_string(i) + "},";
    }
    // Each member was added with a comma after it; the last comma becomes the closing brace.
    large.back() = '}';
    const double library_start = testing_support::thread_cpu_ms();
    const Json library = Json::parse(large);
    const double library_ms = testing_support::thread_cpu_ms() - library_start;
    const double start = testing_support::thread_cpu_ms();
    const Json parsed = core::parse_ordered_json(large.data(), large.data() + large.size());
    const double ours_ms = testing_support::thread_cpu_ms() - start;
    // The floor of 200 ms keeps a very fast library parse from making the bound too tight: at 5 ms
    // the factor alone would allow 100 ms, so 200 applies, while at 30 ms the bound is 600.
    EXPECT_LT(ours_ms, std::max(20.0 * library_ms, 200.0)) << "the library's parse took " << library_ms << " ms";
    EXPECT_EQ(library.size(), 100000u);
    ASSERT_EQ(parsed.size(), 100000u);
    EXPECT_EQ(parsed.begin().key(), "/media/0/video_01.mp4");
    EXPECT_EQ(parsed.back()["w"], 99999);
}

TEST(JsonObjectWriter, WritesTheTextOfTheWholeObjectAtEveryIndent)
{
    // Names with quotes, backslashes, non-ASCII characters and a tab, and an empty name, since the
    // writer has to escape names just as dump_json does.
    const std::pair<std::string, Json> members[] = {
        {"z \"quoted\" \\ back", Json{{"nested", {{"deeper", {1, 2.5, Json::object(), Json::array()}}}}}},
        {"caf\xc3\xa9 \xf0\x9f\x8e\xac", Json::array({"a\nb", nullptr, true})},
        {"", Json::object()},
        {"tab\t", 18446744073709551615ULL},
        {"last", "text"},
    };
    Json whole = Json::object();
    for (const auto& [name, value] : members) {
        whole[name] = value;
    }
    // In the library's layout -1 puts everything on one line, while 0 breaks lines but adds no
    // leading spaces.
    for (const int indent : {-1, 0, 2, 4}) {
        SCOPED_TRACE(indent);
        core::JsonObjectWriter writer(indent);
        // Finishing with nothing added gives "{}" and leaves the writer usable: the same one is
        // filled next.
        EXPECT_EQ(writer.finish(), "{}");
        for (const auto& [name, value] : members) {
            writer.add(name, value);
        }
        // A nested value has to be laid out one level deeper than it would be alone, or the lines
        // inside "nested" would start too far left.
        EXPECT_EQ(writer.finish(), core::dump_json(whole, indent));
        EXPECT_EQ(writer.finish(), "{}"); // empty again
    }
}

TEST(JsonMemberIndex, SetsAndFindsMembersAsTheObjectDoesInLinearTime)
{
    // Across the size at which the index takes over from the search: present names keep their
    // place, new ones go to the end, as with the object's own operator[].
    Json ours = Json::parse(R"({"b": 1, "a": 2})");
    Json theirs = ours;
    core::JsonMemberIndex index(ours);
    EXPECT_EQ(*index.find("a"), 2);
    // A failed find adds nothing, unlike operator[]; otherwise the two texts compared below would
    // differ by "missing".
    EXPECT_EQ(index.find("missing"), nullptr);
    // Mixes new names with repeated ones: i = 7 adds k7, i = 32 sets it again (32 % 25 = 7), and
    // each multiple of 3 sets the "a" that was there from the start.
    for (int i = 0; i < 40; ++i) {
        const std::string name = i % 3 == 0 ? "a" : "k" + std::to_string(i % 25);
        index[name] = i;
        theirs[name] = i;
    }
    EXPECT_EQ(ours.dump(), theirs.dump());
    EXPECT_EQ(*index.find("k7"), theirs["k7"]);
    EXPECT_TRUE(index["new"].is_null());
    // Asking for an unknown name through operator[] adds it at the end with a null value, in the
    // object the index was made on.
    EXPECT_EQ(ours.back(), nullptr);

    // 100,000 new names in well under a second; the object's own operator[] took minutes.
    Json large = Json::object();
    core::JsonMemberIndex members(large);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100000; ++i) {
        members[std::to_string(i)] = i;
    }
    members["5"] = "again";
    // Elapsed time, which other programs can stretch, so the bound lies far above the expected
    // time and far below minutes.
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_EQ(large.size(), 100000u);
    EXPECT_EQ(large.begin().key(), "0");
    // "5" was set again after the loop and stayed sixth, so the last member is still the one from
    // i = 99999.
    EXPECT_EQ(large.back(), 99999);
    EXPECT_EQ(*members.find("5"), "again");
}
