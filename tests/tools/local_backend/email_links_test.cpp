// The e-mails of the Auth routes as a person meets them in a local run: each one's link is
// announced in the emulator's words, and opening it in a browser verifies the address or leads
// through setting a new password.

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "firebase_emulators.h"
#include "local_backend.h"
#include "raw_http.h"

using namespace solvane::local_backend;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace solvane::local_backend::http;

namespace {

class EmailLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard lock(backend.state().mutex);
            backend.state().onEmailSent = [this](const std::string& line) { lines.push_back(line); };
        }
        ASSERT_TRUE(backend.start());
        port = portOf(backend.hostPort());
    }

    Reply toolkit(const std::string& method, const std::string& json) {
        return request(port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:" + method + "?key=k",
                       "application/json", json);
    }
    // The path and query of the link in the last announced line.
    std::string lastLinkTarget() const {
        const std::string& line = lines.back();
        const std::string link = line.substr(line.find("http://"));
        return link.substr(link.find('/', 7));
    }

    LocalBackend backend;
    std::vector<std::string> lines;
    std::uint16_t port = 0;
};

TEST_F(EmailLinksTest, VerificationLinkIsAnnouncedAndVerifiesWhenOpened) {
    const Reply signUp =
        toolkit("signUp", R"({"email":"new@solvane.ae","password":"secret1","returnSecureToken":true})");
    ASSERT_EQ(signUp.status, 200);
    const auto idStart = signUp.body.find("\"idToken\":\"") + 11;
    const std::string idToken = signUp.body.substr(idStart, signUp.body.find('"', idStart) - idStart);
    ASSERT_EQ(toolkit("sendOobCode", R"({"requestType":"VERIFY_EMAIL","idToken":")" + idToken + "\"}").status,
              200);

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0],
                HasSubstr("To verify the email address new@solvane.ae, follow this link: " +
                          backend.baseUrl() + "/emulator/action?mode=verifyEmail&lang=en&oobCode="));
    const Reply opened = request(port, "GET", lastLinkTarget());
    EXPECT_EQ(opened.status, 200);
    EXPECT_THAT(opened.body, HasSubstr("new@solvane.ae has been verified"));
    std::lock_guard lock(backend.state().mutex);
    EXPECT_TRUE(backend.state().accountByEmail("new@solvane.ae")->emailVerified);
}

// The reset link shows a form; the form sets the new password once; a short password is
// refused with the form again; an unknown address gets no mail and no line (refused as
// EMAIL_NOT_FOUND by default, answered as sent with enumeration protection on, as Google's
// emulator does).
TEST_F(EmailLinksTest, ResetLinkLeadsThroughANewPasswordOnce) {
    ASSERT_EQ(toolkit("signUp", R"({"email":"reset@solvane.ae","password":"old-secret"})").status, 200);
    const auto unknown = [&] {
        return toolkit("sendOobCode", R"({"requestType":"PASSWORD_RESET","email":"nobody@solvane.ae"})");
    };
    const Reply refused = unknown();
    EXPECT_EQ(refused.status, 400);
    EXPECT_THAT(refused.body, HasSubstr("EMAIL_NOT_FOUND"));
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().emailEnumerationProtection = true;
    }
    EXPECT_EQ(unknown().status, 200);
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().emailEnumerationProtection = false;
    }
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(toolkit("sendOobCode", R"({"requestType":"PASSWORD_RESET","email":"reset@solvane.ae"})").status,
              200);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0],
                HasSubstr("To reset the password for reset@solvane.ae, follow this link: " +
                          backend.baseUrl() + "/emulator/action?mode=resetPassword&lang=en&oobCode="));
    const std::string target = lastLinkTarget();
    const std::string code = target.substr(target.find("oobCode=") + 8, 32);

    const Reply form = request(port, "GET", target);
    EXPECT_EQ(form.status, 200);
    EXPECT_THAT(form.body, HasSubstr("<form method=\"post\" action=\"/emulator/action\">"));
    EXPECT_THAT(form.body, HasSubstr("name=\"oobCode\" value=\"" + code + "\""));
    EXPECT_THAT(form.body, HasSubstr("reset@solvane.ae"));

    const std::string formType = "application/x-www-form-urlencoded";
    const Reply tooShort = request(port, "POST", "/emulator/action", formType,
                                   "mode=resetPassword&oobCode=" + code + "&newPassword=abc");
    EXPECT_EQ(tooShort.status, 400);
    EXPECT_THAT(tooShort.body, HasSubstr("at least 6 characters"));
    EXPECT_THAT(tooShort.body, HasSubstr("<form"));

    const Reply saved = request(port, "POST", "/emulator/action", formType,
                                "mode=resetPassword&oobCode=" + code + "&newPassword=new%20secret");
    EXPECT_EQ(saved.status, 200);
    EXPECT_THAT(saved.body, HasSubstr("has been changed"));
    EXPECT_EQ(toolkit("signInWithPassword", R"({"email":"reset@solvane.ae","password":"new secret"})").status,
              200);
    EXPECT_EQ(toolkit("signInWithPassword", R"({"email":"reset@solvane.ae","password":"old-secret"})").status,
              400);

    // The link is spent: neither the page nor the API takes it again.
    const Reply again = request(port, "GET", target);
    EXPECT_EQ(again.status, 400);
    EXPECT_THAT(again.body, Not(HasSubstr("<form")));
    EXPECT_EQ(
        toolkit("resetPassword", R"({"oobCode":")" + code + R"(","newPassword":"third-secret"})").status,
        400);
}

// The outbox (what tests read) and the announced line carry the same link.
TEST_F(EmailLinksTest, TheLinkInTheOutboxIsTheAnnouncedOne) {
    ASSERT_EQ(toolkit("signUp", R"({"email":"same@solvane.ae","password":"secret1"})").status, 200);
    ASSERT_EQ(toolkit("sendOobCode", R"({"requestType":"PASSWORD_RESET","email":"same@solvane.ae"})").status,
              200);
    const Reply outbox =
        request(port, "GET", "/emulator/v1/projects/" + backend.state().projectId + "/oobCodes");
    ASSERT_EQ(outbox.status, 200);
    const std::string& line = lines.back();
    std::string link = line.substr(line.find("http://"));
    std::string escaped;
    for (char c : link) {
        escaped += c == '&' ? std::string("\\u0026") : std::string(1, c);
    }
    EXPECT_TRUE(outbox.body.find(link) != std::string::npos || outbox.body.find(escaped) != std::string::npos)
        << outbox.body;
}

} // namespace

namespace {

// An address is the sign-up's own text: a line announcing its mail shows control characters
// as escapes, so an address cannot clear, recolour or move the terminal of a local run, nor
// forge a line of its own.
TEST_F(EmailLinksTest, AnAddressCannotSteerTheTerminal) {
    struct Case {
        const char* name;
        std::string email;
        std::string shown;
    };
    const std::vector<Case> cases = {
        // (addresses are kept in lower case)
        {"an escape sequence", "mal\x1b[1a\x1b[31mlory@solvane.ae",
         "mal\\u001B[1a\\u001B[31mlory@solvane.ae"},
        {"a bell and a backspace",
         "b\x07"
         "e\x08ll@solvane.ae",
         "b\\u0007e\\u0008ll@solvane.ae"},
        {"an eight-bit control sequence",
         "c1\xc2\x9b"
         "2k@solvane.ae",
         "c1\\u009B2k@solvane.ae"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        const Reply signUp =
            toolkit("signUp", nlohmann::json{{"email", c.email}, {"password", "secret1"}}.dump());
        ASSERT_EQ(signUp.status, 200) << signUp.body;
        const auto idStart = signUp.body.find("\"idToken\":\"") + 11;
        const std::string idToken = signUp.body.substr(idStart, signUp.body.find('"', idStart) - idStart);
        ASSERT_EQ(
            toolkit("sendOobCode", R"({"requestType":"VERIFY_EMAIL","idToken":")" + idToken + "\"}").status,
            200);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], HasSubstr("To verify the email address " + c.shown + ", follow this link: "));
        for (const unsigned char byte : lines[0]) {
            EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "a control character in the line";
        }
        EXPECT_THAT(lines[0], Not(HasSubstr("\xc2\x9b")));
    }
}

} // namespace
