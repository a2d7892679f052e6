#include "qt_window_system.h"

#include "command_line.h"
#include "light_theme.h"

#include "network/http_request.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace solvane::host {

// The top-level window. Every event goes to the window's sink as a message first; the sink's
// default handling hands it back to QWidget.
class HostWidget : public QWidget {
public:
    WindowMessageSink* sink = nullptr;
    int dispatchDepth = 0;
    unsigned dpi = 0;

    bool BaseEvent(QEvent* event) { return QWidget::event(event); }

    LResult Deliver(WindowMessage message) {
        ++dispatchDepth;
        const LResult result = sink->HandleWindowMessage(this, message);
        --dispatchDepth;
        return result;
    }

protected:
    bool event(QEvent* event) override {
        if (!sink) {
            return QWidget::event(event);
        }
        WindowMessage message;
        message.kind = KindOf(event->type());
        message.nativeId = static_cast<std::uint32_t>(event->type());
        message.native = event;
        const LResult result = Deliver(message);
        if (event->type() == QEvent::Close) {
            // Whether the window goes away is the host's decision (default handling destroys it),
            // never Qt's own close.
            event->ignore();
            return true;
        }
        return result != 0;
    }

private:
    static MessageKind KindOf(QEvent::Type type) {
        switch (type) {
        case QEvent::Close:
            return MessageKind::Close;
        case QEvent::Resize:
            return MessageKind::Size;
        case QEvent::WindowActivate:
            return MessageKind::Activate;
        case QEvent::ApplicationFontChange:
            return MessageKind::FontChange;
        default:
            return MessageKind::Other;
        }
    }
};

namespace {

HostWidget* AsHost(WindowHandle window) {
    return static_cast<HostWidget*>(window);
}
QWidget* AsWidget(WindowHandle window) {
    return static_cast<QWidget*>(window);
}

// The monitor's DPI as Windows reports it: device pixels per inch, 96 at 100 %. Qt scales every
// widget by DPI/96 itself and reports 96 as the logical DPI, so the device DPI is that times the
// device pixel ratio.
unsigned ScreenDpi(const QScreen* screen) {
    return screen
               ? static_cast<unsigned>(std::lround(screen->logicalDotsPerInch() * screen->devicePixelRatio()))
               : 96u;
}

// The host speaks device pixels, as Win32 does; Qt's widget geometry is in logical pixels.
qreal RatioOf(const QWidget* widget) {
    return widget->devicePixelRatioF();
}

QRect ToLogical(const Rect& device, qreal ratio) {
    return QRect(qRound(device.left / ratio), qRound(device.top / ratio), qRound(device.width() / ratio),
                 qRound(device.height() / ratio));
}

// Places a top-level window on exactly these device pixels. A logical position such as 9.6 (12
// device pixels at 120 DPI) has no integer form in Qt's geometry, so the X window is configured
// directly; Qt takes the result over from the configure notification.
void SetNativeGeometry(QWidget* window, const Rect& device) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    const std::uint32_t values[] = {static_cast<std::uint32_t>(device.left),
                                    static_cast<std::uint32_t>(device.top),
                                    static_cast<std::uint32_t>(std::max(1, device.width())),
                                    static_cast<std::uint32_t>(std::max(1, device.height()))};
    xcb_configure_window(x11->connection(), static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(x11->connection());
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The program's requests are held from its start (network::holdRequests in main) until its
// window is on screen: loading the network module and connecting would otherwise delay the first
// frame. The first exposure of the shown window releases them once its drawing is done; should no
// exposure come (a window shown minimised), they go a second after the window was shown.
class ReleaseRequestsWhenExposed : public QObject {
public:
    explicit ReleaseRequestsWhenExposed(QWindow* window)
        : QObject(window) {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { release(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            QTimer::singleShot(0, this, [this] { release(); });
        }
        return false;
    }

private:
    void release() {
        network::releaseHeldRequests();
        deleteLater();
    }
};

} // namespace

QtWindowSystem::QtWindowSystem(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        raw_arguments_.emplace_back(argv[i] ? argv[i] : "");
    }
    program_name_ = raw_arguments_.empty() ? std::string("solvane") : raw_arguments_.front();
    qt_argv_[0] = program_name_.data();
    // One mechanism maps logical pixels to device pixels for every widget, image and font: Qt's
    // own scaling by the monitor's DPI/96, unrounded (1.25 at 120 DPI, 1.5 at 144).
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    application_ = std::make_unique<QApplication>(qt_argc_, qt_argv_);
    // Only the main window's destruction ends the program, through the quit it posts.
    QApplication::setQuitOnLastWindowClosed(false);
    // The event loop's first turn sets up the accessibility bridge, which connects to the
    // session bus and waits for it: on the main thread, before the first frame, which has to
    // wait for that turn. Connecting here, on a thread of its own while the application code
    // loads, leaves the bridge an open connection. Only for a bus the session names: one that
    // would have to be launched is left to Qt, as before.
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        session_bus_warmup_ = std::thread([] { QDBusConnection::sessionBus(); });
    }
}

QtWindowSystem::~QtWindowSystem() {
    if (session_bus_warmup_.joinable()) {
        session_bus_warmup_.join();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QSet<HostWidget*> left = windows_;
    for (HostWidget* window : left) {
        DestroyWindow(window);
    }
    theme_watcher_.reset();
    // Work still running on Qt's global pool (Qt's own: pieces of a paint, a picture's
    // conversion) ends while the application object exists: the application's destructor waits
    // for that pool only after QCoreApplication::instance() has become null, which such work may
    // still ask for. The application code's own work pool was waited for when the loop ended.
    QThreadPool::globalInstance()->waitForDone();
    application_.reset();
}

// A program on Linux always inherits its parent's terminal, if it has one.
bool QtWindowSystem::AttachParentConsole() {
    return true;
}

bool QtWindowSystem::IsDebuggerPresent() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:")) {
            return line.mid(10).trimmed() != "0";
        }
    }
    return false;
}

bool QtWindowSystem::AllocateConsole() {
    return false;
}

void QtWindowSystem::RedirectStandardStreamsToConsole() {}

// There is no apartment model to enter on Linux.
void QtWindowSystem::EnterApartment() {}
void QtWindowSystem::LeaveApartment() {}

std::optional<std::vector<std::u16string>> QtWindowSystem::CommandLineArguments() {
    std::vector<std::u16string> arguments;
    arguments.reserve(raw_arguments_.size());
    for (const std::string& raw : raw_arguments_) {
        arguments.push_back(DecodeArgument(raw));
    }
    return arguments;
}

// X11 has no window classes to register; the class name lives on only as the window's role.
bool QtWindowSystem::RegisterWindowClass(const WindowClassDescription&) {
    return true;
}
void QtWindowSystem::UnregisterWindowClass(std::u16string_view) {}

MonitorHandle QtWindowSystem::MonitorFromPoint(Point point) {
    const QPoint at(point.x, point.y);
    if (QScreen* screen = QGuiApplication::screenAt(at)) {
        return screen;
    }
    QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const qint64 dx = std::max<qint64>({area.left() - at.x(), 0, at.x() - area.right()});
        const qint64 dy = std::max<qint64>({area.top() - at.y(), 0, at.y() - area.bottom()});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

WindowHandle QtWindowSystem::CreateHiddenWindow(std::u16string_view className, std::u16string_view title,
                                                Rect frame, WindowMessageSink* sink) {
    auto* window = new HostWidget();
    window->setObjectName(QString::fromStdU16String(std::u16string(className)));
    window->setWindowTitle(QString::fromStdU16String(std::u16string(title)));
    const auto* nearest = static_cast<QScreen*>(MonitorFromPoint(Point{frame.left, frame.top}));
    window->setGeometry(ToLogical(frame, nearest ? nearest->devicePixelRatio() : 1.0));
    windows_.insert(window);
    window->sink = sink;
    sink->OnNonClientCreate(window);

    // The native window exists from here on, unmapped, so its properties can be set before the
    // first frame reveals it.
    window->winId();
    SetNativeGeometry(window, frame);
    QWindow* native = window->windowHandle();
    window->dpi = ScreenDpi(native ? native->screen() : nullptr);
    if (native) {
        QObject::connect(native, &QWindow::screenChanged, window, [window](QScreen* screen) {
            const unsigned dpi = ScreenDpi(screen);
            if (!window->sink || dpi == window->dpi || window->dpi == 0) {
                window->dpi = dpi;
                return;
            }
            // As Windows suggests on a DPI change, in device pixels: same top-left corner, size
            // scaled by new/old.
            const QRect geometry = window->geometry();
            const double factor = static_cast<double>(dpi) / window->dpi;
            const double oldRatio = window->dpi / 96.0;
            const std::int32_t left = qRound(geometry.left() * RatioOf(window));
            const std::int32_t top = qRound(geometry.top() * RatioOf(window));
            WindowMessage message;
            message.kind = MessageKind::DpiChanged;
            message.suggested = Rect{
                left, top, left + static_cast<std::int32_t>(qRound(geometry.width() * oldRatio) * factor),
                top + static_cast<std::int32_t>(qRound(geometry.height() * oldRatio) * factor)};
            window->dpi = dpi;
            window->Deliver(message);
        });
    }
    WatchTheme();
    return window;
}

void QtWindowSystem::DestroyWindow(WindowHandle handle) {
    HostWidget* window = AsHost(handle);
    if (!windows_.contains(window)) {
        return;
    }
    windows_.remove(window);
    if (window->sink) {
        WindowMessage message;
        message.kind = MessageKind::Destroy;
        window->Deliver(message);
        window->sink = nullptr;
    }
    window->hide();
    // Inside the window's own event handling the object must outlive the handler.
    if (window->dispatchDepth > 0) {
        window->deleteLater();
    } else {
        delete window;
    }
}

bool QtWindowSystem::ShowWindow(WindowHandle window) {
    QWidget* widget = AsWidget(window);
    const bool wasVisible = widget->isVisible();
    widget->showNormal();
    if (!wasVisible && widget->windowHandle() != nullptr) {
        new ReleaseRequestsWhenExposed(widget->windowHandle());
    }
    return wasVisible;
}

Rect QtWindowSystem::ClientRect(WindowHandle window) {
    const QWidget* widget = AsWidget(window);
    const qreal ratio = RatioOf(widget);
    return Rect{0, 0, qRound(widget->width() * ratio), qRound(widget->height() * ratio)};
}

void QtWindowSystem::SetWindowRect(WindowHandle window, Rect frame) {
    QWidget* widget = AsWidget(window);
    widget->setGeometry(ToLogical(frame, RatioOf(widget)));
    SetNativeGeometry(widget, frame);
}

void QtWindowSystem::SetChildParent(WindowHandle child, WindowHandle parent) {
    QWidget* widget = AsWidget(child);
    widget->setParent(AsWidget(parent));
    // A re-parented widget is hidden; as a child it becomes visible together with its parent.
    widget->show();
}

void QtWindowSystem::MoveChild(WindowHandle child, Rect area) {
    QWidget* widget = AsWidget(child);
    widget->setGeometry(ToLogical(area, RatioOf(widget)));
}

void QtWindowSystem::FocusWindow(WindowHandle window) {
    AsWidget(window)->setFocus(Qt::OtherFocusReason);
}

LResult QtWindowSystem::DefaultHandling(WindowHandle window, const WindowMessage& message) {
    if (message.kind == MessageKind::Close) {
        DestroyWindow(window);
        return 0;
    }
    if (message.native && windows_.contains(AsHost(window))) {
        return AsHost(window)->BaseEvent(static_cast<QEvent*>(message.native)) ? 1 : 0;
    }
    return 0;
}

std::optional<std::uint32_t> QtWindowSystem::ReadLightThemeValue() {
    return ReadLightThemeFile(LightThemeFilePath());
}

void QtWindowSystem::SetDarkTitleBar(WindowHandle window, bool dark) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t variant = InternAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = InternAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) {
        return;
    }
    const char* value = dark ? "dark" : "light";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(AsWidget(window)->winId()), variant, utf8, 8,
                        static_cast<std::uint32_t>(std::strlen(value)), value);
    xcb_flush(connection);
}

void QtWindowSystem::PostQuit(int exitCode) {
    QMetaObject::invokeMethod(
        application_.get(), [exitCode]() { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void QtWindowSystem::RunMessageLoop() {
    QApplication::exec();
}

// The Linux counterpart of the colourisation message: the light-theme file changed.
void QtWindowSystem::WatchTheme() {
    if (theme_watcher_) {
        return;
    }
    theme_watcher_ = std::make_unique<QFileSystemWatcher>();
    const QString file = LightThemeFilePath();
    auto rewatch = [this, file]() {
        const QFileInfo info(file);
        for (const QString& path :
             {file, info.absolutePath(), info.dir().absolutePath() + QStringLiteral("/..")}) {
            const QString clean = QDir::cleanPath(path);
            if (QFileInfo::exists(clean) && !theme_watcher_->files().contains(clean) &&
                !theme_watcher_->directories().contains(clean)) {
                theme_watcher_->addPath(clean);
            }
        }
    };
    rewatch();
    auto changed = [this, rewatch](const QString&) {
        rewatch();
        DeliverToAll(MessageKind::ColorizationChanged);
    };
    QObject::connect(theme_watcher_.get(), &QFileSystemWatcher::fileChanged, application_.get(), changed);
    QObject::connect(theme_watcher_.get(), &QFileSystemWatcher::directoryChanged, application_.get(),
                     changed);
}

void QtWindowSystem::DeliverToAll(MessageKind kind) {
    const QSet<HostWidget*> windows = windows_;
    for (HostWidget* window : windows) {
        if (windows_.contains(window) && window->sink) {
            WindowMessage message;
            message.kind = kind;
            window->Deliver(message);
        }
    }
}

} // namespace solvane::host
