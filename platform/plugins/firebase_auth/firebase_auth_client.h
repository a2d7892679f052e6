#pragma once
// Application side of Firebase Authentication: the calls of the Auth plugin over the
// application's messenger, and the auth-state and ID-token streams mirrored as signals.

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace solvane::plugins {

inline constexpr char kFirebaseAuthChannel[] = "solvane/firebase_auth";
inline constexpr char kFirebaseAuthStateChannel[] = "solvane/firebase_auth/auth_state";
inline constexpr char kFirebaseIdTokenChannel[] = "solvane/firebase_auth/id_token";

struct FirebaseProviderInfo {
    QString providerId;
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
    QString phoneNumber;
};

struct FirebaseUser {
    QString uid;
    QString email;       // empty: none
    QString displayName; // empty: none
    QString photoUrl;
    QString phoneNumber;
    bool emailVerified = false;
    std::vector<FirebaseProviderInfo> providerData;
};

// An Authentication error with the plugin's code ("invalid-credential", …) and message.
class FirebaseAuthException : public std::runtime_error {
public:
    FirebaseAuthException(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

class FirebaseAuthClient : public QObject {
    Q_OBJECT
public:
    static FirebaseAuthClient& instance();

    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});

    QCoro::Task<FirebaseUser> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<FirebaseUser> createUserWithEmailAndPassword(QString email, QString password);
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    QCoro::Task<void> sendEmailVerification();
    QCoro::Task<FirebaseUser> reload();
    // Empty when nobody is signed in.
    QCoro::Task<QString> getIdToken(bool forceRefresh = false);
    QCoro::Task<void> signOut();

    // The current user as last reported by the plugin (streams and call results).
    std::optional<FirebaseUser> currentUser() const { return m_current; }
    // Whether the auth-state stream has reported at least once.
    bool stateKnown() const { return m_stateKnown; }

    // Subscribes to the plugin's two streams (once); their events update currentUser() and
    // come out as the signals below, the current state first.
    void startListening();
    // Drops the subscriptions and the mirrored user (tests only).
    void resetForTests();

signals:
    void authStateChanged(const std::optional<solvane::plugins::FirebaseUser>& user);
    void idTokenChanged(const std::optional<solvane::plugins::FirebaseUser>& user);

private:
    FirebaseAuthClient() = default;
    QCoro::Task<engine::MethodReply> call(std::string method, engine::EncodableValue arguments = {});

    std::optional<FirebaseUser> m_current;
    bool m_stateKnown = false;
    std::unique_ptr<engine::EventChannelListener> m_stateListener;
    std::unique_ptr<engine::EventChannelListener> m_tokenListener;
};

} // namespace solvane::plugins
