#pragma once
// A small layer for declared HTTP API calls: ApiManager performs a call described by
// ApiCallOptions and hands back an ApiCallResponse that never throws at the caller.

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace solvane {

using ApiJson = nlohmann::ordered_json;
// A map from text to any value, in insertion order (a JSON object; null = none).
using ApiMap = ApiJson;

enum class ApiCallType { GET };
QString toString(ApiCallType type); // "ApiCallType.GET"

enum class BodyType { NONE, JSON, TEXT, X_WWW_FORM_URL_ENCODED, MULTIPART };

struct ApiCallOptions {
    QString callName;
    ApiCallType callType = ApiCallType::GET;
    QString apiUrl;
    ApiMap headers = ApiMap::object();
    ApiMap params = ApiMap::object();
    std::optional<BodyType> bodyType;
    std::optional<QString> body;
    bool returnBody = true;
    bool encodeBodyUtf8 = false;
    bool decodeUtf8 = false;
    bool cache = false;
    bool isStreamingApi = false;
    bool alwaysAllowBody = false;
    // When set, the request is ended (a failure, status -1) as soon as the owner is destroyed.
    QPointer<QObject> owner;

    bool operator==(const ApiCallOptions& other) const = default;
};

struct ApiCallResponse {
    std::optional<ApiJson> jsonBody; // none when the body is not JSON or could not be read
    int statusCode = -1;             // -1 when no response came

    bool succeeded() const { return statusCode >= 200 && statusCode <= 299; }

    static ApiCallResponse fromHttpResponse(int statusCode, const QByteArray& body);
};

class ApiManager {
public:
    static ApiManager& instance();

    // Never throws: a failure before a response gives status -1 and no body.
    QCoro::Task<ApiCallResponse> makeApiCall(ApiCallOptions options);
    // Throws std::runtime_error when the HTTP client fails.
    // With an owner, the request ends (aborted) when the owner is destroyed.
    QCoro::Task<ApiCallResponse> urlRequest(ApiCallType callType, QString apiUrl, ApiMap headers,
                                            ApiMap params, bool returnBody, QPointer<QObject> owner = {});

    static std::vector<std::pair<QString, QString>> toStringMap(const ApiMap& map);
    static QString asQueryParams(const ApiMap& map);
    static ApiMap withoutNullValues(const ApiMap& map);

    // A request that has not completed within this time fails like a lost connection, so
    // that a server that never answers cannot hold a screen forever. Tests shorten it.
    void setRequestTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds requestTimeout() const { return timeout_; }

private:
    ApiManager() = default;
    std::chrono::milliseconds timeout_{std::chrono::seconds(30)};
};

// The OpenRouter model catalogue: GET <OpenRouter address>/api/v1/models, no key.
class GetOpenRouterModelsCall {
public:
    // With an owner (the page that shows the catalogue), the call ends when the owner goes.
    static QCoro::Task<ApiCallResponse> call(QObject* owner = nullptr);
    // The OpenRouter API's address: SOLVANE_OPENROUTER_BASE when set, else the build setting.
    static QString baseUrl();
};

} // namespace solvane
