/*
 * Checks the platform tiles and the model picker they open, both working against the shared app
 * state singleton. Tapping a tile toggles its platform in the selected list, and tapping its badge
 * opens a popover listing that provider's catalogue entries. Setup points preferences at a
 * temporary file, resets the app state and loads a small catalogue, so each test starts with
 * nothing selected and can read remembered picks back from the stored preferences. The cases cover
 * selection order, how often tiles repaint, bundled logos, picker filtering and ordering, layout
 * in both directions, malformed catalogue entries and the contrast of the popover's edge.
 */
#include "app_state.h"
#include "components/ai_platform_box/ai_platform_box_widget.h"
#include "components/model_selector_popover/model_selector_popover_widget.h"
#include "custom_code/actions/model_slots.h"
#include "custom_code/functions/model_slot_filters.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/ui/ff_image_view.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using nlohmann::json;
using solvane::Preferences;

// Processes events for up to 3000 ms until the condition holds, the same bound used for layer
// animations and image loads.
bool finishes(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 3000);
}

// Builds a catalogue entry in the shape the app state's model list holds: a text id and a display
// name.
json entry(const char* id, const char* name) {
    return json{{"id", id}, {"name", name}};
}

// A small catalogue: three Anthropic models among others, in catalogue order.
std::vector<json> catalogue() {
    // The last entry is not an object, so code reading the catalogue must skip it. One provider's
    // entries are mixed in with others, which tests ordering and filtering by provider together.
    return {entry("openai/gpt-5", "GPT-5"),
            entry("anthropic/claude-haiku", "Claude Haiku"),
            entry("google/gemini-pro", "Gemini Pro"),
            entry("anthropic/claude-sonnet", "Claude Sonnet"),
            entry("anthropic/claude-opus", "Claude Opus"),
            json("not an object")};
}

FFLayer* topLayer(QWidget* host) {
    const QList<FFLayer*> layers = FFLayer::openLayers(host);
    // The newest layer is the one opened most recently.
    return layers.isEmpty() ? nullptr : layers.back();
}

// The tap area inside `root` that assistive technology reads by this name.
FFTapArea* tapAreaNamed(QWidget* root, const QString& name) {
    for (FFTapArea* area : root->findChildren<FFTapArea*>()) {
        // Hidden tap areas are skipped, so a row or tile that is not shown counts as not found.
        if (area->accessibleName() == name && area->isVisible()) {
            return area;
        }
    }
    return nullptr;
}

class PlatformTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Preferences are written to a file in this test's temporary directory, so remembered
        // picks do not carry into other tests or the real settings.
        Preferences::instance().setFilePathForTests(dir.filePath("prefs.json"));
        solvane::setAnimationTimeScale(0.01);
        // The reset comes first and the catalogue second, so every test starts from defaults with
        // the same models.
        FFAppState::instance().resetToDefaultsForTests();
        FFAppState::instance().aiModelList = catalogue();
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        for (FFLayer* layer : FFLayer::openLayers(&window)) {
            layer->dismiss();
        }
        solvane::setAnimationTimeScale(1.0);
        // Layout direction applies to the whole application; one test switches it to
        // right-to-left, so it is put back here.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        FFAppState::instance().resetToDefaultsForTests();
    }

    AIPlatformBoxWidget* addTile(int index, const QString& title, QPoint at = {300, 400}) {
        // Each tile gets both its colour and its mono logo path. Tests compare logo()->path()
        // against these to tell on from off.
        auto* tile = new AIPlatformBoxWidget(index, title, solvane::platformLogoPath(title, true),
                                             solvane::platformLogoPath(title, false), &window);
        tile->move(at);
        tile->show();
        return tile;
    }

    // Clicks near the bottom centre, away from the badge in either direction, so the tap toggles
    // the platform rather than opening the picker.
    void tapTile(AIPlatformBoxWidget* tile) {
        // Bottom-start area: away from the badge in either direction.
        QTest::mouseClick(tile->tile(), Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() - 6));
    }

    ModelSelectorPopoverWidget* openPicker(AIPlatformBoxWidget* tile) {
        // The picker must exist straight after the click. Null means no layer opened or the layer
        // holds no popover.
        QTest::mouseClick(tile->badge(), Qt::LeftButton);
        FFLayer* layer = topLayer(&window);
        return layer ? layer->findChild<ModelSelectorPopoverWidget*>() : nullptr;
    }

    QTemporaryDir dir;
    QWidget window;
};

} // namespace

TEST_F(PlatformTilesTest, TapsSwitchPlatformsOnAndOffInTheOrderTheyWereChosenByPlainWrites) {
    auto* claude = addTile(0, "Claude", {100, 400});
    auto* gemini = addTile(1, "Gemini", {200, 400});
    ASSERT_EQ(tapAreaNamed(&window, "Claude"), claude->tile());
    ASSERT_EQ(tapAreaNamed(&window, "Gemini"), gemini->tile());
    // Counts change notifications. Taps must write the state directly and emit none.
    QSignalSpy notified(&FFAppState::instance(), &FFAppState::changed);

    struct Step {
        AIPlatformBoxWidget* tile;
        QStringList expected;
    };
    // Each tap toggles. Switching a platform on appends it, and switching it off removes it.
    // Second tile then first gives both in that order; turning the second off and on again moves
    // it to the end.
    const Step steps[] = {
        {gemini, {"Gemini"}}, {claude, {"Gemini", "Claude"}},
        {gemini, {"Claude"}}, {gemini, {"Claude", "Gemini"}}, // selected again: once, at the end
        {claude, {"Gemini"}},
    };
    for (const Step& step : steps) {
        tapTile(step.tile);
        EXPECT_EQ(FFAppState::instance().selectedPlatforms, step.expected);
        for (AIPlatformBoxWidget* tile : {claude, gemini}) {
            const bool on = step.expected.contains(tile->title());
            // Every tile's logo must follow the list after each step, not only the tile that was
            // tapped.
            EXPECT_EQ(tile->logo()->path(), solvane::platformLogoPath(tile->title(), on))
                << tile->title().toStdString();
        }
    }
    // None of the five taps emitted changed.
    EXPECT_EQ(notified.count(), 0);

    // A change made elsewhere through update() is shown at once.
    FFAppState::instance().update([] { FFAppState::instance().selectedPlatforms = {"Claude"}; });
    // A write through update() emits changed, and both tiles show the new selection without any
    // event processing in between.
    EXPECT_EQ(claude->logo()->path(), solvane::platformLogoPath("Claude", true));
    EXPECT_EQ(gemini->logo()->path(), solvane::platformLogoPath("Gemini", false));
}

// The app state notifies at every streamed chunk: a tile is drawn again only when its look
// changes (its platform switched on or off), not at each notification.
TEST_F(PlatformTilesTest, ATileIsDrawnAgainOnlyWhenItsLookChanges) {
    // Counts paint events that reach the logo, without consuming them.
    struct Paints : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
        int count = 0;
    } paints;
    auto* claude = addTile(0, "Claude");
    // Waits for the logo image to load and then flushes pending events, so paints from loading are
    // not counted.
    ASSERT_TRUE(finishes([&] { return claude->logo()->state() == FFImageView::State::loaded; }));
    QApplication::processEvents();
    // Installed only after the loading paints, so the count starts at zero.
    claude->logo()->installEventFilter(&paints);
    FFAppState& state = FFAppState::instance();
    state.update([&] { state.currentChatId = 5; }); // a chunk, a chat opened: not the tile's
    QApplication::processEvents();
    // A notification that leaves this tile's platform off must not repaint its logo.
    EXPECT_EQ(paints.count, 0);

    state.update([&] { state.selectedPlatforms = {"Claude"}; });
    QApplication::processEvents();
    EXPECT_GT(paints.count, 0) << "switched on: drawn in colour";
}

TEST_F(PlatformTilesTest, EveryPlatformLogoIsBundledAndDecodes) {
    // Loads both the colour and the mono logo of every platform in modelSlots. It waits for each
    // to leave the loading state before requiring loaded, so an absent or broken file is reported
    // with its platform and colour.
    for (const solvane::ModelSlot& slot : solvane::modelSlots()) {
        for (bool colour : {true, false}) {
            FFImageView view(solvane::platformLogoPath(QString::fromLatin1(slot.platform), colour));
            view.resize(56, 56);
            view.show();
            ASSERT_TRUE(finishes([&] { return view.state() != FFImageView::State::loading; }))
                << slot.platform;
            EXPECT_EQ(view.state(), FFImageView::State::loaded)
                << slot.platform << (colour ? " colour" : " mono");
        }
    }
}

TEST_F(PlatformTilesTest, BadgeOpensThePickerWithTheProvidersModelsCurrentFirstWithoutSelecting) {
    auto* claude = addTile(0, "Claude");
    // The current pick comes last among the provider's entries in catalogue order, so the picker
    // must move it to the front.
    FFAppState::instance().selectedModels[0] = "anthropic/claude-opus"; // third of the provider's
    auto* picker = openPicker(claude);
    ASSERT_NE(picker, nullptr);
    // Opening the picker from the badge leaves the selection and the tile's mono logo untouched.
    EXPECT_EQ(FFAppState::instance().activePlatformIndex, 0);
    EXPECT_TRUE(FFAppState::instance().selectedPlatforms.isEmpty());
    EXPECT_EQ(claude->logo()->path(), solvane::platformLogoPath("Claude", false));
    // Only the provider's three entries are listed: the current one first, the rest in catalogue
    // order.
    EXPECT_EQ(picker->rowIds(),
              QStringList({"anthropic/claude-opus", "anthropic/claude-haiku", "anthropic/claude-sonnet"}));
    EXPECT_EQ(picker->highlightedId(), "anthropic/claude-opus");
    // Rows are named by the models' names.
    for (const QString name : {"Claude Opus", "Claude Haiku", "Claude Sonnet"}) {
        EXPECT_NE(tapAreaNamed(picker, name), nullptr) << name.toStdString();
    }
    // The popover opens above the badge, towards the end side.
    FFLayer* layer = topLayer(&window);
    const QRect badge(claude->badge()->mapTo(&window, QPoint(0, 0)), claude->badge()->size());
    // The popover's bottom-left corner sits one pixel right of and above the badge's top-right
    // corner, so it grows upward and toward the end side.
    EXPECT_EQ(layer->frame()->geometry().bottomLeft(), QPoint(badge.right() + 1, badge.top() - 1));
}

TEST_F(PlatformTilesTest, PickerFiltersForPrivacyAndHighlightsNothingForAModelItDoesNotOffer) {
    struct Case {
        const char* what;
        bool privacy;
        QStringList zeroRetention;
        QString current;
        QStringList rows;
        QString highlighted;
    };
    // A current id that is not among the rows keeps catalogue order and highlights nothing.
    // Matching ignores case and surrounding spaces. Privacy mode keeps only ids on the
    // zero-retention list, even when that drops the current pick or every row.
    const Case cases[] = {
        {"unknown model: catalogue order, no highlight",
         false,
         {},
         "anthropic/retired-model",
         {"anthropic/claude-haiku", "anthropic/claude-sonnet", "anthropic/claude-opus"},
         ""},
        {"current model matched ignoring case and spaces",
         false,
         {},
         " Anthropic/Claude-Sonnet ",
         {"anthropic/claude-sonnet", "anthropic/claude-haiku", "anthropic/claude-opus"},
         "anthropic/claude-sonnet"},
        {"privacy: only zero-retention models",
         true,
         {"anthropic/claude-sonnet", "google/gemini-pro"},
         "anthropic/claude-haiku",
         {"anthropic/claude-sonnet"},
         ""},
        {"privacy with none of them zero-retention", true, {"google/gemini-pro"}, "", {}, ""},
    };
    auto* claude = addTile(0, "Claude");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FFAppState& state = FFAppState::instance();
        // All three inputs are set before each opening. Each case closes its popover and waits for
        // the layer to go before the next case opens one.
        state.setIsPrivacyModeEnabled(c.privacy);
        state.zdrModelIds = c.zeroRetention;
        state.selectedModels[0] = c.current;
        auto* picker = openPicker(claude);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->rowIds(), c.rows);
        EXPECT_EQ(picker->highlightedId(), c.highlighted);
        topLayer(&window)->dismiss();
        ASSERT_TRUE(finishes([&] { return FFLayer::openLayers(&window).isEmpty(); }));
    }
}

TEST_F(PlatformTilesTest, ChoosingARowStoresItInTheSlotRemembersItAndCloses) {
    auto* tile = addTile(3, "Grok");
    // The catalogue is replaced after the tile is built, so the picker must use the list as it is
    // at opening time and show only these two entries.
    FFAppState::instance().aiModelList = {entry("x-ai/grok-4", "Grok 4"),
                                          entry("x-ai/grok-3-mini", "Grok 3 Mini")};
    FFAppState::instance().selectedModels[3] = "x-ai/grok-4";
    // A snapshot of every slot, so the check below shows that only slot 3 changed.
    const QStringList before = FFAppState::instance().selectedModels;
    QSignalSpy notified(&FFAppState::instance(), &FFAppState::changed);

    auto* picker = openPicker(tile);
    ASSERT_NE(picker, nullptr);
    FFTapArea* row = tapAreaNamed(picker, "Grok 3 Mini");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(finishes([&] { return FFLayer::openLayers(&window).isEmpty(); }));

    QStringList expected = before;
    expected[3] = "x-ai/grok-3-mini";
    EXPECT_EQ(FFAppState::instance().selectedModels, expected);
    // A slot whose platform is off keeps the pick all the same.
    EXPECT_TRUE(FFAppState::instance().selectedPlatforms.isEmpty());
    // Choosing a row writes the slot directly, with no change notification.
    EXPECT_EQ(notified.count(), 0);
    const auto stored = Preferences::instance().getString(solvane::kPickedModelsKey);
    ASSERT_TRUE(stored.has_value());
    // The pick is remembered in a JSON object stored as text, keyed by the slot's index as a
    // string.
    EXPECT_EQ(json::parse(stored->toStdString()).value("3", ""), "x-ai/grok-3-mini");
}

TEST_F(PlatformTilesTest, TapOutsideClosesThePickerWithoutAChange) {
    auto* tile = addTile(0, "Claude");
    const QStringList before = FFAppState::instance().selectedModels;
    ASSERT_NE(openPicker(tile), nullptr);
    FFLayer* layer = topLayer(&window);
    // The point (5, 5) is on the layer's backdrop, far from the tile at (300, 400) and from the
    // popover above its badge.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(finishes([&] { return FFLayer::openLayers(&window).isEmpty(); }));
    EXPECT_EQ(FFAppState::instance().selectedModels, before);
    EXPECT_TRUE(FFAppState::instance().selectedPlatforms.isEmpty());
    // Nothing is remembered, since no pick was made.
    EXPECT_FALSE(Preferences::instance().contains(solvane::kPickedModelsKey));
}

TEST_F(PlatformTilesTest, RightToLeftPutsTheBadgeTopLeftAndOpensThePickerTowardsTheLeft) {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    auto* tile = addTile(0, "Claude");
    // In right-to-left layout the badge takes the tile's top-left corner.
    EXPECT_EQ(tile->badge()->geometry().topLeft(), QPoint(0, 0));
    // A tap on the tile away from the badge still switches it.
    tapTile(tile);
    EXPECT_EQ(FFAppState::instance().selectedPlatforms, QStringList({"Claude"}));
    ASSERT_NE(openPicker(tile), nullptr);
    // Opening the picker on a tile that is switched on leaves it switched on.
    EXPECT_EQ(FFAppState::instance().selectedPlatforms, QStringList({"Claude"}));
    const QRect badge(tile->badge()->mapTo(&window, QPoint(0, 0)), tile->badge()->size());
    // Mirrored placement: the popover's bottom-right corner sits one pixel left of and above the
    // badge's top-left corner.
    EXPECT_EQ(topLayer(&window)->frame()->geometry().bottomRight(),
              QPoint(badge.left() - 1, badge.top() - 1));
}

TEST_F(PlatformTilesTest, EntriesWithoutATextIdAreLeftOutAndANamelessOneShowsItsId) {
    FFAppState::instance().activePlatformIndex = 5;
    // Built directly from four entries: a text id with a name, a numeric id, no id, and a text id
    // without a name. The callback does nothing because no row is tapped.
    ModelSelectorPopoverWidget picker({entry("meta-llama/a", "Llama A"),
                                       json{{"id", 7}, {"name", "Number id"}}, json{{"name", "No id"}},
                                       json{{"id", "meta-llama/b"}}},
                                      [](QString) -> QCoro::Task<> { co_return; });
    // The numeric id and the missing id are dropped. The nameless entry is kept and listed under
    // its id.
    EXPECT_EQ(picker.rowIds(), QStringList({"meta-llama/a", "meta-llama/b"}));
    EXPECT_EQ(picker.rowNames(), QStringList({"Llama A", "meta-llama/b"}));
}

// The popover's edge stands apart from the page it opens over, in both themes.
TEST(ModelSelectorPopoverEdgeTest, ItsEdgeStandsApartFromThePageInBothThemes) {
    // Saved so the ambient brightness can be put back after both themes have been tried.
    const Brightness before = FlutterFlowTheme::ambientBrightness();
    // Relative luminance: each channel is linearised, then weighted 0.2126, 0.7152 and 0.0722.
    // White gives 1 and black 0, a ratio of 1.05 / 0.05 = 21.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        FlutterFlowTheme::setAmbientBrightness(brightness);
        const QColor page = FlutterFlowTheme::of()->primaryBackground();
        // An empty catalogue is enough, because only the frame's edge is examined.
        ModelSelectorPopoverWidget picker({}, [](QString) -> QCoro::Task<> { co_return; });
        picker.resize(ModelSelectorPopoverWidget::kWidth, ModelSelectorPopoverWidget::kHeight);
        QImage drawn(picker.size(), QImage::Format_ARGB32);
        drawn.fill(page); // the page beneath
        // Drawn without its window background over the page colour, so the edge pixels are exactly
        // what the popover itself paints onto the page.
        picker.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // The outermost column and row, away from the rounded corners.
        for (const QPoint at :
             {QPoint(0, picker.height() / 2), QPoint(picker.width() - 1, picker.height() / 2),
              QPoint(picker.width() / 2, 0), QPoint(picker.width() / 2, picker.height() - 1)}) {
            const double a = luminance(drawn.pixelColor(at)), b = luminance(page);
            // Each edge pixel needs a ratio of at least 1.8 against the page. For example,
            // luminances 0.2 and 0.05 give 0.25 / 0.1 = 2.5, which passes.
            EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 1.8)
                << "edge at " << at.x() << "," << at.y();
        }
    }
    // Restores the brightness saved at the start, so other tests see the theme they expect.
    FlutterFlowTheme::setAmbientBrightness(before);
}
