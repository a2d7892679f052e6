/*
 * Drives the actions that build and remember slot picks, each test starting from a fresh
 * preferences file and default app state. buildDynamicSelectedModels reads the catalogue in
 * aiModelList and the picks stored as a JSON object under kPickedModelsKey. It then refills the
 * sixteen selected models, emits changed once, and drops stored picks it rejects.
 * rememberPickedModel writes one trimmed pick for a slot index. The fixture reads the stored picks
 * back and builds catalogues of every slot's preferred model minus chosen ones.
 */
#include "custom_code/actions/model_slots.h"

#include "app_state.h"
#include "custom_code/functions/model_slot_filters.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

using nlohmann::json;
using solvane::Preferences;

namespace {

class ModelSlotsTest : public ::testing::Test {
protected:
    // Points the singleton preferences at this test's temporary file and resets the app state, so
    // picks and selections never carry over between tests.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Preferences::instance().setFilePathForTests(dir.filePath("prefs.json"));
        FFAppState::instance().resetToDefaultsForTests();
    }
    // Returns the stored picks as JSON, or a null value when the key is absent; json::parse throws
    // if the stored text is not JSON.
    static json picks() {
        auto text = Preferences::instance().getString(solvane::kPickedModelsKey);
        return text ? json::parse(text->toStdString()) : json();
    }
    // A catalogue offering every preferred model except the ones listed, plus extras.
    static std::vector<json> catalogueWithout(const QStringList& missing, std::vector<json> extras = {}) {
        std::vector<json> list;
        for (const auto& slot : solvane::modelSlots()) {
            // The missing list is compared with exact ids.
            if (!missing.contains(slot.preferredModel)) {
                list.push_back({{"id", slot.preferredModel}, {"name", slot.platform}});
            }
        }
        list.insert(list.end(), extras.begin(), extras.end());
        return list;
    }
    // Owns the preferences file, which is removed along with the fixture.
    QTemporaryDir dir;
};

// With an empty catalogue the build stops early. The unparsable stored picks produce no log line,
// no change signal fires, and the selection keeps its defaults.
TEST_F(ModelSlotsTest, EmptyCatalogueChangesNothingAndReadsNoPicks) {
    auto& state = FFAppState::instance();
    Preferences::instance().setString(solvane::kPickedModelsKey, "not json");
    QSignalSpy spy(&state, &FFAppState::changed);
    solvane::LogCapture log;
    QCoro::waitFor(solvane::buildDynamicSelectedModels());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(state.selectedModels, FFAppState::defaultSelectedModels());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ModelSlotsTest, RememberedPicksPreferredModelsAndFallbacks) {
    auto& state = FFAppState::instance();
    // Slot 2 keeps a pick the catalogue offers; slot 0 holds an OpenAI pick (wrong prefix);
    // slot 5 a pick in another case than the catalogue's id; slot 9 is not a slot key.
    Preferences::instance().setString(
        solvane::kPickedModelsKey,
        R"({"2":" openai/gpt-4o-mini ","0":"openai/gpt-4o","5":"META-LLAMA/llama-3.3-70b-instruct","x":"keep"})");
    // Slot 1's and slot 15's preferred models are missing, so both need a fallback. The extras
    // give slot 1 two candidates of its provider, and the first of them differs in case from the
    // prefix.
    state.aiModelList = catalogueWithout(
        {"google/gemini-2.0-flash-001", "cohere/command-r-plus"},
        {{{"id", "openai/gpt-4o-mini"}}, {{"id", "Google/Gemini-Exp"}}, {{"id", "google/gemini-later"}}});
    // Slot 15 has no offered model of its provider, so the value placed here is what it keeps.
    state.selectedModels[15] = "cohere/current-choice";
    QSignalSpy spy(&state, &FFAppState::changed);
    QCoro::waitFor(solvane::buildDynamicSelectedModels());
    ASSERT_EQ(spy.count(), 1);
    const QStringList& s = state.selectedModels;
    ASSERT_EQ(s.size(), 16);
    EXPECT_EQ(s[0], "anthropic/claude-3.5-sonnet");       // wrong-prefix pick dropped
    EXPECT_EQ(s[1], "Google/Gemini-Exp");                 // first of the provider, any case
    EXPECT_EQ(s[2], "openai/gpt-4o-mini");                // remembered pick, trimmed
    EXPECT_EQ(s[5], "meta-llama/llama-3.3-70b-instruct"); // case-different pick dropped
    EXPECT_EQ(s[15], "cohere/current-choice");            // no offered model: current choice
    // The rejected picks for slots 0 and 5 are removed from storage. The kept pick stays as
    // stored, still untrimmed, and the non-slot key "x" is left alone.
    EXPECT_EQ(picks(), json::parse(R"({"2":" openai/gpt-4o-mini ","x":"keep"})"));
}

// A catalogue of fifteen entries, every preferred model but one, is not used: no signal fires and
// the cleared selection is not refilled.
TEST_F(ModelSlotsTest, FifteenIdsLeaveTheStateUnchanged) {
    auto& state = FFAppState::instance();
    state.aiModelList = catalogueWithout({"x-ai/grok-2"});
    state.selectedModels.clear();
    QSignalSpy spy(&state, &FFAppState::changed);
    QCoro::waitFor(solvane::buildDynamicSelectedModels());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(state.selectedModels.isEmpty());
}

// Indices outside 0..15 and blank ids are ignored without creating the key. A stored value that is
// not a JSON object is replaced by a new object, and later picks are added to it trimmed.
TEST_F(ModelSlotsTest, RememberPickedModelWritesOnlyValidPicks) {
    QCoro::waitFor(solvane::rememberPickedModel(16, "a/b"));
    QCoro::waitFor(solvane::rememberPickedModel(-1, "a/b"));
    QCoro::waitFor(solvane::rememberPickedModel(3, "   "));
    EXPECT_FALSE(Preferences::instance().contains(solvane::kPickedModelsKey));

    Preferences::instance().setString(solvane::kPickedModelsKey, "[1,2]");
    QCoro::waitFor(solvane::rememberPickedModel(3, "  x-ai/grok-3 "));
    EXPECT_EQ(picks(), json::parse(R"({"3":"x-ai/grok-3"})"));
    QCoro::waitFor(solvane::rememberPickedModel(0, "anthropic/claude-3.5-haiku"));
    EXPECT_EQ(picks(), json::parse(R"({"3":"x-ai/grok-3","0":"anthropic/claude-3.5-haiku"})"));
}

} // namespace
