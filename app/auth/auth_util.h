#pragma once
// The sign-in layer: the authentication manager, the signed-in user, the cached user
// document and the streams the root view subscribes to.

#include "backend/schema/users_record.h"
#include "plugins/firebase_auth/firebase_auth_client.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

using solvane::plugins::FirebaseUser;

struct AuthUserInfo {
    std::optional<QString> uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
};

class BaseAuthUser {
public:
    virtual ~BaseAuthUser() = default;
    virtual bool loggedIn() const = 0;
    virtual AuthUserInfo authUserInfo() const = 0;
    std::optional<QString> uid() const { return authUserInfo().uid; }
    std::optional<QString> email() const { return authUserInfo().email; }
    std::optional<QString> displayName() const { return authUserInfo().displayName; }
};

// Wraps one Firebase user, or none (the user that stands for "nobody signed in").
class SolvaneFirebaseUser : public BaseAuthUser {
public:
    SolvaneFirebaseUser() = default;
    static SolvaneFirebaseUser fromFirebaseUser(std::optional<FirebaseUser> user);
    static SolvaneFirebaseUser fromUserCredential(const FirebaseUser& credentialUser);

    bool loggedIn() const override { return m_user.has_value(); }
    AuthUserInfo authUserInfo() const override;
    const std::optional<FirebaseUser>& user() const { return m_user; }

private:
    std::optional<FirebaseUser> m_user;
};

class AuthManager {
public:
    virtual ~AuthManager() = default;
    virtual QCoro::Task<void> signOut() = 0;
};

class EmailSignInManager {
public:
    virtual ~EmailSignInManager() = default;
    virtual QCoro::Task<std::optional<SolvaneFirebaseUser>> signInWithEmail(QString email,
                                                                            QString password) = 0;
    virtual QCoro::Task<std::optional<SolvaneFirebaseUser>> createAccountWithEmail(QString email,
                                                                                   QString password) = 0;
    // True when the reset e-mail was requested; false after an authentication error, whose
    // notice was shown.
    virtual QCoro::Task<bool> resetPassword(QString email) = 0;
};

// E-mail and password accounts of the default Firebase app. Sign-in and account creation
// show their own notices (through the notice sink) and make sure the user document exists.
class FirebaseAuthManager : public AuthManager, public EmailSignInManager {
public:
    QCoro::Task<std::optional<SolvaneFirebaseUser>> signInWithEmail(QString email, QString password) override;
    QCoro::Task<std::optional<SolvaneFirebaseUser>> createAccountWithEmail(QString email,
                                                                           QString password) override;
    QCoro::Task<bool> resetPassword(QString email) override;
    // Completes once the sign-out took place; the per-user app state is reset by then.
    QCoro::Task<void> signOut() override;
};

FirebaseAuthManager& authManager();

// The notice for an Authentication error code (compared exactly).
QString authErrorNotice(const QString& code, const QString& message);

// Process-wide values.
std::optional<SolvaneFirebaseUser>& signedInUser();
std::optional<UsersRecord>& cachedUserRecord();

bool loggedIn();
QString currentUserUid();
QString currentUserEmail();
QString currentUserDisplayName();
std::optional<DocumentReference> currentUserReference();

QCoro::Task<bool> sendVerificationEmail();
QCoro::Task<bool> checkEmailVerified();

QString pendingEmailKey(const QString& uid);
QCoro::Task<void> syncPendingEmailChange(std::optional<FirebaseUser> user);

// One subscription of solvaneFirebaseUserStream(): a signed-out state reported while nobody
// is signed in is passed on after the debounce delay (1 s), every other state at once (right
// after the current step); a newer state replaces one still waiting. Each state passed on
// becomes signedInUser, starts syncPendingEmailChange, and reaches `onUser`. Destroying the
// object ends the subscription.
class SolvaneFirebaseUserStream : public QObject {
    Q_OBJECT
public:
    using OnUser = std::function<void(const SolvaneFirebaseUser&)>;
    explicit SolvaneFirebaseUserStream(OnUser onUser);

private:
    void arrive(const std::optional<FirebaseUser>& user);
    void release();

    OnUser m_onUser;
    std::optional<FirebaseUser> m_pending;
    class QTimer* m_timer;
};

std::unique_ptr<SolvaneFirebaseUserStream>
solvaneFirebaseUserStream(SolvaneFirebaseUserStream::OnUser onUser);

// The one broadcast stream of the signed-in user's document: it follows the sign-in state,
// switches to the new user's document on every change (none while signed out), stores every
// value in cachedUserRecord and then emits valueDelivered(). Errors of the document stream
// are dropped. It starts with the first subscriber and keeps running.
class AuthenticatedUserStream : public QObject {
    Q_OBJECT
public:
    static AuthenticatedUserStream& instance();
    // Subscribes `listener` to the values that arrive from now on.
    QMetaObject::Connection subscribe(QObject* context, std::function<void()> listener);
    void resetForTests();

signals:
    void valueDelivered();

private:
    AuthenticatedUserStream() = default;
    void start();
    void follow(const QString& uid);

    bool m_started = false;
    QString m_uid;
    std::unique_ptr<RecordStream<UsersRecord>> m_inner;
};

AuthenticatedUserStream& authenticatedUserStream();

// The one broadcast stream of pending ID-token reads, one per ID-token change.
class JwtTokenStream : public QObject {
    Q_OBJECT
public:
    static JwtTokenStream& instance();
    QMetaObject::Connection subscribe(QObject* context, std::function<void()> listener);

signals:
    void tokenRead();

private:
    JwtTokenStream() = default;
    bool m_started = false;
};

JwtTokenStream& jwtTokenStream();

namespace solvane::auth_testing {
// The signed-out debounce (1 s by default).
void setSignedOutDebounce(std::chrono::milliseconds delay);
// Forgets every process-wide value of the sign-in layer.
void reset();
} // namespace solvane::auth_testing
