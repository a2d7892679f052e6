#include "firebase/rest_call.h"

#include <QDebug>

#include <memory>

namespace solvane::firebase {

QCoro::Task<RestReply> restCall(network::Client& client, network::Request request, QByteArray verb,
                                QByteArray body, std::chrono::milliseconds deadline) {
    const QString host = request.url.host();
    std::unique_ptr<network::Reply, void (*)(network::Reply*)> reply(
        network::send(client, std::move(request), verb, body), [](network::Reply* r) { r->deleteLater(); });
    const bool timedOut = co_await network::finishWithin(reply.get(), deadline);

    RestReply result;
    result.timedOut = timedOut;
    result.status = reply->status();
    // A redirect is not followed (the request carries the API key or an ID token): the caller
    // sees its status, and nothing of its page.
    result.body = network::isRedirect(result.status) ? QByteArray() : reply->readAll();
    result.networkFailed = timedOut || result.status == 0;
    if (result.networkFailed) {
        // The error's name, not its text: that text repeats the address and its key.
        result.failure =
            timedOut ? QStringLiteral("no answer within %1 ms").arg(deadline.count()) : reply->errorName();
        qWarning().noquote() << "REST" << QString::fromLatin1(verb) << host << "failed:" << result.failure;
    }
    co_return result;
}

} // namespace solvane::firebase
