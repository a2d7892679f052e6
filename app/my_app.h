#pragma once
// The root view: it owns the router, follows the sign-in state, and holds the two choices that
// change the whole interface, the language and the theme mode (restored at start, stored when
// changed).

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>
#include <optional>

class AppStateNotifier;
class FFRouter;
class NoticeOverlay;
class SolvaneFirebaseUserStream;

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

    std::optional<FFLocale> locale_;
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
