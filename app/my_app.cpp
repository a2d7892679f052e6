#include "my_app.h"

#include "auth/auth_util.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/ui/nav/nav.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

Brightness systemBrightness() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

} // namespace

MyAppState::MyAppState(AppStateNotifier* notifier, QWidget* parent)
    : QWidget(parent)
    , locale_(FFLocalizations::getStoredLocale())
    , themeMode_(FlutterFlowTheme::themeMode())
    , notifier_(notifier ? notifier : &AppStateNotifier::instance()) {
    setObjectName(QStringLiteral("solvane"));
    setWindowTitle(QStringLiteral("solvane"));
    // Keeps the user-document stream running from the start, so cachedUserRecord follows
    // whoever is signed in.
    userDocumentSubscription_ = authenticatedUserStream().subscribe(this, [] {});
    initState();
}

MyAppState::~MyAppState() {
    mounted_ = false;
    QObject::disconnect(userDocumentSubscription_);
    QObject::disconnect(jwtSubscription_);
}

void MyAppState::initState() {
    applyLocaleAndTheme(); // before the first page is made, so it starts in them
    router_ = createRouter(*notifier_, this);
    AppStateNotifier* notifier = notifier_;
    userStream_ =
        solvaneFirebaseUserStream([notifier](const SolvaneFirebaseUser& user) { notifier->update(user); });
    jwtSubscription_ = jwtTokenStream().subscribe(this, [] {});
    notifier_->stopShowingSplashImageAfter(1000ms);
    notices_ = new NoticeOverlay(this); // over the pages and their dialogs
}

FFLocale MyAppState::effectiveLocale() const {
    if (locale_ && isSupportedLocale(*locale_)) {
        return *locale_;
    }
    return FFLocalizations::startLocale();
}

Brightness MyAppState::effectiveBrightness() const {
    switch (themeMode_) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    return systemBrightness();
}

void MyAppState::setLocale(const QString& language) {
    if (mounted_) {
        locale_ = createLocale(language);
        applyLocaleAndTheme();
    }
    FFLocalizations::storeLocale(language);
}

void MyAppState::setThemeMode(ThemeMode mode) {
    if (!mounted_) {
        return;
    }
    themeMode_ = mode;
    FlutterFlowTheme::saveThemeMode(mode);
    applyLocaleAndTheme();
}

void MyAppState::applyLocaleAndTheme() {
    const FFLocale locale = effectiveLocale();
    FFLocalizations::setCurrentLocale(locale);
    const Brightness brightness = effectiveBrightness();
    FlutterFlowTheme::setAmbientBrightness(brightness);

    const Qt::LayoutDirection direction =
        locale.languageCode == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    QGuiApplication::setLayoutDirection(direction);
    setLayoutDirection(direction);

    const auto theme = FlutterFlowTheme::of(brightness);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme->primaryBackground());
    palette.setColor(QPalette::WindowText, theme->primaryText());
    palette.setColor(QPalette::Base, theme->secondaryBackground());
    palette.setColor(QPalette::Text, theme->primaryText());
    palette.setColor(QPalette::ButtonText, theme->primaryText());
    palette.setColor(QPalette::Highlight, theme->primary());
    setPalette(palette);
    setAutoFillBackground(true);

    // A new palette reaches every page as a palette change; the language goes out as a
    // language change, as a translator switch would.
    if (locale != shownLocale_) {
        shownLocale_ = locale;
        QList<QPointer<QWidget>> views;
        for (QWidget* child : findChildren<QWidget*>()) {
            views << QPointer<QWidget>(child);
        }
        for (const QPointer<QWidget>& view : views) {
            if (view) {
                QEvent change(QEvent::LanguageChange);
                QCoreApplication::sendEvent(view, &change);
            }
        }
    }
}

void MyAppState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (router_) {
        router_->setGeometry(rect());
    }
    if (notices_ && notices_->isVisible()) {
        notices_->raise();
    }
}

MyAppState& MyApp::of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* state = qobject_cast<const MyAppState*>(w)) {
            return *const_cast<MyAppState*>(state);
        }
    }
    throw std::logic_error("MyApp.of() called without an enclosing MyApp");
}

void setAppLanguage(const QWidget* context, const QString& language) {
    MyApp::of(context).setLocale(language);
}

void setDarkModeSetting(const QWidget* context, ThemeMode mode) {
    MyApp::of(context).setThemeMode(mode);
}
