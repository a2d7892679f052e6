// Credentials as a hostile process on the same machine would try them against the local
// backend: ID tokens rebuilt from what another user can read (uid, e-mail, the second of
// issue), tampered, stripped of their signature or signed by another backend, and tokens kept
// past the events that end a session (a password reset, the account's deletion). Every forged
// or outlived credential must be refused by the Firestore routes, the Auth routes and the
// functions alike, while the genuine ones keep working.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "local_backend.h"
#include "raw_http.h"

using namespace solvane::local_backend;
using namespace solvane::local_backend::http;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

const std::chrono::system_clock::time_point kNow{1772704800s}; // 2026-03-05T10:00:00Z

std::string base64Url(const std::string& bytes) {
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string fromBase64Url(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::Base64UrlEncoding)
        .toStdString();
}

// Splits on every dot and keeps empty pieces, so "a.b." gives three parts with an empty last one
// and a string without a dot gives one part; the size checks of 3 hold only for a token of three
// segments.
std::vector<std::string> partsOf(const std::string& token) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = token.find('.', start);
        parts.push_back(token.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// Holds the uid (the reply's localId), the e-mail and both tokens from a sign-up; a field stays
// empty when the reply lacks it.
struct Session {
    std::string uid;
    std::string email;
    std::string idToken;
    std::string refreshToken;
};

// What an attacker knows of a victim: its uid and e-mail (an administrator reads both in the
// member list), the second its token was issued, and tokens of its own.
struct Known {
    Session victim;
    Session attacker;
    // Seconds since the epoch of kNow; the clock never moves, so every token this backend issues
    // in a test carries this iat.
    std::int64_t issuedAt = 0;
    std::string project;
};

// The claims as the Auth emulator writes them, in its order, for a token issued at `second`.
Json emulatorClaims(const Known& k, std::int64_t second) {
    return {{"email", k.victim.email},
            {"email_verified", false},
            {"auth_time", second},
            {"user_id", k.victim.uid},
            {"firebase",
             {{"identities", {{"email", Json::array({k.victim.email})}}}, {"sign_in_provider", "password"}}},
            {"iat", second},
            {"exp", second + 3600},
            {"aud", k.project},
            {"iss", "https://securetoken.google.com/" + k.project},
            {"sub", k.victim.uid}};
}

class HostileCredentials : public ::testing::Test {
protected:
    // The clock is replaced under the state mutex before start(), so no request thread can read it
    // mid-change; both accounts are then made at kNow.
    void SetUp() override {
        {
            std::lock_guard lock(backend.state().mutex);
            backend.state().now = [] { return kNow; };
        }
        ASSERT_TRUE(backend.start());
        port = portOf(backend.hostPort());
        known.project = backend.state().projectId;
        known.victim = signUp("victim@acme-logistics.com", "victim-secret");
        known.attacker = signUp("attacker@acme-logistics.com", "attacker-secret");
        known.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(kNow.time_since_epoch()).count();
    }

    // Posts JSON to the accounts:<method> route with a placeholder key and returns the raw reply.
    Reply toolkit(const std::string& method, const Json& body) {
        return request(port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:" + method + "?key=k",
                       "application/json", body.dump());
    }
    Session signUp(const std::string& email, const std::string& password) {
        const Reply reply = toolkit("signUp", {{"email", email}, {"password", password}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        const Json body = Json::parse(reply.body, nullptr, false);
        return {body.value("localId", ""), email, body.value("idToken", ""), body.value("refreshToken", "")};
    }
    // Trades a refresh token through the form-encoded refresh_token grant; the token is appended
    // to the body without escaping.
    Reply refresh(const std::string& refreshToken) {
        return request(port, "POST", "/securetoken.googleapis.com/v1/token?key=k",
                       "application/x-www-form-urlencoded",
                       "grant_type=refresh_token&refresh_token=" + refreshToken);
    }
    // Asks for a reset mail, reads the backend's outbox of codes and keeps the last code sent to
    // this address for a reset. If none matched, the code stays empty and the final assertion
    // fails.
    void resetPassword(const std::string& email, const std::string& password) {
        ASSERT_EQ(toolkit("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", email}}).status, 200);
        const Reply codes = request(port, "GET", "/emulator/v1/projects/" + known.project + "/oobCodes");
        const Json outbox = Json::parse(codes.body);
        std::string code;
        for (const auto& mail : outbox["oobCodes"]) {
            if (mail["email"] == email && mail["requestType"] == "PASSWORD_RESET") {
                code = mail["oobCode"].get<std::string>();
            }
        }
        ASSERT_EQ(toolkit("resetPassword", {{"oobCode", code}, {"newPassword", password}}).status, 200);
    }

    // What each guarded door answers to an ID token: the victim's own document, the account
    // lookup and a function.
    struct Doors {
        int firestore = 0;
        int lookup = 0;
        int function = 0;
    };
    // Sends the token as a Bearer header to Firestore (a GET of the victim's user document) and to
    // the getDecryptedSessionKey function, and as the idToken field to the lookup route, returning
    // the three statuses in that order.
    Doors knock(const std::string& token) {
        const std::vector<std::pair<std::string, std::string>> bearer{{"Authorization", "Bearer " + token}};
        return {request(port, "GET",
                        "/v1/projects/" + known.project + "/databases/(default)/documents/users/" +
                            known.victim.uid,
                        "", "", bearer)
                    .status,
                toolkit("lookup", {{"idToken", token}}).status,
                request(port, "POST", "/" + known.project + "/us-central1/getDecryptedSessionKey",
                        "application/json", R"({"data":null})", bearer)
                    .status};
    }
    // A refusal reads differently per door: 401 from Firestore and the function, 400 from the Auth
    // lookup.
    void expectRefused(const std::string& token) {
        const Doors doors = knock(token);
        EXPECT_EQ(doors.firestore, 401);
        EXPECT_EQ(doors.lookup, 400);
        EXPECT_EQ(doors.function, 401);
    }

    LocalBackend backend;
    std::uint16_t port = 0;
    Known known;
};

TEST_F(HostileCredentials, ForgedAndRebuiltIdTokensAreRefusedEverywhere) {
    // The genuine token opens every door (the victim has no document yet: 404).
    const Doors genuine = knock(known.victim.idToken);
    ASSERT_EQ(genuine.firestore, 404);
    ASSERT_EQ(genuine.lookup, 200);
    ASSERT_EQ(genuine.function, 200);

    // This second backend is used only to issue a token for the twin account, so its token names
    // the right uid and e-mail but comes from a backend other than `backend`.
    LocalBackend elsewhere; // another backend, with an account of the same uid and e-mail
    {
        std::lock_guard lock(elsewhere.state().mutex);
        Account twin;
        twin.uid = known.victim.uid;
        twin.email = known.victim.email;
        elsewhere.state().accounts[twin.uid] = twin;
        elsewhere.state().now = [] { return kNow; };
    }
    const std::vector<std::string> victimParts = partsOf(known.victim.idToken);
    const std::vector<std::string> attackerParts = partsOf(known.attacker.idToken);
    ASSERT_EQ(victimParts.size(), 3u);
    ASSERT_EQ(attackerParts.size(), 3u);
    // With exceptions off, text that is not valid JSON yields a discarded value instead of
    // throwing.
    const Json victimClaims = Json::parse(fromBase64Url(victimParts[1]), nullptr, false);
    const Json victimHeader = Json::parse(fromBase64Url(victimParts[0]), nullptr, false);

    struct Forgery {
        const char* name;
        std::function<std::vector<std::string>()> tokens; // every token the attacker tries
    };
    const std::vector<Forgery> forgeries = {
        {"rebuilt unsigned from uid, e-mail and each second around the issue",
         [&] {
             std::vector<std::string> tries;
             // This makes 21 tries, from ten seconds before the issue second to ten after. Each
             // has an "alg":"none" header and an empty third segment.
             for (std::int64_t second = known.issuedAt - 10; second <= known.issuedAt + 10; ++second) {
                 tries.push_back(base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
                                 base64Url(emulatorClaims(known, second).dump()) + ".");
             }
             return tries;
         }},
        {"the genuine claims with the signature stripped",
         [&] {
             // These are two variants: the payload under an "alg":"none" header, and the genuine
             // header with the signature cut off.
             return std::vector<std::string>{base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
                                                 victimParts[1] + ".",
                                             victimParts[0] + "." + victimParts[1] + "."};
         }},
        {"rebuilt in the signed shape with a made-up id and signature",
         [&] {
             Json claims = emulatorClaims(known, known.issuedAt);
             // A made-up jti is added, and the signature is 64 'x' bytes, encoded the same way as
             // a real segment.
             claims["jti"] = "0123456789abcdefghijklmnopqrstuv";
             return std::vector<std::string>{victimParts[0] + "." + base64Url(claims.dump()) + "." +
                                             base64Url(std::string(64, 'x'))};
         }},
        {"the victim's claims under the attacker's signature",
         [&] {
             // This reuses the second account's header and signature over the victim's unchanged
             // payload.
             return std::vector<std::string>{attackerParts[0] + "." + victimParts[1] + "." +
                                             attackerParts[2]};
         }},
        {"the attacker's token made out to the victim",
         [&] {
             // This rewrites only the identity claims of the second account's token and keeps its
             // signature, which was made over the unedited payload.
             Json claims = Json::parse(fromBase64Url(attackerParts[1]));
             claims["user_id"] = known.victim.uid;
             claims["sub"] = known.victim.uid;
             claims["email"] = known.victim.email;
             return std::vector<std::string>{attackerParts[0] + "." + base64Url(claims.dump()) + "." +
                                             attackerParts[2]};
         }},
        {"the victim's token re-dated a year on",
         [&] {
             Json claims = victimClaims;
             // 365 * 86400 = 31,536,000 seconds, so the new iat lies a year past the real one. The
             // signature still covers the old payload.
             claims["iat"] = known.issuedAt + 365 * 86400;
             claims["exp"] = known.issuedAt + 365 * 86400 + 3600;
             return std::vector<std::string>{victimParts[0] + "." + base64Url(claims.dump()) + "." +
                                             victimParts[2]};
         }},
        {"a header naming another algorithm over a genuine token",
         [&] {
             Json header = victimHeader;
             // Only the header changes, to HS256; the payload and signature are genuine.
             header["alg"] = "HS256";
             return std::vector<std::string>{base64Url(header.dump()) + "." + victimParts[1] + "." +
                                             victimParts[2]};
         }},
        {"signed by another backend for the same uid and e-mail",
         [&] {
             std::lock_guard lock(elsewhere.state().mutex);
             return std::vector<std::string>{elsewhere.state().issueIdToken(known.victim.uid)};
         }},
    };
    // The whole set runs twice, with acceptOtherEmulatorTokens off and then on, and every forgery
    // must be refused both times.
    for (const bool besideGoogleEmulator : {false, true}) {
        // Beside Google's Auth emulator its unsigned tokens count for its own users only, never
        // for an account of this backend.
        {
            std::lock_guard lock(backend.state().mutex);
            backend.state().acceptOtherEmulatorTokens = besideGoogleEmulator;
        }
        for (const Forgery& forgery : forgeries) {
            // tokens() rebuilds the list on each pass, and the trace names the forgery and the
            // mode in any failure.
            for (const std::string& token : forgery.tokens()) {
                SCOPED_TRACE(std::string(forgery.name) +
                             (besideGoogleEmulator ? ", beside Google's emulator" : ""));
                expectRefused(token);
            }
        }
    }
    // Nothing of the above did harm: the genuine token still works.
    EXPECT_EQ(knock(known.victim.idToken).lookup, 200);
}

TEST_F(HostileCredentials, TokensDoNotOutliveAPasswordResetOrTheAccount) {
    struct Event {
        const char* name;
        std::function<void(const Session&)> happen;
    };
    const std::vector<Event> events = {
        {"a password reset", [this](const Session& s) { resetPassword(s.email, "fresh-secret"); }},
        {"the account's deletion",
         [this](const Session& s) {
             ASSERT_EQ(toolkit("delete", {{"idToken", s.idToken}}).status, 200);
         }},
    };
    // n gives each event a new account, so the first event's account is the one signed into after
    // the loop.
    int n = 0;
    for (const Event& event : events) {
        SCOPED_TRACE(event.name);
        const Session session =
            signUp("holder" + std::to_string(++n) + "@acme-logistics.com", "first-secret");
        // A second session of the same account, as on another computer.
        const Reply other =
            toolkit("signInWithPassword", {{"email", session.email}, {"password", "first-secret"}});
        ASSERT_EQ(other.status, 200);
        const std::string otherRefresh = Json::parse(other.body).value("refreshToken", "");
        // Before the event, refresh and lookup both succeed, so a refusal afterward comes from the
        // event itself.
        ASSERT_EQ(refresh(session.refreshToken).status, 200);
        ASSERT_EQ(toolkit("lookup", {{"idToken", session.idToken}}).status, 200);

        // The event receives the first session; deletion authenticates with that session's ID
        // token.
        event.happen(session);

        // Both refresh tokens must fail with INVALID_REFRESH_TOKEN, including the one from the
        // second sign-in that the event never touched.
        for (const std::string& refreshToken : {session.refreshToken, otherRefresh}) {
            const Reply refused = refresh(refreshToken);
            EXPECT_EQ(refused.status, 400) << refused.body;
            EXPECT_NE(refused.body.find("INVALID_REFRESH_TOKEN"), std::string::npos) << refused.body;
        }
        // The ID token issued before the event is also refused by lookup, with 400.
        EXPECT_EQ(toolkit("lookup", {{"idToken", session.idToken}}).status, 400);
    }
    // After the reset the new password opens a fresh session, which refreshes.
    const Reply fresh = toolkit("signInWithPassword",
                                {{"email", "holder1@acme-logistics.com"}, {"password", "fresh-secret"}});
    // The first event was the password reset, so this account still exists and signs in with the
    // new password.
    ASSERT_EQ(fresh.status, 200);
    EXPECT_EQ(refresh(Json::parse(fresh.body).value("refreshToken", "")).status, 200);
}

} // namespace
