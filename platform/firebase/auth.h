#pragma once
// Firebase Authentication over the public Identity Toolkit and Secure Token REST APIs:
// e-mail and password accounts, account lookup, verification and password-reset e-mails,
// ID tokens cached and refreshed before they expire, and the sign-in remembered across
// restarts in a file readable by the user alone. Nothing here logs a password, a token or
// the API key, and error messages never carry them (the transport's own error texts hold
// the request address with the key, so they are not passed on).

#include "firebase/firebase_options.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace solvane::network {
class Client;
}

namespace solvane::firebase {

struct ProviderInfo {
    QString providerId;
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
    QString phoneNumber;
};

struct UserInfo {
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
    QString phoneNumber;
    bool emailVerified = false;
    std::vector<ProviderInfo> providerData;
};

// An Authentication failure with the SDK's error code ("invalid-credential",
// "email-already-in-use", "user-token-expired", "network-request-failed", ...).
class AuthError : public std::runtime_error {
public:
    AuthError(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

class Auth : public QObject {
    Q_OBJECT
public:
    struct Settings {
        FirebaseOptions options;
        Endpoints endpoints;
        QString persistenceFile; // empty: the sign-in is not remembered
        std::function<QDateTime()> clock;
        std::chrono::seconds refreshMargin{300};         // refresh this long before the token expires
        std::chrono::milliseconds requestTimeout{30000}; // deadline of one REST call
    };

    explicit Auth(Settings settings, QObject* parent = nullptr);
    ~Auth() override;

    std::optional<UserInfo> currentUser() const { return m_user; }

    QCoro::Task<UserInfo> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<UserInfo> createUserWithEmailAndPassword(QString email, QString password);
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    QCoro::Task<void> sendEmailVerification();
    // Reads the account again (verified flag, profile, providers).
    QCoro::Task<UserInfo> reload();
    // The current ID token, refreshed when it is within the margin of its expiry or when
    // forced; empty without a signed-in user. A refused refresh signs the user out.
    QCoro::Task<QString> getIdToken(bool forceRefresh);
    // Local sign-out: forgets the tokens and the remembered sign-in.
    void signOut();

signals:
    void authStateChanged(); // a user signed in or out
    void idTokenChanged();   // sign-in, sign-out or a new ID token

private:
    struct Tokens {
        QString idToken;
        QString refreshToken;
        QDateTime expiresAt;
    };

    QCoro::Task<nlohmann::json> post(QString url, nlohmann::json body, bool signInCall);
    QCoro::Task<UserInfo> completeSignIn(nlohmann::json response);
    QCoro::Task<nlohmann::json> lookup(QString idToken);
    QCoro::Task<QString> refresh();
    void applyTokens(const QString& idToken, const QString& refreshToken, qint64 expiresInSeconds);
    void setUser(std::optional<UserInfo> user, Tokens tokens);
    void persist() const;
    void restore();
    void validateRemembered();
    QDateTime now() const;
    QString identityUrl(const QString& method) const;

    Settings m_settings;
    network::Client* m_network;
    std::optional<UserInfo> m_user;
    Tokens m_tokens;
    quint64 m_generation = 0; // bumped on every sign-in and sign-out
};

} // namespace solvane::firebase
