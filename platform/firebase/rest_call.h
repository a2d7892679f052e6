#pragma once
// One REST round trip with a total deadline of our own, never following a redirect; the reply's status, body
// and whether the network failed. A network failure is logged with the verb, the host and what failed.
// The transport's error text is never used for messages because it repeats the request address (Auth
// addresses carry the API key).

#include "network/http_request.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::firebase {

struct RestReply {
    int status = 0;             // HTTP status; 0 when no answer came
    bool networkFailed = false; // refused, reset, unreachable or past the deadline
    bool timedOut = false;
    // What failed in the connection ("RemoteHostClosedError", "no answer within 10000 ms"),
    // free of the address; empty when an answer came.
    QString failure;
    QByteArray body;
};

QCoro::Task<RestReply> restCall(network::Client& client, network::Request request, QByteArray verb,
                                QByteArray body, std::chrono::milliseconds deadline);

} // namespace solvane::firebase
