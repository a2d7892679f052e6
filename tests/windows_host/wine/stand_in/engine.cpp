// The stand-in engine library (solvane_engine.dll). Everything runs on the thread that created the
// view controller, as the host's window does.
//
// Record lines (SOLVANE_ENGINE_RECORD): "<event> key=value ...", texts as lower-case hex of their
// UTF-8 bytes. Knob SOLVANE_ENGINE_FRAMES=none: the engine never draws and closes the window
// itself once the loop runs (as a user would close a window that never appeared).

#include "engine/view_controller.h"

#include "utf8.h"

#include <dwmapi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace solvane::engine {

namespace {

using stand_in::Utf8;

constexpr wchar_t kViewClassName[] = L"SOLVANE_STAND_IN_ENGINE_VIEW";
// Posted to the view: draw the next frame.
constexpr UINT kDrawFrameMessage = WM_APP + 1;
// Attribute 20: the immersive dark mode of the title bar.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// Each byte becomes two lower-case hex digits, high nibble first. For example, "a b" (0x61 0x20
// 0x62) gives "612062", and an empty input gives "". Record lines carry texts this way so that
// spaces and non-ASCII bytes cannot split a "key=value" field.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// Converts UTF-8 to UTF-16 in two passes: the first call asks for the length in code units, the
// second fills a buffer of exactly that size. An empty input returns at once, without calling the
// conversion.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// An unset variable and an empty one both give "", so callers cannot tell them apart. For example,
// standInRecord treats both as "recording off".
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Gives "left,top,right,bottom". For example, {100, 50, 1100, 650} gives "100,50,1100,650".
std::string RectText(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) +
           "," + std::to_string(rect.bottom);
}

// Gives "0x" plus unpadded lower-case hex, so zero gives "0x0". 24 characters hold "0x", the 16
// digits of a 64-bit value and the terminator.
std::string HexNumber(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", value);
    return text;
}

// The folder of the executable, with a trailing backslash.
std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The slice keeps everything up to and including the last separator. For example,
    // "C:\x\solvane.exe" gives "C:\x\". With no separator, npos + 1 wraps to 0 and the result is
    // empty.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A path counts as absolute only if its second character is a colon (a drive, "C:") or it starts
// with a slash or backslash. Everything else, the empty path included, is relative. For example,
// "data" is relative and "C:\data" is not.
bool IsRelative(const std::wstring& path) {
    return !(path.size() >= 2 && path[1] == L':') &&
           !(!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

// Holds only the plugin name. Engine::registrarForPlugin owns one of these per name.
class StandInRegistrar : public PluginRegistrar {
public:
    explicit StandInRegistrar(std::string name)
        : name_(std::move(name)) {}
    const std::string& pluginName() const override { return name_; }

private:
    std::string name_;
};

// What the engine sees of the host's top-level window once it has drawn its first frame.
std::string DescribeHostWindow(HWND view) {
    // When the view has no distinct top-level ancestor, the line stops at "root=none" and no other
    // field is read.
    HWND root = GetAncestor(view, GA_ROOT);
    std::string line = "root=" + std::string(root && root != view ? "parent" : "none");
    if (!root || root == view) {
        return line;
    }
    wchar_t title[256] = {};
    GetWindowTextW(root, title, 256);
    RECT window{};
    GetWindowRect(root, &window);
    RECT client{};
    GetClientRect(root, &client);
    RECT viewClient{};
    GetClientRect(view, &viewClient);
    POINT viewOrigin{0, 0};
    MapWindowPoints(view, root, &viewOrigin, 1);
    const auto classIcon = reinterpret_cast<HICON>(GetClassLongPtrW(root, GCLP_HICON));
    // LoadIconW hands out a shared handle for a resource, so a class icon loaded from this same
    // resource compares equal and is reported as "resource101".
    HICON resourceIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
    wchar_t className[256] = {};
    GetClassNameW(root, className, 256);
    BOOL dark = FALSE;
    const HRESULT darkResult = DwmGetWindowAttribute(root, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));

    line += " title=" + Hex(Utf8(title));
    line += " class=" + Hex(Utf8(className));
    line += " window=" + RectText(window);
    line += " client=" + RectText(client);
    // The view's origin in the root's client coordinates, then its client width and height (a
    // client rectangle's left and top are always 0).
    line += " view=" + std::to_string(viewOrigin.x) + "," + std::to_string(viewOrigin.y) + "," +
            std::to_string(viewClient.right) + "," + std::to_string(viewClient.bottom);
    line += " visible=" + std::to_string(IsWindowVisible(root) ? 1 : 0);
    line += " focus=" + std::string(GetFocus() == view ? "view" : GetFocus() == root ? "root" : "other");
    line += " dpi=" + std::to_string(GetDpiForWindow(root));
    line +=
        " awareness=" +
        std::to_string(static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext())));
    line += " icon=" + std::string(!classIcon ? "none" : classIcon == resourceIcon ? "resource101" : "other");
    // A failed attribute read is recorded as "unsupported:" with the HRESULT in hex, rather than
    // as a 0 that would look like "light".
    line += " dark=" + (SUCCEEDED(darkResult)
                            ? std::to_string(dark ? 1 : 0)
                            : "unsupported:" + HexNumber(static_cast<unsigned long>(darkResult)));
    // "0x0" when the process has no console. Otherwise it shows that the host attached to a
    // console, such as its parent's.
    line += " console=" + HexNumber(reinterpret_cast<std::uintptr_t>(GetConsoleWindow()));
    line += " style=" + HexNumber(static_cast<unsigned long>(GetWindowLongPtrW(root, GWL_STYLE)));
    return line;
}

// kDrawFrameMessage goes to the Engine whose pointer the constructor stored in GWLP_USERDATA. That
// message is only posted by forceRedraw, which needs the view that is made together with that
// pointer.
LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case kDrawFrameMessage:
        reinterpret_cast<Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA))->drawFrame(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // The brush is created and deleted on each paint, so repeated frames do not accumulate GDI
        // objects.
        HBRUSH brush = CreateSolidBrush(RGB(0x47, 0x91, 0xEC));
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void RegisterViewClass() {
    // The static initializer runs once per process, so the class is registered only once. A failed
    // registration is not retried; CreateWindowExW then fails and the constructor records
    // "view-failed".
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ViewProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        windowClass.lpszClassName = kViewClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

// Only these four messages get a name. Every other message maps to "", which handleTopLevelMessage
// leaves unrecorded.
std::string MessageName(UINT id) {
    switch (id) {
    case WM_CLOSE:
        return "close";
    case WM_DESTROY:
        return "destroy";
    case WM_FONTCHANGE:
        return "fontchange";
    case WM_DPICHANGED:
        return "dpichanged";
    default:
        return {};
    }
}

} // namespace

// Opens, appends one line and closes on every call, so each line is on disk before the next step,
// even if the process is then killed. "ab" keeps the bare "\n" from being translated to CRLF.
void standInRecord(const std::string& line) {
    const std::string path = Environment("SOLVANE_ENGINE_RECORD");
    if (path.empty()) {
        return;
    }
    if (FILE* file = _wfopen(Wide(path).c_str(), L"ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

EngineProject::EngineProject(std::string folder)
    : folder_(std::move(folder)) {}

void EngineProject::setEntryPointArguments(std::vector<std::string> arguments) {
    arguments_ = std::move(arguments);
}

Engine::Engine() = default;
Engine::~Engine() = default;

// operator[] inserts an empty pointer the first time a name is seen. It is filled once, so
// repeated calls with the same name return the same registrar, though every call is recorded.
PluginRegistrar* Engine::registrarForPlugin(const std::string& pluginName) {
    standInRecord("registrar name=" + pluginName);
    auto& registrar = registrars_[pluginName];
    if (!registrar) {
        registrar = std::make_unique<StandInRegistrar>(pluginName);
    }
    return registrar.get();
}

// Replaces any earlier callback. drawFrame runs it at most once.
void Engine::setNextFrameCallback(std::function<void()> callback) {
    standInRecord("next-frame-callback");
    next_frame_ = std::move(callback);
}

void Engine::reloadSystemFonts() {
    standInRecord("reload-fonts");
}

void Engine::drawFrame(HWND view) {
    // The knob is read on every frame. With "none", the host's top-level window is asked to close
    // instead of a frame being drawn.
    if (Environment("SOLVANE_ENGINE_FRAMES") == "none") {
        standInRecord("withheld " + DescribeHostWindow(view));
        PostMessageW(GetAncestor(view, GA_ROOT), WM_CLOSE, 0, 0);
        return;
    }
    InvalidateRect(view, nullptr, TRUE);
    standInRecord("frame " + DescribeHostWindow(view));
    // The callback is taken out and cleared before it runs. A moved-from std::function has an
    // unspecified state, so the explicit reset is needed. A callback that registers a new
    // next-frame callback keeps it, and no callback runs twice.
    std::function<void()> callback = std::move(next_frame_);
    next_frame_ = nullptr;
    if (callback) {
        callback();
    }
    standInRecord("after-frame " + DescribeHostWindow(view));
    // As when the window moves to a monitor of another scale: the system suggests a rectangle,
    // which the host applies; the view follows the new client area.
    RECT suggested{100, 50, 1100, 650};
    // The wParam carries 120 DPI on both axes, and the suggested rectangle is 1000 x 600 at (100,
    // 50). SendMessageW returns only after the host has handled it, so the "dpi-changed" line sees
    // the result.
    SendMessageW(GetAncestor(view, GA_ROOT), WM_DPICHANGED, MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&suggested));
    standInRecord("dpi-changed " + DescribeHostWindow(view));
    // Seen after the frame: a font change reaches the engine through the host's window.
    PostMessageW(GetAncestor(view, GA_ROOT), WM_FONTCHANGE, 0, 0);
}

// Any failure below returns early and leaves engine_ and view_ null. forceRedraw then does
// nothing, and the destructor frees only what exists.
ViewController::ViewController(int width, int height, const EngineProject& project) {
    standInRecord("create width=" + std::to_string(width) + " height=" + std::to_string(height) +
                  " folder=" + Hex(project.folder()));
    const std::vector<std::string>& arguments = project.entryPointArguments();
    std::string line = "arguments count=" + std::to_string(arguments.size());
    for (const std::string& argument : arguments) {
        // An empty argument is written as "-", because its hex would be empty and leave two spaces
        // in a row. For example, {"a", "", "z"} gives "arguments count=3 61 - 7a".
        line += " " + (argument.empty() ? std::string("-") : Hex(argument));
    }
    standInRecord(line);

    std::wstring folder = Wide(project.folder());
    // A relative folder is resolved against the executable's folder, not the working directory.
    // For example, "data" beside "C:\x\solvane.exe" loads "C:\x\data\app.so".
    if (IsRelative(folder)) {
        folder = ExecutableFolder() + folder;
    }
    const std::wstring appPath = folder + L"\\app.so";
    app_ = LoadLibraryW(appPath.c_str());
    if (!app_) {
        const DWORD error = GetLastError();
        // The failure is both recorded and written to standard error, where the user sees it.
        standInRecord("app-missing error=" + std::to_string(error));
        std::fprintf(stderr, "solvane: cannot load the application code %s (error %lu)\n",
                     Utf8(appPath).c_str(), static_cast<unsigned long>(error));
        std::fflush(stderr);
        return;
    }
    using EntryPoint = int (*)(int, const char* const*);
    auto entry =
        reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(app_, "solvane_app_main")));
    if (!entry) {
        standInRecord("app-missing entry");
        std::fprintf(stderr, "solvane: the application code has no entry point solvane_app_main\n");
        std::fflush(stderr);
        return;
    }

    RegisterViewClass();
    // The view starts as a message-only window (parent HWND_MESSAGE) with the requested size.
    HWND window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                  HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        standInRecord("view-failed error=" + std::to_string(GetLastError()));
        return;
    }
    engine_ = std::make_unique<Engine>();
    view_ = std::make_unique<EngineView>(window);
    // The Engine pointer is stored here for ViewProcedure. forceRedraw's draw message needs view_,
    // which exists only from the line above.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine_.get()));

    // What the engine writes goes to the process's standard output handle: the console it was
    // started from (once attached), or wherever its output was sent.
    static constexpr char kStarted[] = "solvane engine: started\r\n";
    DWORD written = 0;
    // The "- 1" drops the terminating NUL of the literal.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kStarted, sizeof(kStarted) - 1, &written, nullptr);

    // The pointers point into the project's argument strings, which stay alive for the entry call.
    // The call's return value is recorded as the result.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    standInRecord("app-main result=" +
                  std::to_string(entry(static_cast<int>(pointers.size()), pointers.data())));
}

// The view window is destroyed before the Engine is reset. Its pending messages are discarded with
// the window, so none can reach a freed Engine. The application library is freed last.
ViewController::~ViewController() {
    standInRecord("shutdown");
    if (view_ && view_->nativeWindow()) {
        DestroyWindow(view_->nativeWindow());
    }
    view_.reset();
    engine_.reset();
    if (app_) {
        FreeLibrary(app_);
    }
}

// Never handles a message itself: it always returns nullopt, so the host keeps its own handling.
// It only records the named messages.
std::optional<intptr_t> ViewController::handleTopLevelMessage(const TopLevelMessage& message) {
    if (const std::string name = MessageName(message.id); !name.empty()) {
        standInRecord("message name=" + name);
    }
    return std::nullopt;
}

// The draw is posted, not done here, so the frame is drawn later from the message loop.
void ViewController::forceRedraw() {
    standInRecord("force-redraw");
    if (view_ && view_->nativeWindow()) {
        PostMessageW(view_->nativeWindow(), kDrawFrameMessage, 0, 0);
    }
}

// shcore.dll is loaded at run time. If it, GetDpiForMonitor or the call is unavailable, or the
// call yields 0, the screen DC's horizontal DPI is used instead.
unsigned monitorDpi(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    unsigned dpi = 0;
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto get = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        // 0: the effective DPI.
        if (get && SUCCEEDED(get(monitor, 0, &x, &y))) {
            dpi = x;
        }
        FreeLibrary(shcore);
    }
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = static_cast<unsigned>(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    standInRecord("monitor-dpi value=" + std::to_string(dpi));
    return dpi;
}

void resyncOutputStreams() {
    standInRecord("resync-output");
    // The default argument (true) puts the standard C++ streams back in step with C stdio.
    std::ios::sync_with_stdio();
}

} // namespace solvane::engine
