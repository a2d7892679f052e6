// Start-up benchmark: time from exec to the first window being mapped, for a bare Qt program that
// maps one empty window and for the solvane program, alternating, ten starts each, on the X
// server named by DISPLAY. Prints the medians and their ratios to the bare window. For solvane it
// also times exec to the create-account screen: the first frame is the start-up spinner, and the
// screen is there once the start edge of the window shows its side panel's blue.
//
// Every program runs with a home folder of its own, made for this run and kept over its starts,
// so solvane starts signed out, in English and the system's theme, as on a new computer (only
// its first start seeds the local database).
//
// Given an application library whose first page is empty, it also starts solvane with that
// library in place of its own: the difference to the bare window is then what the host, the
// engine and the plugins add, without the application's own start-up.
//
// Run it in a desktop-like session: without a session bus, Qt's accessibility bridge tries to
// launch one on the first turn of the event loop, a cost that falls before solvane's first frame
// but after the bare window is mapped.
//
//   dbus-run-session -- xvfb-run -a -s "-screen 0 2560x1600x24 -noreset"
//       startup_bench <folder of solvane> <bare_window> [<empty application library>]
//
// STARTUP_BENCH_RUNS sets the number of starts of each program (10 by default): on a machine
// shared with builds, more starts give steadier medians. Each line also gives the fastest and
// the slowest start, so a run spoilt by load shows as such.

#include <xcb/xcb.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class Display {
public:
    Display() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "startup_bench: cannot open the display (run under xvfb-run)\n");
            std::exit(2);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        protocols_ = Atom("WM_PROTOCOLS");
        delete_ = Atom("WM_DELETE_WINDOW");
    }
    ~Display() { xcb_disconnect(connection_); }

    // Waits for the next top-level window to be mapped; 0 after the timeout.
    xcb_window_t WaitForMap(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                if (mapped) {
                    return window;
                }
            }
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, 5);
        }
        return 0;
    }

    void Close(xcb_window_t window) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof(event));
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = delete_;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // The colour (0xRRGGBB) of one pixel of the window, or -1 when it cannot be read.
    long Pixel(xcb_window_t window, int x, int y) {
        auto* reply = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                        static_cast<std::int16_t>(x),
                                                        static_cast<std::int16_t>(y), 1, 1, ~0u),
                                          nullptr);
        if (reply == nullptr) {
            return -1;
        }
        long rgb = -1;
        if (xcb_get_image_data_length(reply) >= 3) { // 24-bit visuals: blue, green, red, pad
            const std::uint8_t* data = xcb_get_image_data(reply);
            rgb = (long(data[2]) << 16) | (long(data[1]) << 8) | long(data[0]);
        }
        std::free(reply);
        return rgb;
    }

    // The window's size; {0, 0} when it cannot be read.
    std::pair<int, int> Size(xcb_window_t window) {
        auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (reply == nullptr) {
            return {0, 0};
        }
        const std::pair<int, int> size{reply->width, reply->height};
        std::free(reply);
        return size;
    }

    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_atom_t protocols_;
    xcb_atom_t delete_;
};

// The blue of the sign-in screens' side panel at the window's start edge (0xFF4791EC).
bool SidePanelBlue(long rgb) {
    if (rgb < 0) {
        return false;
    }
    const int r = int(rgb >> 16) & 0xFF;
    const int g = int(rgb >> 8) & 0xFF;
    const int b = int(rgb) & 0xFF;
    return std::abs(r - 0x47) < 24 && std::abs(g - 0x91) < 24 && std::abs(b - 0xEC) < 24;
}

struct Times {
    double mapped = -1;        // exec to the first mapped window
    double createAccount = -1; // exec to the create-account screen, when asked for
};

// One start: from exec to the first mapped window and, when asked, on to the create-account
// screen; negative times on failure.
Times Start(Display& display, const std::string& program, bool untilCreateAccount) {
    display.Drain();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    Times times;
    const auto start = Clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return times;
    }
    const xcb_window_t window = display.WaitForMap(30000);
    const auto mapped = Clock::now();
    if (window != 0) {
        times.mapped = std::chrono::duration<double, std::milli>(mapped - start).count();
        if (untilCreateAccount) {
            const auto [width, height] = display.Size(window);
            const auto deadline = mapped + std::chrono::seconds(30);
            while (Clock::now() < deadline) {
                if (SidePanelBlue(display.Pixel(window, 1, height / 2)) && width > 0) {
                    times.createAccount =
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    break;
                }
                usleep(1000);
            }
        }
        display.Close(window);
    }
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        usleep(10000);
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return times;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median 61.2 ms (52.0-80.3) over 10 starts"
std::string Summary(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %6.1f ms (%.1f-%.1f) over %zu starts", Median(values), *low,
                  *high, values.size());
    return text;
}

// The number of starts of each program: STARTUP_BENCH_RUNS when it is a count from 1 to 1000.
int RunCount() {
    const char* text = std::getenv("STARTUP_BENCH_RUNS");
    if (text == nullptr) {
        return 10;
    }
    char* end = nullptr;
    const long runs = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || runs < 1 || runs > 1000) {
        std::fprintf(stderr, "startup_bench: STARTUP_BENCH_RUNS must be a count from 1 to 1000\n");
        std::exit(2);
    }
    return static_cast<int>(runs);
}

// A copy of the program's folder with another application library: the program finds its
// libraries and data next to its own real path, so the files are copied, not linked.
std::string BundleWithApplication(const std::filesystem::path& folder, const std::filesystem::path& app) {
    namespace fs = std::filesystem;
    const fs::path bundle = fs::temp_directory_path() / ("startup_bench_" + std::to_string(getpid()));
    fs::remove_all(bundle);
    fs::create_directories(bundle / "data");
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "solvane" || (name.starts_with("lib") && name.ends_with(".so"))) {
            fs::copy_file(entry.path(), bundle / name);
        }
    }
    fs::copy_file(app, bundle / "data" / "app.so");
    fs::create_directory_symlink(fs::absolute(folder / "data" / "flutter_assets"),
                                 bundle / "data" / "flutter_assets");
    return bundle.string();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(
            stderr, "usage: startup_bench <folder of solvane> <bare_window> [<empty application library>]\n");
        return 2;
    }
    unsetenv("QT_QPA_PLATFORM");
    // A desktop session has a private runtime folder; without one each start warns about it.
    std::string runtime;
    if (getenv("XDG_RUNTIME_DIR") == nullptr) {
        char folder[] = "/tmp/startup_bench_runtime_XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            runtime = folder;
            setenv("XDG_RUNTIME_DIR", folder, 1);
        }
    }
    if (getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        std::fprintf(
            stderr,
            "startup_bench: no session bus; run it under dbus-run-session for desktop-like figures\n");
    }
    // A home of the run's own: no stored sign-in, language or theme.
    char home[] = "/tmp/startup_bench_home_XXXXXX";
    if (mkdtemp(home) == nullptr) {
        std::fprintf(stderr, "startup_bench: cannot make a home folder\n");
        return 1;
    }
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(home) + "/.cache").c_str(), 1);

    const std::string bare = argv[2];
    struct Program {
        std::string name;
        std::string path;
        bool untilCreateAccount;
    };
    std::vector<Program> programs = {{"solvane", std::string(argv[1]) + "/solvane", true}};
    std::string bundle;
    if (argc == 4) {
        bundle = BundleWithApplication(argv[1], argv[3]);
        programs.push_back({"solvane, empty application", bundle + "/solvane", false});
    }
    Display display;
    const int runs = RunCount();
    std::vector<double> bareTimes;
    std::vector<std::vector<Times>> times(programs.size());
    int failed = 0;
    for (int i = 0; i < runs && !failed; ++i) {
        const double b = Start(display, bare, false).mapped;
        bareTimes.push_back(b);
        failed += b < 0;
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Times t = Start(display, programs[p].path, programs[p].untilCreateAccount);
            times[p].push_back(t);
            if (t.mapped < 0 || (programs[p].untilCreateAccount && t.createAccount < 0)) {
                std::fprintf(stderr, "startup_bench: run %d of %s failed\n", i, programs[p].name.c_str());
                ++failed;
            }
        }
    }
    if (!bundle.empty()) {
        std::filesystem::remove_all(bundle);
    }
    if (!runtime.empty()) {
        std::filesystem::remove_all(runtime);
    }
    std::filesystem::remove_all(home);
    if (failed) {
        return 1;
    }
    const double bareMedian = Median(bareTimes);
    std::printf("%-36s %s\n", "bare Qt window, first frame:", Summary(bareTimes).c_str());
    for (std::size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> mapped;
        std::vector<double> createAccount;
        for (const Times& t : times[p]) {
            mapped.push_back(t.mapped);
            createAccount.push_back(t.createAccount);
        }
        std::printf("%-36s %s, ratio %.2f\n", (programs[p].name + ", first frame:").c_str(),
                    Summary(mapped).c_str(), Median(mapped) / bareMedian);
        if (programs[p].untilCreateAccount) {
            std::printf("%-36s %s\n", (programs[p].name + ", create-account screen:").c_str(),
                        Summary(createAccount).c_str());
        }
    }
    return 0;
}
