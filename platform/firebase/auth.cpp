/*
 * Implements e-mail and password sign-in against the Identity Toolkit and Secure Token REST
 * endpoints. Identity calls go through post(), which turns failures into AuthError codes. A
 * sign-in then runs completeSignIn, which looks the account up and hands user and tokens to
 * setUser. setUser bumps m_generation, rewrites the remembered file and emits the signals.
 * getIdToken serves the cached token or calls refresh(). Coroutines that await compare
 * m_generation before and after, so a sign-in or sign-out in between makes their result void. The
 * constructor restores the remembered user with only a refresh token and then checks it with a
 * first refresh.
 */
#include "firebase/auth.h"
#include "json/bounded_json.h"

#include "firebase/rest_call.h"
#include "network/http_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace solvane::firebase {

using nlohmann::json;

namespace {

// Returns an empty string when the key is missing or not a string, so callers treat empty as
// absent.
QString str(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

const QString kNetworkMessage = QStringLiteral(
    "A network error (such as timeout, interrupted connection or unreachable host) has occurred.");
const QString kCredentialMessage =
    QStringLiteral("The supplied auth credential is incorrect, malformed or has expired.");
const QString kTokenMessage =
    QStringLiteral("The user's credential is no longer valid. The user must sign in again.");

// Only this code makes refresh() and reload() end the sign-in.
bool isTokenError(const QString& code) {
    return code == QLatin1String("user-token-expired");
}

// Maps the REST error text ("EMAIL_EXISTS", "WEAK_PASSWORD : Password should be ...") to the
// SDK's code and message. A missing account and a wrong password at sign-in both become
// "invalid-credential" with one message, so the answer does not tell whether an address has
// an account.
AuthError mapRestError(const QString& restMessage, bool signInCall) {
    // "WEAK_PASSWORD : Password should be at least 6 characters" splits into reason
    // "WEAK_PASSWORD" and that detail. Without " : " the detail is empty, and later separators
    // stay in the detail.
    const QString reason = restMessage.section(QStringLiteral(" : "), 0, 0).trimmed();
    const QString detail = restMessage.section(QStringLiteral(" : "), 1).trimmed();
    auto withDetail = [&](const QString& fallback) { return detail.isEmpty() ? fallback : detail; };
    if (reason == QLatin1String("EMAIL_EXISTS")) {
        return {QStringLiteral("email-already-in-use"),
                QStringLiteral("The email address is already in use by another account.")};
    }
    if (reason == QLatin1String("INVALID_LOGIN_CREDENTIALS") || reason == QLatin1String("INVALID_PASSWORD") ||
        (signInCall && reason == QLatin1String("EMAIL_NOT_FOUND"))) {
        return {QStringLiteral("invalid-credential"), kCredentialMessage};
    }
    // Reached only outside sign-in calls, for example a password-reset e-mail to an unknown
    // address.
    if (reason == QLatin1String("EMAIL_NOT_FOUND")) {
        return {
            QStringLiteral("user-not-found"),
            QStringLiteral(
                "There is no user record corresponding to this identifier. The user may have been deleted.")};
    }
    if (reason == QLatin1String("USER_DISABLED")) {
        return {QStringLiteral("user-disabled"),
                QStringLiteral("The user account has been disabled by an administrator.")};
    }
    if (reason == QLatin1String("INVALID_EMAIL")) {
        return {QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted.")};
    }
    if (reason == QLatin1String("MISSING_EMAIL")) {
        return {QStringLiteral("missing-email"), QStringLiteral("An email address must be provided.")};
    }
    if (reason == QLatin1String("MISSING_PASSWORD")) {
        return {QStringLiteral("missing-password"), QStringLiteral("A non-empty password must be provided.")};
    }
    if (reason == QLatin1String("WEAK_PASSWORD")) {
        return {QStringLiteral("weak-password"),
                withDetail(QStringLiteral("The password must be 6 characters long or more."))};
    }
    if (reason == QLatin1String("TOO_MANY_ATTEMPTS_TRY_LATER")) {
        return {
            QStringLiteral("too-many-requests"),
            QStringLiteral(
                "We have blocked all requests from this device due to unusual activity. Try again later.")};
    }
    if (reason == QLatin1String("OPERATION_NOT_ALLOWED")) {
        return {QStringLiteral("operation-not-allowed"),
                QStringLiteral("The given sign-in provider is disabled for this Firebase project.")};
    }
    // All these reasons map to the one code isTokenError recognises, so each of them can end the
    // sign-in.
    if (reason == QLatin1String("TOKEN_EXPIRED") || reason == QLatin1String("INVALID_ID_TOKEN") ||
        reason == QLatin1String("INVALID_REFRESH_TOKEN") || reason == QLatin1String("USER_NOT_FOUND") ||
        reason == QLatin1String("CREDENTIAL_TOO_OLD_LOGIN_AGAIN")) {
        return {QStringLiteral("user-token-expired"), kTokenMessage};
    }
    if (reason.startsWith(QLatin1String("API key not valid")) || reason == QLatin1String("INVALID_API_KEY")) {
        return {QStringLiteral("invalid-api-key"),
                QStringLiteral("Your API key is invalid, please check you have copied it correctly.")};
    }
    // An unknown reason keeps the whole REST text as the message.
    return {QStringLiteral("internal-error"),
            restMessage.isEmpty() ? QStringLiteral("An internal error has occurred.") : restMessage};
}

} // namespace

// what() reads "code: message", for example "weak-password: The password must be 6 characters long
// or more."
AuthError::AuthError(QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message)) {}

// restore() runs before any request, so currentUser() already shows a remembered user right after
// construction. The network client is a child of this object.
Auth::Auth(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(new network::Client(this)) {
    restore();
    if (m_user) {
        // A remembered sign-in whose refresh token was revoked meanwhile ends at the first
        // refresh; do it at once rather than at the first call that needs a token.
        QTimer::singleShot(0, this, [this] { validateRemembered(); });
    }
}

Auth::~Auth() {
    // Requests still running (the check of a remembered sign-in, a refresh) end here with a
    // network failure, so their coroutines finish instead of waiting for replies that the
    // manager's destruction would delete unanswered.
    network::endRequests(*m_network);
}

// An injected clock lets tests fix the time; otherwise the current UTC time is used.
QDateTime Auth::now() const {
    return m_settings.clock ? m_settings.clock() : QDateTime::currentDateTimeUtc();
}

// For example, method "lookup" gives the identity endpoint followed by "/accounts:lookup?key=" and
// the percent-encoded API key.
QString Auth::identityUrl(const QString& method) const {
    return m_settings.endpoints.identityToolkit + QStringLiteral("/accounts:") + method +
           QStringLiteral("?key=") + QString::fromUtf8(QUrl::toPercentEncoding(m_settings.options.apiKey));
}

// Outcomes: a transport failure gives network-request-failed; status 200 with an object body
// returns that body; 200 with anything else gives internal-error. Any other status reads
// error.message and maps it, or falls back to "HTTP 400" and the like.
QCoro::Task<json> Auth::post(QString url, json body, bool signInCall) {
    network::Request request = network::request(QUrl(url));
    request.setHeader("Content-Type", "application/json");
    const RestReply reply = co_await restCall(
        *m_network, request, "POST", QByteArray::fromStdString(body.dump()), m_settings.requestTimeout);
    if (reply.networkFailed) {
        throw AuthError(QStringLiteral("network-request-failed"), kNetworkMessage);
    }
    // Parsed before the status check so error bodies can also be read.
    json parsed = json_limits::parse(reply.body.toStdString());
    if (reply.status == 200) {
        if (!parsed.is_object()) {
            throw AuthError(QStringLiteral("internal-error"),
                            QStringLiteral("The server's answer could not be read."));
        }
        co_return parsed;
    }
    QString message;
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
        message = str(parsed["error"], "message");
    }
    if (message.isEmpty()) {
        throw AuthError(QStringLiteral("internal-error"), QStringLiteral("HTTP %1").arg(reply.status));
    }
    throw mapRestError(message, signInCall);
}

// Sign-in takes two requests: the password call, then the account lookup inside completeSignIn.
QCoro::Task<UserInfo> Auth::signInWithEmailAndPassword(QString email, QString password) {
    json body = json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["returnSecureToken"] = true;
    const json response =
        co_await post(identityUrl(QStringLiteral("signInWithPassword")), std::move(body), true);
    UserInfo user = co_await completeSignIn(response);
    co_return user;
}

QCoro::Task<UserInfo> Auth::createUserWithEmailAndPassword(QString email, QString password) {
    json body = json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["returnSecureToken"] = true;
    // Also passes true, so an EMAIL_NOT_FOUND answer here would map to invalid-credential as well.
    const json response = co_await post(identityUrl(QStringLiteral("signUp")), std::move(body), true);
    UserInfo user = co_await completeSignIn(response);
    co_return user;
}

// An answer without a users array holding an object counts as a token the server no longer
// accepts.
QCoro::Task<json> Auth::lookup(QString idToken) {
    json body = json::object();
    body["idToken"] = idToken.toStdString();
    const json response = co_await post(identityUrl(QStringLiteral("lookup")), std::move(body), false);
    const auto users = response.find("users");
    if (users == response.end() || !users->is_array() || users->empty() || !(*users)[0].is_object()) {
        throw AuthError(QStringLiteral("user-token-expired"), kTokenMessage);
    }
    co_return (*users)[0];
}

namespace {

// The REST profile names a provider's id "rawId". It is stored as ProviderInfo::uid and persisted
// under "uid", which restore() reads back.
UserInfo userFromLookup(const json& account) {
    UserInfo user;
    user.uid = str(account, "localId");
    user.email = str(account, "email");
    user.displayName = str(account, "displayName");
    user.photoUrl = str(account, "photoUrl");
    user.phoneNumber = str(account, "phoneNumber");
    user.emailVerified = account.value("emailVerified", false);
    if (const auto providers = account.find("providerUserInfo");
        providers != account.end() && providers->is_array()) {
        for (const auto& p : *providers) {
            if (!p.is_object()) {
                continue;
            }
            user.providerData.push_back(ProviderInfo{str(p, "providerId"), str(p, "rawId"), str(p, "email"),
                                                     str(p, "displayName"), str(p, "photoUrl"),
                                                     str(p, "phoneNumber")});
        }
    }
    return user;
}

} // namespace

// expiresIn arrives as a string such as "3600", giving an expiry one hour from now. An empty or
// non-numeric value parses as 0, which falls back to 3600 seconds.
QCoro::Task<UserInfo> Auth::completeSignIn(json response) {
    const QString idToken = str(response, "idToken");
    const QString refreshToken = str(response, "refreshToken");
    if (idToken.isEmpty() || refreshToken.isEmpty()) {
        throw AuthError(QStringLiteral("internal-error"),
                        QStringLiteral("The server's answer carries no token."));
    }
    const qint64 expiresIn = str(response, "expiresIn").toLongLong();
    const json account = co_await lookup(idToken);
    UserInfo user = userFromLookup(account);
    // The lookup's localId wins; the sign-in answer's localId is used only when the lookup lacks
    // one.
    if (user.uid.isEmpty()) {
        user.uid = str(response, "localId");
    }
    setUser(user, Tokens{idToken, refreshToken, now().addSecs(expiresIn > 0 ? expiresIn : 3600)});
    co_return user;
}

// Bumping m_generation makes any refresh or reload still awaiting a reply drop its result.
// stateChanged is true on sign-in, sign-out and a change of uid.
void Auth::setUser(std::optional<UserInfo> user, Tokens tokens) {
    const bool stateChanged =
        m_user.has_value() != user.has_value() || (m_user && user && m_user->uid != user->uid);
    m_user = std::move(user);
    m_tokens = std::move(tokens);
    ++m_generation;
    persist();
    if (stateChanged || m_user) {
        // A sign-in over a signed-in user of the same uid is a new sign-in to the SDK too.
        emit authStateChanged();
    }
    emit idTokenChanged();
}

// Needs no signed-in user; the server's answer is not used beyond its status.
QCoro::Task<void> Auth::sendPasswordResetEmail(QString email) {
    json body = json::object();
    body["requestType"] = "PASSWORD_RESET";
    body["email"] = email.toStdString();
    co_await post(identityUrl(QStringLiteral("sendOobCode")), std::move(body), false);
}

QCoro::Task<void> Auth::sendEmailVerification() {
    // May refresh first; an empty token means nobody is signed in.
    const QString token = co_await getIdToken(false);
    if (token.isEmpty()) {
        throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("No user is currently signed in."));
    }
    json body = json::object();
    body["requestType"] = "VERIFY_EMAIL";
    body["idToken"] = token.toStdString();
    co_await post(identityUrl(QStringLiteral("sendOobCode")), std::move(body), false);
}

// The generation is read before either await. A sign-out or new sign-in during the token fetch or
// the lookup therefore turns this into no-current-user instead of overwriting the new state.
QCoro::Task<UserInfo> Auth::reload() {
    const quint64 generation = m_generation;
    const QString token = co_await getIdToken(false);
    if (token.isEmpty() || generation != m_generation || !m_user) {
        throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("No user is currently signed in."));
    }
    json account;
    try {
        account = co_await lookup(token);
    } catch (const AuthError& error) {
        // Signs out only if the sign-in that sent the lookup is still current.
        if (isTokenError(error.code()) && generation == m_generation) {
            signOut();
        }
        throw;
    }
    if (generation != m_generation || !m_user) {
        throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("No user is currently signed in."));
    }
    UserInfo user = userFromLookup(account);
    if (user.uid.isEmpty()) {
        user.uid = m_user->uid;
    }
    // Replaces the profile without bumping m_generation or emitting signals, but writes it to the
    // remembered file.
    m_user = user;
    persist();
    co_return user;
}

QCoro::Task<QString> Auth::getIdToken(bool forceRefresh) {
    if (!m_user) {
        co_return QString();
    }
    // With the default 300 s margin, a token that expires in 3600 s is served from the cache for
    // the first 3300 s. A restored sign-in has an empty token and an invalid expiry, so its first
    // call refreshes.
    const QDateTime due = m_tokens.expiresAt.addSecs(-m_settings.refreshMargin.count());
    if (!forceRefresh && !m_tokens.idToken.isEmpty() && m_tokens.expiresAt.isValid() && now() < due) {
        // A copy: g++ 12 moves from a member named in co_return.
        const QString cached = m_tokens.idToken;
        co_return cached;
    }
    // Each call that finds the token due starts its own refresh.
    QString token = co_await refresh();
    co_return token;
}

QCoro::Task<QString> Auth::refresh() {
    const quint64 generation = m_generation;
    // The Secure Token endpoint takes a form body and answers in snake_case (id_token, expires_in,
    // refresh_token), unlike the camelCase identity calls.
    const QByteArray form =
        "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(m_tokens.refreshToken);
    network::Request request =
        network::request(QUrl(m_settings.endpoints.secureToken + QStringLiteral("?key=") +
                              QString::fromUtf8(QUrl::toPercentEncoding(m_settings.options.apiKey))));
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    const RestReply reply = co_await restCall(*m_network, request, "POST", form, m_settings.requestTimeout);
    if (reply.networkFailed) {
        throw AuthError(QStringLiteral("network-request-failed"), kNetworkMessage);
    }
    const json parsed = json_limits::parse(reply.body.toStdString());
    if (reply.status != 200) {
        QString message;
        if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
            message = str(parsed["error"], "message");
        }
        AuthError error = message.isEmpty() ? AuthError(QStringLiteral("internal-error"),
                                                        QStringLiteral("HTTP %1").arg(reply.status))
                                            : mapRestError(message, false);
        // The account is gone or its tokens were revoked: the sign-in ends here too.
        if ((isTokenError(error.code()) || error.code() == QLatin1String("user-disabled")) &&
            generation == m_generation && m_user) {
            signOut();
            throw AuthError(QStringLiteral("user-token-expired"), kTokenMessage);
        }
        throw error;
    }
    if (!parsed.is_object() || str(parsed, "id_token").isEmpty()) {
        throw AuthError(QStringLiteral("internal-error"),
                        QStringLiteral("The server's answer carries no token."));
    }
    if (generation != m_generation || !m_user) {
        // Signed out or someone else signed in meanwhile: this token belongs to nobody now.
        if (!m_user) {
            co_return QString();
        }
        // Answers for the user now signed in, which may serve its cached token or start a refresh
        // of its own.
        QString current = co_await getIdToken(false);
        co_return current;
    }
    const qint64 expiresIn = str(parsed, "expires_in").toLongLong();
    m_tokens.idToken = str(parsed, "id_token");
    // The refresh token is replaced only when the server sends a new one.
    if (const QString rotated = str(parsed, "refresh_token"); !rotated.isEmpty()) {
        m_tokens.refreshToken = rotated;
    }
    m_tokens.expiresAt = now().addSecs(expiresIn > 0 ? expiresIn : 3600);
    // Only the refresh token reaches the file; the ID token stays in memory.
    persist();
    emit idTokenChanged();
    const QString fresh = m_tokens.idToken;
    co_return fresh;
}

void Auth::validateRemembered() {
    // Nothing to check when nobody is remembered, or when a sign-in or refresh already filled the
    // ID token before this zero-delay timer fired.
    if (!m_user || !m_tokens.idToken.isEmpty()) {
        return;
    }
    // Network failures keep the remembered sign-in; a refused token has signed out in refresh().
    [](QPointer<Auth> self) -> QCoro::Task<void> {
        // The coroutine runs unawaited, so every AuthError is swallowed here.
        try {
            co_await self->refresh();
        } catch (const AuthError&) {
        }
    }(this);
}

void Auth::signOut() {
    // Without a user only the tokens are cleared: no signals, no persist, no generation bump.
    if (!m_user) {
        m_tokens = {};
        return;
    }
    setUser(std::nullopt, Tokens{});
}

// The remembered sign-in: the account's public profile and the refresh token, in a file of
// mode 0600 written through a temporary file of the same mode and renamed into place.
void Auth::persist() const {
    const QString path = m_settings.persistenceFile;
    // An empty path turns remembering off.
    if (path.isEmpty()) {
        return;
    }
    // With no user or no refresh token the file is deleted, which is how sign-out forgets the
    // remembered sign-in.
    if (!m_user || m_tokens.refreshToken.isEmpty()) {
        QFile::remove(path);
        return;
    }
    json providers = json::array();
    for (const auto& p : m_user->providerData) {
        providers.push_back({{"providerId", p.providerId.toStdString()},
                             {"uid", p.uid.toStdString()},
                             {"email", p.email.toStdString()},
                             {"displayName", p.displayName.toStdString()},
                             {"photoUrl", p.photoUrl.toStdString()},
                             {"phoneNumber", p.phoneNumber.toStdString()}});
    }
    const json doc{{"uid", m_user->uid.toStdString()},
                   {"email", m_user->email.toStdString()},
                   {"displayName", m_user->displayName.toStdString()},
                   {"photoUrl", m_user->photoUrl.toStdString()},
                   {"phoneNumber", m_user->phoneNumber.toStdString()},
                   {"emailVerified", m_user->emailVerified},
                   {"providerData", providers},
                   {"refreshToken", m_tokens.refreshToken.toStdString()}};
    // Creates the config folder on first use.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temp = path + QStringLiteral(".tmp");
    // NewOnly fails on an existing file, so a temporary file left by an earlier failed write is
    // removed first.
    QFile::remove(temp);
    QFile file(temp);
    // Creating with owner read and write only means the token is never on disk with wider
    // permissions. If the open fails, the previous file stays as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return;
    }
    const QByteArray bytes = QByteArray::fromStdString(doc.dump());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // On a failed write or rename the temporary file is removed and the previous file is left in
    // place.
    if (!written ||
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
    }
}

// A missing or unreadable file, or one without uid or refresh token, leaves nobody signed in. No
// signals are emitted, since this runs inside the constructor.
void Auth::restore() {
    const QString path = m_settings.persistenceFile;
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const json doc = json_limits::parse(file.readAll().toStdString());
    if (!doc.is_object() || str(doc, "uid").isEmpty() || str(doc, "refreshToken").isEmpty()) {
        return;
    }
    UserInfo user;
    user.uid = str(doc, "uid");
    user.email = str(doc, "email");
    user.displayName = str(doc, "displayName");
    user.photoUrl = str(doc, "photoUrl");
    user.phoneNumber = str(doc, "phoneNumber");
    user.emailVerified = doc.value("emailVerified", false);
    if (const auto providers = doc.find("providerData"); providers != doc.end() && providers->is_array()) {
        for (const auto& p : *providers) {
            if (p.is_object()) {
                user.providerData.push_back(ProviderInfo{str(p, "providerId"), str(p, "uid"), str(p, "email"),
                                                         str(p, "displayName"), str(p, "photoUrl"),
                                                         str(p, "phoneNumber")});
            }
        }
    }
    m_user = std::move(user);
    // An empty ID token and invalid expiry force a refresh on the first getIdToken and let
    // validateRemembered run.
    m_tokens = Tokens{QString(), str(doc, "refreshToken"), QDateTime()};
}

} // namespace solvane::firebase
