// The bounded reader of outside JSON builds the same value nlohmann's own parser builds, member
// order and repeated keys included, refuses what nests too deeply or is no JSON, and keeps
// 64-bit integers exact. (Its cost, linear in the input, is measured by bench/local_backend.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/bounded_json.h"

using namespace solvane::json_limits;

namespace {

// An object of `count` members "k0", "k1", … (each an object with a number), with some keys
// given twice.
std::string membersText(int count, int repeatEvery) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        text +=
            (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":{\"n\":" + std::to_string(i) + "}";
        if (repeatEvery > 0 && i % repeatEvery == 0) {
            text += ",\"k" + std::to_string(i / 2) + "\":[" + std::to_string(-i) + "]";
        }
    }
    return text + "}";
}

TEST(BoundedJson, BuildsWhatNlohmannBuildsInTheSameOrder) {
    const std::vector<std::string> texts = {
        "null",
        "true",
        "-0.5e3",
        R"("text with \"escapes\" and \u00fc")",
        "[]",
        "{}",
        R"({"b":1,"a":2,"c":[1,{"z":null,"y":[true,false]}]})",
        R"({"a":1,"a":2})",
        R"({"a":1,"b":2,"a":{"x":3},"b":[4]})",
        R"([{"k":1,"k":2},{"k":3}])",
        membersText(5, 2),
        membersText(9, 3), // past the point where repeated keys are found through a hash
        membersText(500, 7),
        R"({"outer":)" + membersText(40, 5) + R"(,"after":1,"outer":)" + membersText(3, 0) + "}",
        R"({"big":18446744073709551615,"neg":-9223372036854775808,"exact":9007199254740993})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        const auto expected = nlohmann::ordered_json::parse(text);
        const auto ordered = read<nlohmann::ordered_json>(text);
        ASSERT_TRUE(ordered);
        EXPECT_EQ(ordered.value, expected);
        EXPECT_EQ(ordered.value.dump(), expected.dump()); // the members' order too
        const auto sorted = read<nlohmann::json>(text);
        ASSERT_TRUE(sorted);
        EXPECT_EQ(sorted.value.dump(), nlohmann::json::parse(text).dump());
    }
    EXPECT_EQ(read<nlohmann::json>(R"({"exact":9007199254740993})").value["exact"].get<std::uint64_t>(),
              9007199254740993ull);
}

TEST(BoundedJson, RefusesWhatIsNoJsonOrNestsTooDeeply) {
    struct Case {
        const char* name;
        std::string text;
        Problem problem;
    };
    const std::vector<Case> cases = {
        {"nothing", "", Problem::malformed},
        {"a trailing comma", R"({"a":1,})", Problem::malformed},
        {"text after the value", R"({"a":1} x)", Problem::malformed},
        {"an unclosed object", R"({"a":{"b":1})", Problem::malformed},
        {"a key that is no text", R"({a:1})", Problem::malformed},
        {"a comment", R"({"a":1 /* no */})", Problem::malformed},
        {"a broken escape", R"(["\u12"])", Problem::malformed},
        {"129 arrays", std::string(129, '[') + std::string(129, ']'), Problem::tooDeep},
        {"129 objects",
         [] {
             std::string t;
             for (int i = 0; i < 129; ++i) {
                 t += "{\"a\":";
             }
             return t + "1" + std::string(129, '}');
         }(),
         Problem::tooDeep},
        {"20,000 arrays, never closed", std::string(20000, '['), Problem::tooDeep},
        {"128 arrays", std::string(128, '[') + std::string(128, ']'), Problem::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = read<nlohmann::ordered_json>(c.text);
        EXPECT_EQ(parsed.problem, c.problem);
        EXPECT_EQ(parsed.value.is_discarded(), c.problem != Problem::none);
        bool tooDeep = false;
        const auto value = parse<nlohmann::json>(c.text, &tooDeep);
        EXPECT_EQ(tooDeep, c.problem == Problem::tooDeep);
        EXPECT_EQ(value.is_discarded(), c.problem != Problem::none);
    }
    // A tighter bound of a caller's own.
    EXPECT_EQ(read<nlohmann::json>("[[[1]]]", 2).problem, Problem::tooDeep);
    EXPECT_TRUE(read<nlohmann::json>("[[1]]", 2));
}

} // namespace
