/*
 * Wraps the Firebase Authentication channel for the application. Every call goes through call(),
 * which turns not-implemented and error replies into FirebaseAuthException, and calls that return
 * a user decode the reply map with userFrom. The singleton keeps a mirrored current user: sign-in,
 * account creation, a reload of the same account and the auth-state stream set it, and signOut
 * clears it. startListening subscribes to the auth-state and ID-token event channels only once.
 * Auth-state events replace the mirror, mark the state known and emit authStateChanged, while
 * ID-token events only emit idTokenChanged.
 */
#include "plugins/firebase_auth/firebase_auth_client.h"

namespace solvane::plugins {

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// A missing key and a non-text value both give a null QString, so absent optional fields simply
// stay empty.
QString member(const EncodableMap& map, const char* key) {
    const auto it = map.find(EncodableValue(key));
    if (it == map.end()) {
        return {};
    }
    const auto* s = it->second.getIf<std::string>();
    return s ? QString::fromStdString(*s) : QString();
}

// Anything that is not a map, or a map without a non-empty uid, gives nullopt, and callers treat
// that as no user.
std::optional<FirebaseUser> userFrom(const EncodableValue& value) {
    const auto* map = value.getIf<EncodableMap>();
    if (!map) {
        return std::nullopt;
    }
    FirebaseUser user;
    user.uid = member(*map, "uid");
    user.email = member(*map, "email");
    user.displayName = member(*map, "displayName");
    user.photoUrl = member(*map, "photoUrl");
    user.phoneNumber = member(*map, "phoneNumber");
    // emailVerified keeps its false default unless the stored value really is a bool.
    if (const auto it = map->find(EncodableValue("emailVerified"));
        it != map->end() && it->second.is<bool>()) {
        user.emailVerified = it->second.as<bool>();
    }
    if (const auto it = map->find(EncodableValue("providerData")); it != map->end()) {
        if (const auto* list = it->second.getIf<engine::EncodableList>()) {
            for (const auto& item : *list) {
                // Entries of providerData that are not maps are skipped instead of rejecting the
                // whole user.
                if (const auto* p = item.getIf<EncodableMap>()) {
                    user.providerData.push_back(FirebaseProviderInfo{
                        member(*p, "providerId"), member(*p, "uid"), member(*p, "email"),
                        member(*p, "displayName"), member(*p, "photoUrl"), member(*p, "phoneNumber")});
                }
            }
        }
    }
    // The uid is checked after decoding, so a map that has every other field but no uid still
    // counts as no user.
    if (user.uid.isEmpty()) {
        return std::nullopt;
    }
    return user;
}

// Built outside the coroutines: g++ 12 miscompiles initializer lists inside them.
EncodableValue emailArgs(const QString& email) {
    EncodableMap map;
    map.emplace(EncodableValue("email"), EncodableValue(email.toStdString()));
    return map;
}

EncodableValue credentialArgs(const QString& email, const QString& password) {
    EncodableMap map;
    map.emplace(EncodableValue("email"), EncodableValue(email.toStdString()));
    map.emplace(EncodableValue("password"), EncodableValue(password.toStdString()));
    return map;
}

EncodableValue refreshArgs(bool forceRefresh) {
    EncodableMap map;
    map.emplace(EncodableValue("forceRefresh"), EncodableValue(forceRefresh));
    return map;
}

} // namespace

// what() joins the code and the message, e.g. "invalid-credential: bad password", while code() and
// message() keep them apart.
FirebaseAuthException::FirebaseAuthException(QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message)) {}

// The constructor is private, so this function-local static is the only instance, and it lives
// until the program exits.
FirebaseAuthClient& FirebaseAuthClient::instance() {
    static FirebaseAuthClient client;
    return client;
}

QCoro::Task<engine::MethodReply> FirebaseAuthClient::invoke(std::string method,
                                                            engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFirebaseAuthChannel, std::move(method),
                              std::move(arguments));
}

// Callers only ever get success replies back; a channel with no handler surfaces as the code
// "unimplemented".
QCoro::Task<engine::MethodReply> FirebaseAuthClient::call(std::string method,
                                                          engine::EncodableValue arguments) {
    engine::MethodReply reply = co_await invoke(std::move(method), std::move(arguments));
    if (reply.kind == engine::MethodReply::Kind::NotImplemented) {
        throw FirebaseAuthException(QStringLiteral("unimplemented"),
                                    QStringLiteral("The Firebase Authentication plugin is not available."));
    }
    if (reply.kind == engine::MethodReply::Kind::Error) {
        throw FirebaseAuthException(QString::fromStdString(reply.code),
                                    QString::fromStdString(reply.message));
    }
    co_return reply;
}

QCoro::Task<FirebaseUser> FirebaseAuthClient::signInWithEmailAndPassword(QString email, QString password) {
    const auto reply = co_await call("signInWithEmailAndPassword", credentialArgs(email, password));
    auto user = userFrom(reply.result);
    // A success reply without a decodable user is reported as internal-error rather than returning
    // an empty user.
    if (!user) {
        throw FirebaseAuthException(QStringLiteral("internal-error"), QStringLiteral("No user came back."));
    }
    // The mirror is updated only once a user has been decoded; a thrown call leaves it unchanged.
    m_current = user;
    co_return *user;
}

QCoro::Task<FirebaseUser> FirebaseAuthClient::createUserWithEmailAndPassword(QString email,
                                                                             QString password) {
    const auto reply = co_await call("createUserWithEmailAndPassword", credentialArgs(email, password));
    auto user = userFrom(reply.result);
    if (!user) {
        throw FirebaseAuthException(QStringLiteral("internal-error"), QStringLiteral("No user came back."));
    }
    m_current = user;
    co_return *user;
}

QCoro::Task<void> FirebaseAuthClient::sendPasswordResetEmail(QString email) {
    co_await call("sendPasswordResetEmail", emailArgs(email));
}

QCoro::Task<void> FirebaseAuthClient::sendEmailVerification() {
    co_await call("sendEmailVerification");
}

QCoro::Task<FirebaseUser> FirebaseAuthClient::reload() {
    const auto reply = co_await call("reload");
    // An unusable reply here means nobody is signed in, so it is reported as no-current-user.
    auto user = userFrom(reply.result);
    if (!user) {
        throw FirebaseAuthException(QStringLiteral("no-current-user"),
                                    QStringLiteral("No user is currently signed in."));
    }
    // The mirror is replaced only when the reload returns the same uid, so a reload never switches
    // or sets the current user.
    if (m_current && m_current->uid == user->uid) {
        m_current = user;
    }
    co_return *user;
}

QCoro::Task<QString> FirebaseAuthClient::getIdToken(bool forceRefresh) {
    const auto reply = co_await call("getIdToken", refreshArgs(forceRefresh));
    // A null or non-text result gives an empty QString, which the header documents as nobody
    // signed in.
    const auto* token = reply.result.getIf<std::string>();
    co_return token ? QString::fromStdString(*token) : QString();
}

QCoro::Task<void> FirebaseAuthClient::signOut() {
    // The mirror is cleared only after the plugin confirms; if call throws, m_current is kept.
    co_await call("signOut");
    m_current.reset();
}

void FirebaseAuthClient::startListening() {
    // The state listener doubles as the already-listening flag, since both listeners are created
    // together.
    if (m_stateListener) {
        return;
    }
    m_stateListener =
        std::make_unique<engine::EventChannelListener>(engine::appMessenger(), kFirebaseAuthStateChannel);
    m_tokenListener =
        std::make_unique<engine::EventChannelListener>(engine::appMessenger(), kFirebaseIdTokenChannel);
    // The raw this capture relies on the singleton outliving the listeners; resetForTests destroys
    // the listeners that hold these lambdas.
    m_stateListener->listen({}, [this](const EncodableValue& event) {
        // A null event, such as after a sign-out, decodes to nullopt and clears the mirror.
        m_current = userFrom(event);
        m_stateKnown = true;
        emit authStateChanged(m_current);
    });
    // Token events leave m_current and m_stateKnown untouched.
    m_tokenListener->listen({},
                            [this](const EncodableValue& event) { emit idTokenChanged(userFrom(event)); });
}

// Because the state listener is cleared, a later startListening subscribes afresh.
void FirebaseAuthClient::resetForTests() {
    m_stateListener.reset();
    m_tokenListener.reset();
    m_current.reset();
    m_stateKnown = false;
}

} // namespace solvane::plugins
