/*
 * Checks the workspace helpers for model ids, catalogue names, message stamps, window widths,
 * stored history rows and session patches, plus the engine text cuts, number formatting and
 * path-component cleaning. Each test calls the functions directly with literal inputs. Only the
 * patch test touches the shared FFAppState singleton: it resets the singleton before and after,
 * and it sets the global sendSequence that patches are matched against.
 */
#include "custom_code/actions/patch_session.h"
#include "custom_code/functions/engine_text.h"
#include "custom_code/functions/workspace_records.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_row.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// platformOf lowercases the part before the slash, or the whole id when there is none. The audio
// and image checks ignore case, so LYRIA and Lyria both match.
TEST(WindowRecords, ModelIdHelpers) {
    EXPECT_EQ(platformOf("OpenAI/gpt-4o"), "openai");
    EXPECT_EQ(platformOf("LocalModel"), "localmodel");
    EXPECT_TRUE(isMusicModel("google/LYRIA-2"));
    EXPECT_TRUE(wantsAudioOutput("google/Lyria-2"));
    EXPECT_TRUE(wantsAudioOutput("openai/gpt-4o-audio-preview"));
    EXPECT_FALSE(wantsAudioOutput("openai/gpt-4o"));
    EXPECT_TRUE(wantsImageOutput("imagecorp/x"));
    EXPECT_TRUE(wantsImageOutput("google/gemini-2.5-flash-IMAGE"));
    // cleanType trims and lowercases the value. Anything other than image, audio or error falls
    // back to text, including loading, a null variant and a number.
    const std::vector<std::pair<QVariant, QString>> types = {
        {QVariant(" IMAGE "), "image"}, {QVariant("audio"), "audio"}, {QVariant("Error"), "error"},
        {QVariant("loading"), "text"},  {QVariant(), "text"},         {QVariant(5), "text"}};
    for (const auto& [value, type] : types) {
        EXPECT_EQ(cleanType(value), type) << value.toString().toStdString();
    }
}

TEST(WindowRecords, FriendlyNameAndStamp) {
    // The catalogue holds a non-object entry, a blank name and an entry with no name. The first
    // two must be passed over, and the third falls back to the id itself. A kept name is returned
    // untrimmed, trailing space included.
    const std::vector<nlohmann::json> catalogue = {
        nlohmann::json("not a map"),
        {{"id", "openai/gpt-4o"}, {"name", "  "}},
        {{"id", "openai/gpt-4o"}, {"name", "OpenAI: GPT-4o "}},
        {{"id", "x-ai/grok-2"}},
    };
    EXPECT_EQ(friendlyName("openai/gpt-4o", catalogue), "OpenAI: GPT-4o ");
    EXPECT_EQ(friendlyName("x-ai/grok-2", catalogue), "x-ai/grok-2");
    EXPECT_EQ(friendlyName("none/such", catalogue), "none/such");

    // The safe flag gives the check mark and any other value gives the cross. A blank provider
    // drops its trailing part instead of leaving an empty field.
    EXPECT_EQ(messageStamp("GPT-4o", "09:05 - 14-12-2026", "safe", "Azure"),
              QString::fromUtf8("GPT-4o - 09:05 - 14-12-2026 - ZDR ✓ - Azure"));
    EXPECT_EQ(messageStamp("GPT-4o", "09:05 - 14-12-2026", "not_safe", "   "),
              QString::fromUtf8("GPT-4o - 09:05 - 14-12-2026 - ZDR ✗"));
}

TEST(WindowRecords, WindowWidthRule) {
    struct W {
        int n;
        double screen;
        double width;
    };
    // The expectations imply the rule (screen - 176) / n - 16, with at most six columns, a floor
    // of 325, a cap of 1280, and a narrow screen measured as 1440. For example, 2 windows on 1900
    // give 1724 / 2 - 16 = 846, while 5 on 1800 give 308.8, which is raised to 325.
    const std::vector<W> cases = {
        {3, 1440, (1440 - 176) / 3.0 - 16},
        {3, 599, (1440 - 176) / 3.0 - 16},
        {1, 1440, 1248},
        {6, 1440, 325},
        {8, 2560, (2560 - 176) / 6.0 - 16},
        {2, 1900, 846},
        {1, 3000, 1280},
        {5, 1800, 325},
    };
    for (const W& c : cases) {
        EXPECT_DOUBLE_EQ(windowWidthFor(c.n, c.screen), c.width) << c.n << " " << c.screen;
    }
}

TEST(WindowRecords, HistoryExchangesFromStoredRows) {
    auto row = [](QVariant model, QVariant prompt, QVariant response, QVariant type, QVariant media) {
        return SqliteRow(QVariantMap{{"model_name", model},
                                     {"prompt_text", prompt},
                                     {"response_text", response},
                                     {"response_type", type},
                                     {"media_url", media}});
    };
    // The fourth row has an empty prompt and the fifth a null model, so neither makes an exchange.
    // The string null as media counts as no media.
    const std::vector<SqliteRow> rows = {
        row("openai/gpt-4o", " Hi ", "GPT - 09:00 - 01-01-2026 - ZDR ✗\n\nHello", "text", "null"),
        row("anthropic/claude", "Hi", "Claude - stamp\n\nError: 429 rate limited", "text", QVariant()),
        row("openai/gpt-4o", "Draw", "GPT - stamp\n\nA cat", " IMAGE ", " /m/cat.png "),
        row("openai/gpt-4o", "", "skipped", "text", QVariant()),
        row(QVariant(), "q", "skipped", "text", QVariant()),
    };
    // Groups come in order of first appearance, so openai comes before anthropic. The stamp up to
    // the first blank line is cut from the answer and the prompt is trimmed. An answer starting
    // with Error makes the type error, even though the row says text.
    const auto groups = groupExchangesByProvider(rows, true);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, "openai");
    ASSERT_EQ(groups[0].second.size(), 2);
    const HistoryExchange& first = groups[0].second[0];
    EXPECT_EQ(first.q, "Hi");
    EXPECT_EQ(first.a.value_or("none"), "Hello");
    EXPECT_EQ(first.media, "");
    EXPECT_EQ(groups[0].second[1].type, "image");
    EXPECT_EQ(groups[0].second[1].media, "/m/cat.png");
    EXPECT_EQ(groups[1].second[0].type, "error");
    // With the second argument false, answers are left out entirely rather than kept as empty
    // strings.
    EXPECT_FALSE(groupExchangesByProvider(rows, false)[0].second[0].a.has_value());

    // The window lists run in the reverse of the group's order. Each entry is the bold prompt, a
    // blank line and the full stored answer, stamp included.
    const WindowLists lists = windowListsFor(groups[0].second);
    EXPECT_EQ(lists.exchanges, QStringList({"**Draw**\n\nGPT - stamp\n\nA cat",
                                            "**Hi**\n\nGPT - 09:00 - 01-01-2026 - ZDR ✗\n\nHello"}));
    EXPECT_EQ(lists.exchangeMedia, QStringList({"/m/cat.png", ""}));
    EXPECT_EQ(lists.exchangeTypes, QStringList({"image", "text"}));
    // Every exchange, the first one too, is preceded by a rule separator, so an empty list gives
    // an empty transcript.
    EXPECT_EQ(transcriptOf(groups[0].second),
              "\n\n---\n\n**Draw**\n\nGPT - stamp\n\nA cat\n\n---\n\n**Hi**\n\nGPT - "
              "09:00 - 01-01-2026 - ZDR ✗\n\nHello");
    EXPECT_EQ(transcriptOf({}), "");
}

TEST(WindowRecords, PatchSessionReplacesOneWindowOfTheNewestSend) {
    FFAppState& state = FFAppState::instance();
    state.resetToDefaultsForTests();
    // Three thinking windows stand for the newest send, which is numbered 4 below.
    state.workspaceWindows = {WorkspaceWindow{{"model", "a"}, {"status", "thinking"}},
                              WorkspaceWindow{{"model", "b"}, {"status", "thinking"}},
                              WorkspaceWindow{{"model", "c"}, {"status", "thinking"}}};
    sendSequence = 4;
    QSignalSpy spy(&state, &FFAppState::changed);

    // Patches for an older send, or for an index outside the list, must change nothing and emit no
    // changed signal.
    patchSession(3, 1, {{"status", "done"}}); // an older send
    patchSession(4, 5, {{"status", "done"}}); // outside the list
    patchSession(4, -1, {{"status", "done"}});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(state.workspaceWindows[1].value("status"), "thinking");

    // Each accepted patch emits changed once and merges its keys into that window, keeping model
    // and adding docPath. The other windows stay as they were.
    patchSession(4, 1, {{"status", "done"}, {"docPath", "/d/t.csv"}});
    patchSession(4, 2, {{"status", "done"}});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(state.workspaceWindows[0].value("status"), "thinking");
    EXPECT_EQ(state.workspaceWindows[1],
              (WorkspaceWindow{{"model", "b"}, {"status", "done"}, {"docPath", "/d/t.csv"}}));
    EXPECT_EQ(state.workspaceWindows[2].value("status"), "done");
    // This second reset leaves the singleton as the next test expects to find it.
    state.resetToDefaultsForTests();
}

TEST(EngineText, CutsKeepSurrogatePairsWhole) {
    const QString smile = QString::fromUtf8("ab😀c");
    // A cut at 3 units would split the emoji's surrogate pair, so it stops at 2; a cut at 4 takes
    // the pair whole.
    EXPECT_EQ(solvane::engine_text::leftUnits(smile, 3), "ab");
    EXPECT_EQ(solvane::engine_text::leftUnits(smile, 4), QString::fromUtf8("ab😀"));
    // Whole numbers keep a .0, and small values print in full down to 0.000001. Smaller ones such
    // as 1e-7, and large ones such as 1e21, switch to exponent form.
    const std::vector<std::pair<double, const char*>> numbers = {
        {0.0005, "0.0005"},           {1.0, "1.0"},   {1e-7, "1e-7"},
        {0.000001, "0.000001"},       {12.5, "12.5"}, {1e21, "1e+21"},
        {123456789.0, "123456789.0"}, {0.0, "0.0"}};
    for (const auto& [value, text] : numbers) {
        EXPECT_EQ(solvane::engine_text::doubleText(value), text);
    }
    // Dots-only names, slashes, backslashes and control characters become underscores. Reserved
    // device names get a leading underscore, with or without an extension and in any case.
    const std::vector<std::pair<QString, QString>> names = {{"..", "__"},
                                                            {"a/b\\c", "a_b_c"},
                                                            {QString("x") + QChar(7), "x_"},
                                                            {"con.txt", "_con.txt"},
                                                            {"COM1", "_COM1"},
                                                            {"report.pdf", "report.pdf"}};
    for (const auto& [in, out] : names) {
        EXPECT_EQ(solvane::engine_text::safePathComponent(in), out) << in.toStdString();
    }
}

} // namespace
