/*
 * Creates the widget that holds the engine's UI and the controller that starts the engine on it.
 * It also provides two helpers that pick a screen and read its DPI. The controller owns the engine
 * outright. It tracks the view through a QPointer, so a view destroyed by a parent window reads as
 * null afterwards.
 */
#include "engine/view_controller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <limits>

namespace solvane::engine {

EngineView::EngineView() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QWidget* EngineView::rootWidget() const {
    return layout()->count() > 0 ? layout()->itemAt(0)->widget() : nullptr;
}

// A different previous root is removed and deleted before the new one is added. Passing the
// current root changes nothing, and passing null only drops the old root.
void EngineView::setRootWidget(QWidget* root) {
    if (QWidget* old = rootWidget(); old != nullptr && old != root) {
        layout()->removeWidget(old);
        delete old;
    }
    if (root != nullptr && root != rootWidget()) {
        layout()->addWidget(root);
    }
}

ViewController::ViewController(int width, int height, const EngineProject& project) {
    view_ = new EngineView();
    // The size comes in device pixels; Qt sizes widgets in logical pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Example: 1920×1080 device pixels at ratio 1.5 give a 1280×720 widget.
    view_->resize(qRound(width / ratio), qRound(height / ratio));
    std::string error;
    engine_ = Engine::start(project, view_.data(), error);
    if (!engine_) {
        std::fprintf(stderr, "solvane: %s\n", error.c_str());
        std::fflush(stderr);
        // The QPointer clears itself when the view is destroyed, which is how view() turns null
        // after a failed start.
        delete view_.data();
    }
}

ViewController::~ViewController() {
    // The engine is reset before the view goes, since it was started with a pointer to that view.
    engine_.reset();
    delete view_.data();
}

std::optional<intptr_t> ViewController::handleTopLevelMessage(const TopLevelMessage& message) {
    return engine_ ? engine_->handleTopLevelMessage(message) : std::nullopt;
}

void ViewController::forceRedraw() {
    if (view_) {
        view_->update();
    }
    if (engine_) {
        engine_->scheduleFrame();
    }
}

QScreen* screenNearest(const QPoint& point) {
    if (QScreen* screen = QGuiApplication::screenAt(point)) {
        return screen;
    }
    // Starting from the primary screen means the result is null only when no screen exists at all.
    QScreen* nearest = QGuiApplication::primaryScreen();
    long best = std::numeric_limits<long>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        // Per-axis distance from the point to the screen rectangle, zero inside it. For example, a
        // screen spanning x 0..1919 and a point at x = 2000 give dx = 81.
        const long dx = std::max({g.left() - point.x(), 0, point.x() - g.right()});
        const long dy = std::max({g.top() - point.y(), 0, point.y() - g.bottom()});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

unsigned monitorDpi(QScreen* screen) {
    if (screen == nullptr) {
        return 96;
    }
    // Qt scales by DPI/96 and then reports 96 logical DPI; the monitor's own DPI is both together.
    return static_cast<unsigned>(std::lround(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
}

} // namespace solvane::engine
