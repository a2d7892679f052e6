/*
 * Checks the pure model-slot helpers against hand-built inputs. It covers narrowing the selected
 * models to the picked platforms, mapping a platform name to its id prefix, and cutting a
 * catalogue down to one platform, with the selection moved first and an optional zero-retention
 * limit. It also covers pinning a chosen entry to the top, sorting a response text into a kind,
 * and reading the catalogue list out of an answer body. Each test compares literal inputs with
 * literal outputs and shares no state with the others.
 */
#include "custom_code/functions/model_slot_filters.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace solvane;

namespace {

// Copies a braced list of JSON values into the vector the filters take; entries may be any JSON
// value, so tests can mix in strings, nulls and objects without "id".
std::vector<json> catalogue(std::initializer_list<json> entries) {
    return std::vector<json>(entries);
}

// Reads back the ids in order, writing "?" for an entry that is not an object or has no "id". A
// malformed entry that slips through then shows as a mismatch instead of failing on a missing key.
QStringList idsOf(const std::vector<json>& list) {
    QStringList ids;
    for (const auto& e : list) {
        ids << (e.is_object() && e.contains("id") ? QString::fromStdString(e["id"].get<std::string>())
                                                  : QStringLiteral("?"));
    }
    return ids;
}

// Results follow slot order, not pick order: picking the slot-15 platform before the slot-0 one
// still yields slot 0's model first. Platform names must match exactly, case included. Models are
// taken by position: with two entries, the slot-1 platform yields "b/y", and a slot past the end
// yields nothing.
TEST(ModelSlotFilters, EnabledModelsFollowSlotOrderAndExactNames) {
    QStringList models;
    for (const auto& slot : modelSlots()) {
        models << QString::fromLatin1(slot.preferredModel);
    }
    // A seventeenth entry has no slot behind it, so no pick can reach it.
    models << "extra/seventeenth";
    EXPECT_EQ(filterEnabledModels(models, {"Cohere", "Claude"}),
              QStringList({"anthropic/claude-3.5-sonnet", "cohere/command-r-plus"}));
    EXPECT_TRUE(filterEnabledModels(models, {"chatgpt", "CLAUDE"}).isEmpty());
    EXPECT_EQ(filterEnabledModels({"a/x", "b/y"}, {"Gemini", "Grok"}), QStringList({"b/y"}));
}

// A platform outside the table falls back to its trimmed, lowercased name plus "/"; for example, "
// Some Vendor " gives "some vendor/".
TEST(ModelSlotFilters, EveryPlatformNameMapsToItsOwnSlotPrefix) {
    for (const auto& slot : modelSlots()) {
        EXPECT_EQ(curatedPrefixFor(QString::fromLatin1(slot.platform)), QString::fromLatin1(slot.prefix))
            << slot.platform;
    }
    EXPECT_EQ(curatedPrefixFor("  Some Vendor "), "some vendor/");
}

// Entries with the platform's prefix match ignoring case and keep catalogue order; a non-object
// entry and one without "id" are dropped. A selection equal to an id is moved first, but one
// differing in case is not. With zdrOnly, only listed ids stay, so an empty list leaves nothing.
// An empty platform name matches nothing.
TEST(ModelSlotFilters, CuratedModelsTable) {
    const auto models = catalogue({{{"id", "openai/gpt-4o"}},
                                   {{"id", "moonshotai/kimi-k1.5"}},
                                   {{"id", "MoonshotAI/Kimi-K2"}},
                                   "not a map",
                                   {{"name", "no id"}},
                                   {{"id", "acme/one"}},
                                   {{"id", "moonshotai/kimi-dev"}}});
    // One row: platform name, optional selection to move first, zero-retention ids, whether only
    // those may stay, and the ids expected in order.
    struct Case {
        const char* platform;
        std::optional<QString> selected;
        QStringList zdr;
        bool zdrOnly;
        QStringList expected;
    };
    const Case cases[] = {
        {"Kimi",
         std::nullopt,
         {},
         false,
         {"moonshotai/kimi-k1.5", "MoonshotAI/Kimi-K2", "moonshotai/kimi-dev"}},
        {"Kimi",
         QString("moonshotai/kimi-dev"),
         {},
         false,
         {"moonshotai/kimi-dev", "moonshotai/kimi-k1.5", "MoonshotAI/Kimi-K2"}},
        // Exact match only when moving the selection first.
        {"Kimi",
         QString("MOONSHOTAI/KIMI-DEV"),
         {},
         false,
         {"moonshotai/kimi-k1.5", "MoonshotAI/Kimi-K2", "moonshotai/kimi-dev"}},
        {"Kimi", std::nullopt, {"moonshotai/kimi-dev"}, true, {"moonshotai/kimi-dev"}},
        {"Kimi", std::nullopt, {}, true, {}},
        {"Acme", std::nullopt, {}, false, {"acme/one"}},
        {"", std::nullopt, {}, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(filterCuratedModels(models, c.platform, c.selected, c.zdr, c.zdrOnly)), c.expected)
            << c.platform;
    }
}

// Pinning compares the trimmed, case-folded selection with an object's "id", else its "name", or
// with a bare string entry. The found entry moves to the front and the size stays the same. Null
// entries are tolerated.
TEST(ModelSlotFilters, PinSelectedMatchesIdOrNameIgnoringCaseAndSpaces) {
    const auto list =
        catalogue({{{"id", "a/one"}}, {{"name", "Named Two"}}, "c/three", nullptr, {{"id", "d/four"}}});
    auto pinned = pinSelectedModelToTop(list, QString("  D/FOUR "));
    EXPECT_EQ(pinned.front()["id"], "d/four");
    EXPECT_EQ(pinned.size(), list.size());
    EXPECT_EQ(pinSelectedModelToTop(list, QString("named two")).front()["name"], "Named Two");
    EXPECT_EQ(pinSelectedModelToTop(list, QString("C/Three")).front(), "c/three");
    // A whitespace-only selection counts as none, and the list comes back equal to the input.
    EXPECT_EQ(pinSelectedModelToTop(list, QString("  ")), list);
    EXPECT_EQ(pinSelectedModelToTop(list, std::nullopt), list);
    EXPECT_EQ(pinSelectedModelToTop(list, QString("missing")), list);
    EXPECT_TRUE(pinSelectedModelToTop({}, QString("a/one")).empty());
}

// The text is trimmed and compared ignoring case: a markdown image gives "image", and a name
// ending in a video or audio extension gives that kind. Anything else gives "text", including the
// empty text and a bare "mp4" with no dot before it.
TEST(ModelSlotFilters, InspectResponseKinds) {
    const std::pair<QString, QString> cases[] = {
        {"", "text"},
        {"look: ![cat](file.png) here", "image"},
        {"  CLIP.MP4  ", "video"},
        {"song.ogg", "audio"},
        {"mp4", "text"},
        {"a.m4v", "video"},
        {"answer", "text"},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(inspectOpenRouterResponse(text), kind) << text.toStdString();
    }
}

// The catalogue's answer body gives its list under "data" entry by entry (key order and values
// kept); a body without such a list gives none, so the page keeps what it had.
TEST(ModelSlotFilters, CatalogueEntriesComeFromTheListUnderData) {
    const auto body = nlohmann::ordered_json::parse(
        R"({"data":[{"name":"B","id":"b/two","pricing":{"prompt":"0.1"}},{"id":"a/one"},"odd"]})");
    const auto entries = catalogueEntries(body);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0]["id"], "b/two");
    EXPECT_EQ((*entries)[0]["pricing"]["prompt"], "0.1");
    EXPECT_EQ((*entries)[2], "odd");
    // The entries just read are searched by id, so a bare string entry does not get in the way.
    EXPECT_TRUE(catalogueOffers(*entries, QStringLiteral("a/one")));
    // Each body lacks an array under "data": an object there, a missing key, a top-level array, or
    // null. All of these give no value at all.
    for (const char* text : {R"({"data":{}})", R"({"models":[]})", R"([1,2])", R"({"data":null})"}) {
        EXPECT_FALSE(catalogueEntries(nlohmann::ordered_json::parse(text)).has_value()) << text;
    }
    // An empty array still counts as a list: it gives a value holding zero entries, not the
    // missing value above.
    EXPECT_TRUE(catalogueEntries(nlohmann::ordered_json::parse(R"({"data":[]})"))->empty());
}

} // namespace
