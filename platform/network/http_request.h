#pragma once
// Every HTTP request of the program is built and sent through here.
//
// Requests carry session keys, ID tokens and prompts. Qt follows redirects by default: a 307
// would re-send the POST with its Authorization header and body to whatever address the answer
// names, and a 302 would repeat it there as a GET. So no request follows a redirect: the 3xx
// answer itself comes back to the caller, which reports it as an error with its status.
//
// Qt also re-sends a request by itself when the connection closes before the answer's head
// arrives. For a request with a body (a completion, a callable function, a sign-up) that second
// copy can be billed or applied twice, so bodies go out through a device that cannot be rewound:
// the re-send fails and the reply ends with an error instead.

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

namespace solvane::network {

// A request to `url` that does not follow redirects.
QNetworkRequest request(const QUrl& url);

// Sends `verb` ("GET", "POST", "PATCH", …) with `body` (none when empty). The redirect policy is
// set on the request whatever it held; a body is sent at most once. The reply belongs to the
// caller.
QNetworkReply* send(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& verb,
                    const QByteArray& body = QByteArray());

// 3xx: the server sent a redirect, which was not followed.
bool isRedirect(int status);

// The reply's status when it is a redirect that was not followed, else 0.
int redirectStatus(const QNetworkReply& reply);

// "Redirect (HTTP 307) not followed" — the text callers put in their errors.
QString redirectRefusedText(int status);

// The reply failed in the connection itself (refused, closed, reset, time-out, or a re-send
// that was refused), as opposed to an HTTP status the server chose.
bool isTransportError(QNetworkReply::NetworkError error);

// The reply's error text for the user; a refused re-send reads as the closed connection it was.
QString transportErrorText(const QNetworkReply& reply);

// Waits until `reply` has finished, aborting it once `deadline` has passed. True when it was
// aborted for the deadline. The reply stays the caller's.
QCoro::Task<bool> finishWithin(QNetworkReply* reply, std::chrono::milliseconds deadline);

// Ends every request of the manager that has not finished: each reply finishes at once, inside
// this call, as aborted. The owner of the manager calls it before it goes away; a reply deleted
// unfinished would leave the coroutines awaiting it suspended for ever.
void endRequests(QNetworkAccessManager& manager);

// Ends the reply, aborted as endRequests() ends it, when `owner` is destroyed before the reply
// has finished: for a request made on behalf of one page, whose answer nobody is left to read.
// A reply that finished or went first is left alone.
void endWithOwner(QNetworkReply& reply, const QObject& owner);

// A manager for the whole process, a child of the application object. When the application
// object goes (its post routines), every such manager's unfinished requests are aborted before
// the manager deletes them. Needs a QCoreApplication.
QNetworkAccessManager* newApplicationNetwork();

} // namespace solvane::network
