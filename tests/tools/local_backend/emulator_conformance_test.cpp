// The stand-in answers as Google's emulators do where a client can tell the difference: e-mail
// enumeration protection off by default and switchable, a reset that leaves the tokens valid,
// accounts:delete, ID tokens as unsigned JWTs, and Firestore documents kept per project (taking
// Google's Auth emulator's tokens for the project).

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "firebase_emulators.h"
#include "local_backend.h"
#include "raw_http.h"

using namespace solvane::local_backend;
using local_backend_test::Reply;
using local_backend_test::request;
using nlohmann::json;

namespace {

// Each test starts a fresh backend and reaches it only over HTTP on its port; accounts are made
// through the identitytoolkit routes.
class EmulatorConformanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        port = std::uint16_t(std::stoi(backend.hostPort().substr(backend.hostPort().rfind(':') + 1)));
    }
    // Posts to the Auth REST route accounts:<method>, with a key query parameter as a client sends
    // one.
    Reply toolkit(const std::string& method, const json& body) {
        return request(port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:" + method + "?key=k",
                       "application/json", body.dump());
    }
    static std::string errorOf(const Reply& reply) {
        const json body = json::parse(reply.body, nullptr, false);
        // Yields "" both for a non-JSON body and for one without an error, so a success compares
        // equal to an empty expected error.
        return body.is_object() && body.contains("error") ? body["error"].value("message", "") : "";
    }
    json signUp(const std::string& email, const std::string& password) {
        const Reply reply = toolkit("signUp", {{"email", email}, {"password", password}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        // EXPECT rather than ASSERT lets the caller go on with the parsed or discarded body.
        return json::parse(reply.body, nullptr, false);
    }
    Reply setPrivacy(bool on) {
        // Switches improved e-mail privacy, the enumeration protection, for the demo-solvane
        // project through the emulator's config route.
        return request(port, "PATCH", "/emulator/v1/projects/demo-solvane/config", "application/json",
                       json{{"emailPrivacyConfig", {{"enableImprovedEmailPrivacy", on}}}}.dump());
    }

    LocalBackend backend;
    std::uint16_t port = 0;
};

TEST_F(EmulatorConformanceTest, EnumerationProtectionIsOffByDefaultAndCanBeSwitchedOn) {
    signUp("known@solvane.ae", "right-password");
    struct Case {
        const char* name;
        const char* method;
        json body;
        int status;
        std::string error; // with protection off, then on
        int statusOn;
        std::string errorOn;
    };
    // Both sign-in failures collapse into INVALID_LOGIN_CREDENTIALS under protection, and a reset
    // for an unknown address turns from EMAIL_NOT_FOUND into a silent 200.
    const std::vector<Case> cases = {
        {"no account",
         "signInWithPassword",
         {{"email", "nobody@solvane.ae"}, {"password", "x-123456"}},
         400,
         "EMAIL_NOT_FOUND",
         400,
         "INVALID_LOGIN_CREDENTIALS"},
        {"wrong password",
         "signInWithPassword",
         {{"email", "known@solvane.ae"}, {"password", "wrong-pw"}},
         400,
         "INVALID_PASSWORD",
         400,
         "INVALID_LOGIN_CREDENTIALS"},
        {"reset for an unknown address",
         "sendOobCode",
         {{"requestType", "PASSWORD_RESET"}, {"email", "nobody@solvane.ae"}},
         400,
         "EMAIL_NOT_FOUND",
         200,
         ""},
        {"reset for a known address",
         "sendOobCode",
         {{"requestType", "PASSWORD_RESET"}, {"email", "known@solvane.ae"}},
         200,
         "",
         200,
         ""},
    };
    // The default is read back from the config before anything is switched.
    const Reply config = request(port, "GET", "/emulator/v1/projects/demo-solvane/config");
    EXPECT_EQ(json::parse(config.body)["emailPrivacyConfig"]["enableImprovedEmailPrivacy"], false);
    // Protection is switched on once and stays on: the first pass checks the default answers, the
    // second the protected ones.
    for (bool on : {false, true}) {
        if (on) {
            const Reply switched = setPrivacy(true);
            ASSERT_EQ(switched.status, 200);
            EXPECT_EQ(json::parse(switched.body)["emailPrivacyConfig"]["enableImprovedEmailPrivacy"], true);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (on ? ", protection on" : ", protection off"));
            const Reply reply = toolkit(c.method, c.body);
            EXPECT_EQ(reply.status, on ? c.statusOn : c.status) << reply.body;
            EXPECT_EQ(errorOf(reply), on ? c.errorOn : c.error);
        }
    }
    // Only the known address received a mail, once per run above.
    size_t mails = 0;
    // The known-address reset ran once per pass and the unknown-address resets sent nothing even
    // when answered 200, so two mails are expected.
    for (const SentEmail& mail : sentEmails(backend.state())) {
        EXPECT_EQ(mail.email, "known@solvane.ae");
        ++mails;
    }
    EXPECT_EQ(mails, 2u);
}

TEST_F(EmulatorConformanceTest, AResetLeavesTheTokensValid) {
    const json account = signUp("reset@solvane.ae", "old-secret");
    ASSERT_EQ(
        toolkit("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "reset@solvane.ae"}}).status,
        200);
    // The reset code is read from the last mail the backend recorded.
    const auto mails = sentEmails(backend.state());
    ASSERT_FALSE(mails.empty());
    ASSERT_EQ(toolkit("resetPassword", json{{"oobCode", mails.back().oobCode}, {"newPassword", "new-secret"}})
                  .status,
              200);
    // Both the ID token and the refresh token issued before the reset are still accepted after it.
    EXPECT_EQ(toolkit("lookup", {{"idToken", account["idToken"]}}).status, 200);
    const Reply refreshed =
        request(port, "POST", "/securetoken.googleapis.com/v1/token?key=k", "application/json",
                json{{"grant_type", "refresh_token"}, {"refresh_token", account["refreshToken"]}}.dump());
    EXPECT_EQ(refreshed.status, 200) << refreshed.body;
}

TEST_F(EmulatorConformanceTest, DeleteRemovesTheAccountAndEndsItsTokens) {
    const json account = signUp("gone@solvane.ae", "pw-123456");
    // A malformed token is refused with INVALID_ID_TOKEN.
    EXPECT_EQ(errorOf(toolkit("delete", {{"idToken", "not-a-token"}})), "INVALID_ID_TOKEN");
    const Reply deleted = toolkit("delete", {{"idToken", account["idToken"]}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(json::parse(deleted.body)["kind"], "identitytoolkit#DeleteAccountResponse");
    // After deletion the old ID token is refused and sign-in reports the address as unknown.
    EXPECT_EQ(errorOf(toolkit("lookup", {{"idToken", account["idToken"]}})), "INVALID_ID_TOKEN");
    EXPECT_EQ(
        errorOf(toolkit("signInWithPassword", {{"email", "gone@solvane.ae"}, {"password", "pw-123456"}})),
        "EMAIL_NOT_FOUND");
    // The address can be used again.
    signUp("gone@solvane.ae", "pw-654321");
}

// The ID token is an unsigned JWT with the emulator's claims.
TEST_F(EmulatorConformanceTest, IdTokensAreUnsignedJwtsWithTheEmulatorsClaims) {
    const json account = signUp("jwt@solvane.ae", "pw-123456");
    const std::string token = account["idToken"];
    // Decodes the index-th dot-separated segment from unpadded base64url: each character adds 6
    // bits and a byte is taken whenever 8 are held, e.g. "QUJD" gives 010000 010100 001001 000011,
    // read as "ABC"; fewer than 8 bits left at the end are dropped.
    const auto part = [&token](int index) {
        std::size_t start = 0;
        for (int i = 0; i < index; ++i) {
            start = token.find('.', start) + 1;
        }
        const std::string text = token.substr(start, token.find('.', start) - start);
        static const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string decoded;
        unsigned bits = 0;
        int count = 0;
        for (const char c : text) {
            bits = bits << 6 | unsigned(alphabet.find(c));
            count += 6;
            if (count >= 8) {
                count -= 8;
                decoded += char(bits >> count & 0xFF);
            }
        }
        // A segment that is not JSON yields a discarded value, which then compares unequal.
        return json::parse(decoded, nullptr, false);
    };
    // Two dots make three segments: header, claims and an empty signature.
    ASSERT_EQ(std::count(token.begin(), token.end(), '.'), 2);
    EXPECT_EQ(token.back(), '.'); // no signature
    EXPECT_EQ(part(0), json({{"alg", "none"}, {"typ", "JWT"}}));
    const json claims = part(1);
    EXPECT_EQ(claims["user_id"], account["localId"]);
    EXPECT_EQ(claims["sub"], account["localId"]);
    EXPECT_EQ(claims["email"], "jwt@solvane.ae");
    EXPECT_EQ(claims["email_verified"], false);
    EXPECT_EQ(claims["aud"], "demo-solvane");
    EXPECT_EQ(claims["iss"], "https://securetoken.google.com/demo-solvane");
    EXPECT_EQ(claims["firebase"]["sign_in_provider"], "password");
    // The token is valid for exactly one hour from issue.
    EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 3600);
    EXPECT_EQ(toolkit("lookup", {{"idToken", token}}).status, 200);
}

// Each project in the URL has documents of its own; an unsigned token of Google's Auth emulator
// for the project is taken, one for another project, an expired one or a revoked one of our own
// are not.
TEST_F(EmulatorConformanceTest, FirestoreKeepsDocumentsPerProjectAndTakesTheEmulatorsTokens) {
    const auto documentsOf = [](const std::string& project) {
        return "/v1/projects/" + project + "/databases/(default)/documents/users/";
    };
    // Builds an unsigned token in the emulator's form: base64url header, ".", base64url claims and
    // a trailing "." with no signature.
    const auto jwt = [](const json& claims) {
        const auto encode = [](const std::string& bytes) {
            static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
            std::string out;
            unsigned bits = 0;
            int count = 0;
            for (const unsigned char c : bytes) {
                // Fewer than 6 bits are ever left before the next byte, so at most 13 bits matter
                // and the 16-bit mask drops only bits already written.
                bits = (bits << 8 | c) & 0xFFFF;
                count += 8;
                while (count >= 6) {
                    count -= 6;
                    out += alphabet[bits >> count & 63];
                }
            }
            // The last partial group is filled with zero bits on the right and no "=" is added:
            // "A" (01000001) gives "Q" from 010000 and "Q" from the remaining 01 padded to 010000,
            // so "QQ".
            if (count > 0) {
                out += alphabet[bits << (6 - count) & 63];
            }
            return out;
        };
        return encode(R"({"alg":"none","typ":"JWT"})") + "." + encode(claims.dump()) + ".";
    };
    // Claims use the real clock, so now + 3600 is an hour ahead and now - 10 already past.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const auto claimsFor = [&](const std::string& project, std::int64_t exp) {
        return json{{"user_id", "emu-user"},
                    {"sub", "emu-user"},
                    {"aud", project},
                    {"iss", "https://securetoken.google.com/" + project},
                    {"iat", now},
                    {"exp", exp}};
    };
    // Every request goes to the same document, users/emu-user, of the given project, with the
    // token passed as given.
    const auto send = [&](const std::string& method, const std::string& project, const std::string& token,
                          const std::string& body = {}) {
        return local_backend_test::request(port, method, documentsOf(project) + "emu-user",
                                           "application/json", body, token);
    };
    const std::string doc = R"({"fields":{"email":{"stringValue":"emu@solvane.ae"}}})";
    const std::string token = jwt(claimsFor("demo-solvane", now + 3600));
    // A write and a read under a well-formed token for demo-solvane are accepted.
    EXPECT_EQ(send("PATCH", "demo-solvane", token, doc).status, 200);
    EXPECT_EQ(send("GET", "demo-solvane", token).status, 200);
    // A token whose aud and iss name another project, and an expired one, are both refused with
    // 401.
    EXPECT_EQ(send("GET", "demo-solvane", jwt(claimsFor("other-project", now + 3600))).status, 401);
    EXPECT_EQ(send("GET", "demo-solvane", jwt(claimsFor("demo-solvane", now - 10))).status, 401);
    // Another project's documents are its own: the owner sees nothing there.
    EXPECT_EQ(send("GET", "other-project", "owner").status, 404);
    EXPECT_EQ(send("PATCH", "other-project", "owner", doc).status, 200);
    const Reply other = send("GET", "other-project", "owner");
    EXPECT_EQ(other.status, 200);
    // The stored document is named under other-project, so the project in the URL decides where it
    // lives.
    EXPECT_NE(other.body.find("projects/other-project/databases/(default)/documents/users/emu-user"),
              std::string::npos);

    // One of our own tokens, once revoked, is not taken for an emulator's.
    const json account = signUp("revoked@solvane.ae", "pw-123456");
    // The fresh account's own token can write its document before revocation.
    const std::string own = account["idToken"];
    const std::string ownPath = documentsOf("demo-solvane") + std::string(account["localId"]);
    EXPECT_EQ(local_backend_test::request(port, "PATCH", ownPath, "application/json", doc, own).status, 200);
    {
        std::lock_guard lock(backend.state().mutex);
        // Revoked through the state under its mutex; the unchanged token is then refused with 401.
        backend.state().revokeTokensOf(account["localId"]);
    }
    EXPECT_EQ(local_backend_test::request(port, "GET", ownPath, "", "", own).status, 401);
}

} // namespace
