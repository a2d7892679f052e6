// The real program on a real (virtual) X server: the solvane executable, copied into a fresh
// folder with a small test application as data/app.so. Run under xvfb-run.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "xcb_helpers.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

// How long a started program may take to show its window or write what it was asked to: a bound
// for a wait that ends as soon as the program is there, long enough for the sanitized build on a
// loaded machine (the test preset's time limit stops a program that never comes).
constexpr int kStartBoundMs = 60000;

struct WindowInfo {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QString mapState;
};

QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Watches the root window for windows being mapped (MapNotify), so a test can tell whether the
// program ever showed a window, even one that lived only for a moment.
class MapWatcher {
public:
    MapWatcher() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~MapWatcher() { xcb_disconnect(connection_); }
    bool ok() const { return ok_; }

    // Windows mapped since the last call.
    std::vector<std::uint32_t> TakeMapped() {
        xcb_aux_sync();
        std::vector<std::uint32_t> mapped;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                mapped.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            }
            std::free(event);
        }
        return mapped;
    }

    void Close(std::uint32_t window) { solvane::testing::SendCloseRequest(connection_, window); }

private:
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "run under xvfb-run";
        ASSERT_TRUE(dir_.isValid());
        const QString bin = qEnvironmentVariable("SOLVANE_BIN_DIR");
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/solvane"), dir_.filePath(QStringLiteral("solvane"))));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("config/solvane")));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment_.insert(QStringLiteral("LD_LIBRARY_PATH"), bin);
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        environment_.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
        environment_.insert(QStringLiteral("SOLVANE_HOST_TEST_RECORD"),
                            dir_.filePath(QStringLiteral("args.json")));
        ASSERT_TRUE(watcher_.ok());
    }

    void TearDown() override {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }

    void InstallApp() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(HOST_TEST_APP_PATH), dir_.filePath("data/app.so")));
    }

    void SetLightTheme(const QByteArray& value) {
        QFile file(dir_.filePath(QStringLiteral("config/solvane/AppsUseLightTheme")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(value);
    }

    void Start(const QList<QByteArray>& arguments = {}) {
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(environment_);
        process_->setWorkingDirectory(dir_.path());
        // QProcess takes QString arguments; raw bytes (invalid UTF-8 included) go through a shell.
        QString script = QStringLiteral("exec ./solvane");
        QStringList shellArguments{QStringLiteral("-c"), QString(), QStringLiteral("sh")};
        for (int i = 0; i < arguments.size(); ++i) {
            script += QStringLiteral(" \"$(printf '%b' \"$%1\")\"").arg(i + 1);
            QString escaped;
            for (char c : arguments[i]) {
                escaped += QStringLiteral("\\%1").arg(static_cast<unsigned char>(c), 3, 8, QLatin1Char('0'));
            }
            shellArguments << escaped;
        }
        shellArguments[1] = script;
        process_->start(QStringLiteral("/bin/sh"), shellArguments);
        ASSERT_TRUE(process_->waitForStarted(kStartBoundMs));
    }

    // The program's top-level window (titled "solvane", with its class; Qt's client-leader window
    // bears the title too, without a class), once it exists.
    std::optional<std::uint32_t> FindWindow(int timeoutMs = kStartBoundMs) {
        static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"solvane\": \\(\"solvane\""),
                                             QRegularExpression::MultilineOption);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            const auto match = line.match(RunTool(QStringLiteral("xwininfo"), {"-root", "-children"}));
            if (match.hasMatch()) {
                return match.captured(1).toUInt(nullptr, 16);
            }
            if (process_->state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            QThread::msleep(10);
        }
        return std::nullopt;
    }

    WindowInfo Info(std::uint32_t window) {
        const QString out = RunTool(QStringLiteral("xwininfo"), {"-id", QString::number(window)});
        auto field = [&](const char* name) {
            const QRegularExpression re(QStringLiteral("%1:\\s+(\\S+)").arg(QLatin1String(name)));
            return re.match(out).captured(1);
        };
        return WindowInfo{field("Absolute upper-left X").toInt(), field("Absolute upper-left Y").toInt(),
                          field("Width").toInt(), field("Height").toInt(), field("Map State")};
    }

    bool WaitForMapState(std::uint32_t window, const QString& state, int timeoutMs = kStartBoundMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (Info(window).mapState == state) {
                return true;
            }
            QThread::msleep(10);
        }
        return false;
    }

    QString ThemeVariant(std::uint32_t window) {
        return RunTool(QStringLiteral("xprop"), {"-id", QString::number(window), "_GTK_THEME_VARIANT"})
            .trimmed();
    }

    // Closes the window as a window manager would and returns the exit code.
    int CloseAndWait(std::uint32_t window) {
        watcher_.Close(window);
        EXPECT_TRUE(process_->waitForFinished(10000));
        EXPECT_EQ(process_->exitStatus(), QProcess::NormalExit);
        // What the program wrote says why it did not end with 0.
        if (process_->exitCode() != 0) {
            ADD_FAILURE() << process_->readAllStandardError().toStdString();
        }
        return process_->exitCode();
    }

    QTemporaryDir dir_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> process_;
    MapWatcher watcher_;
};

// The window sits at the logical origin and size scaled by DPI/96; closing it ends with 0.
TEST_F(HostWindowTest, GeometryFollowsTheDpiAndCloseExitsWithZero) {
    InstallApp();
    struct Case {
        const char* dpi;
        WindowInfo expected;
    };
    const Case cases[] = {
        {"96", {10, 10, 1280, 720, "IsViewable"}},
        {"120", {12, 12, 1600, 900, "IsViewable"}},
        {"144", {15, 15, 1920, 1080, "IsViewable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        environment_.insert(QStringLiteral("QT_FONT_DPI"), QString::fromLatin1(c.dpi));
        Start();
        const auto window = FindWindow();
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(WaitForMapState(*window, QStringLiteral("IsViewable")));
        const WindowInfo info = Info(*window);
        EXPECT_EQ(info.x, c.expected.x);
        EXPECT_EQ(info.y, c.expected.y);
        EXPECT_EQ(info.width, c.expected.width);
        EXPECT_EQ(info.height, c.expected.height);
        EXPECT_EQ(CloseAndWait(*window), 0);
    }
}

// Every size inside the window is a logical pixel: one of them is DPI/96 device pixels, for
// widgets and text alike (text scaled once, not by the DPI twice), and the page is the window's
// logical size at every DPI.
TEST_F(HostWindowTest, LogicalPixelsScaleByTheDpiOnce) {
    InstallApp();
    struct Measured {
        double ratio = 0;
        int pageWidth = 0;
        int pageHeight = 0;
        int buttonWidth = 0;
        int buttonHeight = 0;
        int textInk = 0;
    };
    std::map<int, Measured> byDpi;
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        const QString record = dir_.filePath(QStringLiteral("measure-%1.json").arg(dpi));
        environment_.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
        environment_.insert(QStringLiteral("SOLVANE_HOST_TEST_MEASURE"), record);
        Start();
        const auto window = FindWindow();
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(WaitForMapState(*window, QStringLiteral("IsViewable")));
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(record) && timer.elapsed() < kStartBoundMs) {
            QThread::msleep(10);
        }
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject values = QJsonDocument::fromJson(file.readAll()).object();
        byDpi[dpi] = Measured{values.value("ratio").toDouble(),     values.value("pageWidth").toInt(),
                              values.value("pageHeight").toInt(),   values.value("buttonWidth").toInt(),
                              values.value("buttonHeight").toInt(), values.value("textInk").toInt()};
        EXPECT_EQ(CloseAndWait(*window), 0);
    }
    const Measured& at96 = byDpi[96];
    const Measured& at144 = byDpi[144];
    EXPECT_DOUBLE_EQ(at96.ratio, 1.0);
    EXPECT_DOUBLE_EQ(at144.ratio, 1.5);
    EXPECT_EQ(at96.buttonWidth, 200);
    EXPECT_EQ(at96.buttonHeight, 40);
    EXPECT_EQ(at144.buttonWidth, 300);
    EXPECT_EQ(at144.buttonHeight, 60);
    // The window is 1280 x 720 logical pixels whatever the DPI (so width rules such as the
    // 767-pixel breakpoint hold).
    EXPECT_EQ(at96.pageWidth, 1280);
    EXPECT_EQ(at144.pageWidth, 1280);
    EXPECT_EQ(at144.pageHeight, at96.pageHeight);
    ASSERT_GT(at96.textInk, 20);
    EXPECT_NEAR(double(at144.textInk) / at96.textInk, 1.5, 0.1);
}

TEST_F(HostWindowTest, TitleBarVariantFollowsTheLightThemeValue) {
    InstallApp();
    struct Case {
        std::optional<QByteArray> value;
        QString expected;
    };
    const Case cases[] = {
        {QByteArray("0\n"), QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"dark\"")},
        {QByteArray("1\n"), QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"light\"")},
        {std::nullopt, QStringLiteral("_GTK_THEME_VARIANT:  not found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        QFile::remove(dir_.filePath(QStringLiteral("config/solvane/AppsUseLightTheme")));
        if (c.value) {
            SetLightTheme(*c.value);
        }
        Start();
        const auto window = FindWindow();
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(WaitForMapState(*window, QStringLiteral("IsViewable")));
        EXPECT_EQ(ThemeVariant(*window), c.expected);
        EXPECT_EQ(CloseAndWait(*window), 0);
    }
}

// Changing the light-theme file while the program runs re-themes the open window.
TEST_F(HostWindowTest, TitleBarFollowsAChangedLightThemeValue) {
    InstallApp();
    SetLightTheme("1\n");
    Start();
    const auto window = FindWindow();
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(WaitForMapState(*window, QStringLiteral("IsViewable")));
    ASSERT_EQ(ThemeVariant(*window), QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"light\""));

    SetLightTheme("0\n");
    const QString dark = QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"dark\"");
    QElapsedTimer timer;
    timer.start();
    while (ThemeVariant(*window) != dark && timer.elapsed() < kStartBoundMs) {
        QThread::msleep(10);
    }
    EXPECT_EQ(ThemeVariant(*window), dark);
    EXPECT_EQ(CloseAndWait(*window), 0);
}

TEST_F(HostWindowTest, WindowStaysUnmappedUntilTheFirstFrame) {
    InstallApp();
    const QString release = dir_.filePath(QStringLiteral("release"));
    environment_.insert(QStringLiteral("SOLVANE_HOST_TEST_HOLD"), release);
    watcher_.TakeMapped();
    Start();
    const auto window = FindWindow();
    ASSERT_TRUE(window.has_value());
    // The application has started (it recorded its arguments) and the window exists; give the
    // event loop time to draw, which it must not while the frame is held back.
    QElapsedTimer started;
    started.start();
    while (!QFile::exists(dir_.filePath(QStringLiteral("args.json"))) && started.elapsed() < kStartBoundMs) {
        QThread::msleep(5);
    }
    QThread::msleep(200);
    EXPECT_EQ(Info(*window).mapState, QStringLiteral("IsUnMapped"));
    EXPECT_TRUE(watcher_.TakeMapped().empty());

    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_TRUE(WaitForMapState(*window, QStringLiteral("IsViewable")));
    EXPECT_EQ(CloseAndWait(*window), 0);
}

TEST_F(HostWindowTest, MissingApplicationExitsWithOneAndShowsNothing) {
    watcher_.TakeMapped();
    Start();
    ASSERT_TRUE(process_->waitForFinished(10000));
    EXPECT_EQ(process_->exitCode(), 1);
    const QString error = QString::fromUtf8(process_->readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("data/app.so"))) << error.toStdString();
    EXPECT_TRUE(watcher_.TakeMapped().empty()) << "a window was mapped";
}

TEST_F(HostWindowTest, ArgumentsReachTheApplicationInPlace) {
    InstallApp();
    Start({"a", "", "\xff", "z"});
    const auto window = FindWindow();
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(WaitForMapState(*window, QStringLiteral("IsViewable")));
    QFile record(dir_.filePath(QStringLiteral("args.json")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(record.readAll()).array(),
              QJsonArray({QStringLiteral("a"), QString(), QString(), QStringLiteral("z")}));
    EXPECT_EQ(CloseAndWait(*window), 0);
}

} // namespace
