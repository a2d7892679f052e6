#pragma once

#include "auth/auth_util.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// Tells the router when the signed-in user changed. One instance serves the application
// (instance()); tests make their own.
class AppStateNotifier : public QObject {
    Q_OBJECT
public:
    explicit AppStateNotifier(QObject* parent = nullptr);
    static AppStateNotifier& instance();

    const std::optional<SolvaneFirebaseUser>& user() const { return user_; }
    bool showSplashImage() const { return showSplashImage_; }
    const std::optional<QString>& redirectLocation() const { return redirectLocation_; }
    bool notifyOnAuthChange() const { return notifyOnAuthChange_; }

    // While true every page is the spinner: no sign-in state yet, or the splash is still on.
    bool loading() const { return !user_.has_value() || showSplashImage_; }
    // A user is known and wraps a Firebase user.
    bool loggedIn() const { return user_.has_value() && user_->loggedIn(); }
    // Signed in with a redirect location waiting; nothing sets one, so always false here.
    bool shouldRedirect() const { return loggedIn() && redirectLocation_.has_value(); }

    // Takes the new sign-in state; notifies when the user id changed, unless prepareAuthEvent
    // came just before. Refreshing is on again afterwards in either case.
    void update(const SolvaneFirebaseUser& newUser);
    // Clears the splash flag and notifies.
    void stopShowingSplashImage();
    // stopShowingSplashImage after the delay (scaled by the animation time factor).
    void stopShowingSplashImageAfter(std::chrono::milliseconds delay);
    // The next update changes the user without refreshing the router.
    void prepareAuthEvent();
    void clearRedirectLocation();

signals:
    void changed();

private:
    std::optional<SolvaneFirebaseUser> user_;
    bool showSplashImage_ = true;
    std::optional<QString> redirectLocation_;
    bool notifyOnAuthChange_ = true;
};

// Router operations on the application's notifier, called by screens around sign-in/out.
void prepareAuthEvent();
void clearRedirectLocation();
