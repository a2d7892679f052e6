/*
 * Implements the host's window system on Win32. Handles are HWNDs and HMONITORs cast from the
 * host's opaque types, and UTF-16 text is copied into wide strings. A window is created with its
 * message sink as the creation parameter. The window procedure stores the sink in the window's
 * user data on WM_NCCREATE, then translates each later message into a WindowMessage for the sink.
 * DefaultHandling hands a message back to DefWindowProcW with its native id and parameters
 * unchanged. RunMessageLoop pumps messages until PostQuit's WM_QUIT ends it.
 */
#include "win32_window_system.h"

#include <windows.h>

#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace solvane::host {

// The wide copies in Wide and the pointer casts between wchar_t and char16_t both rely on the two
// types having the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

namespace {

// Attribute 20: the immersive dark mode of the title bar (DWMWA_USE_IMMERSIVE_DARK_MODE).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// The view is copied into the caller's storage because a view need not end with a zero. The
// returned pointer is valid only while the storage lives and is not assigned again.
const wchar_t* Wide(std::u16string_view text, std::wstring& storage) {
    storage.assign(text.begin(), text.end());
    return storage.c_str();
}

HWND AsHwnd(WindowHandle window) {
    return static_cast<HWND>(window);
}

// The function is looked up at run time, so the program still starts where user32 lacks
// EnableNonClientDpiScaling. When present, it makes the title bar and borders scale with the
// monitor's DPI; it is called from WM_NCCREATE.
void EnableFullDpiSupportIfAvailable(HWND hwnd) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(hwnd);
    }
    FreeLibrary(user32);
}

// The native id and both parameters are kept in every message so DefaultHandling can pass it on
// unchanged. Messages not listed here become Other.
WindowMessage Translate(UINT message, WPARAM wparam, LPARAM lparam) {
    WindowMessage out;
    out.nativeId = message;
    out.wparam = wparam;
    out.lparam = lparam;
    switch (message) {
    case WM_DESTROY:
        out.kind = MessageKind::Destroy;
        break;
    case WM_DPICHANGED: {
        out.kind = MessageKind::DpiChanged;
        // For WM_DPICHANGED, lParam points to the window rectangle Windows suggests for the new
        // DPI. Rect takes it as left, top, right, bottom.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        out.suggested = Rect{suggested->left, suggested->top, suggested->right, suggested->bottom};
        break;
    }
    case WM_SIZE:
        out.kind = MessageKind::Size;
        break;
    case WM_ACTIVATE:
        out.kind = MessageKind::Activate;
        break;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        out.kind = MessageKind::ColorizationChanged;
        break;
    case WM_FONTCHANGE:
        out.kind = MessageKind::FontChange;
        break;
    case WM_CLOSE:
        out.kind = MessageKind::Close;
        break;
    default:
        out.kind = MessageKind::Other;
        break;
    }
    return out;
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // On WM_NCCREATE the user data is still empty, so the sink is taken from the creation
    // parameters passed by CreateHiddenWindow. It is stored there so every later message can find
    // it.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCT*>(lparam);
        auto* sink = static_cast<WindowMessageSink*>(create->lpCreateParams);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(sink));
        EnableFullDpiSupportIfAvailable(hwnd);
        sink->OnNonClientCreate(hwnd);
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    // Messages that arrive before WM_NCCREATE find no sink and go straight to the default
    // procedure.
    if (auto* sink = reinterpret_cast<WindowMessageSink*>(GetWindowLongPtr(hwnd, GWLP_USERDATA))) {
        return sink->HandleWindowMessage(hwnd, Translate(message, wparam, lparam));
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace

bool Win32WindowSystem::AttachParentConsole() {
    return ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
}

bool Win32WindowSystem::IsDebuggerPresent() {
    return ::IsDebuggerPresent() != 0;
}

bool Win32WindowSystem::AllocateConsole() {
    return ::AllocConsole() != 0;
}

void Win32WindowSystem::RedirectStandardStreamsToConsole() {
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
}

void Win32WindowSystem::EnterApartment() {
    // The result is not checked: a failure leaves COM as it was, which the program can live with.
    (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void Win32WindowSystem::LeaveApartment() {
    ::CoUninitialize();
}

// Returns nullopt only when CommandLineToArgvW fails. The array is copied into owned strings
// before LocalFree releases it, and the first entry is the program as written on the command line.
std::optional<std::vector<std::u16string>> Win32WindowSystem::CommandLineArguments() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr) {
        return std::nullopt;
    }
    std::vector<std::u16string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    }
    ::LocalFree(argv);
    return arguments;
}

bool Win32WindowSystem::RegisterWindowClass(const WindowClassDescription& description) {
    // The name is kept in a static string so its pointer outlives this call; each new registration
    // overwrites it.
    static std::wstring className;
    WNDCLASSW windowClass{};
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = Wide(description.name, className);
    // With CS_HREDRAW and CS_VREDRAW the whole client area is repainted on any resize. With no
    // background brush, the system paints no background for the window.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The icon is loaded from the executable's own module by its resource id.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(description.iconResourceId));
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpfnWndProc = WindowProcedure;
    return ::RegisterClassW(&windowClass) != 0;
}

void Win32WindowSystem::UnregisterWindowClass(std::u16string_view name) {
    std::wstring storage;
    ::UnregisterClassW(Wide(name, storage), nullptr);
}

MonitorHandle Win32WindowSystem::MonitorFromPoint(Point point) {
    const POINT at{point.x, point.y};
    // MONITOR_DEFAULTTONEAREST gives the closest monitor even for a point that lies off every
    // screen.
    return ::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
}

// Without WS_VISIBLE the window starts hidden, and the frame is its outer rectangle. The sink is
// passed as lpParam and reaches WindowProcedure with WM_NCCREATE.
WindowHandle Win32WindowSystem::CreateHiddenWindow(std::u16string_view className, std::u16string_view title,
                                                   Rect frame, WindowMessageSink* sink) {
    std::wstring classStorage;
    std::wstring titleStorage;
    return ::CreateWindowExW(0, Wide(className, classStorage), Wide(title, titleStorage), WS_OVERLAPPEDWINDOW,
                             frame.left, frame.top, frame.width(), frame.height(), nullptr, nullptr,
                             GetModuleHandleW(nullptr), sink);
}

void Win32WindowSystem::DestroyWindow(WindowHandle window) {
    ::DestroyWindow(AsHwnd(window));
}

bool Win32WindowSystem::ShowWindow(WindowHandle window) {
    // ShowWindow reports whether the window was visible before the call, not whether the call
    // succeeded.
    return ::ShowWindow(AsHwnd(window), SW_SHOWNORMAL) != 0;
}

Rect Win32WindowSystem::ClientRect(WindowHandle window) {
    RECT rect{};
    ::GetClientRect(AsHwnd(window), &rect);
    // In client coordinates left and top are 0, so right and bottom are the client area's width
    // and height.
    return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

// SWP_NOZORDER keeps the stacking order and SWP_NOACTIVATE leaves activation where it is.
void Win32WindowSystem::SetWindowRect(WindowHandle window, Rect frame) {
    ::SetWindowPos(AsHwnd(window), nullptr, frame.left, frame.top, frame.width(), frame.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowSystem::SetChildParent(WindowHandle child, WindowHandle parent) {
    ::SetParent(AsHwnd(child), AsHwnd(parent));
}

// TRUE repaints the child after it has moved.
void Win32WindowSystem::MoveChild(WindowHandle child, Rect area) {
    ::MoveWindow(AsHwnd(child), area.left, area.top, area.width(), area.height(), TRUE);
}

void Win32WindowSystem::FocusWindow(WindowHandle window) {
    ::SetFocus(AsHwnd(window));
}

LResult Win32WindowSystem::DefaultHandling(WindowHandle window, const WindowMessage& message) {
    return ::DefWindowProcW(AsHwnd(window), message.nativeId, message.wparam, message.lparam);
}

// AppsUseLightTheme is 1 for light apps and 0 for dark. The result is nullopt when the value is
// missing or is not a DWORD.
std::optional<std::uint32_t> Win32WindowSystem::ReadLightThemeValue() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS result = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (result != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The HRESULT of DwmSetWindowAttribute is not checked.
void Win32WindowSystem::SetDarkTitleBar(WindowHandle window, bool dark) {
    BOOL enable = dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(AsHwnd(window), kDwmUseImmersiveDarkMode, &enable, sizeof(enable));
}

// Posts WM_QUIT to this thread's queue, which ends RunMessageLoop with exitCode in the message's
// wParam.
void Win32WindowSystem::PostQuit(int exitCode) {
    ::PostQuitMessage(exitCode);
}

void Win32WindowSystem::RunMessageLoop() {
    MSG message;
    // TranslateMessage turns key presses into character messages before DispatchMessageW sends
    // each message to its window's procedure.
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

} // namespace solvane::host
