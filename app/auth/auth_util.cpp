/*
 * Connects the app to e-mail and password accounts of Firebase Authentication. The manager's
 * coroutines sign in, create accounts, reset passwords and sign out, and they report errors
 * through the notice sink. Three kinds of listener hang on the auth client's state signal: the
 * process-wide watcher that resets per-user app state, each SolvaneFirebaseUserStream, which
 * debounces states into signedInUser, and the AuthenticatedUserStream, which keeps
 * cachedUserRecord on the current user's document. Each listener calls
 * UserChangeWatch::ensureStarted() before it connects, so the reset slot is connected, and
 * therefore runs, first. syncPendingEmailChange copies a locally stored e-mail request into the
 * user document once the account shows it verified.
 */
#include "auth/auth_util.h"

#include "app_state.h"
#include "auth/notice_sink.h"
#include "backend/maybe_create_user.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

using solvane::plugins::FirebaseAuthClient;
using solvane::plugins::FirebaseAuthException;

namespace {

constexpr std::chrono::milliseconds kNoticeDuration{4000};

// A mutable static, so auth_testing::setSignedOutDebounce can shorten it.
std::chrono::milliseconds& signedOutDebounce() {
    static std::chrono::milliseconds delay{1000};
    return delay;
}

// Uids whose e-mail sync is running; syncPendingEmailChange inserts and erases them to keep runs
// for one uid from overlapping.
std::set<QString>& emailChangesInFlight() {
    static std::set<QString> ids;
    return ids;
}

// State of one user never reaches the next: when the signed-in user goes away or changes,
// the per-user app state is reset. One watcher for the process, fed by the auth-state stream.
class UserChangeWatch : public QObject {
public:
    static UserChangeWatch& instance() {
        static UserChangeWatch watch;
        return watch;
    }
    void ensureStarted() {
        // Connects only once, however many callers ask.
        if (m_started) {
            return;
        }
        m_started = true;
        FirebaseAuthClient& client = FirebaseAuthClient::instance();
        connect(&client, &FirebaseAuthClient::authStateChanged, this,
                [this](const std::optional<FirebaseUser>& user) { seen(user ? user->uid : QString()); });
        client.startListening();
    }
    void seen(const QString& uid) {
        // Traced: "" to "a" does nothing, because a first sign-in has no previous user; "a" to "b"
        // resets; "a" to "" (sign-out) resets; "" to "" does nothing.
        if (!m_lastUid.isEmpty() && uid != m_lastUid) {
            FFAppState::instance().resetForUserChange();
        }
        m_lastUid = uid;
    }
    QString lastUid() const { return m_lastUid; }
    void reset() {
        // Drops only this object's connections to the client; m_lastUid is cleared so the next
        // state counts as a first sign-in.
        disconnect(&FirebaseAuthClient::instance(), nullptr, this, nullptr);
        m_started = false;
        m_lastUid.clear();
    }

private:
    bool m_started = false;
    QString m_lastUid;
};

void showNotice(const QString& text, bool dismissFirst) {
    // With no sink installed, the notice is dropped.
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        if (dismissFirst) {
            sink->dismissCurrent();
        }
        sink->showNotice(text, kNoticeDuration);
    }
}

// The platform call is chosen by a flag rather than passed as a callable: g++ 12 destroys a
// temporary lambda twice when it is an argument inside a co_await.
QCoro::Task<std::optional<SolvaneFirebaseUser>> signInOrCreateAccount(bool create, QString email,
                                                                      QString password) {
    try {
        FirebaseAuthClient& client = FirebaseAuthClient::instance();
        FirebaseUser user;
        // create picks the platform call; both branches then share the user-document step and the
        // error handling.
        if (create) {
            user = co_await client.createUserWithEmailAndPassword(email, password);
        } else {
            user = co_await client.signInWithEmailAndPassword(email, password);
        }
        // Runs only after authentication succeeded. Only FirebaseAuthException is caught below;
        // any other exception from these awaits goes on to the awaiting caller.
        co_await maybeCreateUser(user);
        co_return SolvaneFirebaseUser::fromUserCredential(user);
    } catch (const FirebaseAuthException& e) {
        showNotice(authErrorNotice(e.code(), e.message()), true);
    }
    // Reached only after a caught authentication error, whose notice has replaced the one on
    // screen.
    co_return std::nullopt;
}

// Built outside the coroutines: g++ 12 miscompiles braced initialisers inside them.
FirestoreData emailUpdate(const QString& email) {
    UsersRecordFields fields;
    fields.email = email;
    return createUsersRecordData(fields);
}

} // namespace

SolvaneFirebaseUser SolvaneFirebaseUser::fromFirebaseUser(std::optional<FirebaseUser> user) {
    SolvaneFirebaseUser wrapped;
    wrapped.m_user = std::move(user);
    return wrapped;
}

SolvaneFirebaseUser SolvaneFirebaseUser::fromUserCredential(const FirebaseUser& credentialUser) {
    return fromFirebaseUser(credentialUser);
}

AuthUserInfo SolvaneFirebaseUser::authUserInfo() const {
    if (!m_user) {
        return {};
    }
    // Empty strings become nullopt, so an account without a display name reports none rather than
    // "".
    auto present = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    return AuthUserInfo{present(m_user->uid), present(m_user->email), present(m_user->displayName)};
}

QString authErrorNotice(const QString& code, const QString& message) {
    if (code == QLatin1String("email-already-in-use")) {
        return QStringLiteral("Error: The email is already in use by a different account");
    }
    // A missing account and a wrong password get the same notice, whichever code reports them.
    if (code == QLatin1String("INVALID_LOGIN_CREDENTIALS") ||
        code == QLatin1String("invalid-login-credentials") || code == QLatin1String("invalid-credential") ||
        code == QLatin1String("user-not-found") || code == QLatin1String("wrong-password")) {
        return QStringLiteral("Error: The supplied auth credential is incorrect, malformed or has expired");
    }
    // Examples: code "weird" with no message gives "Error: Authentication failed (weird)"; no code
    // and no message gives "(unknown)"; any message is shown after "Error: ".
    if (message.isEmpty()) {
        return QStringLiteral("Error: Authentication failed (%1)")
            .arg(code.isEmpty() ? QStringLiteral("unknown") : code);
    }
    return QStringLiteral("Error: ") + message;
}

FirebaseAuthManager& authManager() {
    static FirebaseAuthManager manager;
    // Each access starts the user-change watcher if needed, so the per-user reset is live before
    // any sign-in goes through this manager.
    UserChangeWatch::instance().ensureStarted();
    return manager;
}

QCoro::Task<std::optional<SolvaneFirebaseUser>> FirebaseAuthManager::signInWithEmail(QString email,
                                                                                     QString password) {
    // Only the e-mail is trimmed; the password is passed exactly as typed.
    const QString trimmed = solvane::trimWs(email);
    auto result = co_await signInOrCreateAccount(false, trimmed, password);
    co_return result;
}

QCoro::Task<std::optional<SolvaneFirebaseUser>>
FirebaseAuthManager::createAccountWithEmail(QString email, QString password) {
    const QString trimmed = solvane::trimWs(email);
    auto result = co_await signInOrCreateAccount(true, trimmed, password);
    co_return result;
}

QCoro::Task<bool> FirebaseAuthManager::resetPassword(QString email) {
    try {
        // The address is passed untrimmed. On success, the confirmation notice is shown without
        // dismissing the current one.
        co_await FirebaseAuthClient::instance().sendPasswordResetEmail(email);
    } catch (const FirebaseAuthException& e) {
        showNotice(QStringLiteral("Error: ") + e.message(), true);
        co_return false;
    }
    showNotice(QStringLiteral("Password reset email sent"), false);
    co_return true;
}

QCoro::Task<void> FirebaseAuthManager::signOut() {
    UserChangeWatch& watch = UserChangeWatch::instance();
    watch.ensureStarted();
    // If the state signal already delivered the sign-out, m_lastUid is empty and the following
    // seen("") does nothing; otherwise it performs the reset now.
    co_await FirebaseAuthClient::instance().signOut();
    // Normally the sign-out's state change has reset the per-user state already.
    watch.seen(QString());
}

std::optional<SolvaneFirebaseUser>& signedInUser() {
    static std::optional<SolvaneFirebaseUser> user;
    return user;
}

std::optional<UsersRecord>& cachedUserRecord() {
    static std::optional<UsersRecord> record;
    return record;
}

bool loggedIn() {
    // A held wrapper that wraps no user (signed out) also counts as not logged in.
    return signedInUser() && signedInUser()->loggedIn();
}

QString currentUserUid() {
    return signedInUser() ? signedInUser()->uid().value_or(QString()) : QString();
}

QString currentUserEmail() {
    // The cached document wins over the auth account, even when its e-mail is empty.
    if (cachedUserRecord()) {
        return cachedUserRecord()->email();
    }
    return signedInUser() ? signedInUser()->email().value_or(QString()) : QString();
}

QString currentUserDisplayName() {
    if (cachedUserRecord()) {
        return cachedUserRecord()->displayName();
    }
    return signedInUser() ? signedInUser()->displayName().value_or(QString()) : QString();
}

std::optional<DocumentReference> currentUserReference() {
    if (!loggedIn()) {
        return std::nullopt;
    }
    // User documents are keyed by uid.
    return UsersRecord::collection().doc(currentUserUid());
}

QCoro::Task<bool> sendVerificationEmail() {
    try {
        FirebaseAuthClient& client = FirebaseAuthClient::instance();
        const auto user = client.currentUser();
        if (!user) {
            co_return false;
        }
        // An already verified address counts as success without sending anything; any
        // std::exception gives false.
        if (user->emailVerified) {
            co_return true;
        }
        co_await client.sendEmailVerification();
        co_return true;
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<bool> checkEmailVerified() {
    try {
        FirebaseAuthClient& client = FirebaseAuthClient::instance();
        if (!client.currentUser()) {
            co_return false;
        }
        // reload() refreshes emailVerified from the server. Only after the flag is seen as true is
        // a fresh ID token forced with getIdToken(true).
        co_await client.reload();
        const auto user = client.currentUser();
        if (!user || !user->emailVerified) {
            co_return false;
        }
        co_await client.getIdToken(true);
        co_return true;
    } catch (const std::exception&) {
    }
    co_return false;
}

QString pendingEmailKey(const QString& uid) {
    // One entry per uid, so requests of different accounts on this machine do not collide.
    return QStringLiteral("ff_pending_email_change_") + uid;
}

QCoro::Task<void> syncPendingEmailChange(std::optional<FirebaseUser> user) {
    if (!user) {
        co_return;
    }
    const QString uid = user->uid;
    // insert() reports false when the uid is already present; the later run returns without
    // touching the entry.
    if (!emailChangesInFlight().insert(uid).second) {
        co_return; // one run per uid at a time
    }
    std::optional<QString> entry;
    solvane::Preferences* prefs = nullptr;
    try {
        prefs = &solvane::Preferences::instance();
        entry = prefs->getString(pendingEmailKey(uid));
        if (entry) {
            const QJsonDocument doc = QJsonDocument::fromJson(entry->toUtf8());
            // The entry must look like {"email": "<text>"}; anything else throws and is only
            // logged, and the entry stays in place.
            if (!doc.isObject() || !doc.object().value(QStringLiteral("email")).isString()) {
                throw std::runtime_error(
                    "the pending e-mail entry is not a JSON object with a text \"email\"");
            }
            const QString requested = doc.object().value(QStringLiteral("email")).toString();
            const auto current = FirebaseAuthClient::instance().currentUser();
            // The document is updated only for the same signed-in user, once verified, when the
            // account's e-mail equals the requested one ignoring case.
            if (current && current->uid == uid && current->emailVerified && !requested.isEmpty() &&
                current->email.toLower() == requested.toLower()) {
                try {
                    co_await solvane::plugins::FirestoreClient::update(
                        UsersRecord::collection().doc(uid).path(), emailUpdate(current->email));
                } catch (const solvane::plugins::FirestoreException& e) {
                    // A missing user document is tolerated, so the entry is still cleared; any
                    // other Firestore error is logged and the entry kept for a later run.
                    if (e.code() != QLatin1String("not-found")) {
                        throw;
                    }
                }
                // Removes the entry only if it is unchanged since it was read, so a newer request
                // stored during the await survives.
                if (prefs->getString(pendingEmailKey(uid)) == entry) {
                    prefs->remove(pendingEmailKey(uid));
                }
            }
        }
    } catch (const std::exception& e) {
        solvane::logLine(QStringLiteral("Could not sync the requested email change: ") +
                         QString::fromUtf8(e.what()));
    }
    // Erased before the rerun check, so the rerun can claim the uid again.
    emailChangesInFlight().erase(uid);
    if (entry && prefs) {
        const auto again = prefs->getString(pendingEmailKey(uid));
        const auto current = FirebaseAuthClient::instance().currentUser();
        // A different request that arrived during the run triggers one more run for the current
        // user; a removed entry (nullopt) triggers none.
        if (again && again != entry && current && current->uid == uid) {
            solvane::startGuarded(QStringLiteral("syncPendingEmailChange"), syncPendingEmailChange(current));
        }
    }
}

SolvaneFirebaseUserStream::SolvaneFirebaseUserStream(OnUser onUser)
    : m_onUser(std::move(onUser))
    , m_timer(new QTimer(this)) {
    // Single-shot: each start() restarts the wait, so a newer state replaces one still pending.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SolvaneFirebaseUserStream::release);
    UserChangeWatch::instance().ensureStarted();
    FirebaseAuthClient& client = FirebaseAuthClient::instance();
    connect(&client, &FirebaseAuthClient::authStateChanged, this,
            [this](const std::optional<FirebaseUser>& user) { arrive(user); });
    client.startListening();
    // Replays the known state at once, so the subscriber does not wait for the next change.
    if (client.stateKnown()) {
        // The current state first, as a new subscription of the platform's stream gives it.
        arrive(client.currentUser());
    }
}

void SolvaneFirebaseUserStream::arrive(const std::optional<FirebaseUser>& user) {
    m_pending = user;
    // Example: at start-up a signed-out state waits the debounce (1 s); if a restored user arrives
    // within it, the timer restarts at zero and onUser sees only the user. A sign-out of a
    // logged-in user is passed on without the wait.
    const bool quietSignOut = !user && !loggedIn();
    m_timer->start(quietSignOut ? signedOutDebounce() : std::chrono::milliseconds(0));
}

void SolvaneFirebaseUserStream::release() {
    // Set before the callback, so loggedIn() and the current-user helpers already see the new
    // state inside onUser.
    signedInUser() = SolvaneFirebaseUser::fromFirebaseUser(m_pending);
    solvane::startGuarded(QStringLiteral("syncPendingEmailChange"), syncPendingEmailChange(m_pending));
    const SolvaneFirebaseUser delivered = *signedInUser();
    if (m_onUser) {
        m_onUser(delivered);
    }
}

std::unique_ptr<SolvaneFirebaseUserStream>
solvaneFirebaseUserStream(SolvaneFirebaseUserStream::OnUser onUser) {
    return std::make_unique<SolvaneFirebaseUserStream>(std::move(onUser));
}

AuthenticatedUserStream& AuthenticatedUserStream::instance() {
    static AuthenticatedUserStream stream;
    return stream;
}

QMetaObject::Connection AuthenticatedUserStream::subscribe(QObject* context, std::function<void()> listener) {
    // The first subscriber starts following the sign-in state; later calls only add a connection.
    start();
    return connect(this, &AuthenticatedUserStream::valueDelivered, context, std::move(listener));
}

void AuthenticatedUserStream::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    UserChangeWatch::instance().ensureStarted();
    FirebaseAuthClient& client = FirebaseAuthClient::instance();
    connect(&client, &FirebaseAuthClient::authStateChanged, this,
            [this](const std::optional<FirebaseUser>& user) { follow(user ? user->uid : QString()); });
    client.startListening();
    if (client.stateKnown()) {
        const auto user = client.currentUser();
        follow(user ? user->uid : QString());
    }
}

void AuthenticatedUserStream::follow(const QString& uid) {
    // Destroying the old document stream first keeps values of the previous user from reaching
    // cachedUserRecord.
    m_inner.reset(); // the previous user's document stream ends here
    m_uid = uid;
    if (uid.isEmpty()) {
        // Signed out: the cached document is dropped and listeners are still told, so views can
        // clear.
        cachedUserRecord().reset();
        emit valueDelivered();
        return;
    }
    // A value arriving after this object is gone is ignored.
    QPointer<AuthenticatedUserStream> self(this);
    m_inner = UsersRecord::getDocument(
        UsersRecord::collection().doc(uid),
        [self](const UsersRecord& record) {
            if (!self) {
                return;
            }
            cachedUserRecord() = record;
            emit self->valueDelivered();
        },
        [](const QString&, const QString&) {}); // dropped: the cached document keeps its last value
}

void AuthenticatedUserStream::resetForTests() {
    // Leaves cachedUserRecord alone; auth_testing::reset() clears it separately.
    disconnect(&FirebaseAuthClient::instance(), nullptr, this, nullptr);
    m_inner.reset();
    m_started = false;
    m_uid.clear();
}

AuthenticatedUserStream& authenticatedUserStream() {
    return AuthenticatedUserStream::instance();
}

JwtTokenStream& JwtTokenStream::instance() {
    static JwtTokenStream stream;
    return stream;
}

QMetaObject::Connection JwtTokenStream::subscribe(QObject* context, std::function<void()> listener) {
    // Connects to the ID-token signal once, on the first subscription.
    if (!m_started) {
        m_started = true;
        FirebaseAuthClient& client = FirebaseAuthClient::instance();
        connect(&client, &FirebaseAuthClient::idTokenChanged, this,
                [this](const std::optional<FirebaseUser>& user) {
                    // A change to signed out produces no event.
                    if (!user) {
                        return;
                    }
                    // Each change starts a guarded coroutine that reads the token without forcing
                    // a refresh and then emits tokenRead() if the stream still exists. Listeners
                    // get only the notification, not the token.
                    QPointer<JwtTokenStream> self(this);
                    solvane::startGuarded(QStringLiteral("jwtTokenStream"),
                                          [](QPointer<JwtTokenStream> s) -> QCoro::Task<> {
                                              co_await FirebaseAuthClient::instance().getIdToken(false);
                                              if (s) {
                                                  emit s->tokenRead();
                                              }
                                          }(self));
                });
        client.startListening();
    }
    return connect(this, &JwtTokenStream::tokenRead, context, std::move(listener));
}

JwtTokenStream& jwtTokenStream() {
    return JwtTokenStream::instance();
}

namespace solvane::auth_testing {

void setSignedOutDebounce(std::chrono::milliseconds delay) {
    signedOutDebounce() = delay;
}

void reset() {
    // The streams are disconnected before the client is reset, and only then are the process-wide
    // values cleared.
    AuthenticatedUserStream::instance().resetForTests();
    UserChangeWatch::instance().reset();
    FirebaseAuthClient::instance().resetForTests();
    signedInUser().reset();
    cachedUserRecord().reset();
    emailChangesInFlight().clear();
}

} // namespace solvane::auth_testing
