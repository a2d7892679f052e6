#include "my_app.h"

#include "auth/auth_util.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/nav/nav.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <stdexcept>

using namespace std::chrono_literals;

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
    setAutoFillBackground(true); // in the theme's page background, from the application palette
    // The bundled fonts are registered when the spinner gives way to the first page, before the
    // router (connected later, so called after this) makes that page.
    connect(notifier_, &AppStateNotifier::changed, this, [this] {
        if (!notifier_->loading()) {
            FlutterFlowTheme::registerBundledFonts();
        }
    });
    initState();
}

MyAppState::~MyAppState() {
    mounted_ = false;
    QObject::disconnect(userDocumentSubscription_);
    QObject::disconnect(jwtSubscription_);
}

void MyAppState::initState() {
    // Before the first page is made, so it starts in them.
    solvane::applyLanguage(effectiveLocale());
    solvane::applyBrightness(effectiveBrightness());
    if (!notifier_->loading()) {
        FlutterFlowTheme::registerBundledFonts(); // no spinner to wait behind
    }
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
    return solvane::systemBrightness();
}

void MyAppState::setLocale(const QString& language) {
    if (mounted_) {
        locale_ = createLocale(language);
        solvane::applyLanguage(effectiveLocale());
    }
    FFLocalizations::storeLocale(language);
}

void MyAppState::setThemeMode(ThemeMode mode) {
    if (!mounted_) {
        return;
    }
    themeMode_ = mode;
    FlutterFlowTheme::saveThemeMode(mode);
    solvane::applyBrightness(effectiveBrightness());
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
