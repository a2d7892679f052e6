#pragma once
// The application's start-up and its root view. The engine calls solvane_app_main (exported
// from data/app.so); it prepares the shared services in a fixed order and then shows MyApp,
// which owns the router, follows the sign-in state and holds the language and theme mode.

#include "engine/app_context.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppStateNotifier;
class FFRouter;
class NoticeOverlay;
class SolvaneFirebaseUserStream;

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(solvane::engine::AppContext* context);

// The start-up steps, in order; the root view is handed to the engine at the end. A failed
// step is logged as "Start-up failed: <error>" and ends the process with status 1: the window
// stays hidden until the first frame, so a start that never reaches it would otherwise leave
// an invisible process behind.
QCoro::Task<> appMain(solvane::engine::AppContext* context);

// The root view's state: the language and theme mode in use, the router and the sign-in
// subscriptions. It fills the engine's view; the passing notices are drawn over it.
class MyAppState : public QWidget {
    Q_OBJECT
public:
    // `notifier` defaults to the application's (tests give their own).
    explicit MyAppState(AppStateNotifier* notifier = nullptr, QWidget* parent = nullptr);
    ~MyAppState() override;

    // The language: shown at once while the view is mounted, stored in any case.
    void setLocale(const QString& language);
    // The theme mode: shown and stored while the view is mounted; otherwise nothing happens.
    void setThemeMode(ThemeMode mode);

    // None: the system's choice among the supported languages.
    const std::optional<FFLocale>& locale() const { return locale_; }
    ThemeMode themeMode() const { return themeMode_; }
    // The locale and brightness the pages are drawn in now.
    FFLocale effectiveLocale() const;
    Brightness effectiveBrightness() const;

    AppStateNotifier& notifier() const { return *notifier_; }
    FFRouter* router() const { return router_; }
    NoticeOverlay* notices() const { return notices_; }
    bool mounted() const { return mounted_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initState();
    // Applies language and theme to the process and redraws every page.
    void applyLocaleAndTheme();

    std::optional<FFLocale> locale_;
    std::optional<FFLocale> shownLocale_; // the language the pages were last told about
    ThemeMode themeMode_ = ThemeMode::system;
    AppStateNotifier* notifier_ = nullptr;
    FFRouter* router_ = nullptr;
    NoticeOverlay* notices_ = nullptr;
    QMetaObject::Connection userDocumentSubscription_;
    QMetaObject::Connection jwtSubscription_;
    std::unique_ptr<SolvaneFirebaseUserStream> userStream_;
    bool mounted_ = true;
};

class MyApp {
public:
    // The root state around `context`; throws std::logic_error when there is none.
    static MyAppState& of(const QWidget* context);
};

// Language and theme switches for the screens ("en"/"ar"; light, dark or system).
void setAppLanguage(const QWidget* context, const QString& language);
void setDarkModeSetting(const QWidget* context, ThemeMode mode);

namespace solvane::app_testing {
// Replaces the process exit of a failed start-up (status given).
void setStartFailureExit(std::function<void(int)> exit);
} // namespace solvane::app_testing
