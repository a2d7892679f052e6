#include "engine/engine.h"

#include "engine/app_context.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>
#include <iostream>

#include <algorithm>
#include <map>
#include <vector>

namespace solvane::engine {

namespace {

// Draws the widget tree once, off screen. Only the drawing matters, not the pixels, so it is
// drawn tile by tile into one small image: a full-size image would make the first frame pay
// for touching megabytes of fresh memory before the window may show.
void drawOffScreen(QWidget& view) {
    constexpr int kTilePixels = 256;
    const qreal ratio = view.devicePixelRatioF();
    const int tile = std::max(1, int(kTilePixels / ratio));
    QImage image(kTilePixels, kTilePixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent); // once: the tiles' pixels are thrown away, they only need defined values
    for (int y = 0; y < view.height(); y += tile) {
        for (int x = 0; x < view.width(); x += tile) {
            QPainter painter(&image);
            view.render(&painter, QPoint(), QRegion(x, y, tile, tile));
        }
    }
}

class Registrar : public PluginRegistrar {
public:
    Registrar(std::string name, Engine::Private& engine)
        : name_(std::move(name))
        , engine_(engine) {}
    const std::string& pluginName() const override { return name_; }
    BinaryMessenger& messenger() override;
    int addTopLevelMessageDelegate(TopLevelMessageDelegate delegate) override;
    void removeTopLevelMessageDelegate(int id) override;

private:
    std::string name_;
    Engine::Private& engine_;
};

} // namespace

struct Engine::Private final : AppContext {
    virtual ~Private() = default;
    InProcessMessenger link;
    std::vector<std::string> args;
    QPointer<EngineView> view;
    // Queued frame calls target this object, so they die with the engine.
    QObject frameContext;
    bool framePending = false;
    bool firstFrameDeferred = false;
    int frames = 0;
    std::function<void()> nextFrameCallback;
    std::map<std::string, std::unique_ptr<Registrar>> registrars;
    std::vector<std::pair<int, TopLevelMessageDelegate>> delegates;
    int nextDelegateId = 1;

    const std::vector<std::string>& arguments() const override { return args; }
    BinaryMessenger& messenger() override { return link.app(); }
    void setRootWidget(QWidget* root) override {
        if (view) {
            view->setRootWidget(root);
        }
        scheduleFrame();
    }
    void deferFirstFrame() override {
        if (frames == 0) {
            firstFrameDeferred = true;
        }
    }
    void allowFirstFrame() override {
        if (firstFrameDeferred) {
            firstFrameDeferred = false;
            scheduleFrame();
        }
    }

    void scheduleFrame() {
        if (framePending) {
            return;
        }
        framePending = true;
        QMetaObject::invokeMethod(
            &frameContext, [this] { drawFrame(); }, Qt::QueuedConnection);
    }

    void drawFrame() {
        framePending = false;
        if (firstFrameDeferred || !view || view->rootWidget() == nullptr) {
            return; // drawn once the root widget arrives or the application allows it
        }
        drawOffScreen(*view);
        ++frames;
        // Last: the callback may reveal the window, or even shut the engine down.
        if (auto callback = std::exchange(nextFrameCallback, nullptr)) {
            callback();
        }
    }
};

BinaryMessenger& Registrar::messenger() {
    return engine_.link.host();
}

int Registrar::addTopLevelMessageDelegate(TopLevelMessageDelegate delegate) {
    const int id = engine_.nextDelegateId++;
    engine_.delegates.emplace_back(id, std::move(delegate));
    return id;
}

void Registrar::removeTopLevelMessageDelegate(int id) {
    std::erase_if(engine_.delegates, [id](const auto& entry) { return entry.first == id; });
}

Engine::Engine(std::unique_ptr<Private> p)
    : d(std::move(p)) {}

Engine::~Engine() {
    // The application's widgets may still talk to plugins while they go, so they go first.
    if (d->view) {
        d->view->setRootWidget(nullptr);
    }
    if (&appMessenger() == &d->link.app()) {
        setAppMessenger(nullptr);
    }
    d->delegates.clear();
    d->registrars.clear();
}

BinaryMessenger& Engine::messenger() {
    return d->link.host();
}

PluginRegistrar* Engine::registrarForPlugin(const std::string& pluginName) {
    auto& slot = d->registrars[pluginName];
    if (!slot) {
        slot = std::make_unique<Registrar>(pluginName, *d);
    }
    return slot.get();
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    d->nextFrameCallback = std::move(callback);
    d->scheduleFrame();
}

void Engine::scheduleFrame() {
    d->scheduleFrame();
}

int Engine::framesDrawn() const {
    return d->frames;
}

void Engine::reloadSystemFonts() {
    if (d->view) {
        // Widgets re-resolve their fonts and lay themselves out again on a font change.
        QList<QWidget*> widgets = d->view->findChildren<QWidget*>();
        widgets.prepend(d->view.data());
        for (QWidget* widget : widgets) {
            QEvent event(QEvent::FontChange);
            QCoreApplication::sendEvent(widget, &event);
        }
        d->view->update();
    }
    MethodChannel(d->link.host(), kSystemChannel).invokeMethod("fontsChange");
}

std::optional<intptr_t> Engine::handleTopLevelMessage(const TopLevelMessage& message) {
    // A copy: a delegate may add or remove delegates while it runs.
    const auto delegates = d->delegates;
    for (const auto& [id, delegate] : delegates) {
        if (auto result = delegate(message)) {
            return result;
        }
    }
    return std::nullopt;
}

std::unique_ptr<Engine> Engine::start(const EngineProject& project, EngineView* view, std::string& error) {
    const std::string path = EngineProject::resolve(project.appLibraryPath());
    const std::string symbol =
        project.entryPoint().empty() ? std::string(kDefaultEntryPoint) : project.entryPoint();
    auto fail = [&](const std::string& reason) {
        error = "cannot start the application code " + path + ": " + reason;
        return nullptr;
    };
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        return fail("no such file");
    }
    // The library stays loaded for the rest of the process: its static objects and the types it
    // registered with Qt may outlive the engine.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        return fail(std::string("not loadable (") + (reason != nullptr ? reason : "unknown error") + ")");
    }
    auto entry = reinterpret_cast<AppEntryPoint>(dlsym(library, symbol.c_str()));
    if (entry == nullptr) {
        return fail("no entry point " + symbol);
    }

    auto p = std::make_unique<Private>();
    p->args = project.entryPointArguments();
    p->view = view;
    std::unique_ptr<Engine> engine(new Engine(std::move(p)));
    setAppMessenger(&engine->d->link.app());
    int status = 0;
    try {
        status = entry(engine->d.get());
    } catch (const std::exception& e) {
        return fail(std::string("the entry point failed: ") + e.what());
    } catch (...) {
        return fail("the entry point failed");
    }
    if (status != 0) {
        return fail("the entry point returned " + std::to_string(status));
    }
    return engine;
}

void resyncOutputStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::cerr.flush();
    std::ios::sync_with_stdio(true);
}

} // namespace solvane::engine
