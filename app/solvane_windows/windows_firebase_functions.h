#pragma once
// The application's Cloud Functions client. The host has no native Cloud Functions plugin, so
// the application installs this client at start-up as the implementation behind
// FirebaseFunctions; every callable then goes out as one HTTPS callable-protocol POST.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace solvane {

using Json = nlohmann::ordered_json;

// A failed call: code (e.g. "deadline-exceeded", "permission-denied"), message, plugin name.
class FirebaseFunctionsException : public std::runtime_error {
public:
    FirebaseFunctionsException(QString code, QString message);
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    QString plugin() const { return QStringLiteral("firebase_functions"); }

private:
    QString code_;
    QString message_;
};

// Options a caller may hand in; the client applies its own deadline to every call.
struct HttpsCallableOptions {
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

class HttpsCallablePlatform {
public:
    virtual ~HttpsCallablePlatform() = default;
    // Sends data (null = none) and returns the decoded result (null = none).
    virtual QCoro::Task<Json> call(Json data) = 0;
};

// The platform's Cloud Functions interface: whatever is installed answers for every app/region.
class FirebaseFunctionsPlatform {
public:
    virtual ~FirebaseFunctionsPlatform() = default;
    // app: the Firebase app's name, none for the default app.
    virtual std::shared_ptr<FirebaseFunctionsPlatform> delegateFor(const std::optional<QString>& app,
                                                                   const QString& region) = 0;
    virtual std::shared_ptr<HttpsCallablePlatform> httpsCallable(const QString& origin, const QString& name,
                                                                 const HttpsCallableOptions& options) = 0;

    // The installed implementation; none until one is installed.
    static std::shared_ptr<FirebaseFunctionsPlatform> instance();
    static void setInstance(std::shared_ptr<FirebaseFunctionsPlatform> platform);
};

struct HttpsCallableResult {
    Json data; // null when the function returned none
};

class HttpsCallable {
public:
    explicit HttpsCallable(std::shared_ptr<HttpsCallablePlatform> delegate)
        : delegate_(std::move(delegate)) {}
    // data null sends "data": null. Throws FirebaseFunctionsException.
    QCoro::Task<HttpsCallableResult> call(Json data = nullptr) const;

private:
    std::shared_ptr<HttpsCallablePlatform> delegate_;
};

// What callers use: FirebaseFunctions::instanceFor().httpsCallable("name").call(data).
class FirebaseFunctions {
public:
    // Throws std::logic_error when no implementation has been installed.
    static FirebaseFunctions instanceFor(const std::optional<QString>& app = std::nullopt,
                                         const QString& region = QStringLiteral("us-central1"));
    HttpsCallable httpsCallable(const QString& name, const HttpsCallableOptions& options = {}) const;

private:
    explicit FirebaseFunctions(std::shared_ptr<FirebaseFunctionsPlatform> delegate)
        : delegate_(std::move(delegate)) {}
    std::shared_ptr<FirebaseFunctionsPlatform> delegate_;
};

class WindowsFirebaseFunctions : public FirebaseFunctionsPlatform,
                                 public std::enable_shared_from_this<WindowsFirebaseFunctions> {
public:
    // Gets the signed-in user's ID token of an app (none for the default app); none when nobody
    // is signed in. A failure is thrown as the authentication layer reports it.
    using IdTokenProvider =
        std::function<QCoro::Task<std::optional<QString>>(const std::optional<QString>& app)>;
    // The Firebase project id of an app's options (none = default app).
    using ProjectIdResolver = std::function<QString(const std::optional<QString>& app)>;

    explicit WindowsFirebaseFunctions(std::optional<QString> app = std::nullopt);

    std::shared_ptr<FirebaseFunctionsPlatform> delegateFor(const std::optional<QString>& app,
                                                           const QString& region) override;
    std::shared_ptr<HttpsCallablePlatform> httpsCallable(const QString& origin, const QString& name,
                                                         const HttpsCallableOptions& options) override;

    const std::optional<QString>& app() const { return app_; }
    QString region() const { return QStringLiteral("us-central1"); }

    // Wiring done once at start-up (and by tests). Without a token provider calls go out
    // without "Authorization"; without a resolver the project id of the build settings is used.
    static void setIdTokenProvider(IdTokenProvider provider);
    static IdTokenProvider idTokenProvider();
    static void setProjectIdResolver(ProjectIdResolver resolver);
    static QString projectIdOf(const std::optional<QString>& app);
    // The deadline of a whole call (60 s); tests shorten it.
    static void setCallDeadline(std::chrono::milliseconds deadline);
    static std::chrono::milliseconds callDeadline();

private:
    std::optional<QString> app_;
};

class WindowsHttpsCallable : public HttpsCallablePlatform {
public:
    WindowsHttpsCallable(std::shared_ptr<WindowsFirebaseFunctions> functions, QString name,
                         HttpsCallableOptions options);

    QCoro::Task<Json> call(Json data) override;

    const QString& name() const { return name_; }
    const QUrl& url() const { return url_; }

    // Unwraps the 64-bit integer wrappers ({"@type": "…Int64Value", "value": "…"}) everywhere,
    // also inside a wrapper whose value is not an integer. Recursive: the value must come from
    // the bounded JSON reader (json/bounded_json.h), as call's does.
    static Json decode(const Json& value);

    // The call's outcome from the HTTP status and the body: the decoded result, or a
    // FirebaseFunctionsException for a backend error, a non-200 status or a body that is not
    // a JSON object (nesting deeper than the bounded reader takes included).
    static Json resultFromResponse(int status, const QByteArray& body);

private:
    std::shared_ptr<WindowsFirebaseFunctions> functions_;
    QString name_;
    HttpsCallableOptions options_;
    QUrl url_;
};

// Installs a new WindowsFirebaseFunctions (default app, region "us-central1") as the
// implementation of the Cloud Functions interface, with the signed-in Firebase Authentication
// user's ID token as the token provider.
void registerWindowsFunctions();

// The function's address: https://us-central1-<project>.<domain>/<name>, or with
// SOLVANE_FUNCTIONS_EMULATOR_HOST set, http://<host>/<project>/us-central1/<name>.
QUrl functionUrl(const QString& projectId, const QString& name);

} // namespace solvane
