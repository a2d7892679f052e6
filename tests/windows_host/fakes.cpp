/*
 * Stands in for the window system and the engine library so host code can run without either.
 * FakeWindowSystem logs most calls as short tags in `log`, keeps windows in a map keyed by handles
 * it invents, and delivers messages to each window's sink through Send, DestroyWindow and the
 * Close case of DefaultHandling. FakeEngine and FakeViewController write into the
 * FakeEngineLibrary they share, which also holds the answers tests arrange beforehand: `consumed`,
 * `dpi`, `withEngine` and `withView`. A test sets those answers and the flags on FakeWindowSystem,
 * runs host code, then compares the logs and recorded lists.
 */
#include "fakes.h"

namespace solvane::host::testing {

// Gives the text of the "default:" and "hook:" log tags; "?" covers a value outside the listed
// kinds.
const char* KindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Destroy:
        return "Destroy";
    case MessageKind::DpiChanged:
        return "DpiChanged";
    case MessageKind::Size:
        return "Size";
    case MessageKind::Activate:
        return "Activate";
    case MessageKind::ColorizationChanged:
        return "ColorizationChanged";
    case MessageKind::FontChange:
        return "FontChange";
    case MessageKind::Close:
        return "Close";
    case MessageKind::Other:
        return "Other";
    }
    return "?";
}

bool FakeWindowSystem::AttachParentConsole() {
    log.push_back("attachParentConsole");
    return parentConsole;
}

bool FakeWindowSystem::AllocateConsole() {
    log.push_back("allocConsole");
    return allocSucceeds;
}

bool FakeWindowSystem::RegisterWindowClass(const WindowClassDescription& description) {
    log.push_back("registerClass");
    registeredClasses.insert(description.name);
    return true;
}

void FakeWindowSystem::UnregisterWindowClass(std::u16string_view name) {
    log.push_back("unregisterClass");
    registeredClasses.erase(std::u16string(name));
}

MonitorHandle FakeWindowSystem::MonitorFromPoint(Point point) {
    monitorQueries.push_back(point);
    return kMonitor;
}

WindowHandle FakeWindowSystem::CreateHiddenWindow(std::u16string_view className, std::u16string_view title,
                                                  Rect frame, WindowMessageSink* sink) {
    log.push_back("create");
    // A failing create still logs "create" but makes no window entry and never calls the sink.
    if (createFails) {
        return nullptr;
    }
    // Handles are invented pointer values 0x10 apart, used only as map keys and never
    // dereferenced.
    auto handle = reinterpret_cast<WindowHandle>(next_handle_);
    next_handle_ += 0x10;
    windows[handle] = FakeWindow{std::u16string(className), std::u16string(title), frame, sink, false, {}};
    lastWindow = handle;
    // The sink hears of the window before the caller has the handle, so it must accept a handle it
    // has not seen yet.
    sink->OnNonClientCreate(handle);
    return handle;
}

void FakeWindowSystem::DestroyWindow(WindowHandle window) {
    log.push_back("destroy");
    auto it = windows.find(window);
    // An unknown or already destroyed handle still logs "destroy" but reaches no sink and is not
    // added to `destroyed`.
    if (it == windows.end()) {
        return;
    }
    WindowMessageSink* sink = it->second.sink;
    WindowMessage message;
    message.kind = MessageKind::Destroy;
    // The sink gets Destroy while the window is still in the map, so a Send from inside its
    // handler still finds it.
    sink->HandleWindowMessage(window, message);
    destroyed.push_back(window);
    windows.erase(window);
}

bool FakeWindowSystem::ShowWindow(WindowHandle window) {
    log.push_back("show");
    ++showCalls;
    // Returns the earlier visibility, so the first show of a window returns false; `at` throws
    // std::out_of_range for an unknown handle.
    bool wasVisible = windows.at(window).visible;
    windows.at(window).visible = true;
    return wasVisible;
}

Rect FakeWindowSystem::ClientRect(WindowHandle window) {
    const Rect& frame = windows.at(window).frame;
    // The client area is the whole frame moved to the origin: a 0,0,800,600 frame gives
    // 0,0,800,600, with no border taken off.
    return Rect{0, 0, frame.width(), frame.height()};
}

void FakeWindowSystem::SetWindowRect(WindowHandle window, Rect frame) {
    rectsSet.emplace_back(window, frame);
    windows.at(window).frame = frame;
}

void FakeWindowSystem::SetChildParent(WindowHandle child, WindowHandle parent) {
    log.push_back("setParent");
    parents.emplace_back(child, parent);
}

void FakeWindowSystem::MoveChild(WindowHandle child, Rect area) {
    childMoves.emplace_back(child, area);
}

LResult FakeWindowSystem::DefaultHandling(WindowHandle window, const WindowMessage& message) {
    log.push_back(std::string("default:") + KindName(message.kind));
    // Close destroys the window, so the log reads "default:Close" and then "destroy", and the sink
    // then receives Destroy.
    if (message.kind == MessageKind::Close) {
        DestroyWindow(window);
        return 0;
    }
    return defaultResult;
}

void FakeWindowSystem::SetDarkTitleBar(WindowHandle window, bool dark) {
    windows.at(window).darkTitleBar.push_back(dark);
}

void FakeWindowSystem::PostQuit(int exitCode) {
    log.push_back("postQuit:" + std::to_string(exitCode));
    // Only counted; it does not end RunMessageLoop or stop `loopScript`.
    ++quitCount;
}

void FakeWindowSystem::RunMessageLoop() {
    log.push_back("loop");
    ++loopRuns;
    // `loopScript` plays the messages a real loop would dispatch; it runs once per call, and the
    // loop returns when it does.
    if (loopScript) {
        loopScript();
    }
}

LResult FakeWindowSystem::Send(WindowHandle window, WindowMessage message) {
    // Not logged: the message goes straight to the sink, and its result comes back unchanged.
    return windows.at(window).sink->HandleWindowMessage(window, message);
}

void FakeEngine::ReloadSystemFonts() {
    library_.Log("reloadFonts");
}

void FakeEngine::SetNextFrameCallback(std::function<void()> callback) {
    library_.Log("setNextFrame");
    library_.nextFrame = std::move(callback);
}

engine::PluginRegistrar* FakeEngine::GetRegistrarForPlugin(const std::string& pluginName) {
    library_.registrarsAsked.push_back(pluginName);
    // Each request takes the next registrar in turn, counted per engine.
    return FakeEngineLibrary::RegistrarFor(registrars_given_++);
}

FakeViewController::FakeViewController(FakeEngineLibrary& library, bool withEngine, bool withView)
    : library_(library) {
    if (withEngine) {
        engine_ = std::make_unique<FakeEngine>(library);
    }
    if (withView) {
        view_ = std::make_unique<FakeView>();
    }
    // `controllersAlive` lets a test check that every controller it caused to be created was
    // destroyed.
    ++library_.controllersAlive;
}

FakeViewController::~FakeViewController() {
    library_.Log("controllerDestroyed");
    --library_.controllersAlive;
}

std::optional<LResult> FakeViewController::HandleTopLevelWindowProc(WindowHandle,
                                                                    const WindowMessage& message) {
    library_.Log(std::string("hook:") + KindName(message.kind));
    auto it = library_.consumed.find(message.kind);
    // A kind missing from `consumed` returns nullopt, meaning not handled; a kind present returns
    // its stored result.
    if (it == library_.consumed.end()) {
        return std::nullopt;
    }
    return it->second;
}

void FakeViewController::ForceRedraw() {
    library_.Log("forceRedraw");
}

std::unique_ptr<HostViewController> FakeEngineLibrary::CreateViewController(int width, int height,
                                                                            const EngineProject& project) {
    Log("createController");
    createdSize = std::make_pair(width, height);
    createdArguments = project.dart_entrypoint_arguments();
    return std::make_unique<FakeViewController>(*this, withEngine, withView);
}

unsigned FakeEngineLibrary::GetDpiForMonitor(MonitorHandle monitor) {
    dpiQueries.push_back(monitor);
    // Every monitor gets the same `dpi`; the monitors asked about are kept in order.
    return dpi;
}

} // namespace solvane::host::testing
