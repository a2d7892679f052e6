// The HTTP client as the executable and app.so have it: the transport is data/app_network.so,
// loaded with the first request (tests are built beside the program, so data/ holds the module).
#include "modules/module_loader.h"
#include "network/http_request.h"

#include "server.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>

using namespace std::chrono_literals;
namespace lb = solvane::local_backend;
namespace network = solvane::network;

namespace {

// Reads the process's memory map and reports whether any mapping contains the name. An unreadable
// map file yields false.
bool mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

TEST(NetworkModuleTest, TheModuleIsLoadedWithTheFirstRequestAndCarriesIt) {
    lb::Server server;
    // Echoes the body, so the first request's answer shows the loaded transport carried it.
    server.route("POST", "/echo",
                 [](const lb::Request& request) { return lb::Response::text(200, request.body); });
    // The first request to /once is dropped unanswered, and the route answers any later copy with
    // "second copy". A re-send would therefore succeed.
    server.script("/once", {lb::ScriptedReply::drop()});
    server.route("POST", "/once", [](const lb::Request&) { return lb::Response::text(200, "second copy"); });
    // Answers 307 toward /echo. A followed redirect would add a second /echo request.
    server.route("POST", "/moved", [](const lb::Request&) {
        lb::Response response = lb::Response::text(307, "");
        response.headers.emplace_back("Location", "/echo");
        return response;
    });
    server.recordRequests();
    ASSERT_TRUE(server.start());
    const QString base = QString::fromStdString(server.baseUrl());

    // As in the program before its first frame: made, and even sent while held, nothing loads.
    network::holdRequests();
    network::Client client;
    std::unique_ptr<network::Reply> reply(
        network::send(client, network::request(QUrl(base + "/echo")), "POST", "hello"));
    // Neither the transport module nor Qt's network library is mapped while the request is held.
    EXPECT_FALSE(mapped("app_network.so"));
    EXPECT_FALSE(mapped("libQt6Network"));
    network::releaseHeldRequests();
    // The release itself loads the module, before any event-loop turn.
    EXPECT_TRUE(mapped("app_network.so"));
    ASSERT_FALSE(QCoro::waitFor(network::finishWithin(reply.get(), 20s)));
    EXPECT_EQ(reply->status(), 200);
    EXPECT_EQ(reply->error(), network::ReplyError::None);
    EXPECT_EQ(reply->readAll(), "hello");

    // The module keeps the sound behaviours: a body goes out once, a redirect is not followed.
    std::unique_ptr<network::Reply> once(
        network::send(client, network::request(QUrl(base + "/once")), "POST", "x"));
    ASSERT_FALSE(QCoro::waitFor(network::finishWithin(once.get(), 20s)));
    EXPECT_EQ(once->errorText(), "Connection closed");
    // Only one copy of the body reached the server, as with the linked-in transport.
    EXPECT_EQ(server.requestsTo("/once").size(), 1u);
    std::unique_ptr<network::Reply> moved(
        network::send(client, network::request(QUrl(base + "/moved")), "POST", "y"));
    ASSERT_FALSE(QCoro::waitFor(network::finishWithin(moved.get(), 20s)));
    EXPECT_EQ(network::redirectStatus(*moved), 307);
    // /echo still has only the first "hello" request: the 307 was not followed.
    EXPECT_EQ(server.requestsTo("/echo").size(), 1u);
}

TEST(NetworkModuleTest, AMissingModuleIsAnErrorNamingIt) {
    // Modules are looked up in a data folder beside the executable.
    EXPECT_EQ(solvane::modules::moduleFolder(),
              QDir(QCoreApplication::applicationDirPath()).filePath("data"));
    QString error;
    // A file that does not exist resolves to null, and the reason written to error names the file.
    EXPECT_EQ(solvane::modules::resolveModuleEntry(QStringLiteral("missing_module.so"),
                                                   "solvane_network_new_session", error),
              nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("missing_module.so"))) << error.toStdString();

    // A factory shaped like the program's: it resolves the module's entry and calls it, or returns
    // no session when resolving failed.
    network::Client client(nullptr, [](QString& reason) -> std::unique_ptr<network::transport::Session> {
        using NewSession = network::transport::Session* (*)();
        // The resolved address is cast to a function taking nothing and returning a new session.
        const auto make = reinterpret_cast<NewSession>(solvane::modules::resolveModuleEntry(
            QStringLiteral("missing_module.so"), "solvane_network_new_session", reason));
        // When resolving failed, reason already holds the loader's message, so the request can
        // report it.
        return std::unique_ptr<network::transport::Session>(make ? make() : nullptr);
    });
    std::unique_ptr<network::Reply> reply(
        network::send(client, network::request(QUrl("http://127.0.0.1:1/")), "GET"));
    EXPECT_FALSE(QCoro::waitFor(network::finishWithin(reply.get(), 20s)));
    EXPECT_EQ(reply->error(), network::ReplyError::Transport);
    // The loader's reason follows the fixed prefix and names the missing file.
    EXPECT_TRUE(reply->errorText().startsWith("network is not available: "))
        << reply->errorText().toStdString();
    EXPECT_TRUE(reply->errorText().contains("missing_module.so"));
}

} // namespace
