// Input a hostile process on the same machine can send the local backend without any account:
// malformed and oversized requests, bodies nested thousands deep, ids that are not UTF-8,
// documents over Firestore's size limit, and more idle connections than it serves. Each gets a
// clear answer, nothing of it stays behind, and the backend answers correctly afterwards.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime exports this; g++ ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <gtest/gtest.h>

#include "firebase_emulators.h"
#include "local_backend.h"
#include "process_memory.h"
#include "raw_http.h"

using namespace solvane::local_backend;
using namespace solvane::local_backend::http;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

std::string errorStatusOf(const std::string& body) {
    const Json parsed = Json::parse(body, nullptr, false);
    return parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()
               ? parsed["error"].value("status", "")
               : std::string();
}

Json text(const std::string& value) {
    return {{"stringValue", value}};
}

// A document body whose one field holds `depth` maps or arrays, taking turns, written out as
// text so that no recursive JSON routine of the test runs on it either.
std::string nestedBody(int depth, bool arrays) {
    const auto isArray = [arrays](int level) { return arrays && level % 2 == 1; };
    std::string body = R"({"fields":{"deep":)";
    for (int level = 0; level < depth; ++level) {
        body += isArray(level) ? R"({"arrayValue":{"values":[)" : R"({"mapValue":{"fields":{"m":)";
    }
    body += R"({"stringValue":"bottom"})";
    for (int level = depth - 1; level >= 0; --level) {
        body += isArray(level) ? "]}}" : "}}}";
    }
    return body + "}}";
}

std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The bytes a request could have left behind in this process. In a plain build that is the
// resident size, with blocks of a MiB and more mapped on their own so that a freed body leaves
// the process at once rather than stay in a heap for reuse. The address sanitizer's allocator
// ignores that setting and keeps freed blocks in a quarantine, so there the resident size grows
// with every request whatever became of it; its own count of the heap bytes still allocated says
// what is held.
std::size_t heldBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return solvane::local_backend::residentBytes();
#endif
}

class HostileInput : public ::testing::Test {
protected:
    static constexpr std::size_t kBodyLimit = 4 * 1024 * 1024;

    void SetUp() override {
        ServerLimits limits;
        limits.maxBodyBytes = kBodyLimit;
        limits.maxConnections = 16;
        limits.readTimeout = 300ms;
        serveWith(limits);
        documents = "/v1/projects/" + backend.state().projectId + "/databases/(default)/documents/";
        setDocumentAsBackend(backend.state(), "notes/kept", {{"t", text("still here")}});
    }
    void serveWith(const ServerLimits& limits) {
        backend.stop();
        backend.server().setLimits(limits);
        ASSERT_TRUE(backend.start());
        port = portOf(backend.hostPort());
    }

    std::string exchange(const std::string& bytes) {
        Wire wire(port);
        EXPECT_TRUE(wire.connected());
        wire.send(bytes);
        return wire.readAll();
    }
    Reply asOwner(const std::string& method, const std::string& target, const std::string& body = {}) {
        return request(port, method, documents + target, body.empty() ? "" : "application/json", body,
                       {{"Authorization", "Bearer owner"}});
    }

    // The backend still does its work: a document is read, an account is made and reads its own
    // (missing) document, the catalogue is served.
    void expectStillServing() {
        const Reply kept = asOwner("GET", "notes/kept");
        EXPECT_EQ(kept.status, 200) << kept.body;
        EXPECT_NE(kept.body.find("still here"), std::string::npos);
        const Reply signUp = request(port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                                     "application/json",
                                     R"({"email":"after-)" + std::to_string(++accounts) +
                                         R"(@acme-logistics.com","password":"secret-1"})");
        ASSERT_EQ(signUp.status, 200) << signUp.body;
        const Json account = Json::parse(signUp.body);
        EXPECT_EQ(request(port, "GET", documents + "users/" + account.value("localId", ""), "", "",
                          {{"Authorization", "Bearer " + account.value("idToken", "")}})
                      .status,
                  404);
        EXPECT_EQ(request(port, "GET", "/api/v1/models").status, 200);
    }

    // An account of this backend, "member", signed in: its ID token.
    std::string signedInMember() {
        std::lock_guard lock(backend.state().mutex);
        Account account;
        account.uid = "member";
        account.email = "member@acme-logistics.com";
        backend.state().accounts["member"] = account;
        return backend.state().issueIdToken("member");
    }

    LocalBackend backend;
    std::uint16_t port = 0;
    std::string documents;
    int accounts = 0;
};

TEST_F(HostileInput, MalformedTimedOutAndOversizedRequestsAreAnsweredAndForgotten) {
    ServerLimits limits = backend.server().limits();
    limits.maxBodyBytes = 256 * 1024;
    serveWith(limits);
    const std::string overLimit(limits.maxBodyBytes + 1, 'x');
    // Bodies go where they are read: a completion with a key that may be used, an Auth call
    // with the API key (anything else is answered from its head alone).
    std::string key;
    {
        std::lock_guard lock(backend.state().mutex);
        key = backend.state().issueOpenRouterKey("user:payer");
    }
    setDocumentAsBackend(backend.state(), "users/payer", {{"balance", {{"doubleValue", 5.0}}}});
    const std::string completions =
        "POST /api/v1/chat/completions HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + key + "\r\n";
    const std::string signUp = "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k HTTP/1.1\r\n";
    std::string chunkedOverLimit = completions + "Transfer-Encoding: chunked\r\n\r\n";
    for (std::size_t sent = 0; sent <= limits.maxBodyBytes; sent += 16 * 1024) {
        chunkedOverLimit += "4000\r\n" + std::string(16 * 1024, 'x') + "\r\n";
    }
    chunkedOverLimit += "0\r\n\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    const std::vector<Case> cases = {
        {"a request line without a target", "GET HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"a method alone", "GET\r\n\r\n", 400},
        {"a header line without a colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"a chunk size that is not a number", signUp + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"a body over the limit, announced",
         completions + "Content-Length: " + std::to_string(overLimit.size()) + "\r\n\r\n" + overLimit, 413},
        {"a body over the limit, chunked", chunkedOverLimit, 413},
        {"headers over the limit", "GET / HTTP/1.1\r\nX-Filler: " + std::string(80 * 1024, 'h') + "\r\n\r\n",
         431},
        {"headers that never end", "GET / HTTP/1.1\r\nHost: x\r\n", 408},
        {"a body shorter than announced", signUp + "Content-Length: 10\r\n\r\nabc", 408},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = exchange(c.bytes);
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
        EXPECT_FALSE(errorStatusOf(bodyOf(answer)).empty()) << answer.substr(0, 200);
    }
    expectStillServing();
}

TEST_F(HostileInput, NestingBeyondFirestoresLimitIsRefusedWithoutRecursion) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"maps 20,000 deep", nestedBody(20000, false), 400},
        {"maps and arrays 20,000 deep", nestedBody(20000, true), 400},
        {"maps 21 deep", nestedBody(21, false), 400},
        {"maps and arrays 21 deep", nestedBody(21, true), 400},
        {"maps 20 deep", nestedBody(20, false), 200},
        {"maps and arrays 20 deep", nestedBody(20, true), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without any token first (the rules refuse, but the body is read before): the limit
        // speaks before anything walks the value.
        if (c.status == 400) {
            const Reply anonymous =
                request(port, "PATCH", documents + "notes/deep", "application/json", c.body);
            EXPECT_EQ(anonymous.status, 400);
            EXPECT_EQ(errorStatusOf(anonymous.body), "INVALID_ARGUMENT") << anonymous.body.substr(0, 200);
        }
        const Reply written = asOwner("PATCH", "notes/deep", c.body);
        EXPECT_EQ(written.status, c.status) << written.body.substr(0, 200);
    }
    // What was written at the limit reads back whole.
    const Reply read = asOwner("GET", "notes/deep");
    ASSERT_EQ(read.status, 200);
    EXPECT_NE(read.body.find("bottom"), std::string::npos);

    // Deep bodies to every other route that reads JSON: refused as malformed, never followed.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const std::string deepData = R"({"data":)" + std::string(20000, '[') + std::string(20000, ']') + "}";
    const std::string token = signedInMember();
    std::string openRouterKey; // one the backend issued, so the body is what is refused
    {
        std::lock_guard lock(backend.state().mutex);
        openRouterKey = backend.state().issueOpenRouterKey("user:member");
    }
    setDocumentAsBackend(backend.state(), "users/member", {{"balance", {{"doubleValue", 5.0}}}});
    EXPECT_EQ(request(port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                      "application/json", deep)
                  .status,
              400);
    EXPECT_EQ(request(port, "POST", "/" + backend.state().projectId + "/us-central1/claimStarterCredit",
                      "application/json", deepData, {{"Authorization", "Bearer " + token}})
                  .status,
              400);
    EXPECT_EQ(request(port, "POST", "/api/v1/chat/completions", "application/json", deep,
                      {{"Authorization", "Bearer " + openRouterKey}})
                  .status,
              400);
    expectStillServing();
}

TEST_F(HostileInput, IdsAndFieldNamesMustBeUtf8) {
    struct Case {
        const char* name;
        std::string method;
        std::string target;
    };
    const std::string body = Json{{"fields", {{"t", text("x")}}}}.dump();
    const std::vector<Case> cases = {
        {"a stray continuation byte", "PATCH", "notes/%FF"},
        {"a lead byte without its continuation", "PATCH", "notes/a%C3"},
        {"an over-long encoding of '/'", "PATCH", "notes/%C0%AF"},
        {"a surrogate", "PATCH", "notes/%ED%A0%80"},
        {"beyond U+10FFFF", "PATCH", "notes/%F4%90%80%80"},
        {"in the collection", "PATCH", "n%FFtes/a"},
        {"a document id given to a create", "POST", "notes?documentId=%FF"},
        {"a field path in the mask", "PATCH", "notes/masked?updateMask.fieldPaths=%FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply written = asOwner(c.method, c.target, body);
        EXPECT_EQ(written.status, 400) << written.body;
        EXPECT_EQ(errorStatusOf(written.body), "INVALID_ARGUMENT") << written.body;
        if (c.method == "PATCH") {
            const Reply read = asOwner("GET", c.target.substr(0, c.target.find('?')));
            EXPECT_NE(read.status, 500) << read.body;
            EXPECT_NE(read.status, 200) << read.body;
        }
    }
    // In another project's address too.
    EXPECT_EQ(request(port, "GET", "/v1/projects/p%FF/databases/(default)/documents/notes/a", "", "",
                      {{"Authorization", "Bearer owner"}})
                  .status,
              400);
    // Text that is UTF-8 is taken as it is.
    EXPECT_EQ(asOwner("PATCH", "notes/%D8%B3%D9%84%D8%A7%D9%85", body).status, 200);
    EXPECT_EQ(asOwner("GET", "notes/%D8%B3%D9%84%D8%A7%D9%85").status, 200);
    expectStillServing();
}

TEST_F(HostileInput, DocumentsOverOneMebibyteAreRefused) {
    // Two texts, each within Firestore's limit on one value.
    const auto document = [](std::size_t textBytes) {
        return Json{{"fields",
                     {{"a", text(std::string(textBytes / 2, 'b'))},
                      {"b", text(std::string(textBytes - textBytes / 2, 'b'))}}}}
            .dump();
    };
    // notes/big: name 6 + 4 + 16, fields 2 + text + 1 each, and 32 = 64 bytes around the texts.
    const std::size_t fits = 1024 * 1024 - 64;
    EXPECT_EQ(asOwner("PATCH", "notes/big", document(fits)).status, 200);
    const Reply over = asOwner("PATCH", "notes/big", document(fits + 1));
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(errorStatusOf(over.body), "INVALID_ARGUMENT");
    EXPECT_EQ(asOwner("PATCH", "notes/huge", document(3 * 1024 * 1024)).status, 400);
    // A masked write that would grow a stored document past the limit.
    EXPECT_EQ(asOwner("PATCH", "notes/grown", document(600 * 1024)).status, 200);
    const Reply grown = asOwner("PATCH", "notes/grown?updateMask.fieldPaths=more",
                                Json{{"fields", {{"more", text(std::string(600 * 1024, 'm'))}}}}.dump());
    EXPECT_EQ(grown.status, 400);
    EXPECT_EQ(asOwner("GET", "notes/grown").body.find("mmmm"), std::string::npos);
    EXPECT_EQ(asOwner("GET", "notes/huge").status, 404);
    expectStillServing();
}

// Idle connections up to the bound and past it cannot keep anyone else out: a newcomer takes
// the place of the connection that has waited longest without sending its request. None of
// them holds a thread, and their sockets go when their clients hang up.
TEST_F(HostileInput, IdleConnectionsCannotShutOthersOut) {
    // A read time-out far longer than a newcomer waits for its answer (5 s): a newcomer answered
    // was not kept waiting for an idle connection to time out.
    ServerLimits limits = backend.server().limits();
    limits.readTimeout = 30s;
    serveWith(limits);
    const std::size_t threadsBefore = threadsOfThisProcess();
    std::vector<std::unique_ptr<Wire>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<Wire>(port));
        ASSERT_TRUE(idle.back()->connected());
    }
    // Wait until the server has taken them all in (16 served, the rest closed to make room).
    for (int i = 0; i < 400 && backend.server().openConnections() > 16; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_LE(backend.server().openConnections(), 16u);
    EXPECT_LE(threadsOfThisProcess(), threadsBefore);
    // Every newcomer is answered, however many idle connections wait.
    for (int i = 0; i < 20; ++i) {
        const std::string answer = exchange("GET /api/v1/models HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 200);
    }
    // Their sockets are let go as soon as the clients hang up.
    idle.clear();
    for (int i = 0; i < 400 && backend.server().openConnections() > 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(backend.server().openConnections(), 0u);
    expectStillServing();
}

// When every served connection is being answered (here: requests that stall), there is no room to
// make: a newcomer is told to come back later.
TEST_F(HostileInput, ConnectionsBeingAnsweredAreNotDisplaced) {
    backend.server().script("/stalls", {ScriptedReply::stall()}, true);
    std::vector<std::unique_ptr<Wire>> stalled;
    for (int i = 0; i < 16; ++i) {
        stalled.push_back(std::make_unique<Wire>(port));
        stalled.back()->send("GET /stalls HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    std::this_thread::sleep_for(200ms);
    const std::string refused = exchange("GET /api/v1/models HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(statusOf(refused), 503) << refused.substr(0, 200);
    stalled.clear();
    backend.server().clearScripts();
    for (int i = 0; i < 400 && backend.server().openConnections() > 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    expectStillServing();
}

// Who asks, and for what, is settled from the head of a request: a request nobody may make is
// answered before its body is read (here the body never comes; before, each waited for it until
// the read time-out).
TEST_F(HostileInput, CredentialsAndAddressAreCheckedBeforeTheBodyIsRead) {
    const std::string forged = signedInMember();
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().idTokens.erase(forged); // no longer on record
    }
    const std::string project = backend.state().projectId;
    struct Case {
        const char* name;
        std::string head;
        int status;
    };
    const std::vector<Case> cases = {
        {"a function without a token", "POST /" + project + "/us-central1/claimStarterCredit", 401},
        {"a function with a token not on record",
         "POST /" + project + "/us-central1/claimStarterCredit\r\nAuthorization: Bearer " + forged, 401},
        {"a function that does not exist", "POST /" + project + "/us-central1/mintEverything", 404},
        {"a function of another project", "POST /other-project/us-central1/claimStarterCredit", 404},
        {"a document with a token not on record",
         "PATCH " + documents + "users/member\r\nAuthorization: Bearer " + forged, 401},
        {"a document of another database",
         "PATCH /v1/projects/" + project + "/databases/other/documents/users/member", 404},
        {"a document of another project",
         "PATCH /v1/projects/other-project/databases/(default)/documents/a/b", 404},
        {"a completion without a key", "POST /api/v1/chat/completions", 401},
        {"a completion with a key never issued",
         "POST /api/v1/chat/completions\r\nAuthorization: Bearer sk-or-v1-made-up", 401},
        {"an Auth call without the API key", "POST /identitytoolkit.googleapis.com/v1/accounts:signUp", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = c.head.find("\r\n");
        const std::string requestLine = c.head.substr(0, line);
        const std::string extra =
            line == std::string::npos ? std::string() : c.head.substr(line + 2) + "\r\n";
        Wire wire(port);
        ASSERT_TRUE(wire.connected());
        wire.send(requestLine + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extra +
                  "Content-Length: 60000\r\n\r\n{\"data\":");
        const std::string answer = wire.readAll(1000ms);
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 300);
    }
    expectStillServing();
}

// Each route takes the body it carries and no more: a call's few fields, a Firestore request
// (Firestore's own limit of 10 MiB), nothing for a page or a catalogue.
TEST_F(HostileInput, EachRouteTakesTheBodyItCarries) {
    ServerLimits limits = backend.server().limits();
    limits.maxBodyBytes = 16 * 1024 * 1024;
    limits.readTimeout = 5000ms;
    serveWith(limits);
    const std::string token = signedInMember();
    const auto padded = [](std::size_t size) {
        std::string body = R"({"data":{},"pad":")";
        body += std::string(size - body.size() - 2, 'p');
        return body + "\"}";
    };
    struct Case {
        const char* name;
        std::string method;
        std::string target;
        std::string token;
        std::string body;
        int status;
    };
    const std::string function = "/" + backend.state().projectId + "/us-central1/getZdrModels";
    const std::vector<Case> cases = {
        {"a call within its limit", "POST", function, token, padded(64 * 1024), 200},
        {"a call over its limit", "POST", function, token, padded(64 * 1024 + 1), 413},
        {"an Auth call over its limit", "POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
         "", padded(64 * 1024 + 1), 413},
        {"a Firestore request over Firestore's limit", "PATCH", documents + "notes/big", "owner",
         padded(10 * 1024 * 1024 + 1), 413},
        {"a Firestore request within it (the document is too big)", "PATCH", documents + "notes/big", "owner",
         Json{{"fields", {{"t", text(std::string(2 * 1024 * 1024, 't'))}}}}.dump(), 400},
        {"a body sent to the catalogue", "GET", "/api/v1/models", "", "x", 413},
        {"a body sent to a checkout page", "GET", "/checkout/none", "", "x", 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = request(port, c.method, c.target, "application/json", c.body,
                                    c.token.empty() ? std::vector<std::pair<std::string, std::string>>{}
                                                    : std::vector<std::pair<std::string, std::string>>{
                                                          {"Authorization", "Bearer " + c.token}});
        EXPECT_EQ(reply.status, c.status) << reply.body.substr(0, 300);
    }
    expectStillServing();
}

// A body whose framing cannot be read is refused; the absolute form of a target (as sent to a
// proxy) names the same resource as the path alone; a target that names none is refused.
TEST_F(HostileInput, FramingAndTargetFormsAreReadAsHttpSaysOrRefused) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        const char* bodyPart; // in the answer's body
    };
    const std::vector<Case> cases = {
        {"chunked, then identity",
         "POST /api/v1/models HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, "
         "identity\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         400, "INVALID_ARGUMENT"},
        {"chunked twice",
         "POST /api/v1/models HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n",
         400, "INVALID_ARGUMENT"},
        {"chunked in a first field, another coding in a second",
         "POST /api/v1/models HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
         "gzip\r\n\r\n0\r\n\r\n",
         400, "INVALID_ARGUMENT"},
        {"a coding this server does not decode",
         "POST /api/v1/models HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501,
         "UNIMPLEMENTED"},
        {"an absolute target", "GET " + base + "/api/v1/models HTTP/1.1\r\nHost: x\r\n\r\n", 200, "\"data\""},
        {"an absolute target in capitals with a query",
         "GET HTTP://127.0.0.1/v1/projects/" + backend.state().projectId +
             "/databases/(default)/documents/notes/kept?x=1 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
             "owner\r\n\r\n",
         200, "still here"},
        {"an absolute target without a path", "GET " + base + " HTTP/1.1\r\nHost: x\r\n\r\n", 404,
         "NOT_FOUND"},
        {"an asterisk", "GET * HTTP/1.1\r\nHost: x\r\n\r\n", 400, "INVALID_ARGUMENT"},
        {"a relative target", "GET api/v1/models HTTP/1.1\r\nHost: x\r\n\r\n", 400, "INVALID_ARGUMENT"},
        {"an authority alone", "GET 127.0.0.1:80 HTTP/1.1\r\nHost: x\r\n\r\n", 400, "INVALID_ARGUMENT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = exchange(c.bytes);
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 300);
        EXPECT_NE(bodyOf(answer).find(c.bodyPart), std::string::npos) << answer.substr(0, 300);
    }
    expectStillServing();
}

// This backend serves one project's one database: an address of another database or project is
// not served from its documents (nor kept apart as if it were another of its own).
TEST_F(HostileInput, AnotherDatabaseOrProjectIsNotServedAsOurs) {
    const std::string project = backend.state().projectId;
    const std::string body = Json{{"fields", {{"t", text("elsewhere")}}}}.dump();
    struct Case {
        const char* name;
        std::string documents;
    };
    for (const Case& c :
         {Case{"another database", "/v1/projects/" + project + "/databases/archive/documents/"},
          Case{"another project", "/v1/projects/other-project/databases/(default)/documents/"},
          Case{"another project's other database", "/v1/projects/other-project/databases/x/documents/"}}) {
        SCOPED_TRACE(c.name);
        const Reply read =
            request(port, "GET", c.documents + "notes/kept", "", "", {{"Authorization", "Bearer owner"}});
        EXPECT_EQ(read.status, 404) << read.body;
        EXPECT_EQ(read.body.find("still here"), std::string::npos);
        EXPECT_EQ(errorStatusOf(read.body), "NOT_FOUND");
        const Reply written = request(port, "PATCH", c.documents + "notes/elsewhere", "application/json",
                                      body, {{"Authorization", "Bearer owner"}});
        EXPECT_EQ(written.status, 404) << written.body;
        EXPECT_EQ(
            request(port, "DELETE", c.documents + "notes/kept", "", "", {{"Authorization", "Bearer owner"}})
                .status,
            404);
    }
    EXPECT_EQ(asOwner("GET", "notes/elsewhere").status, 404);
    EXPECT_EQ(request(port, "POST", "/other-project/us-central1/getZdrModels", "application/json",
                      R"({"data":null})")
                  .status,
              404);
    expectStillServing();
}

TEST_F(HostileInput, NothingOfALargeRequestStaysAfterItsAnswer) {
#if !defined(__SANITIZE_ADDRESS__)
    ASSERT_EQ(::mallopt(M_MMAP_THRESHOLD, 1024 * 1024), 1); // see heldBytes()
#endif
    const std::string body(3 * 1024 * 1024, 'p');
    const auto send = [&] {
        const std::string answer =
            exchange("POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body);
        EXPECT_EQ(statusOf(answer), 404);
    };
    send(); // whatever the first request makes once is made
    const std::size_t before = heldBytes();
    for (int i = 0; i < 6; ++i) {
        send();
    }
    // Allocator and thread-arena noise can hold on to about one body's worth; what a request
    // left behind would grow with their number, so six of them stay far below half their bytes.
    EXPECT_LT(heldBytes(), before + 3 * body.size()) << "six requests of 3 MiB each";
    expectStillServing();
}

#if !defined(__SANITIZE_ADDRESS__)
// With no room for another thread's stack the backend serves on; it needs no thread for a new
// connection, and running out of anything must never end the process.
TEST_F(HostileInput, ServesOnWhenNoThreadCanBeStarted) {
    expectStillServing(); // the serving threads have done their first work
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &original), 0);
    std::size_t mapped = 0;
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) {
                mapped = std::stoull(line.substr(7)) * 1024;
            }
        }
    }
    ASSERT_GT(mapped, 0u);
    // Room for small allocations, none for a thread's stack (8 MiB) beyond the few a process
    // keeps from threads that ended.
    rlimit tight = original;
    tight.rlim_cur = mapped + 4 * 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    std::vector<std::unique_ptr<Wire>> waiting; // connections whose requests have not come yet
    for (int i = 0; i < 12; ++i) {
        waiting.push_back(std::make_unique<Wire>(port));
    }
    std::vector<int> statuses;
    for (int i = 0; i < 4; ++i) {
        statuses.push_back(statusOf(exchange("GET /api/v1/models HTTP/1.1\r\nHost: x\r\n\r\n")));
    }
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &original), 0);
    waiting.clear();
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200}));
    expectStillServing();
}
#endif

} // namespace
