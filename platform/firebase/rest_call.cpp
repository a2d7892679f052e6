#include "firebase/rest_call.h"

#include "network/http_request.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

namespace solvane::firebase {

QCoro::Task<RestReply> restCall(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb,
                                QByteArray body, std::chrono::milliseconds deadline) {
    const QString host = request.url().host();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network::send(manager, std::move(request), verb, body), [](QNetworkReply* r) { r->deleteLater(); });
    const bool timedOut = co_await network::finishWithin(reply.get(), deadline);

    RestReply result;
    result.timedOut = timedOut;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect is not followed (the request carries the API key or an ID token): the caller
    // sees its status, and nothing of its page.
    result.body = network::isRedirect(result.status) ? QByteArray() : reply->readAll();
    result.networkFailed = timedOut || result.status == 0;
    if (result.networkFailed) {
        // The error's name, not errorString(): that text repeats the address and its key.
        result.failure =
            timedOut ? QStringLiteral("no answer within %1 ms").arg(deadline.count())
                     : QString::fromLatin1(
                           QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
        qWarning().noquote() << "REST" << QString::fromLatin1(verb) << host << "failed:" << result.failure;
    }
    co_return result;
}

void endRequests(QNetworkAccessManager& network) {
    network::endRequests(network);
}

} // namespace solvane::firebase
