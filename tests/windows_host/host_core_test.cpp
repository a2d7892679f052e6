// The host's window and start-up steps against recording fakes: no display needed.

#include "core/flutter_window.h"
#include "core/run_host.h"
#include "core/utils.h"
#include "fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace solvane::host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Registrars the test plugins received, in call order; it is a plain global because registration
// functions are bare pointers with no place for context.
struct RecordedRegistration {
    std::vector<engine::PluginRegistrar*> registrars;
};
RecordedRegistration g_recorded;

// There is one instantiation per plugin index, so each of the three entries gets a distinct
// function that checks it received the registrar its own index maps to.
template <std::size_t I> void RecordPlugin(engine::PluginRegistrar* registrar) {
    g_recorded.registrars.push_back(registrar);
    EXPECT_EQ(registrar, FakeEngineLibrary::RegistrarFor(I)) << "plugin " << I << " got another's registrar";
}

const std::array<NativePlugin, 3> kTestPlugins{{
    {"FirstPlugin", &RecordPlugin<0>},
    {"SecondPlugin", &RecordPlugin<1>},
    {"ThirdPlugin", &RecordPlugin<2>},
}};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears registrations left by an earlier test, since g_recorded outlives each fixture.
        g_recorded = {};
        // Routes the engine library's entries into the window system's log, so that IndexOf can
        // order engine steps against window steps.
        engine.sharedLog = &system.log;
    }

    bool Contains(const std::string& entry) const {
        return std::find(system.log.begin(), system.log.end(), entry) != system.log.end();
    }
    // Gives the log's size when the entry is absent, so a missing entry sorts after every present
    // one.
    std::ptrdiff_t IndexOf(const std::string& entry) const {
        return std::find(system.log.begin(), system.log.end(), entry) - system.log.begin();
    }
    // Builds a message with only its kind set; the other fields keep WindowMessage's defaults.
    WindowMessage Message(MessageKind kind) {
        WindowMessage message;
        message.kind = kind;
        return message;
    }

    FakeWindowSystem system;
    FakeEngineLibrary engine;
};

// The window is created at the logical origin and size scaled by the DPI of the monitor nearest
// to the logical origin, truncated toward zero; the engine's view gets the client size.
TEST_F(HostTest, ScalesPositionAndSizeByTheMonitorDpi) {
    struct Case {
        unsigned dpi;
        Rect frame;
    };
    // A worked case at 144: the factor is 144/96 = 1.5, so the origin 10 becomes 15 and the size
    // 1280 by 720 becomes 1920 by 1080, which gives a frame from (15, 15) to (1935, 1095).
    const Case cases[] = {
        {96, {10, 10, 1290, 730}},
        {120, {12, 12, 1612, 912}},
        {144, {15, 15, 1935, 1095}},
        {100, {10, 10, 1343, 760}}, // 10.41 → 10, 1333.33 → 1333, 750 → 750
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        FakeWindowSystem ws;
        FakeEngineLibrary lib;
        lib.dpi = c.dpi;
        // Closing the window from inside the loop lets RunHost return, and it must return for the
        // checks below to run.
        ws.loopScript = [&] { ws.Send(ws.lastWindow, Message(MessageKind::Close)); };
        EXPECT_EQ(RunHost(ws, lib, kTestPlugins), 0);
        // There is exactly one monitor query, made at the logical origin rather than the scaled
        // one.
        ASSERT_EQ(ws.monitorQueries.size(), 1u);
        EXPECT_EQ(ws.monitorQueries[0], (Point{10, 10}));
        EXPECT_THAT(lib.dpiQueries, ElementsAre(FakeWindowSystem::kMonitor));
        ASSERT_EQ(ws.destroyed.size(), 1u);
        ASSERT_TRUE(lib.createdSize.has_value());
        EXPECT_EQ(*lib.createdSize, std::make_pair(c.frame.width(), c.frame.height()));
    }
    // The frames themselves, checked on a window that stays open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        FakeWindowSystem ws;
        FakeEngineLibrary lib;
        lib.dpi = c.dpi;
        FlutterWindow window(ws, lib, EngineProject(u"data"), kTestPlugins);
        ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
        const FakeWindow& created = ws.windows.at(window.GetHandle());
        EXPECT_EQ(created.frame, c.frame);
        EXPECT_EQ(created.title, u"solvane");
        EXPECT_EQ(created.className, u"FLUTTER_RUNNER_WIN32_WINDOW");
    }
}

TEST_F(HostTest, TitleBarFollowsTheLightThemeValue) {
    struct Case {
        std::optional<std::uint32_t> value;
        std::vector<bool> dark;
    };
    // 0 asks for a dark title bar, any other number asks for a light one, and a missing value
    // makes no call at all.
    const Case cases[] = {
        {std::nullopt, {}},
        {0u, {true}},
        {1u, {false}},
        {2u, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::to_string(*c.value) : "missing");
        FakeWindowSystem ws;
        FakeEngineLibrary lib;
        ws.lightTheme = c.value;
        FlutterWindow window(ws, lib, EngineProject(u"data"), kTestPlugins);
        ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
        EXPECT_EQ(ws.windows.at(window.GetHandle()).darkTitleBar, c.dark);
    }

    // A colourisation change re-reads the value; a value that went missing changes nothing.
    FlutterWindow window(system, engine, EngineProject(u"data"), kTestPlugins);
    // Trace: opening with 1 records false; 0 then records true; the missing value adds nothing; 5
    // records false, which gives false, true, false.
    system.lightTheme = 1u;
    ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
    system.lightTheme = 0u;
    // The colourisation message is expected to be answered with 0 rather than passed on to default
    // handling.
    EXPECT_EQ(system.Send(window.GetHandle(), Message(MessageKind::ColorizationChanged)), 0);
    system.lightTheme = std::nullopt;
    system.Send(window.GetHandle(), Message(MessageKind::ColorizationChanged));
    system.lightTheme = 5u;
    system.Send(window.GetHandle(), Message(MessageKind::ColorizationChanged));
    EXPECT_THAT(system.windows.at(window.GetHandle()).darkTitleBar, ElementsAre(false, true, false));
}

TEST_F(HostTest, EngineSeesEveryMessageFirst) {
    FlutterWindow window(system, engine, EngineProject(u"data"), kTestPlugins);
    ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
    WindowHandle handle = window.GetHandle();

    // Consumed: the engine's result, and nothing else runs.
    engine.consumed = {{MessageKind::FontChange, 41}, {MessageKind::Close, 42}, {MessageKind::Other, 43}};
    // The log is cleared here so that only the entries from the sends below are compared.
    system.log.clear();
    EXPECT_EQ(system.Send(handle, Message(MessageKind::FontChange)), 41);
    EXPECT_EQ(system.Send(handle, Message(MessageKind::Close)), 42);
    EXPECT_EQ(system.Send(handle, Message(MessageKind::Other)), 43);
    EXPECT_THAT(system.log, ElementsAre("hook:FontChange", "hook:Close", "hook:Other"));
    // A close that the hook consumes must skip the host's own close handling, so the window still
    // exists.
    EXPECT_TRUE(system.windows.count(handle)) << "a consumed close must not destroy the window";

    // Not consumed: a font change reloads the fonts, then the ordinary handling runs.
    engine.consumed.clear();
    system.log.clear();
    EXPECT_EQ(system.Send(handle, Message(MessageKind::FontChange)), system.defaultResult);
    EXPECT_EQ(system.Send(handle, Message(MessageKind::Other)), system.defaultResult);
    EXPECT_THAT(system.log, ElementsAre("hook:FontChange", "reloadFonts", "default:FontChange", "hook:Other",
                                        "default:Other"));
}

TEST_F(HostTest, ContentFollowsTheClientAreaAndTakesFocus) {
    FlutterWindow window(system, engine, EngineProject(u"data"), kTestPlugins);
    ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
    WindowHandle handle = window.GetHandle();
    // The controller's view reports this same handle, so it identifies the child in the records
    // below.
    WindowHandle view = FakeView().GetNativeWindow();
    EXPECT_THAT(system.parents, ElementsAre(std::make_pair(view, handle)));
    // At 96 DPI the client area is the logical 1280 by 720, placed at the child's origin.
    EXPECT_THAT(system.childMoves, ElementsAre(std::make_pair(view, Rect{0, 0, 1280, 720})));
    EXPECT_THAT(system.focused, ElementsAre(view));

    // A DPI change applies exactly the suggested rectangle; the resize that follows refits the view.
    WindowMessage dpiChanged = Message(MessageKind::DpiChanged);
    // This rectangle is 1600 by 900: 1630 - 30 wide and 940 - 40 high.
    dpiChanged.suggested = Rect{30, 40, 1630, 940};
    EXPECT_EQ(system.Send(handle, dpiChanged), 0);
    EXPECT_THAT(system.rectsSet, ElementsAre(std::make_pair(handle, Rect{30, 40, 1630, 940})));
    EXPECT_EQ(system.Send(handle, Message(MessageKind::Size)), 0);
    // The refit happens on the Size message and uses the new 1600 by 900 client size at origin 0,
    // 0.
    EXPECT_EQ(system.childMoves.back(), std::make_pair(view, Rect{0, 0, 1600, 900}));
    EXPECT_EQ(system.Send(handle, Message(MessageKind::Activate)), 0);
    // Activation gives focus to the view again, which adds a second entry.
    EXPECT_THAT(system.focused, ElementsAre(view, view));
}

TEST_F(HostTest, StartsTheEngineInOrderAndRevealsOnlyOnTheNextFrame) {
    FlutterWindow window(system, engine, EngineProject(u"data"), kTestPlugins);
    ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
    // Registrars are requested in the order of kTestPlugins.
    EXPECT_THAT(engine.registrarsAsked, ElementsAre("FirstPlugin", "SecondPlugin", "ThirdPlugin"));
    EXPECT_EQ(g_recorded.registrars.size(), 3u);
    // The expected order is: create the controller, parent its view, register the next-frame
    // callback, then force a redraw.
    EXPECT_LT(IndexOf("createController"), IndexOf("setParent"));
    EXPECT_LT(IndexOf("setParent"), IndexOf("setNextFrame"));
    EXPECT_LT(IndexOf("setNextFrame"), IndexOf("forceRedraw"));

    // Messages before the first frame never show the window.
    for (MessageKind kind :
         {MessageKind::Size, MessageKind::Activate, MessageKind::FontChange, MessageKind::Other}) {
        system.Send(window.GetHandle(), Message(kind));
    }
    // None of these messages may show the window; only the first frame does.
    EXPECT_EQ(system.showCalls, 0);
    EXPECT_FALSE(system.windows.at(window.GetHandle()).visible);

    ASSERT_TRUE(engine.nextFrame);
    // Playing the first frame shows the window exactly once.
    engine.nextFrame();
    EXPECT_EQ(system.showCalls, 1);
    EXPECT_TRUE(system.windows.at(window.GetHandle()).visible);
}

TEST_F(HostTest, FailedEngineStartEndsWithExitCodeOneAndNothingShown) {
    struct Case {
        const char* name;
        bool withEngine;
        bool withView;
        bool createFails;
    };
    const Case cases[] = {
        {"no engine", false, true, false},
        {"no view", true, false, false},
        {"neither", false, false, false},
        {"no window", true, true, true},
    };
    // Each case uses its own system and library, because the fixture's pair would carry records
    // over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem ws;
        FakeEngineLibrary lib;
        lib.sharedLog = &ws.log;
        lib.withEngine = c.withEngine;
        lib.withView = c.withView;
        ws.createFails = c.createFails;
        // g_recorded is reset by hand here, since SetUp runs only once for the whole loop.
        g_recorded = {};
        {
            FlutterWindow window(ws, lib, EngineProject(u"data"), kTestPlugins);
            EXPECT_FALSE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
        }
        EXPECT_EQ(RunHost(ws, lib, kTestPlugins), 1);
        EXPECT_EQ(ws.loopRuns, 0);
        EXPECT_EQ(ws.showCalls, 0);
        EXPECT_EQ(ws.quitCount, 0);
        EXPECT_THAT(lib.registrarsAsked, IsEmpty());
        EXPECT_THAT(g_recorded.registrars, IsEmpty());
        EXPECT_THAT(ws.windows, IsEmpty()) << "the hidden window is destroyed with its object";
        EXPECT_EQ(lib.controllersAlive, 0);
        EXPECT_THAT(ws.registeredClasses, IsEmpty());
        // A failed start is expected to leave no open Win32Window behind, by this count.
        EXPECT_EQ(Win32Window::openWindowCount(), 0);
        // The apartment is entered but, on this path, never left.
        EXPECT_EQ(std::count(ws.log.begin(), ws.log.end(), "leaveApartment"), 0);
    }
}

TEST_F(HostTest, ClosingTheWindowPostsQuitOnceAndEndsWithZero) {
    // Plays the first frame and then closes the window, all from inside the message loop.
    system.loopScript = [&] {
        ASSERT_TRUE(engine.nextFrame);
        engine.nextFrame();
        system.Send(system.lastWindow, Message(MessageKind::Close));
        EXPECT_EQ(engine.controllersAlive, 0) << "destroying the window releases the controller";
    };
    EXPECT_EQ(RunHost(system, engine, kTestPlugins), 0);
    EXPECT_EQ(system.quitCount, 1);
    EXPECT_TRUE(Contains("postQuit:0"));
    EXPECT_EQ(system.destroyed.size(), 1u);
    // The quit is posted from within the loop, and before the apartment is left.
    EXPECT_LT(IndexOf("loop"), IndexOf("postQuit:0"));
    EXPECT_LT(IndexOf("postQuit:0"), IndexOf("leaveApartment"));
    EXPECT_THAT(system.registeredClasses, IsEmpty());
    EXPECT_EQ(Win32Window::openWindowCount(), 0);
}

TEST_F(HostTest, DestroyingAnOpenWindowObjectTearsDownOnce) {
    {
        FlutterWindow window(system, engine, EngineProject(u"data"), kTestPlugins);
        ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
        EXPECT_THAT(system.registeredClasses, ElementsAre(u"FLUTTER_RUNNER_WIN32_WINDOW"));
        // Opening again replaces the first window and its controller.
        ASSERT_TRUE(window.OpenWindow(u"solvane", {10, 10}, {1280, 720}));
        // Opening again destroys the first window, and only one controller stays alive.
        EXPECT_EQ(system.destroyed.size(), 1u);
        EXPECT_EQ(engine.controllersAlive, 1);
    }
    // Destroying the object tears down the second window and its controller, and it unregisters
    // the class.
    EXPECT_EQ(system.destroyed.size(), 2u);
    EXPECT_EQ(engine.controllersAlive, 0);
    EXPECT_EQ(system.quitCount, 0) << "quit is posted only when asked for";
    EXPECT_THAT(system.registeredClasses, IsEmpty());
}

TEST_F(HostTest, ConsoleIsAttachedOrOpenedUnderADebugger) {
    struct Case {
        bool parent;
        bool debugger;
        bool allocOk;
        std::vector<std::string> steps;
        int resyncs;
    };
    // With a parent console, nothing else happens; without one, a console is allocated only under
    // a debugger, and streams are redirected and the engine resynced only when that allocation
    // succeeds.
    const Case cases[] = {
        {true, true, true, {"attachParentConsole"}, 0},
        {false, false, true, {"attachParentConsole"}, 0},
        {false, true, true, {"attachParentConsole", "allocConsole", "redirect"}, 1},
        {false, true, false, {"attachParentConsole", "allocConsole"}, 0},
    };
    for (const Case& c : cases) {
        FakeWindowSystem ws;
        FakeEngineLibrary lib;
        ws.parentConsole = c.parent;
        ws.debugger = c.debugger;
        ws.allocSucceeds = c.allocOk;
        // Creation fails, so RunHost returns after its console steps without entering the loop;
        // its exit code is not checked here.
        ws.createFails = true;
        RunHost(ws, lib, kTestPlugins);
        std::vector<std::string> steps;
        // Keeps only the console steps and drops the apartment and window entries.
        for (const std::string& entry : ws.log) {
            if (entry == "attachParentConsole" || entry == "allocConsole" || entry == "redirect") {
                steps.push_back(entry);
            }
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(lib.resyncs, c.resyncs);
    }
}

TEST(WideToUtf8, ConvertsOrGivesAnEmptyText) {
    struct Case {
        const char16_t* input;
        std::string expected;
    };
    // These are arrays because a char16_t literal cannot hold an unpaired surrogate.
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low[] = {u'a', 0xDC00, 0};
    const char16_t high_at_end[] = {u'x', 0xDBFF, 0};
    const char16_t reversed_pair[] = {0xDC00, 0xD800, 0};
    // A null pointer, an empty text and any unpaired or out-of-order surrogate all give an empty
    // string; U+1F600 arrives as a surrogate pair and leaves as four bytes.
    const Case cases[] = {
        {nullptr, ""},
        {u"", ""},
        {u"abc", "abc"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u0627\u0644", "\xd8\xa7\xd9\x84"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"\uFFFF", "\xef\xbf\xbf"},
        {lone_high, ""},
        {lone_low, ""},
        {high_at_end, ""},
        {reversed_pair, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToUtf8(c.input), c.expected);
    }
}

TEST(CollectEntrypointArguments, SkipsTheProgramNameAndKeepsPositions) {
    struct Case {
        std::optional<std::vector<std::u16string>> commandLine;
        std::vector<std::string> expected;
    };
    // A lone low surrogate, the unit DecodeArgument gives for the byte 0xFF; it converts to an
    // empty text but keeps its slot in the list.
    const std::u16string lone(1, char16_t(0xDCFF));
    // A missing command line, an empty one and one holding only the program name all give no
    // arguments.
    const Case cases[] = {
        {std::nullopt, {}},
        {std::vector<std::u16string>{}, {}},
        {std::vector<std::u16string>{u"solvane"}, {}},
        {std::vector<std::u16string>{u"solvane", u"a", u"", u"z"}, {"a", "", "z"}},
        {std::vector<std::u16string>{u"solvane", u"a", u"", lone, u"z"}, {"a", "", "", "z"}},
        {std::vector<std::u16string>{u"solvane", u"--flag=\u00e9"}, {"--flag=\xc3\xa9"}},
    };
    for (const Case& c : cases) {
        FakeWindowSystem ws;
        ws.commandLine = c.commandLine;
        EXPECT_EQ(CollectEntrypointArguments(ws), c.expected);
    }

    // The list reaches the engine as the entry point's arguments.
    FakeWindowSystem ws;
    FakeEngineLibrary lib;
    ws.commandLine = std::vector<std::u16string>{u"solvane", u"a", u"", lone, u"z"};
    // WindowMessage{MessageKind::Close} sets just the kind, as the fixture's Message helper does.
    ws.loopScript = [&] { ws.Send(ws.lastWindow, WindowMessage{MessageKind::Close}); };
    EXPECT_EQ(RunHost(ws, lib, kTestPlugins), 0);
    // The entry point receives the same list that CollectEntrypointArguments builds, with the
    // undecodable argument replaced by an empty string in its place.
    EXPECT_THAT(lib.createdArguments, ElementsAre("a", "", "", "z"));
}

TEST(EngineProject, PathsSitInsideTheProjectFolder) {
    // Each path is the folder joined to a fixed name by a forward slash, and the entry point is
    // empty.
    EngineProject project(u"data");
    EXPECT_EQ(project.aot_library_path(), u"data/app.so");
    EXPECT_EQ(project.icu_data_path(), u"data/icudtl.dat");
    EXPECT_EQ(project.assets_path(), u"data/flutter_assets");
    EXPECT_TRUE(project.dart_entrypoint().empty());
}

} // namespace
} // namespace solvane::host::testing
