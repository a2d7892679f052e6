#pragma once
// One REST round trip with a total deadline of our own, never following a redirect; the reply's status, body
// and whether the network failed. A network failure is logged with the verb, the host and what failed.
// QNetworkReply::errorString() is never used for messages because it repeats the request address (Auth
// addresses carry the API key).

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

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

QCoro::Task<RestReply> restCall(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb,
                                QByteArray body, std::chrono::milliseconds deadline);

// Ends every request of the manager that has not finished: each awaiting restCall resumes at
// once, inside this call, with a network failure. The owner of the manager calls it before it
// goes away; a reply deleted unfinished would leave its coroutines suspended for ever.
void endRequests(QNetworkAccessManager& network);

} // namespace solvane::firebase
