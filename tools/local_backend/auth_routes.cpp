// The Firebase Auth emulator's REST routes: accounts:signUp, accounts:signInWithPassword,
// accounts:lookup, accounts:sendOobCode, accounts:update (applying an e-mail code),
// accounts:resetPassword, accounts:delete and the Secure Token refresh, with the real error
// bodies, plus the emulator's outbox of out-of-band codes, its project configuration (e-mail
// enumeration protection) and the verification link. Where Google's emulator and this one could
// differ in a way a client sees, the conformance test runs the same client steps against both.

#include "company_membership.h"
#include "firebase_emulators.h"
#include "identity/identity.h"
#include "routes.h"
#include "server.h"
#include "state.h"
#include "json/bounded_json.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace solvane::local_backend {

using nlohmann::ordered_json;

namespace emulator_detail {

// Decodes %XX escapes and, when plusIsSpace is set, turns '+' into a space; a '%' not followed by
// two hex digits is kept as it is. Example: "a%2Fb+c" with plusIsSpace gives "a/b c", and "50%"
// stays "50%".
std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // stoi cannot fail here because both characters were checked as hex digits; the
            // resulting byte may have any value, including zero.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on '&', decodes each name and value, and collects every value whose name matches, in
// order. Example: query "a=1&b=2&a=x%20y" with name "a" gives {"1", "x y"}. A part "a" with no '='
// adds an empty string, and empty parts such as those from "&&" are skipped.
std::vector<std::string> queryValues(const std::string& query, const std::string& name) {
    std::vector<std::string> values;
    std::size_t start = 0;
    // The <= lets the part after the final '&' be read; start then passes the end and the loop
    // stops. For an empty query, one empty part is seen and skipped.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string part = query.substr(start, end - start);
        const std::size_t eq = part.find('=');
        if (!part.empty() && percentDecode(part.substr(0, eq), true) == name) {
            values.push_back(eq == std::string::npos ? std::string()
                                                     : percentDecode(part.substr(eq + 1), true));
        }
        start = end + 1;
    }
    return values;
}

// Returns the first value of the field in a form-encoded body, or an empty string when the field
// is absent, so callers cannot tell absent from empty.
std::string formValue(const std::string& body, const std::string& name) {
    const auto values = queryValues(body, name);
    return values.empty() ? std::string() : values.front();
}

} // namespace emulator_detail

namespace {

using emulator_detail::formValue;

// This is the path prefix of every Identity Toolkit route; registerAuthRoutes appends a method
// name such as "accounts:signUp".
const char* kToolkit = "/identitytoolkit.googleapis.com/v1/";
// The largest body of an Auth call: an address, a password, a name, a token or a code.
constexpr std::size_t kMaxCallBytes = 64 * 1024;

Response authError(const std::string& message, int status = 400) {
    return Response::json(
        status, {{"error",
                  {{"code", status},
                   {"message", message},
                   {"errors", ordered_json::array(
                                  {{{"message", message}, {"domain", "global"}, {"reason", "invalid"}}})}}}});
}

// Lowercases byte by byte using tolower; the cast through unsigned char keeps bytes above 127 from
// reaching tolower as negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool validEmail(const std::string& email) {
    static const std::regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
    return std::regex_match(email, pattern);
}

// A missing key and a value of any other JSON type both come back as an empty string, which is why
// the routes test for emptiness rather than presence.
std::string str(const ordered_json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every Identity Toolkit call carries the project's API key; any non-empty key is accepted.
std::optional<Response> checkKey(const Request& request) {
    // Only presence is checked: "key=x" passes, while "key=" or no key at all gives 403.
    const auto key = request.queryParam("key");
    if (!key || key->empty()) {
        return Response::json(403, {{"error",
                                     {{"code", 403},
                                      {"message", "The request is missing a valid API key."},
                                      {"status", "PERMISSION_DENIED"}}}});
    }
    return std::nullopt;
}

// Anything json_limits::parse does not yield as a JSON object gives nullopt, so routes can read
// fields without further type checks.
std::optional<ordered_json> jsonBody(const Request& request) {
    auto body = json_limits::parse<ordered_json>(request.body);
    if (!body.is_object()) {
        return std::nullopt;
    }
    return body;
}

// Builds the account in lookup's shape, with a single password provider entry. Timestamps are
// strings except passwordUpdatedAt, which is a number taken from the creation time. validSince is
// in seconds (createdAtMs / 1000), while the others are in milliseconds.
ordered_json userJson(const Account& account) {
    ordered_json user{{"localId", account.uid},
                      {"email", account.email},
                      {"emailVerified", account.emailVerified},
                      {"passwordUpdatedAt", account.createdAtMs},
                      {"providerUserInfo", ordered_json::array({{{"providerId", "password"},
                                                                 {"email", account.email},
                                                                 {"federatedId", account.email},
                                                                 {"rawId", account.email}}})},
                      {"validSince", std::to_string(account.createdAtMs / 1000)},
                      {"lastLoginAt", std::to_string(account.lastLoginAtMs)},
                      {"createdAt", std::to_string(account.createdAtMs)}};
    // Optional fields are added only when set, to both the user and its provider entry, so an
    // account without a display name has no displayName key at all.
    if (!account.displayName.empty()) {
        user["displayName"] = account.displayName;
        user["providerUserInfo"][0]["displayName"] = account.displayName;
    }
    if (!account.photoUrl.empty()) {
        user["photoUrl"] = account.photoUrl;
        user["providerUserInfo"][0]["photoUrl"] = account.photoUrl;
    }
    if (account.disabled) {
        user["disabled"] = true;
    }
    return user;
}

// Returns the count of the ID token lifetime as a decimal string, the form the toolkit replies use
// for expiresIn.
std::string expiresIn(const BackendState& state) {
    return std::to_string(state.idTokenLifetime.count());
}

// Records an out-of-band code in the outbox and, when a listener is set, reports the link to it.
// Callers hold state.mutex, which also guards the outbox. Any kind other than VERIFY_EMAIL is
// worded as a password reset.
void sendOob(BackendState& state, const std::string& kind, const std::string& email) {
    state.outbox.push_back(SentEmail{kind, email, BackendState::randomToken(32)});
    if (state.onEmailSent) {
        // Taken right after push_back, so the reference names the entry just added; the outbox is
        // not touched again before the reference is used.
        const SentEmail& mail = state.outbox.back();
        const std::string what =
            kind == "VERIFY_EMAIL" ? "To verify the email address " : "To reset the password for ";
        // The address is the sign-up's own text: printed so that it cannot steer the terminal.
        state.onEmailSent(what + identity::printable(email) + ", follow this link: " + oobLink(state, mail));
    }
}

Response oobCodeSent(const std::string& email) {
    return Response::json(200,
                          {{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", email}});
}

// The checks run in a fixed order before the lock is taken, so a request with several faults
// reports only the first: no e-mail, malformed e-mail, no password, then a password under 6
// characters. Example: {"email":"x","password":""} gives INVALID_EMAIL, not MISSING_PASSWORD.
Response signUp(BackendState& state, const ordered_json& body) {
    const std::string email = str(body, "email");
    const std::string password = str(body, "password");
    if (email.empty()) {
        return authError("MISSING_EMAIL");
    }
    if (!validEmail(email)) {
        return authError("INVALID_EMAIL");
    }
    if (password.empty()) {
        return authError("MISSING_PASSWORD");
    }
    if (password.size() < 6) {
        return authError("WEAK_PASSWORD : Password should be at least 6 characters");
    }
    // The existence check and the insertion below happen under one lock, so two sign-ups with the
    // same address cannot both pass.
    std::lock_guard lock(state.mutex);
    if (state.accountByEmail(email)) {
        return authError("EMAIL_EXISTS");
    }
    Account account;
    // The uid's '-' and '_' characters become 'x' and 'y', so no uid contains either.
    account.uid = BackendState::randomToken(28);
    std::replace(account.uid.begin(), account.uid.end(), '-', 'x');
    std::replace(account.uid.begin(), account.uid.end(), '_', 'y');
    // The address is stored lowercased, and the reply echoes this lowercased form rather than the
    // text the client sent.
    account.email = lower(email);
    account.password = password;
    account.displayName = str(body, "displayName");
    account.createdAtMs = state.nowMs();
    account.lastLoginAtMs = account.createdAtMs;
    // Tokens are issued after the account is stored and while the lock is still held.
    state.accounts[account.uid] = account;
    return Response::json(200, {{"kind", "identitytoolkit#SignupNewUserResponse"},
                                {"idToken", state.issueIdToken(account.uid)},
                                {"email", account.email},
                                {"refreshToken", state.issueRefreshToken(account.uid)},
                                {"expiresIn", expiresIn(state)},
                                {"localId", account.uid}});
}

// A missing e-mail answers INVALID_EMAIL here, unlike signUp's MISSING_EMAIL. The e-mail's form is
// not checked; an unknown address simply fails the lookup.
Response signIn(BackendState& state, const ordered_json& body) {
    const std::string email = str(body, "email");
    const std::string password = str(body, "password");
    if (email.empty()) {
        return authError("INVALID_EMAIL");
    }
    if (password.empty()) {
        return authError("MISSING_PASSWORD");
    }
    std::lock_guard lock(state.mutex);
    Account* account = state.accountByEmail(email);
    // With e-mail enumeration protection on, one answer for a missing account and a wrong
    // password; without it (the emulator's default) each has its own.
    if (!account || account->password != password) {
        if (state.emailEnumerationProtection) {
            return authError("INVALID_LOGIN_CREDENTIALS");
        }
        return authError(account ? "INVALID_PASSWORD" : "EMAIL_NOT_FOUND");
    }
    // This is checked after the password, so a disabled account given a wrong password gets the
    // credentials error rather than USER_DISABLED.
    if (account->disabled) {
        return authError("USER_DISABLED");
    }
    // Only a successful sign-in updates lastLoginAtMs. The reply carries displayName even when it
    // is empty.
    account->lastLoginAtMs = state.nowMs();
    ordered_json reply{{"kind", "identitytoolkit#VerifyPasswordResponse"},
                       {"localId", account->uid},
                       {"email", account->email},
                       {"displayName", account->displayName},
                       {"idToken", state.issueIdToken(account->uid)},
                       {"registered", true},
                       {"refreshToken", state.issueRefreshToken(account->uid)},
                       {"expiresIn", expiresIn(state)}};
    return Response::json(200, reply);
}

// The account is looked up separately from the token because a token can outlive its account; that
// case answers USER_NOT_FOUND rather than INVALID_ID_TOKEN.
Response lookup(BackendState& state, const ordered_json& body) {
    std::lock_guard lock(state.mutex);
    const auto uid = state.uidForIdToken(str(body, "idToken"));
    if (!uid) {
        return authError("INVALID_ID_TOKEN");
    }
    const auto account = state.accounts.find(*uid);
    if (account == state.accounts.end()) {
        return authError("USER_NOT_FOUND");
    }
    return Response::json(200, {{"kind", "identitytoolkit#GetAccountInfoResponse"},
                                {"users", ordered_json::array({userJson(account->second)})}});
}

// The whole call runs under the lock, because sendOob appends to the outbox.
Response sendOobCode(BackendState& state, const ordered_json& body) {
    const std::string type = str(body, "requestType");
    std::lock_guard lock(state.mutex);
    // Verification mail goes to the stored address of the account named by the ID token, not to
    // any address in the body.
    if (type == "VERIFY_EMAIL") {
        const auto uid = state.uidForIdToken(str(body, "idToken"));
        if (!uid) {
            return authError("INVALID_ID_TOKEN");
        }
        const Account& account = state.accounts.at(*uid);
        sendOob(state, type, account.email);
        return oobCodeSent(account.email);
    }
    // A reset needs only an address, which is checked in the same order as in signUp.
    if (type == "PASSWORD_RESET") {
        const std::string email = str(body, "email");
        if (email.empty()) {
            return authError("MISSING_EMAIL");
        }
        if (!validEmail(email)) {
            return authError("INVALID_EMAIL");
        }
        // The mail is recorded under the account's stored address, while the reply further down
        // echoes the address exactly as the client sent it.
        const Account* account = state.accountByEmail(email);
        if (account) {
            sendOob(state, type, account->email);
        } else if (!state.emailEnumerationProtection) {
            return authError("EMAIL_NOT_FOUND");
        }
        // With protection on an unknown address gets the same answer, and no mail.
        return oobCodeSent(email);
    }
    // Any other requestType, including a missing one, ends here.
    return authError("INVALID_REQ_TYPE : Unsupported request parameters.");
}

// The e-mail's link: applies a verification code.
bool applyVerifyCode(BackendState& state, const std::string& code, std::string* email) {
    // Scans the whole outbox for the first verification code equal to the given one. Codes are
    // never marked used, so applying the same link twice succeeds both times while the account
    // exists. The caller must hold state.mutex.
    for (const SentEmail& mail : state.outbox) {
        if (mail.kind == "VERIFY_EMAIL" && mail.oobCode == code) {
            // A code whose account has since been deleted is skipped and the scan goes on, so such
            // a code yields false.
            if (Account* account = state.accountByEmail(mail.email)) {
                account->emailVerified = true;
                *email = account->email;
                return true;
            }
        }
    }
    return false;
}

// Only verification codes are applied here; a password-reset code finds no VERIFY_EMAIL entry and
// gets INVALID_OOB_CODE.
Response applyCode(BackendState& state, const ordered_json& body) {
    const std::string code = str(body, "oobCode");
    if (code.empty()) {
        return authError("MISSING_ID_TOKEN");
    }
    std::lock_guard lock(state.mutex);
    std::string email;
    if (!applyVerifyCode(state, code, &email)) {
        return authError("INVALID_OOB_CODE");
    }
    return Response::json(
        200, {{"kind", "identitytoolkit#SetAccountInfoResponse"}, {"email", email}, {"emailVerified", true}});
}

// Applies a reset code: checks it and, with a new password, sets it (once per code). Returns
// the account's e-mail, or the Auth error message.
struct ResetOutcome {
    std::string email;
    std::string error;
};
// The outbox is searched before the empty-code test, but both cases end in INVALID_OOB_CODE. The
// code is consumed only when a password is actually set: a plain check, a WEAK_PASSWORD refusal or
// EMAIL_NOT_FOUND all leave it usable. The caller holds state.mutex.
ResetOutcome applyResetCode(BackendState& state, const std::string& code, const std::string& password) {
    const auto mail = std::find_if(state.outbox.begin(), state.outbox.end(), [&](const SentEmail& m) {
        return m.kind == "PASSWORD_RESET" && m.oobCode == code;
    });
    if (code.empty() || mail == state.outbox.end() || mail->used) {
        return {"", "INVALID_OOB_CODE"};
    }
    Account* account = state.accountByEmail(mail->email);
    if (!account) {
        return {"", "EMAIL_NOT_FOUND"};
    }
    // Without a new password the call only checks the code.
    if (!password.empty()) {
        // Example: "abc12" (5 characters) is refused and the code stays valid, while "abc123" sets
        // the password and marks the code used.
        if (password.size() < 6) {
            return {"", "WEAK_PASSWORD : Password should be at least 6 characters"};
        }
        account->password = password;
        // Marking the code used makes a second POST of the same form, or a reopened link, fail
        // with INVALID_OOB_CODE.
        mail->used = true;
        // As the real service does (Google's emulator does not): a new password ends every
        // session of the account, so that whoever had it signed in is out.
        state.revokeTokensOf(account->uid);
    }
    return {account->email, ""};
}

// Without newPassword the call still succeeds and names the account, so a client can check a code
// before asking for the new password.
Response resetPassword(BackendState& state, const ordered_json& body) {
    std::lock_guard lock(state.mutex);
    const ResetOutcome outcome = applyResetCode(state, str(body, "oobCode"), str(body, "newPassword"));
    if (!outcome.error.empty()) {
        return authError(outcome.error);
    }
    return Response::json(200, {{"email", outcome.email}, {"requestType", "PASSWORD_RESET"}});
}

// Everything runs under one lock: the token is resolved to a uid, the lapsed-company sweep runs,
// then forgetAccount, which also drops the account's user document and frees its seat.
Response deleteAccount(BackendState& state, const ordered_json& body) {
    std::lock_guard lock(state.mutex);
    const auto uid = state.uidForIdToken(str(body, "idToken"));
    if (!uid) {
        return authError("INVALID_ID_TOKEN");
    }
    // The account's seat, key and records go with it, as with deleteMyAccount.
    releaseLapsedCompanies(state);
    if (!forgetAccount(state, *uid)) {
        return authError("USER_NOT_FOUND");
    }
    return Response::json(200, {{"kind", "identitytoolkit#DeleteAccountResponse"}});
}

// The title is escaped here, but body is inserted as it is, so callers must escape any
// user-supplied text inside it themselves.
Response page(int status, const std::string& title, const std::string& body) {
    return Response::text(status,
                          "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                              escapeMarkup(title) + "</title></head>\n<body><h1>" + escapeMarkup(title) +
                              "</h1>\n" + body + "</body></html>\n",
                          "text/html; charset=utf-8");
}

// The page a reset link opens: a form for the new password, posted back to the same address.
Response resetPasswordForm(const std::string& code, const std::string& email, const std::string& problem) {
    // The code travels back in a hidden field, so the POST handler reads it from the form body
    // rather than from the query string.
    std::string body;
    if (!problem.empty()) {
        body += "<p role=\"alert\">" + escapeMarkup(problem) + "</p>\n";
    }
    body += "<form method=\"post\" action=\"/emulator/action\">\n"
            "<input type=\"hidden\" name=\"mode\" value=\"resetPassword\">\n"
            "<input type=\"hidden\" name=\"oobCode\" value=\"" +
            escapeMarkup(code) +
            "\">\n"
            "<p>New password for " +
            escapeMarkup(email) +
            ":</p>\n"
            "<label>New password <input type=\"password\" name=\"newPassword\" minlength=\"6\" "
            "required></label>\n"
            "<button type=\"submit\">Save</button>\n</form>\n";
    // Answers 400 when a problem is shown, and 200 for a fresh form.
    return page(problem.empty() ? 200 : 400, "Reset your password", body);
}

// A reset link opened in the browser: without a new password the form, with one the change.
Response resetPasswordAction(BackendState& state, const std::string& code, const std::string& password) {
    // The lock is held across both calls, so no other request can consume the code between the
    // check and the change.
    std::lock_guard lock(state.mutex);
    // Checks with no password first: any failure here (an unknown, used or orphaned code) gets the
    // same generic page and never the form.
    const ResetOutcome check = applyResetCode(state, code, "");
    if (!check.error.empty()) {
        return page(400, "Reset your password", "<p>This link is invalid or has been used.</p>\n");
    }
    if (password.empty()) {
        return resetPasswordForm(code, check.email, "");
    }
    // Because the lock has been held since the check, the only failure left here is a password
    // under 6 characters, hence the fixed message.
    const ResetOutcome outcome = applyResetCode(state, code, password);
    if (!outcome.error.empty()) {
        return resetPasswordForm(code, check.email, "Password should be at least 6 characters.");
    }
    return page(200, "Password changed",
                "<p>The password of " + escapeMarkup(outcome.email) +
                    " has been changed. You can sign in now.</p>\n");
}

// Reads a JSON object body or, failing that, a form-encoded one. A body that is not a JSON object
// is read as a form, so malformed JSON typically ends in INVALID_GRANT_TYPE rather than
// INVALID_JSON.
Response refreshToken(BackendState& state, const Request& request) {
    // The key is checked again here, even though the route's admit hook also checks it.
    if (auto refused = checkKey(request)) {
        return *refused;
    }
    std::string grant;
    std::string token;
    if (const auto body = jsonBody(request)) {
        grant = str(*body, "grant_type");
        token = str(*body, "refresh_token");
    } else {
        grant = formValue(request.body, "grant_type");
        token = formValue(request.body, "refresh_token");
    }
    if (grant != "refresh_token") {
        return authError("INVALID_GRANT_TYPE");
    }
    if (token.empty()) {
        return authError("MISSING_REFRESH_TOKEN");
    }
    std::lock_guard lock(state.mutex);
    // The refresh token maps to a uid. It is returned unchanged, and only a new ID token is
    // issued.
    const auto it = state.refreshTokens.find(token);
    if (it == state.refreshTokens.end()) {
        return authError("INVALID_REFRESH_TOKEN");
    }
    const auto account = state.accounts.find(it->second);
    if (account == state.accounts.end()) {
        return authError("USER_NOT_FOUND");
    }
    if (account->second.disabled) {
        return authError("USER_DISABLED");
    }
    // id_token and access_token carry the same value.
    const std::string idToken = state.issueIdToken(account->first);
    return Response::json(200, {{"expires_in", expiresIn(state)},
                                {"token_type", "Bearer"},
                                {"refresh_token", token},
                                {"id_token", idToken},
                                {"access_token", idToken},
                                {"user_id", account->first},
                                {"project_id", state.projectId}});
}

// The Identity Toolkit calls: each needs the API key and a JSON object body.
using ToolkitCall = Response (*)(BackendState& state, const ordered_json& body);

// The key is checked again, even though the route's admit hook already refused keyless requests
// before the body was read. A body that is not a JSON object gives INVALID_JSON before the call
// runs.
Response answerToolkitCall(BackendState& state, const Request& request, ToolkitCall call) {
    if (auto refused = checkKey(request)) {
        return *refused;
    }
    const auto body = jsonBody(request);
    if (!body) {
        return authError("INVALID_JSON");
    }
    return call(state, *body);
}

} // namespace

// Replaces the five characters that are special in HTML text and attribute values; every other
// byte passes through. Example: <a href="x"> becomes &lt;a href=&quot;x&quot;&gt;.
std::string escapeMarkup(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Any kind other than VERIFY_EMAIL maps to mode resetPassword. The code is appended without
// percent-encoding, and the /emulator/action routes here do not read the apiKey parameter.
std::string oobLink(const BackendState& state, const SentEmail& mail) {
    return state.baseUrl +
           "/emulator/action?mode=" + (mail.kind == "VERIFY_EMAIL" ? "verifyEmail" : "resetPassword") +
           "&lang=en&oobCode=" + mail.oobCode + "&apiKey=fake-api-key";
}

// Returns a copy taken under the lock, so the caller can read it after the lock is released.
std::vector<SentEmail> sentEmails(BackendState& state) {
    std::lock_guard lock(state.mutex);
    return state.outbox;
}

// Sets the flag directly, with no outbox code involved; returns false when no account matches the
// address.
bool markEmailVerified(BackendState& state, const std::string& email) {
    std::lock_guard lock(state.mutex);
    Account* account = state.accountByEmail(email);
    if (!account) {
        return false;
    }
    account->emailVerified = true;
    return true;
}

// Every handler captures state by reference, so state must outlive the server.
void registerAuthRoutes(Server& server, BackendState& state) {
    // Seven toolkit calls, each dispatched through answerToolkitCall at kToolkit followed by its
    // name.
    const std::pair<const char*, ToolkitCall> toolkitCalls[] = {
        {"accounts:signUp", &signUp},        {"accounts:signInWithPassword", &signIn},
        {"accounts:lookup", &lookup},        {"accounts:sendOobCode", &sendOobCode},
        {"accounts:update", &applyCode},     {"accounts:resetPassword", &resetPassword},
        {"accounts:delete", &deleteAccount},
    };
    // Each call carries a few short fields: its limit, and the API key, are settled before a
    // body is read.
    RouteOptions toolkit;
    toolkit.maxBodyBytes = kMaxCallBytes;
    // Refuses a request without a key from its head alone, before any body is read.
    toolkit.admit = [](const Request& head) { return checkKey(head); };
    for (const auto& [method, call] : toolkitCalls) {
        server.route(
            "POST", std::string(kToolkit) + method,
            [&state, call](const Request& r) { return answerToolkitCall(state, r, call); }, toolkit);
    }
    // The token refresh shares the toolkit options, so it too needs the key and has the same body
    // limit.
    server.route(
        "POST", "/securetoken.googleapis.com/v1/token",
        [&state](const Request& r) { return refreshToken(state, r); }, toolkit);
    // These options keep the same body limit but no key check; they are used by the emulator's own
    // routes that carry a body.
    RouteOptions control;
    control.maxBodyBytes = kMaxCallBytes;

    // The emulator's outbox, in its own format.
    server.route(
        "GET", "/emulator/v1/projects/{project}/oobCodes",
        [&state](const Request&) {
            std::lock_guard lock(state.mutex);
            ordered_json codes = ordered_json::array();
            // Every code ever sent is listed, used or not, in the order it was sent.
            for (const SentEmail& mail : state.outbox) {
                codes.push_back({{"email", mail.email},
                                 {"oobCode", mail.oobCode},
                                 {"oobLink", oobLink(state, mail)},
                                 {"requestType", mail.kind}});
            }
            return Response::json(200, {{"oobCodes", codes}});
        },
        RouteOptions::bodiless());
    // The emulator's project configuration; only e-mail enumeration protection is kept.
    const auto configReply = [&state] {
        return Response::json(200, {{"signIn", {{"allowDuplicateEmails", false}}},
                                    {"emailPrivacyConfig",
                                     {{"enableImprovedEmailPrivacy", state.emailEnumerationProtection}}}});
    };
    server.route(
        "GET", "/emulator/v1/projects/{project}/config",
        [&state, configReply](const Request&) {
            std::lock_guard lock(state.mutex);
            return configReply();
        },
        RouteOptions::bodiless());
    server.route(
        "PATCH", "/emulator/v1/projects/{project}/config",
        [&state, configReply](const Request& r) {
            // The body is parsed before the lock is taken. Only a boolean
            // emailPrivacyConfig.enableImprovedEmailPrivacy changes state; anything else is
            // ignored and the current configuration is returned.
            const auto body = jsonBody(r);
            if (!body) {
                return authError("INVALID_JSON");
            }
            std::lock_guard lock(state.mutex);
            const auto privacy = body->find("emailPrivacyConfig");
            if (privacy != body->end() && privacy->is_object()) {
                const auto flag = privacy->find("enableImprovedEmailPrivacy");
                if (flag != privacy->end() && flag->is_boolean()) {
                    state.emailEnumerationProtection = flag->get<bool>();
                }
            }
            return configReply();
        },
        control);
    // The link inside an e-mail, opened in the browser: a verification is applied at once, a
    // reset shows a form for the new password (or applies "newPassword" given in the link).
    server.route(
        "GET", "/emulator/action",
        [&state](const Request& r) {
            const std::string mode = r.queryParam("mode").value_or("");
            const std::string code = r.queryParam("oobCode").value_or("");
            // The reset mode is handled before this handler takes the lock, because
            // resetPasswordAction takes state.mutex itself.
            if (mode == "resetPassword") {
                return resetPasswordAction(state, code, r.queryParam("newPassword").value_or(""));
            }
            std::lock_guard lock(state.mutex);
            std::string email;
            if (mode == "verifyEmail" && applyVerifyCode(state, code, &email)) {
                // The reply is plain text, so the address is written without HTML escaping.
                return Response::text(200, "Your email address " + email + " has been verified.\n");
            }
            return Response::text(400, "This link is invalid or has been used.\n");
        },
        RouteOptions::bodiless());
    // The reset form's answer.
    server.route(
        "POST", "/emulator/action",
        [&state](const Request& r) {
            // The fields come from the form-encoded body, that is, the hidden inputs and password
            // field written by resetPasswordForm.
            if (formValue(r.body, "mode") != "resetPassword") {
                return Response::text(400, "This link is invalid or has been used.\n");
            }
            return resetPasswordAction(state, formValue(r.body, "oobCode"), formValue(r.body, "newPassword"));
        },
        control);
    // "Verify this address" for local runs: POST {"email": ...}.
    server.route(
        "POST", "/emulator/control/verifyEmail",
        [&state](const Request& r) {
            // Skips the e-mail flow: any existing account with this address is marked verified at
            // once.
            const auto body = jsonBody(r);
            if (!body || str(*body, "email").empty()) {
                return Response::json(400, {{"error", "expected {\"email\": ...}"}});
            }
            if (!markEmailVerified(state, str(*body, "email"))) {
                return Response::json(404, {{"error", "no such account"}});
            }
            return Response::json(200, {{"verified", true}});
        },
        control);
}

} // namespace solvane::local_backend
