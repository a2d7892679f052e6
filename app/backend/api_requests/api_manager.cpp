/*
 * Performs GET requests for declared API calls and decodes their replies. makeApiCall adds a
 * scheme when the address lacks one, then hands off to urlRequest. urlRequest appends the query
 * text, checks the address, sets the headers, sends through one shared network client and waits up
 * to the manager's timeout. Any std::exception along the way becomes an empty response with status
 * -1. ApiCallResponse::fromHttpResponse keeps the status, and keeps a JSON body only when the text
 * parses. GetOpenRouterModelsCall builds its address from baseUrl and goes through the same path.
 */
#include "backend/api_requests/api_manager.h"
#include "json/bounded_json.h"

#include "flutter_flow/flutter_flow_util.h"
#include "network/http_request.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include "solvane_build_config.h"

namespace solvane {

namespace {

network::Client& apiNetwork() {
    // The QPointer becomes null if the client is destroyed, so the next call creates a fresh
    // client instead of using a dangling pointer.
    static QPointer<network::Client> manager;
    if (!manager) {
        manager = network::newApplicationNetwork();
    }
    return *manager;
}

// Null becomes empty text and a string its bare content; anything else becomes its JSON dump, so 5
// gives "5" and true gives "true".
QString valueText(const ApiJson& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

} // namespace

QString toString(ApiCallType type) {
    switch (type) {
    case ApiCallType::GET:
        return QStringLiteral("ApiCallType.GET");
    }
    // Reached only for a value outside the enum; it gives empty text.
    return {};
}

ApiCallResponse ApiCallResponse::fromHttpResponse(int statusCode, const QByteArray& body) {
    ApiCallResponse response;
    response.statusCode = statusCode;
    // Bodies are read as UTF-8 whatever the server declares; invalid JSON is no body.
    const auto text = QString::fromUtf8(body).toStdString();
    ApiJson decoded = json_limits::parse<ApiJson>(text);
    if (!decoded.is_discarded()) {
        response.jsonBody = std::move(decoded);
    }
    return response;
}

ApiManager& ApiManager::instance() {
    static ApiManager manager;
    return manager;
}

// A non-object gives an empty list; entries keep the object's insertion order because ApiJson is
// ordered.
std::vector<std::pair<QString, QString>> ApiManager::toStringMap(const ApiMap& map) {
    std::vector<std::pair<QString, QString>> entries;
    if (!map.is_object()) {
        return entries;
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
        entries.emplace_back(QString::fromStdString(it.key()), valueText(it.value()));
    }
    return entries;
}

ApiMap ApiManager::withoutNullValues(const ApiMap& map) {
    return ::withoutNulls(map);
}

QString ApiManager::asQueryParams(const ApiMap& map) {
    QStringList parts;
    // Keys and values are percent-encoded separately, so {"q":"a b","n":2} gives "q=a%20b&n=2".
    for (const auto& [key, value] : toStringMap(withoutNullValues(map))) {
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    return parts.join(QLatin1Char('&'));
}

QCoro::Task<ApiCallResponse> ApiManager::makeApiCall(ApiCallOptions options) {
    QString url = options.apiUrl;
    if (!url.startsWith(QLatin1String("http"))) {
        url = QLatin1String("https://") + url;
    }
    try {
        co_return co_await urlRequest(options.callType, url, options.headers, options.params,
                                      options.returnBody, options.owner);
    } catch (const std::exception&) {
    }
    // Any std::exception from urlRequest (invalid address, timeout, transport failure) ends here
    // as the default response: status -1 and no body.
    co_return ApiCallResponse{};
}

QCoro::Task<ApiCallResponse> ApiManager::urlRequest(ApiCallType /*callType*/, QString apiUrl, ApiMap headers,
                                                    ApiMap params, bool returnBody, QPointer<QObject> owner) {
    // Read before the first suspension, so this request keeps the timeout that was in force when
    // it started.
    const auto timeout = timeout_;
    if (params.is_object() && !params.empty()) {
        apiUrl += (apiUrl.contains(QLatin1Char('?')) ? QLatin1String("&") : QLatin1String("?")) +
                  asQueryParams(params);
    }
    const QUrl url(apiUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        throw std::runtime_error("Invalid address");
    }
    network::Request request = network::request(url);
    // Unlike params, header values that are null are not removed; they are sent as empty values.
    for (const auto& [name, value] : toStringMap(headers)) {
        request.setHeader(name.toUtf8(), value.toUtf8());
    }
    network::Reply* reply = network::send(apiNetwork(), request, "GET");
    if (owner) {
        network::endWithOwner(*reply, *owner);
    }
    const bool timedOut = co_await network::finishWithin(reply, timeout);
    // Deletion is deferred to the event loop, so the status, error text and body stay readable
    // below.
    reply->deleteLater();

    const int status = reply->status();
    // Status 0 or a transport error means no HTTP answer came. An HTTP error status such as 404 is
    // returned as a response and not thrown.
    if (timedOut || status == 0 || reply->error() == network::ReplyError::Transport) {
        throw std::runtime_error(timedOut ? "Request timed out" : reply->errorText().toStdString());
    }
    // A redirect that was not followed keeps its status; its page is no catalogue.
    const bool keepBody = returnBody && !network::isRedirect(status);
    co_return ApiCallResponse::fromHttpResponse(status, keepBody ? reply->readAll() : QByteArray());
}

QString GetOpenRouterModelsCall::baseUrl() {
    const QString override = qEnvironmentVariable("SOLVANE_OPENROUTER_BASE").trimmed();
    QString base = override.isEmpty() ? QString::fromUtf8(build::kOpenRouterBase) : override;
    // Trailing slashes are dropped so that appending "/api/v1/models" never yields "//".
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QCoro::Task<ApiCallResponse> GetOpenRouterModelsCall::call(QObject* owner) {
    ApiCallOptions options;
    options.owner = owner;
    options.callName = QString::fromLatin1("GetOpenRouterModels");
    options.callType = ApiCallType::GET;
    options.apiUrl = baseUrl() + QString::fromLatin1("/api/v1/models");
    co_return co_await ApiManager::instance().makeApiCall(std::move(options));
}

} // namespace solvane
