#include "firebase/rest_call.h"

#include <memory>

namespace solvane::firebase {

QCoro::Task<RestReply> restCall(network::Client& client, network::Request request, QByteArray verb,
                                QByteArray body, std::chrono::milliseconds deadline) {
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
    co_return result;
}

} // namespace solvane::firebase
