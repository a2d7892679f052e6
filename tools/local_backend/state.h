#pragma once
// The in-memory world every route group of the local backend works on: accounts, issued
// tokens, the Firestore documents and the e-mails "sent". Route handlers run on connection
// threads, so every access holds `mutex`.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvane::local_backend {

namespace rules {
class Ruleset;
}

struct Account {
    std::string uid;
    std::string email;
    std::string password;
    std::string displayName;
    std::string photoUrl;
    bool emailVerified = false;
    bool disabled = false;
    std::int64_t createdAtMs = 0;
    std::int64_t lastLoginAtMs = 0;
    // Anything else an Auth route wants to keep per account.
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
};

// A Firestore document as the REST API carries it: "fields" holds typed values
// ({"stringValue": …}, {"integerValue": "12"}, {"doubleValue": 1.5}, {"mapValue": {"fields": …}} …).
struct Document {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    std::string createTime; // RFC 3339, set by whoever writes the document
    std::string updateTime;
};

struct IssuedToken {
    std::string uid;
    std::chrono::system_clock::time_point expiresAt;
};

struct SentEmail {
    std::string kind; // "VERIFY_EMAIL", "PASSWORD_RESET", …
    std::string email;
    std::string oobCode;
    bool used = false; // a reset link sets one new password only
};

struct Payment {
    std::string id;
    std::string uid;
    std::string kind; // "credit" or "corporate"
    double creditAmount = 0;
    std::string companyId;
    std::string plan;
    bool isAnnual = false;
    bool completed = false;
};

// A release the update feed announces; its installer is served at /updates/<installerName>.
struct UpdateRelease {
    std::string version;       // sparkle:version, "1.2.1+6"
    std::string shortVersion;  // sparkle:shortVersionString, "1.2.1"
    std::string installerName; // a plain file name
    std::string installer;     // the installer's bytes
    std::string edSignature;   // Base64 Ed25519 signature of the bytes; empty = none announced
};

class BackendState {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Makes the key that signs this backend's ID tokens. It lives as long as the state: every
    // backend has its own, and tokens of another one are refused.
    BackendState();
    ~BackendState();
    BackendState(const BackendState&) = delete;
    BackendState& operator=(const BackendState&) = delete;

    mutable std::mutex mutex;

    std::string projectId = "demo-solvane";
    std::map<std::string, Account> accounts;          // by uid
    std::map<std::string, Document> documents;        // by path: "users/<uid>", "companies/<id>"
    std::map<std::string, IssuedToken> idTokens;      // unexpired ID tokens issued -> holder
    std::set<std::string> deletedUids;                // accounts:delete and deleteMyAccount
    std::map<std::string, std::string> refreshTokens; // opaque refresh token -> uid
    std::vector<SentEmail> outbox;                    // e-mails the Auth routes "sent"
    std::map<std::string, Payment> payments;          // checkout sessions by id
    std::map<std::string, std::string> companyVaults; // company id -> key vault
    // company id -> keyDigest() of its management key. The key itself is never kept: nothing
    // here needs it again, and a stand-in that held keys in the clear could leak them.
    std::map<std::string, std::string> provisioningKeyDigests;
    std::vector<std::string> zdrModelIds; // models that keep no data
    // OpenRouter keys this backend issued and has not revoked, by keyDigest() -> holder
    // ("user:<uid>", "company:<id>"). The completion route takes only these, so a key replaced
    // or withdrawn (a member's removal rotates the company's) stops working at once.
    std::map<std::string, std::string> liveOpenRouterKeys;
    // The month ("2026-03") each key holder's `monthly_spend` counts; a charge in a later month
    // starts it again from zero.
    std::map<std::string, std::string> spendMonths;
    // addressDigest() of every mailbox that received the starter credit; kept when its account
    // is deleted, so a person has the credit once ever, however they spell their address.
    std::set<std::string> starterCreditAddresses;
    // How long an unpaid company holds its domain after its last write (releaseLapsedCompanies).
    std::chrono::seconds unpaidCompanyHold{7 * 24 * 3600};
    std::chrono::seconds idTokenLifetime{3600};
    // The Firestore security rules every client request is held to (the project's
    // firestore.rules unless a test gives others); requests with the backend's own bearer
    // ("owner") pass without them, as with the emulator, but only while ownerBearer is on.
    std::shared_ptr<const rules::Ruleset> rules;
    // On: the bearer "owner" passes every rule, as with Google's emulators, so a test can set up
    // documents no client may write. The executable turns it off unless it is asked for, since
    // any process on this computer could present it.
    bool ownerBearer = true;
    // Off: an ID token counts only when this backend signed it and still has it on record. On:
    // an unsigned token of another Auth emulator (Google's, running beside this backend) for a
    // user this backend does not know is taken on its claims, as Google's Firestore emulator
    // takes it. Those tokens carry no signature, so with this on anyone can write such a token.
    bool acceptOtherEmulatorTokens = false;
    // Off by default, as in Google's Auth emulator: sign-in tells a missing account
    // (EMAIL_NOT_FOUND) from a wrong password (INVALID_PASSWORD) and a reset to an unknown
    // address is refused. On (PATCH /emulator/v1/projects/{p}/config with
    // {"emailPrivacyConfig":{"enableImprovedEmailPrivacy":true}}): one INVALID_LOGIN_CREDENTIALS
    // and a silent reset, as a production project with protection on answers.
    bool emailEnumerationProtection = false;
    Clock now = [] { return std::chrono::system_clock::now(); };
    // Base address of this backend (for checkout and e-mail links); set when the server starts.
    std::string baseUrl;
    // Told about every e-mail sent, with the line the Auth emulator prints for it ("To verify
    // the email address …, follow this link: …"); called with `mutex` held. The executable
    // prints the line; the library prints nothing.
    std::function<void(const std::string& line)> onEmailSent;
    // What the update feed announces; by default the version this build already has.
    std::vector<UpdateRelease> updateReleases{{"1.2.1+6", "1.2.1", "solvane-1.2.1-setup.exe", "", ""}};

    // All of the following expect `mutex` to be held by the caller.

    // A fresh random token of URL-safe characters, from libsodium's random source (every id,
    // code and secret of the backend is one).
    static std::string randomToken(std::size_t length = 40);
    // The SHA-256 of a management key in hexadecimal: what the backend keeps of it.
    static std::string keyDigest(const std::string& key);
    // Issues an ID token for the account, valid for idTokenLifetime: a JWT signed with this
    // backend's Ed25519 key ("alg" "EdDSA"), carrying the claims Google's Auth emulator puts in
    // its tokens, so that clients read both alike, and a random "jti". Expired tokens are
    // forgotten here.
    std::string issueIdToken(const std::string& uid);
    std::string issueRefreshToken(const std::string& uid);
    // The claims of an unexpired ID token for the project (this backend's when empty); none for
    // malformed, expired, revoked or unknown tokens. A token must carry this backend's signature
    // and still be on record (revocation is exact), unless acceptOtherEmulatorTokens lets an
    // unsigned token of another emulator for a user unknown here count on its claims.
    std::optional<nlohmann::json> claimsOfIdToken(const std::string& token,
                                                  const std::string& project = {}) const;
    // The uid of such a token ("user_id").
    std::optional<std::string> uidForIdToken(const std::string& token, const std::string& project = {}) const;
    // Revokes every token of the account, ID and refresh tokens alike (a password reset and the
    // deletion of the account do).
    void revokeTokensOf(const std::string& uid);
    // Removes the account and its tokens; its ID tokens are refused from then on. False when
    // there is no such account.
    bool deleteAccount(const std::string& uid);
    const Account* accountByEmail(const std::string& email) const;
    Account* accountByEmail(const std::string& email);
    std::string nowRfc3339() const;
    static std::string toRfc3339(std::chrono::system_clock::time_point point);
    // The moment of an RFC 3339 time in UTC ("…Z", as this backend writes them); none otherwise.
    static std::optional<std::chrono::system_clock::time_point> fromRfc3339(const std::string& text);
    std::int64_t nowMs() const;

    // A new OpenRouter key for `holder`, live until revoked.
    std::string issueOpenRouterKey(const std::string& holder);
    // Revokes a key this backend issued (nothing for any other text).
    void revokeOpenRouterKey(const std::string& key);
    bool isLiveOpenRouterKey(const std::string& key) const;
    // Whose a live key is ("user:<uid>", "company:<id>"); none for any other text.
    std::optional<std::string> openRouterKeyHolder(const std::string& key) const;
    // A keyed hash of the mailbox an address delivers to (identity::canonicalMailbox, so every
    // spelling of one person's address gives one digest): what the backend keeps of addresses it
    // must recognise again, never the address itself. The key is this state's own random secret.
    // None when the address names no mailbox.
    std::optional<std::string> addressDigest(const std::string& email);

private:
    std::array<unsigned char, 64> signingKey_{}; // Ed25519 secret key (with its public half)
    std::array<unsigned char, 32> verifyKey_{};
    std::string keyId_;
    std::string addressKey_;
};

// Typed Firestore values: build and read the REST forms.
namespace fs {
nlohmann::ordered_json string(const std::string& value);
nlohmann::ordered_json integer(std::int64_t value);
nlohmann::ordered_json number(double value); // doubleValue
nlohmann::ordered_json boolean(bool value);
nlohmann::ordered_json null();
nlohmann::ordered_json timestamp(const std::string& rfc3339);

std::optional<std::string> getString(const Document& doc, const std::string& field);
std::optional<double> getNumber(const Document& doc, const std::string& field); // integer or double
std::optional<bool> getBool(const Document& doc, const std::string& field);
void set(Document& doc, const std::string& field, nlohmann::ordered_json typedValue);
} // namespace fs

} // namespace solvane::local_backend
