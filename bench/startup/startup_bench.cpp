// Start-up benchmark: time from exec to the first window being mapped, for the solvane program
// and for a bare Qt program that maps one empty window, alternating, ten starts each, on the X
// server named by DISPLAY (run it under xvfb-run). Prints both medians and their ratio.
//
//   xvfb-run -a -s "-screen 0 2560x1600x24 -noreset" startup_bench <folder of solvane> <bare_window>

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
#include <string>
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

// One cold start: milliseconds from exec to the first mapped window; negative on failure.
double Start(Display& display, const std::string& program) {
    display.Drain();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    const xcb_window_t window = display.WaitForMap(30000);
    const auto mapped = Clock::now();
    if (window != 0) {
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
    return window ? std::chrono::duration<double, std::milli>(mapped - start).count() : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_bench <folder of solvane> <bare_window>\n");
        return 2;
    }
    unsetenv("QT_QPA_PLATFORM");
    const std::string solvane = std::string(argv[1]) + "/solvane";
    const std::string bare = argv[2];
    Display display;
    constexpr int kRuns = 10;
    std::vector<double> solvaneTimes;
    std::vector<double> bareTimes;
    for (int i = 0; i < kRuns; ++i) {
        const double b = Start(display, bare);
        const double s = Start(display, solvane);
        if (b < 0 || s < 0) {
            std::fprintf(stderr, "startup_bench: run %d failed (bare %.1f, solvane %.1f)\n", i, b, s);
            return 1;
        }
        bareTimes.push_back(b);
        solvaneTimes.push_back(s);
    }
    const double bareMedian = Median(bareTimes);
    const double solvaneMedian = Median(solvaneTimes);
    std::printf("bare Qt window: median %.1f ms over %d starts\n", bareMedian, kRuns);
    std::printf("solvane:        median %.1f ms over %d starts\n", solvaneMedian, kRuns);
    std::printf("ratio:          %.2f\n", solvaneMedian / bareMedian);
    return 0;
}
