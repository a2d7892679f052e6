/*
 * Calls Cloud Functions over HTTPS on Windows. The platform object, the ID token provider, the
 * project-id resolver and the call deadline are process-wide globals guarded by one mutex.
 * FirebaseFunctions::instanceFor asks the installed platform for a delegate. httpsCallable creates
 * a WindowsHttpsCallable whose URL is fixed when it is built. call posts {"data": …} with a bearer
 * token when one is available, waits up to the deadline, and turns the reply into a result or a
 * FirebaseFunctionsException. registerWindowsFunctions must run before instanceFor, which throws
 * while no platform is installed.
 */
#include "solvane_windows/windows_firebase_functions.h"
#include "json/bounded_json.h"

#include <charconv>
#include <mutex>

#include <QCoreApplication>
#include <QPointer>

#include "network/http_request.h"
#include "plugins/firebase_auth/firebase_auth_client.h"
#include "solvane_build_config.h"

namespace solvane {

namespace {

// One mutex guards the globals below. Each accessor copies its value under the lock, so callers
// work with snapshots.
std::mutex gMutex;
std::shared_ptr<FirebaseFunctionsPlatform> gPlatform;
WindowsFirebaseFunctions::IdTokenProvider gTokenProvider;
WindowsFirebaseFunctions::ProjectIdResolver gProjectResolver;
// Calls wait 60 s by default before failing with deadline-exceeded.
std::chrono::milliseconds gDeadline{std::chrono::seconds(60)};

// A backend page echoed into an error message is cut here, so that a large HTML page does not
// end up whole in a notice or a log line.
constexpr qsizetype kMaxEchoedBody = 1000;

// Creates one client lazily. The QPointer becomes null if that client is destroyed, and a new one
// is made on the next call.
network::Client& functionsNetwork() {
    static QPointer<network::Client> manager;
    if (!manager) {
        manager = network::newApplicationNetwork();
    }
    return *manager;
}

// Bodies of up to 1000 UTF-16 units pass unchanged. Longer ones keep 1000 units plus an ellipsis,
// or 999 when index 999 holds a high surrogate, so that no half surrogate pair is kept.
QString cutBody(const QString& body) {
    if (body.size() <= kMaxEchoedBody) {
        return body;
    }
    qsizetype end = kMaxEchoedBody;
    if (body.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return body.left(end) + QStringLiteral("…");
}

// A string yields its content without JSON quotes; any other value yields its compact JSON text,
// so the number 42 gives "42".
QString jsonText(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

// Trims spaces, tabs and line breaks, accepts one leading '+', and requires from_chars to consume
// all the rest. int64 is tried first, and uint64 only when that overflows and unsigned values are
// allowed. For example, "18446744073709551615" gives a uint64 when unsigned is allowed and nothing
// otherwise. Blank text, "+-5" and trailing characters give nothing.
std::optional<Json> parseInteger(const std::string& text, bool unsignedAllowed) {
    auto begin = text.find_first_not_of(" \t\n\r");
    auto end = text.find_last_not_of(" \t\n\r");
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    std::string_view digits(text.data() + begin, end - begin + 1);
    // from_chars does not accept a '+', so it is stripped here. A '-' after it is rejected,
    // because from_chars would otherwise read a negative number.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t signedValue = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), signedValue);
    if (ec == std::errc() && ptr == digits.data() + digits.size()) {
        return Json(signedValue);
    }
    // A negative number that overflows is not tried again as unsigned.
    if (unsignedAllowed && ec == std::errc::result_out_of_range && !digits.empty() && digits.front() != '-') {
        std::uint64_t unsignedValue = 0;
        auto [uptr, uec] = std::from_chars(digits.data(), digits.data() + digits.size(), unsignedValue);
        if (uec == std::errc() && uptr == digits.data() + digits.size()) {
            return Json(unsignedValue);
        }
    }
    return std::nullopt;
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// what() reads "[firebase_functions/<code>] <message>", while the code and message are also kept
// apart.
FirebaseFunctionsException::FirebaseFunctionsException(QString code, QString message)
    : std::runtime_error(("[firebase_functions/" + code + "] " + message).toStdString())
    , code_(std::move(code))
    , message_(std::move(message)) {}

std::shared_ptr<FirebaseFunctionsPlatform> FirebaseFunctionsPlatform::instance() {
    std::lock_guard lock(gMutex);
    return gPlatform;
}

void FirebaseFunctionsPlatform::setInstance(std::shared_ptr<FirebaseFunctionsPlatform> platform) {
    std::lock_guard lock(gMutex);
    gPlatform = std::move(platform);
}

// The delegate pointer is copied into the coroutine frame, so the call keeps its delegate even if
// this HttpsCallable is destroyed while the call is pending.
QCoro::Task<HttpsCallableResult> HttpsCallable::call(Json data) const {
    auto delegate = delegate_;
    Json result = co_await delegate->call(std::move(data));
    co_return HttpsCallableResult{std::move(result)};
}

// Throws logic_error when no platform is installed, for example before registerWindowsFunctions
// has run.
FirebaseFunctions FirebaseFunctions::instanceFor(const std::optional<QString>& app, const QString& region) {
    auto platform = FirebaseFunctionsPlatform::instance();
    if (!platform) {
        throw std::logic_error("Cloud Functions have no implementation installed");
    }
    return FirebaseFunctions(platform->delegateFor(app, region));
}

HttpsCallable FirebaseFunctions::httpsCallable(const QString& name,
                                               const HttpsCallableOptions& options) const {
    // The origin is passed empty; WindowsFirebaseFunctions::httpsCallable ignores it.
    return HttpsCallable(delegate_->httpsCallable(QString(), name, options));
}

WindowsFirebaseFunctions::WindowsFirebaseFunctions(std::optional<QString> app)
    : app_(std::move(app)) {}

// The region is ignored, and each call returns a new instance for the given app.
std::shared_ptr<FirebaseFunctionsPlatform>
WindowsFirebaseFunctions::delegateFor(const std::optional<QString>& app, const QString& /*region*/) {
    // Every function of this product lives in us-central1, whatever region is asked for.
    return std::make_shared<WindowsFirebaseFunctions>(app);
}

std::shared_ptr<HttpsCallablePlatform>
WindowsFirebaseFunctions::httpsCallable(const QString& /*origin*/, const QString& name,
                                        const HttpsCallableOptions& options) {
    // shared_from_this requires this object to be owned by a shared_ptr; delegateFor and
    // registerWindowsFunctions both create it with make_shared.
    return std::make_shared<WindowsHttpsCallable>(shared_from_this(), name, options);
}

void WindowsFirebaseFunctions::setIdTokenProvider(IdTokenProvider provider) {
    std::lock_guard lock(gMutex);
    gTokenProvider = std::move(provider);
}

WindowsFirebaseFunctions::IdTokenProvider WindowsFirebaseFunctions::idTokenProvider() {
    std::lock_guard lock(gMutex);
    return gTokenProvider;
}

void WindowsFirebaseFunctions::setProjectIdResolver(ProjectIdResolver resolver) {
    std::lock_guard lock(gMutex);
    gProjectResolver = std::move(resolver);
}

// The resolver is copied under the lock and called after the lock is released, so the resolver
// itself runs without the mutex held. Without a resolver, the project id from the build
// configuration is used.
QString WindowsFirebaseFunctions::projectIdOf(const std::optional<QString>& app) {
    ProjectIdResolver resolver;
    {
        std::lock_guard lock(gMutex);
        resolver = gProjectResolver;
    }
    return resolver ? resolver(app) : QString::fromUtf8(build::kFirebaseProjectId);
}

void WindowsFirebaseFunctions::setCallDeadline(std::chrono::milliseconds deadline) {
    std::lock_guard lock(gMutex);
    gDeadline = deadline;
}

std::chrono::milliseconds WindowsFirebaseFunctions::callDeadline() {
    std::lock_guard lock(gMutex);
    return gDeadline;
}

QUrl functionUrl(const QString& projectId, const QString& name) {
    const QString emulator = qEnvironmentVariable("SOLVANE_FUNCTIONS_EMULATOR_HOST").trimmed();
    if (!emulator.isEmpty()) {
        return QUrl(QStringLiteral("http://%1/%2/us-central1/%3").arg(emulator, projectId, name));
    }
    return QUrl(QStringLiteral("https://us-central1-%1.%2/%3")
                    .arg(projectId, QString::fromUtf8(build::kFunctionsDomain), name));
}

// The URL is fixed here, so a later change of resolver or of the emulator variable affects only
// callables created afterwards.
WindowsHttpsCallable::WindowsHttpsCallable(std::shared_ptr<WindowsFirebaseFunctions> functions, QString name,
                                           HttpsCallableOptions options)
    : functions_(std::move(functions))
    , name_(std::move(name))
    , options_(options)
    , url_(functionUrl(WindowsFirebaseFunctions::projectIdOf(functions_->app()), name_)) {}

QCoro::Task<Json> WindowsHttpsCallable::call(Json data) {
    // Everything the call needs is copied first: the callable may be gone before it ends.
    const QString name = name_;
    const QUrl url = url_;
    const std::optional<QString> app = functions_->app();
    const auto deadline = WindowsFirebaseFunctions::callDeadline();

    network::Request request = network::request(url);
    request.setHeader("Content-Type", "application/json");
    // Without a provider, or with an absent or empty token, the request is sent without an
    // Authorization header.
    if (auto provider = WindowsFirebaseFunctions::idTokenProvider()) {
        const std::optional<QString> token = co_await provider(app);
        if (token && !token->isEmpty()) {
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
        }
    }
    // The arguments travel wrapped as {"data": …}.
    const Json body = {{"data", std::move(data)}};
    const QByteArray payload = QByteArray::fromStdString(body.dump());

    network::Reply* reply = network::send(functionsNetwork(), request, "POST", payload);
    // finishWithin reports whether the deadline passed before the reply finished.
    const bool timedOut = co_await network::finishWithin(reply, deadline);
    // deleteLater rather than delete, because the reply is still read below before control returns
    // to the event loop.
    reply->deleteLater();

    if (timedOut) {
        throw FirebaseFunctionsException(QString::fromLatin1("deadline-exceeded"),
                                         QString::fromLatin1("Cloud Function %1 timed out").arg(name));
    }
    // Transport failures have no complete HTTP answer; HTTP error statuses (4xx/5xx) do.
    const int status = reply->status();
    // Status 0 means no HTTP answer arrived. A transport error that carries a redirect status is
    // let through, so resultFromResponse refuses the redirect with its own message.
    if (status == 0 || (reply->error() == network::ReplyError::Transport && !network::isRedirect(status))) {
        throw FirebaseFunctionsException(QString::fromLatin1("unavailable"),
                                         QString::fromLatin1("Network error calling function: ") +
                                             reply->errorText());
    }
    co_return resultFromResponse(status, reply->readAll());
}

Json WindowsHttpsCallable::resultFromResponse(int status, const QByteArray& raw) {
    const QString text = QString::fromUtf8(raw);
    if (network::isRedirect(status)) {
        // Not followed: the ID token and the data stay with the address the call was made to.
        throw FirebaseFunctionsException(
            QString::fromLatin1("internal"),
            QString::fromLatin1("HTTP %1: %2").arg(status).arg(network::redirectRefusedText(status)));
    }
    // A body nested deeper than the bounded reader takes counts as no JSON object: such a
    // result could not be decoded (nor printed) without running out of stack.
    Json decoded = json_limits::parse<Json>(text.toStdString());
    // A body that fails to parse is discarded and, like any non-object body, falls through to the
    // generic HTTP error at the end.
    const bool isObject = !decoded.is_discarded() && decoded.is_object();

    // An error object wins over the status, even over 200. Its status text becomes the code by
    // lower-casing and turning '_' into '-', so "NOT_FOUND" gives "not-found". A missing or null
    // status gives "internal", and a missing or null message repeats the status text.
    if (isObject) {
        const auto error = decoded.find("error");
        if (error != decoded.end() && error->is_object()) {
            const auto statusMember = error->find("status");
            const QString statusText = statusMember == error->end() || statusMember->is_null()
                                           ? QString::fromLatin1("INTERNAL")
                                           : jsonText(*statusMember);
            const QString code = statusText.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
            const auto messageMember = error->find("message");
            const QString message = messageMember == error->end() || messageMember->is_null()
                                        ? statusText
                                        : cutBody(jsonText(*messageMember));
            throw FirebaseFunctionsException(code, message);
        }
        // On 200, "result" is preferred over "data"; an object with neither yields null.
        if (status == 200) {
            if (decoded.contains("result")) {
                return decode(decoded["result"]);
            }
            return decoded.contains("data") ? decode(decoded["data"]) : Json(nullptr);
        }
    }
    // Every other case becomes "internal" with the status and the shortened body: a status other
    // than 200 without an error object, a non-object body or an unparsable one.
    throw FirebaseFunctionsException(QString::fromLatin1("internal"),
                                     QString::fromLatin1("HTTP %1: %2").arg(status).arg(cutBody(text)));
}

// Recursively unwraps typed integer wrappers. An object whose "@type" ends in Int64Value or
// UInt64Value becomes the integer in its "value", given as text or as a number; for example,
// {"@type": "…Int64Value", "value": "42"} gives 42. Arrays and other objects are rebuilt with
// their members decoded, and scalars pass unchanged.
Json WindowsHttpsCallable::decode(const Json& value) {
    if (value.is_array()) {
        Json list = Json::array();
        for (const auto& item : value) {
            list.push_back(decode(item));
        }
        return list;
    }
    if (!value.is_object()) {
        return value;
    }
    const auto type = value.find("@type");
    if (type != value.end() && type->is_string()) {
        const auto& typeName = type->get_ref<const std::string&>();
        // UInt64Value is tested first because a name ending in UInt64Value also ends in
        // Int64Value.
        const bool isUnsigned = endsWith(typeName, "UInt64Value");
        if (isUnsigned || endsWith(typeName, "Int64Value")) {
            const auto member = value.find("value");
            const Json raw = member == value.end() ? Json(nullptr) : *member;
            // A non-string value is turned into its JSON text, so a numeric value parses the same
            // way. A missing value dumps to "null", which fails to parse.
            const std::string textForm = raw.is_string() ? raw.get<std::string>() : raw.dump();
            if (auto parsed = parseInteger(textForm, isUnsigned)) {
                return *parsed;
            }
            // Not an integer: the member stays, but with the wrappers inside it unwrapped too.
            return decode(raw);
        }
    }
    Json object = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        object[it.key()] = decode(it.value());
    }
    return object;
}

namespace {
// The signed-in user's ID token from Firebase Authentication (the plugin refreshes an expired
// one); none while nobody is signed in, without asking the plugin at all.
QCoro::Task<std::optional<QString>> firebaseAuthIdToken(const std::optional<QString>& /*app*/) {
    // The plugin client is a process-wide instance. The app argument is not used, so every app
    // gets the same signed-in user's token.
    auto& auth = plugins::FirebaseAuthClient::instance();
    if (!auth.currentUser()) {
        co_return std::nullopt;
    }
    const QString token = co_await auth.getIdToken();
    // An empty token counts as none, so no Authorization header is sent.
    co_return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}
} // namespace

// Installs the platform and the token provider; it must run before FirebaseFunctions::instanceFor
// is used.
void registerWindowsFunctions() {
    FirebaseFunctionsPlatform::setInstance(std::make_shared<WindowsFirebaseFunctions>());
    WindowsFirebaseFunctions::setIdTokenProvider(firebaseAuthIdToken);
}

} // namespace solvane
