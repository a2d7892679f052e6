/*
 * Tests the embedding engine end to end against small application libraries. ViewController loads
 * a project's library, runs its entry point with the project's arguments, and on success owns both
 * an engine and a view. On any failure it has neither and writes one stderr line. The control
 * helper blocks on a method call over the test application's "test_app/control" channel, which is
 * how the tests read the arguments and release a deferred first frame. Further cases cover
 * one-shot frame callbacks, plugin registrars and top-level message delegates, font reload, screen
 * DPI, and a death test that starts the program's real application library.
 */
#include "engine/method_channel.h"
#include "engine/view_controller.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cstdlib>

using namespace solvane::engine;

namespace {

// SOLVANE_ENGINE_TEST_PROJECTS is supplied at build time, so the test projects are found wherever
// the build places them.
std::string projectFolder(const char* name) {
    return std::string(SOLVANE_ENGINE_TEST_PROJECTS) + "/" + name;
}

EngineProject project(const char* name, std::vector<std::string> args = {}) {
    EngineProject p(projectFolder(name));
    p.setEntryPointArguments(std::move(args));
    return p;
}

// QCoro::waitFor runs the event loop until the reply arrives, which lets a synchronous test make
// an asynchronous channel call.
MethodReply control(ViewController& controller, const std::string& method) {
    return QCoro::waitFor(callMethod(controller.engine()->messenger(), "test_app/control", method));
}

// Five passes give queued events a chance to run, so the "nothing happened" checks see work the
// engine posted.
void pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(EngineStart, FailuresLeaveNoEngineNoViewAndOneLine) {
    // A file named app.so with text content gives a library path that exists but cannot be loaded.
    QTemporaryDir garbage;
    QFile file(garbage.filePath("app.so"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a shared library");
    file.close();
    QTemporaryDir empty;

    struct Case {
        const char* name;
        EngineProject project;
        std::string reason;
    };
    EngineProject otherSymbol = project("good");
    otherSymbol.setEntryPoint("no_such_symbol");
    const Case cases[] = {
        {"missing", EngineProject(empty.path().toStdString()), "no such file"},
        {"not a library", EngineProject(garbage.path().toStdString()), "not loadable"},
        {"no entry symbol", project("no_entry"), "no entry point solvane_app_main"},
        {"named entry symbol missing", otherSymbol, "no entry point no_such_symbol"},
        {"entry reports failure", project("good", {"fail"}), "the entry point returned 3"},
    };
    // Stderr is captured around the constructor alone. Each failure must produce exactly one
    // newline-terminated line containing both the resolved library path and the reason.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        ViewController controller(800, 600, c.project);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(controller.engine(), nullptr) << c.name;
        EXPECT_EQ(controller.view(), nullptr) << c.name;
        EXPECT_NE(err.find(EngineProject::resolve(c.project.appLibraryPath())), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // A failed start leaves no messenger behind for application code.
        EXPECT_EQ(QCoro::waitFor(callMethod(appMessenger(), "test_app/control", "arguments")).kind,
                  MethodReply::Kind::NotImplemented);
    }
}

TEST(EngineStart, RelativeFolderIsTakenFromTheExecutablesFolder) {
    // appLibraryPath only appends "/app.so" to the folder; relative paths are made absolute by
    // resolve, not here.
    EXPECT_EQ(EngineProject("data").appLibraryPath(), "data/app.so");
    // A relative path is anchored to the executable's directory, not the working directory; an
    // absolute path passes through unchanged.
    EXPECT_EQ(EngineProject::resolve("data/app.so"),
              QCoreApplication::applicationDirPath().toStdString() + "/data/app.so");
    EXPECT_EQ(EngineProject::resolve("/abs/app.so"), "/abs/app.so");
}

TEST(EngineStart, RunsTheEntryPointWithItsArgumentsAndRootWidget) {
    // An empty string and a non-ASCII byte sequence are included to prove the arguments reach the
    // entry point unchanged and in order.
    const std::vector<std::string> args = {"a", "", "\xd8\xb3", "z"};
    auto controller = std::make_unique<ViewController>(640, 480, project("good", args));
    ASSERT_NE(controller->engine(), nullptr);
    ASSERT_NE(controller->view(), nullptr);
    EXPECT_EQ(controller->view()->size(), QSize(640, 480));
    // A QPointer becomes null once its widget is deleted, which is how the check after reset()
    // sees that shutdown destroyed the root widget.
    QPointer<QWidget> root = controller->view()->rootWidget();
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ(root->objectName(), "testAppRoot");

    const MethodReply received = control(*controller, "arguments");
    ASSERT_TRUE(received.ok());
    EXPECT_EQ(received.result, (EncodableValue(EncodableList{"a", "", "\xd8\xb3", "z"})));
    // The test application compares appMessenger() with its context's messenger, so true means the
    // engine installed its messenger for application code.
    EXPECT_EQ(control(*controller, "usesInstalledMessenger").result, EncodableValue(true));

    // Shut-down takes the application's widgets and its messenger with it.
    controller.reset();
    EXPECT_TRUE(root.isNull());
    EXPECT_EQ(QCoro::waitFor(callMethod(appMessenger(), "test_app/control", "arguments")).kind,
              MethodReply::Kind::NotImplemented);
}

TEST(EngineStart, NamedEntryPoint) {
    EngineProject p = project("good");
    p.setEntryPoint("other_entry");
    ViewController controller(100, 100, p);
    ASSERT_NE(controller.view(), nullptr);
    auto* label = qobject_cast<QLabel*>(controller.view()->rootWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "other entry");
}

TEST(EngineFrames, NextFrameCallbackRunsOnceAfterTheFirstFrame) {
    ViewController controller(320, 200, project("good"));
    ASSERT_NE(controller.engine(), nullptr);
    int calls = 0;
    int framesAtCall = -1;
    // The callback records framesDrawn at the moment it runs, so 1 proves it fires after the first
    // frame and not before it.
    controller.engine()->setNextFrameCallback([&] {
        ++calls;
        framesAtCall = controller.engine()->framesDrawn();
    });
    controller.forceRedraw();
    EXPECT_EQ(calls, 0) << "the frame is drawn from the event loop, not inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 2000));
    EXPECT_EQ(framesAtCall, 1);
    // A second frame must not run the callback again: it is one-shot until set anew.
    controller.forceRedraw();
    pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(controller.engine()->framesDrawn(), 2);
}

TEST(EngineFrames, HeldBackFirstFrameAndMissingRootDrawNothing) {
    struct Case {
        const char* arg;
        bool releasable;
    };
    // Both start successfully but draw nothing: "defer" holds back the first frame and "noroot"
    // never sets a root widget. Only the deferred one can be released through the control channel.
    for (const Case c : {Case{"defer", true}, Case{"noroot", false}}) {
        ViewController controller(320, 200, project("good", {c.arg}));
        ASSERT_NE(controller.engine(), nullptr) << c.arg;
        int calls = 0;
        controller.engine()->setNextFrameCallback([&] { ++calls; });
        controller.forceRedraw();
        pump();
        EXPECT_EQ(calls, 0) << c.arg;
        EXPECT_EQ(controller.engine()->framesDrawn(), 0) << c.arg;
        if (c.releasable) {
            ASSERT_TRUE(control(controller, "allowFirstFrame").ok());
            ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 2000));
            EXPECT_EQ(controller.engine()->framesDrawn(), 1);
        }
    }
}

TEST(EngineServices, RegistrarsDelegatesAndFontReload) {
    ViewController controller(320, 200, project("good"));
    Engine* engine = controller.engine();
    ASSERT_NE(engine, nullptr);

    PluginRegistrar* a = engine->registrarForPlugin("a_plugin");
    // Registrars are cached per plugin name, so the same name gives the same pointer and another
    // name gives a different one.
    EXPECT_EQ(a, engine->registrarForPlugin("a_plugin"));
    EXPECT_NE(a, engine->registrarForPlugin("b_plugin"));
    EXPECT_EQ(a->pluginName(), "a_plugin");
    EXPECT_EQ(&a->messenger(), &engine->messenger());

    // The first delegate that answers consumes the message; removed ones see nothing.
    std::vector<std::string> seen;
    // Returns 7 for message id 1 and nothing otherwise, so id 1 is consumed here while id 2 falls
    // through to the next delegate.
    const int first = a->addTopLevelMessageDelegate([&](const TopLevelMessage& m) -> std::optional<intptr_t> {
        seen.push_back("first");
        return m.id == 1 ? std::optional<intptr_t>(7) : std::nullopt;
    });
    engine->registrarForPlugin("b_plugin")
        ->addTopLevelMessageDelegate([&](const TopLevelMessage&) -> std::optional<intptr_t> {
            seen.push_back("second");
            return std::nullopt;
        });
    EXPECT_EQ(controller.handleTopLevelMessage({1, 0, 0, nullptr}), std::optional<intptr_t>(7));
    EXPECT_EQ(controller.handleTopLevelMessage({2, 0, 0, nullptr}), std::nullopt);
    // id 1 reached only the first delegate and id 2 reached both, in registration order, giving
    // first, first, second.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first", "second"}));
    a->removeTopLevelMessageDelegate(first);
    seen.clear();
    // After removal, id 1 reaches only the second delegate, which declines, so nothing consumes
    // it.
    EXPECT_EQ(controller.handleTopLevelMessage({1, 0, 0, nullptr}), std::nullopt);
    EXPECT_EQ(seen, std::vector<std::string>{"second"});

    QWidget* root = controller.view()->rootWidget();
    engine->reloadSystemFonts();
    // reloadSystemFonts reaches the application as a message on the system channel; the test
    // application counts each one on its root widget's "fontsChanged" property.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("fontsChanged").toInt() == 1; }, 2000));
}

TEST(MonitorDpi, NearestScreenAndItsDpi) {
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // A point outside every screen still finds the nearest one.
    EXPECT_EQ(screenNearest(QPoint(-100000, -100000)), primary);
    // monitorDpi is the screen's logical DPI times its device pixel ratio, rounded to an integer;
    // with no screen it falls back to 96.
    EXPECT_EQ(monitorDpi(screenNearest(QPoint(10, 10))),
              qRound(primary->logicalDotsPerInch() * primary->devicePixelRatio()));
    EXPECT_EQ(monitorDpi(nullptr), 96u);
}

// The program's own application library goes the same way: it loads, starts and draws.
// The program's own application library: its entry point returns at once and the start-up
// runs on as a task. Here no host plugin is registered, so Firebase cannot start: the failure
// is logged and ends the process with status 1, instead of leaving behind a process whose
// window is never shown (it stays hidden until the first frame).
TEST(EngineStartDeathTest, TheProgramsApplicationLibraryEndsAFailedStart) {
    // The threadsafe style re-runs the test binary for the death case, so the child starts without
    // the parent's Qt and network threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ViewController controller(1280, 720, EngineProject(SOLVANE_BIN_DIR "/data"));
            if (controller.engine() == nullptr || controller.view() == nullptr) {
                // _Exit skips destructors and exit handlers, so codes 3 and 4 stand out from the
                // status 1 the test expects and point to the step that went wrong.
                std::_Exit(3); // the library did not load or its entry point refused
            }
            (void)QTest::qWaitFor([] { return false; }, 10000);
            std::_Exit(4); // the failed start left the process running
        },
        ::testing::ExitedWithCode(1), "Start-up failed: Firebase initialisation failed");
}
