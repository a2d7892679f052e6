// The Windows build of the host (solvane.exe, linked with mingw-w64 from the host's sources, with
// its resources) run under Wine in a virtual X server, against the stand-in engine library, which
// writes what the host asked of it and what it saw of the host's window to a record file.
//
// One Wine prefix serves the whole run (made by the wine_prefix fixture); one persistent
// wineserver serves every case, so a case costs about a second, not a Wine start.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "xcb_helpers.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kWine64 = QStringLiteral(SOLVANE_WINE64);
const QString kWineServer = QStringLiteral(SOLVANE_WINESERVER);
const QString kWindowsBin = QStringLiteral(SOLVANE_WINDOWS_BIN_DIR);

// Every wait ends after this long (SOLVANE_WINE_TIMEOUT_MS overrides it, e.g. on a slow machine).
int TimeoutMs() {
    const int given = qEnvironmentVariableIntValue("SOLVANE_WINE_TIMEOUT_MS");
    return given > 0 ? given : 30000;
}

// Why the cases cannot run here, or nothing.
std::optional<std::string> NotRunReason() {
    if (!QFile::exists(kWindowsBin + QStringLiteral("/solvane.exe"))) {
        return "Windows host not run: solvane.exe was not built (x86_64-w64-mingw32-g++ was not found when "
               "the "
               "build was configured; scripts/install-deps installs it)";
    }
    if (kWine64.isEmpty() || !QFile::exists(kWine64) || !QFile::exists(kWineServer)) {
        return "Windows host not run: wine64 was not found when the build was configured "
               "(scripts/install-deps "
               "installs it)";
    }
    if (qEnvironmentVariableIsEmpty("WINEPREFIX") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return "Windows host not run: WINEPREFIX and DISPLAY must be set (run it through CTest)";
    }
    return std::nullopt;
}

QProcessEnvironment WineEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

// Runs a Wine tool to its end (registry edits, the server's start and stop).
void RunWine(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(WineEnvironment());
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(TimeoutMs())) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << " "
                                     << process.readAllStandardError().toStdString();
}

// A persistent wineserver for the whole run.
class WineServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!NotRunReason()) {
            RunWine(kWineServer, {QStringLiteral("-p")});
        }
    }
    void TearDown() override {
        if (!NotRunReason()) {
            RunWine(kWineServer, {QStringLiteral("-k")});
        }
    }
};

const auto* const kWineServerEnvironment = ::testing::AddGlobalTestEnvironment(new WineServerEnvironment);

std::string Hex(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

// One record line: its event and its key=value fields.
struct Event {
    std::string name;
    std::map<std::string, std::string> fields;
    std::vector<std::string> words;

    // The value of a field; "<absent>" when the line has none.
    std::string field(const std::string& key) const {
        const auto found = fields.find(key);
        return found == fields.end() ? "<absent>" : found->second;
    }
};

Event ParseEvent(const QString& line) {
    Event event;
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (i == 0) {
            event.name = parts[i].toStdString();
            continue;
        }
        event.words.push_back(parts[i].toStdString());
        const qsizetype equals = parts[i].indexOf(QLatin1Char('='));
        if (equals > 0) {
            event.fields[parts[i].left(equals).toStdString()] = parts[i].mid(equals + 1).toStdString();
        }
    }
    return event;
}

std::string Rect(int left, int top, int right, int bottom) {
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
           std::to_string(bottom);
}

// The X side: Wine's top-level X window for the program, found by its name.
class XServer {
public:
    XServer() { connection_ = xcb_connect(nullptr, nullptr); }
    ~XServer() { xcb_disconnect(connection_); }
    bool ok() const { return !xcb_connection_has_error(connection_); }

    std::optional<xcb_window_t> FindMappedWindow(const std::string& name) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        std::optional<xcb_window_t> found;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                if (Property(children[i], XCB_ATOM_WM_NAME) == name && IsMapped(children[i])) {
                    found = children[i];
                }
            }
            std::free(tree);
        }
        return found;
    }

    std::string Property(xcb_window_t window, xcb_atom_t property, std::uint32_t length = 256) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length),
            nullptr);
        std::string value;
        if (reply) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return value;
    }

    // The sizes of the images in _NET_WM_ICON (width x height).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> IconSizes(xcb_window_t window) {
        const std::string data =
            Property(window, solvane::testing::InternAtom(connection_, "_NET_WM_ICON"), 1 << 20);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
        std::size_t at = 0;
        while (at + 8 <= data.size()) {
            std::uint32_t width = 0;
            std::uint32_t height = 0;
            std::memcpy(&width, data.data() + at, 4);
            std::memcpy(&height, data.data() + at + 4, 4);
            sizes.emplace_back(width, height);
            at += 8 + static_cast<std::size_t>(width) * height * 4;
        }
        return sizes;
    }

    // What a window manager sends when the user closes the window.
    void Close(xcb_window_t window) { solvane::testing::SendCloseRequest(connection_, window); }

private:
    bool IsMapped(xcb_window_t window) {
        auto* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return mapped;
    }

    xcb_connection_t* connection_ = nullptr;
};

class WineHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = NotRunReason()) {
            GTEST_SKIP() << *reason;
        }
        ASSERT_TRUE(dir_.isValid());
        bin_ = dir_.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin_ + QStringLiteral("/data")));
        for (const char* file : {"solvane.exe", "solvane_engine.dll", "data/app.so", "console_parent.exe"}) {
            ASSERT_TRUE(QFile::copy(kWindowsBin + QLatin1Char('/') + QLatin1String(file),
                                    bin_ + QLatin1Char('/') + QLatin1String(file)))
                << file;
        }
        record_ = dir_.filePath(QStringLiteral("record.txt"));
        environment_ = WineEnvironment();
        // Wine's drive Z: is the Unix root.
        environment_.insert(QStringLiteral("SOLVANE_ENGINE_RECORD"),
                            QStringLiteral("Z:") +
                                QString(record_).replace(QLatin1Char('/'), QLatin1Char('\\')));
    }

    void TearDown() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(TimeoutMs());
        }
    }

    // Sets the registry values the program reads: the system DPI and the light-theme value.
    void SetDisplaySettings(int dpi, int appsUseLightTheme) {
        const QString file = dir_.filePath(QStringLiteral("settings.reg"));
        QFile reg(file);
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write(QStringLiteral("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
                                 "\"LogPixels\"=dword:%1\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\"
                                 "Personalize]\r\n\"AppsUseLightTheme\"=dword:%2\r\n")
                      .arg(dpi, 8, 16, QLatin1Char('0'))
                      .arg(appsUseLightTheme, 8, 16, QLatin1Char('0'))
                      .toLatin1());
        reg.close();
        RunWine(kWine64, {QStringLiteral("regedit"), QStringLiteral("/S"), file});
    }

    void Start(const QStringList& arguments = {}) {
        process_.setProcessEnvironment(environment_);
        process_.setWorkingDirectory(bin_);
        process_.start(kWine64, QStringList{bin_ + QStringLiteral("/solvane.exe")} + arguments);
        ASSERT_TRUE(process_.waitForStarted(TimeoutMs()));
    }

    std::vector<Event> Events() {
        std::vector<Event> events;
        QFile file(record_);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    events.push_back(ParseEvent(QString::fromUtf8(line)));
                }
            }
        }
        return events;
    }

    std::optional<Event> Find(const std::string& name) {
        for (const Event& event : Events()) {
            if (event.name == name) {
                return event;
            }
        }
        return std::nullopt;
    }

    // Waits for the engine to record `name` (the process is what is awaited between looks).
    std::optional<Event> WaitFor(const std::string& name) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < TimeoutMs()) {
            if (auto event = Find(name)) {
                return event;
            }
            if (process_.state() == QProcess::NotRunning) {
                return Find(name);
            }
            process_.waitForFinished(20);
        }
        return std::nullopt;
    }

    // The program's mapped X window, once Wine has mapped it.
    std::optional<xcb_window_t> WaitForMappedWindow() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < TimeoutMs() && process_.state() != QProcess::NotRunning) {
            if (auto window = x_.FindMappedWindow("solvane")) {
                return window;
            }
            process_.waitForFinished(20);
        }
        return std::nullopt;
    }

    // Exit code once the program has ended by itself; fails the test on a hang.
    int WaitForExit() {
        EXPECT_TRUE(process_.waitForFinished(TimeoutMs())) << "the program did not end";
        return process_.exitCode();
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const Event& event : Events()) {
            names.push_back(event.name);
        }
        return names;
    }

    QTemporaryDir dir_;
    QString bin_;
    QString record_;
    QProcessEnvironment environment_;
    QProcess process_;
    XServer x_;
};

// The window is created hidden at the logical origin and size scaled by the system DPI, titled,
// with icon 101, the engine's view covering the client area and focused; it shows once the engine
// has drawn its first frame; a DPI change applies the suggested rectangle; closing it as a user
// would ends the process with 0.
TEST_F(WineHostTest, OpensScaledShowsAfterTheFirstFrameAndClosesWithZero) {
    struct Case {
        int dpi;
        int appsUseLightTheme;
        std::string window;
    };
    const Case cases[] = {
        {96, 1, Rect(10, 10, 1290, 730)},
        {144, 0, Rect(15, 15, 1935, 1095)},
    };
    ASSERT_TRUE(x_.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        QFile::remove(record_);
        SetDisplaySettings(c.dpi, c.appsUseLightTheme);
        Start();
        const auto frame = WaitFor("frame");
        ASSERT_TRUE(frame) << process_.readAllStandardError().toStdString();
        const auto shown = WaitFor("after-frame");
        ASSERT_TRUE(shown);
        EXPECT_EQ(Find("monitor-dpi")->field("value"), std::to_string(c.dpi));
        EXPECT_EQ(frame->field("window"), c.window);
        EXPECT_EQ(frame->field("dpi"), std::to_string(c.dpi));
        // The manifest's per-monitor awareness is in force: Wine scales nothing behind the host.
        EXPECT_EQ(frame->field("awareness"), "2");
        EXPECT_EQ(frame->field("title"), Hex("solvane"));
        EXPECT_EQ(frame->field("class"), Hex("FLUTTER_RUNNER_WIN32_WINDOW"));
        EXPECT_EQ(frame->field("icon"), "resource101");
        // WS_OVERLAPPEDWINDOW, not yet visible (WS_VISIBLE).
        const unsigned long style = std::stoul(frame->field("style"), nullptr, 16);
        EXPECT_EQ(style & 0x00CF0000ul, 0x00CF0000ul) << frame->field("style");
        EXPECT_EQ(style & 0x10000000ul, 0ul) << frame->field("style");
        EXPECT_EQ(frame->field("visible"), "0");
        EXPECT_EQ(shown->field("visible"), "1");
        // Started without a console and without a debugger: no console is opened.
        EXPECT_EQ(frame->field("console"), "0x0");
        // The engine was created with the client area, and its view covers it and has the focus.
        const auto create = Find("create");
        const std::string client = frame->field("client");
        EXPECT_EQ(client, Rect(0, 0, std::stoi(create->field("width")), std::stoi(create->field("height"))));
        EXPECT_EQ(shown->field("view"), shown->field("client"));
        EXPECT_EQ(shown->field("focus"), "view");
        if (frame->field("dark").rfind("unsupported", 0) == 0) {
            std::cout << "note: Wine cannot show the dark title bar: DwmGetWindowAttribute(20) answers "
                      << frame->field("dark").substr(12) << "; the light-theme value is not checked\n";
        } else {
            EXPECT_EQ(frame->field("dark"), c.appsUseLightTheme == 0 ? "1" : "0");
        }

        // As the user sees it: a mapped X window named "solvane" with the program's icon.
        const auto window = WaitForMappedWindow();
        ASSERT_TRUE(window);
        const auto sizes = x_.IconSizes(*window);
        EXPECT_FALSE(sizes.empty()) << "no _NET_WM_ICON";
        for (const auto& [width, height] : sizes) {
            EXPECT_EQ(width, height);
            EXPECT_GE(width, 16u);
        }

        // A DPI change message moves the window to exactly the suggested rectangle (the engine
        // sends it after the frame), and the view follows the client area.
        const auto moved = WaitFor("dpi-changed");
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->field("window"), Rect(100, 50, 1100, 650));
        EXPECT_EQ(moved->field("view"), moved->field("client"));
        EXPECT_NE(moved->field("client"), shown->field("client"));

        // A font change after the frame reaches the engine through the window.
        ASSERT_TRUE(WaitFor("reload-fonts"));
        x_.Close(*window);
        EXPECT_EQ(WaitForExit(), 0) << process_.readAllStandardError().toStdString();
        EXPECT_NE(process_.readAllStandardOutput().indexOf("solvane engine: started"), -1);
        // The engine saw the close and the destruction, then was shut down once, last.
        std::vector<std::string> ending;
        for (const Event& event : Events()) {
            if (event.name == "message" &&
                (event.field("name") == "close" || event.field("name") == "destroy")) {
                ending.push_back(event.field("name"));
            } else if (event.name == "shutdown") {
                ending.push_back(event.name);
            }
        }
        EXPECT_EQ(ending, (std::vector<std::string>{"close", "destroy", "shutdown"}));
        EXPECT_EQ(Names().back(), "shutdown");
    }
}

// The eleven plugins are registered in the program's order, each with the registrar of its own
// name, before the view is embedded and the first frame is asked for.
TEST_F(WineHostTest, RegistersThePluginsInOrderBeforeTheFirstFrame) {
    SetDisplaySettings(96, 1);
    environment_.insert(QStringLiteral("SOLVANE_ENGINE_FRAMES"), QStringLiteral("none"));
    Start();
    EXPECT_EQ(WaitForExit(), 0);
    const std::vector<std::string> expected = {"auto_updater",      "firestore",      "drag_drop",
                                               "file_selector",     "firebase_auth",  "firebase_core",
                                               "firebase_storage",  "engine_context", "sqlite_library",
                                               "native_extensions", "url_launcher"};
    std::vector<std::string> asked;
    std::vector<std::string> registered;
    std::vector<std::string> order;
    for (const Event& event : Events()) {
        order.push_back(event.name);
        if (event.name == "registrar") {
            asked.push_back(event.field("name"));
        } else if (event.name == "plugin") {
            registered.push_back(event.field("name"));
            EXPECT_EQ(event.field("registrar"), event.field("name"));
        }
    }
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(registered, expected);
    const auto first = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    const auto last = [&](const std::string& name) {
        return order.rend() - std::find(order.rbegin(), order.rend(), name) - 1;
    };
    EXPECT_LT(first("app-main"), first("registrar"));
    EXPECT_LT(last("plugin"), first("next-frame-callback"));
    EXPECT_LT(first("next-frame-callback"), first("force-redraw"));
}

// The arguments after the program's name reach the engine as UTF-8, each in its place, empty ones
// included; the application code receives them all.
TEST_F(WineHostTest, HandsTheArgumentsToTheEngineAsUtf8) {
    SetDisplaySettings(96, 1);
    environment_.insert(QStringLiteral("SOLVANE_ENGINE_FRAMES"), QStringLiteral("none"));
    const QStringList arguments = {QStringLiteral("first"),
                                   QString(),
                                   QStringLiteral("two words"),
                                   QStringLiteral("\u00fc\u20ac\U0001F600"),
                                   QStringLiteral("\u0645\u0631\u062d\u0628\u0627"),
                                   QStringLiteral("say \"hi\""),
                                   QStringLiteral("back\\slash\\"),
                                   QString()};
    Start(arguments);
    EXPECT_EQ(WaitForExit(), 0);
    const auto recorded = Find("arguments");
    ASSERT_TRUE(recorded);
    std::vector<std::string> expected = {"count=" + std::to_string(arguments.size())};
    for (const QString& argument : arguments) {
        expected.push_back(argument.isEmpty() ? "-" : Hex(argument.toUtf8()));
    }
    EXPECT_EQ(recorded->words, expected);
    EXPECT_EQ(Find("app-main")->field("result"), std::to_string(arguments.size()));
}

// Started from a console, as from a command prompt: the program attaches to that console instead
// of opening one, and what the engine writes to its standard output appears there. The command
// line comes in UTF-16, so an argument holding an unpaired surrogate can be given: it becomes an
// empty text in its place.
TEST_F(WineHostTest, StartedFromAConsoleWritesThereAndOpensNone) {
    SetDisplaySettings(96, 1);
    environment_.insert(QStringLiteral("SOLVANE_ENGINE_FRAMES"), QStringLiteral("none"));
    const QString program = QStringLiteral("Z:") +
                            QString(bin_).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                            QStringLiteral("\\solvane.exe");
    const QString commandLine = QLatin1Char('"') + program + QStringLiteral("\" plain ") + QChar(0xD800) +
                                QStringLiteral(" x") + QChar(0xDC00) + QStringLiteral(" last");
    QByteArray units;
    for (QChar unit : commandLine) {
        units.append(static_cast<char>(unit.unicode() & 0xFF));
        units.append(static_cast<char>(unit.unicode() >> 8));
    }
    process_.setProcessEnvironment(environment_);
    process_.setWorkingDirectory(bin_);
    process_.start(kWine64,
                   {bin_ + QStringLiteral("/console_parent.exe"), QString::fromLatin1(units.toHex())});
    ASSERT_TRUE(process_.waitForStarted(TimeoutMs()));
    EXPECT_EQ(WaitForExit(), 0);
    const QString report = QString::fromUtf8(process_.readAllStandardOutput());
    const QRegularExpression consoleWindow(QStringLiteral("^console-window=([0-9a-fA-F]+)$"),
                                           QRegularExpression::MultilineOption);
    const auto parentConsole = consoleWindow.match(report);
    ASSERT_TRUE(parentConsole.hasMatch()) << report.toStdString();
    EXPECT_NE(report.indexOf(QStringLiteral("console: solvane engine: started")), -1) << report.toStdString();
    const auto seen = Find("withheld");
    ASSERT_TRUE(seen);
    const std::uint64_t parentWindow = parentConsole.captured(1).toULongLong(nullptr, 16);
    EXPECT_NE(parentWindow, 0u);
    EXPECT_EQ(std::stoull(seen->field("console"), nullptr, 16), parentWindow) << report.toStdString();
    EXPECT_EQ(Find("arguments")->words,
              (std::vector<std::string>{"count=4", Hex("plain"), "-", "-", Hex("last")}));
}

// A window whose engine never draws is never shown; closing it still ends the process with 0.
TEST_F(WineHostTest, NeverShowsTheWindowWhenTheEngineNeverDraws) {
    SetDisplaySettings(96, 1);
    environment_.insert(QStringLiteral("SOLVANE_ENGINE_FRAMES"), QStringLiteral("none"));
    Start();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_FALSE(Find("frame")) << "the engine drew a frame";
    ASSERT_TRUE(Find("withheld"));
    ASSERT_TRUE(Find("message"));
    for (const Event& event : Events()) {
        if (event.fields.count("visible") != 0) {
            EXPECT_EQ(event.field("visible"), "0") << event.name;
        }
    }
    EXPECT_EQ(Names().back(), "shutdown");
}

// A missing engine library or application code ends the program with 1 and a message, at once,
// without a window.
TEST_F(WineHostTest, MissingLibraryEndsWithOneAndAMessage) {
    struct Case {
        const char* removed;
        const char* message;
    };
    const Case cases[] = {
        {"solvane_engine.dll", "solvane_engine.dll"},
        {"data/app.so", "app.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        ASSERT_TRUE(
            QFile::rename(bin_ + QLatin1Char('/') + QLatin1String(c.removed),
                          bin_ + QLatin1Char('/') + QLatin1String(c.removed) + QStringLiteral(".away")));
        QFile::remove(record_);
        Start();
        EXPECT_EQ(WaitForExit(), 1);
        EXPECT_NE(process_.readAllStandardError().indexOf(c.message), -1);
        EXPECT_FALSE(Find("frame"));
        EXPECT_FALSE(Find("registrar"));
        ASSERT_TRUE(
            QFile::rename(bin_ + QLatin1Char('/') + QLatin1String(c.removed) + QStringLiteral(".away"),
                          bin_ + QLatin1Char('/') + QLatin1String(c.removed)));
    }
}

} // namespace
