/*
 * Holds the sign-in state and the splash flag that the router reads, and emits changed when either
 * should make it re-evaluate.
 */
#include "flutter_flow/nav/app_state_notifier.h"

#include "flutter_flow/nav/animation_timing.h"

#include <QPointer>
#include <QTimer>

AppStateNotifier::AppStateNotifier(QObject* parent)
    : QObject(parent) {}

AppStateNotifier& AppStateNotifier::instance() {
    static AppStateNotifier* notifier = new AppStateNotifier; // lives as long as the process
    return *notifier;
}

void AppStateNotifier::update(const SolvaneFirebaseUser& newUser) {
    // Only two known, equal uids count as unchanged; the first user, or a missing uid on either
    // side, always counts as a change.
    bool changed = true;
    if (user_.has_value()) {
        const std::optional<QString> currentId = user_->uid();
        const std::optional<QString> newId = newUser.uid();
        if (currentId.has_value() && newId.has_value()) {
            changed = *currentId != *newId;
        }
    }
    user_ = newUser;
    if (notifyOnAuthChange_ && changed) {
        emit this->changed();
    }
    // This is re-enabled after every update, so prepareAuthEvent silences exactly one update.
    notifyOnAuthChange_ = true;
}

void AppStateNotifier::stopShowingSplashImage() {
    showSplashImage_ = false;
    emit changed();
}

void AppStateNotifier::stopShowingSplashImageAfter(std::chrono::milliseconds delay) {
    // The QPointer makes the callback do nothing if the notifier is gone before the timer fires.
    QPointer<AppStateNotifier> self(this);
    QTimer::singleShot(solvane::scaledMilliseconds(delay), Qt::PreciseTimer, this, [self] {
        if (self) {
            self->stopShowingSplashImage();
        }
    });
}

void AppStateNotifier::prepareAuthEvent() {
    notifyOnAuthChange_ = false;
}

void AppStateNotifier::clearRedirectLocation() {
    redirectLocation_.reset();
}

void prepareAuthEvent() {
    AppStateNotifier::instance().prepareAuthEvent();
}

void clearRedirectLocation() {
    AppStateNotifier::instance().clearRedirectLocation();
}
