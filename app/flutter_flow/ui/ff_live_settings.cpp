#include "flutter_flow/ui/ff_live_settings.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace solvane {

namespace {

// Runs a step for one widget when the given event reaches it; a child of the widget, so it
// goes with it.
class LiveStep : public QObject {
public:
    LiveStep(QWidget* widget, QEvent::Type type, std::function<void()> step)
        : QObject(widget)
        , type_(type)
        , step_(std::move(step)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == type_) {
            step_();
        }
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> step_;
};

// The application palette before applyBrightness set the first one of its own.
std::optional<QPalette>& platformPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

} // namespace

Brightness systemBrightness() {
    const QPalette palette =
        platformPalette() ? *platformPalette() : (qApp ? QGuiApplication::palette() : QPalette());
    return palette.color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

QEvent::Type themeChangeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void applyLanguage(const FFLocale& locale) {
    FFLocalizations::setCurrentLocale(locale);
    if (!qApp) {
        return;
    }
    // Arabic mirrors the whole window: layouts, start/end margins and everything painted
    // relative to the layout direction.
    QApplication::setLayoutDirection(QLocale(locale.languageCode).textDirection());
    // QWidget passes LanguageChange on to its children itself, so each tree gets it once.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

QPalette paletteFor(const FlutterFlowTheme& theme) {
    QPalette palette;
    const QColor text = theme.primaryText();
    const QColor muted = theme.secondaryText();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, theme.primaryBackground());
        palette.setColor(group, QPalette::Base, theme.secondaryBackground());
        palette.setColor(group, QPalette::AlternateBase, theme.primaryBackground());
        palette.setColor(group, QPalette::Button, theme.secondaryBackground());
        palette.setColor(group, QPalette::ToolTipBase, theme.secondaryBackground());
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::WindowText, group == QPalette::Disabled ? muted : text);
        palette.setColor(group, QPalette::Text, group == QPalette::Disabled ? muted : text);
        palette.setColor(group, QPalette::ButtonText, group == QPalette::Disabled ? muted : text);
        palette.setColor(group, QPalette::PlaceholderText, muted);
        palette.setColor(group, QPalette::BrightText, theme.onError());
        palette.setColor(group, QPalette::Highlight, theme.primary());
        palette.setColor(group, QPalette::HighlightedText, theme.onPrimary());
        palette.setColor(group, QPalette::Link, theme.info());
        palette.setColor(group, QPalette::LinkVisited, theme.info());
        palette.setColor(group, QPalette::Light, theme.secondaryBackground().lighter(120));
        palette.setColor(group, QPalette::Midlight, theme.secondaryBackground().lighter(110));
        palette.setColor(group, QPalette::Mid, theme.accent3());
        palette.setColor(group, QPalette::Dark, theme.accent3().darker(130));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 110));
    }
    return palette;
}

void applyBrightness(Brightness brightness) {
    FlutterFlowTheme::setAmbientBrightness(brightness);
    if (!qApp) {
        return;
    }
    if (!platformPalette()) {
        platformPalette() = QGuiApplication::palette();
    }
    QApplication::setPalette(paletteFor(*FlutterFlowTheme::of(brightness)));
    // Qt passes the new palette on to widgets only through the native windows of a running
    // event loop; a window not shown yet (the root view while the start-up builds it) or one
    // driven without exec() would keep the old one. Each window takes it (and hands it down)
    // here; a second delivery changes nothing.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent change(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(window, &change);
    }
    // Custom events are not passed on to children, so every widget gets its own.
    const QWidgetList widgets = QApplication::allWidgets();
    QList<QPointer<QWidget>> alive;
    alive.reserve(widgets.size());
    for (QWidget* widget : widgets) {
        alive.append(widget);
    }
    for (const QPointer<QWidget>& widget : alive) {
        if (widget) { // a step may have deleted widgets further down the list
            QEvent change(themeChangeEventType());
            QCoreApplication::sendEvent(widget, &change);
        }
    }
    // Every window is painted again, once, as a whole.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->update();
    }
}

void onLanguageChange(QWidget* widget, std::function<void()> step) {
    step();
    new LiveStep(widget, QEvent::LanguageChange, std::move(step));
}

void onThemeChange(QWidget* widget, std::function<void()> step) {
    step();
    new LiveStep(widget, themeChangeEventType(), std::move(step));
}

} // namespace solvane
