/*
 * Holds a fresh Ed25519 key pair and issues signed ID tokens and opaque refresh tokens. Each ID
 * token is kept in idTokens with its uid and expiry, so a signed token passes only while it is on
 * record, unexpired, and its account exists and is not disabled. Deleting an account revokes its
 * tokens and remembers its uid, so even an otherwise valid token for that uid is refused. The file
 * also writes and parses RFC 3339 times at microsecond precision, and reads and writes
 * Firestore-style typed fields on documents.
 */
#include "state.h"

#include "identity/identity.h"
#include "json/bounded_json.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <sodium.h>

namespace solvane::local_backend {

namespace {

// libsodium must be set up once before its random source or signatures are used; it may be
// called from any thread.
void initSodium() {
    // A function-local static is initialised once even under concurrent calls. If sodium_init
    // fails, the exception propagates and the next call tries again.
    static const bool ready = [] {
        if (sodium_init() < 0) {
            throw std::runtime_error("libsodium cannot be initialised");
        }
        return true;
    }();
    (void)ready;
}

} // namespace

// Each instance makes its own key pair, so a token signed by another instance fails verification
// here. The key id is the first 16 hex digits, that is 8 bytes, of the SHA-256 of the public key.
BackendState::BackendState() {
    initSodium();
    static_assert(sizeof signingKey_ == crypto_sign_SECRETKEYBYTES);
    static_assert(sizeof verifyKey_ == crypto_sign_PUBLICKEYBYTES);
    crypto_sign_keypair(verifyKey_.data(), signingKey_.data());
    keyId_ = keyDigest(std::string(verifyKey_.begin(), verifyKey_.end())).substr(0, 16);
}

// Wipes the secret key so it does not linger in freed memory.
BackendState::~BackendState() {
    sodium_memzero(signingKey_.data(), signingKey_.size());
}

// The alphabet has 64 URL-safe characters; "sizeof - 1" leaves out the terminating NUL, and
// randombytes_uniform picks an unbiased index from 0 to 63. A length of 0 gives "".
std::string BackendState::randomToken(std::size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    initSodium();
    std::string token(length, ' ');
    for (auto& c : token) {
        c = alphabet[randombytes_uniform(sizeof alphabet - 1)];
    }
    return token;
}

// Returns 64 lowercase hex digits. The buffer holds 65 bytes because sodium_bin2hex writes a
// terminating NUL.
std::string BackendState::keyDigest(const std::string& key) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

namespace {

// sodium_base64_ENCODED_LEN counts the terminating NUL, which the strlen resize cuts off. For
// example, 3 bytes give 4 characters and 64 bytes give 86.
std::string base64Url(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Decoded bytes are never more than the text's length, so that buffer always suffices. Padding or
// any character outside the URL-safe alphabet gives nullopt.
std::optional<std::string> base64UrlBytes(const std::string& text) {
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// A JSON value that is not an object, such as an array or a number, gives nullopt like undecodable
// base64.
std::optional<nlohmann::json> base64UrlJson(const std::string& text) {
    const auto bytes = base64UrlBytes(text);
    if (!bytes) {
        return std::nullopt;
    }
    // A token is outside input: its JSON is held to the same nesting bound as a request body.
    auto value = json_limits::parse<nlohmann::ordered_json>(*bytes);
    if (!value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// Whole seconds since the epoch, with the fraction dropped.
std::int64_t epochSeconds(std::chrono::system_clock::time_point point) {
    return std::chrono::duration_cast<std::chrono::seconds>(point.time_since_epoch()).count();
}

} // namespace

// Drops expired records first so idTokens does not grow without bound. A uid with no account still
// gets a token, with an empty email and email_verified false, but claimsOfIdToken rejects it
// because a signed token needs an account. The random jti keeps two tokens issued in the same
// second distinct as keys of idTokens.
std::string BackendState::issueIdToken(const std::string& uid) {
    const auto issued = now();
    std::erase_if(idTokens, [&](const auto& entry) { return entry.second.expiresAt <= issued; });
    const auto account = accounts.find(uid);
    const std::string email = account == accounts.end() ? std::string() : account->second.email;
    const bool verified = account != accounts.end() && account->second.emailVerified;
    const nlohmann::ordered_json header{{"alg", "EdDSA"}, {"kid", keyId_}, {"typ", "JWT"}};
    nlohmann::ordered_json claims{{"email", email},
                                  {"email_verified", verified},
                                  {"auth_time", epochSeconds(issued)},
                                  {"user_id", uid},
                                  {"firebase",
                                   {{"identities", {{"email", nlohmann::ordered_json::array({email})}}},
                                    {"sign_in_provider", "password"}}},
                                  {"iat", epochSeconds(issued)},
                                  {"exp", epochSeconds(issued + idTokenLifetime)},
                                  {"aud", projectId},
                                  {"iss", "https://securetoken.google.com/" + projectId},
                                  {"sub", uid},
                                  {"jti", randomToken(32)}};
    // The address's domain in its one canonical form (identity/identity.h), which the Firestore
    // rules compare where they cannot run IDNA themselves: a deployment adds it to every ID token
    // from its sign-in function. None when the address names no valid domain.
    if (const auto domain = identity::emailDomain(email); domain.valid()) {
        claims["email_domain"] = domain.name;
    }
    // The signing input is the base64url header and claims joined by '.', which is exactly the
    // prefix claimsOfIdToken verifies.
    const std::string signedPart = base64Url(header.dump()) + "." + base64Url(claims.dump());
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                         signingKey_.data());
    const std::string token = signedPart + "." + base64Url(signature);
    // The record holds the exact expiry, which is finer than the whole seconds in the "exp" claim.
    idTokens[token] = IssuedToken{uid, issued + idTokenLifetime};
    return token;
}

// Refresh tokens carry no expiry here; they end only when revokeTokensOf removes them.
std::string BackendState::issueRefreshToken(const std::string& uid) {
    auto token = "rft." + randomToken();
    refreshTokens[token] = uid;
    return token;
}

std::optional<nlohmann::json> BackendState::claimsOfIdToken(const std::string& token,
                                                            const std::string& project) const {
    // An empty project means this backend's own projectId.
    const std::string wantedProject = project.empty() ? projectId : project;
    const auto first = token.find('.');
    const auto second = first == std::string::npos ? std::string::npos : token.find('.', first + 1);
    // Requires exactly two dots, so "a.b" and "a.b.c.d" are rejected before any decoding.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
        return std::nullopt;
    }
    const auto header = base64UrlJson(token.substr(0, first));
    const auto claims = base64UrlJson(token.substr(first + 1, second - first - 1));
    if (!header || !claims) {
        return std::nullopt;
    }
    const std::string signaturePart = token.substr(second + 1);
    const std::string alg = header->value("alg", "");
    bool signedHere = false;
    if (alg == "EdDSA") {
        const auto signature = base64UrlBytes(signaturePart);
        // The signature must decode to exactly crypto_sign_BYTES, and it is checked over the
        // token's first `second` bytes, that is header.claims without the final dot.
        signedHere = signature && signature->size() == crypto_sign_BYTES &&
                     crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                                 reinterpret_cast<const unsigned char*>(token.data()), second,
                                                 verifyKey_.data()) == 0;
        if (!signedHere) {
            return std::nullopt;
        }
    } else if (alg != "none" || !signaturePart.empty()) {
        return std::nullopt;
    }
    const auto uidClaim = claims->find("user_id");
    const std::string uid =
        uidClaim != claims->end() && uidClaim->is_string() ? uidClaim->get<std::string>() : "";
    const auto exp = claims->find("exp");
    // user_id must be a non-empty string and sub must equal it. aud and iss must name the wanted
    // project, and exp must be an integer strictly after now, so a token with exp equal to the
    // current second is already expired.
    if (uid.empty() || claims->value("sub", "") != uid || claims->value("aud", "") != wantedProject ||
        claims->value("iss", "") != "https://securetoken.google.com/" + wantedProject ||
        exp == claims->end() || !exp->is_number_integer() ||
        exp->get<std::int64_t>() <= epochSeconds(now())) {
        return std::nullopt;
    }
    // A deleted uid is refused whether the token is signed or not, even if an emulator account
    // reuses it.
    if (deletedUids.contains(uid)) {
        return std::nullopt;
    }
    const auto account = accounts.find(uid);
    if (!signedHere) {
        // An unsigned token of Google's Auth emulator running beside this backend, for a user
        // of that emulator, when that is allowed; never for an account of this backend.
        return acceptOtherEmulatorTokens && account == accounts.end() ? claims : std::nullopt;
    }
    // Being on record is what revocation removes: after revokeTokensOf, a correctly signed,
    // unexpired token still fails here.
    const auto issued = idTokens.find(token);
    if (account == accounts.end() || issued == idTokens.end() || issued->second.uid != uid ||
        issued->second.expiresAt <= now() || account->second.disabled) {
        return std::nullopt;
    }
    return claims;
}

// claimsOfIdToken has already checked that user_id is a string, so get<std::string>() cannot throw
// here.
std::optional<std::string> BackendState::uidForIdToken(const std::string& token,
                                                       const std::string& project) const {
    if (auto claims = claimsOfIdToken(token, project)) {
        return (*claims)["user_id"].get<std::string>();
    }
    return std::nullopt;
}

void BackendState::revokeTokensOf(const std::string& uid) {
    std::erase_if(idTokens, [&](const auto& entry) { return entry.second.uid == uid; });
    std::erase_if(refreshTokens, [&](const auto& entry) { return entry.second == uid; });
}

// Returns false for an unknown uid and then revokes nothing. Otherwise it revokes the uid's tokens
// and remembers the uid in deletedUids, which claimsOfIdToken checks.
bool BackendState::deleteAccount(const std::string& uid) {
    if (accounts.erase(uid) == 0) {
        return false;
    }
    revokeTokensOf(uid);
    deletedUids.insert(uid);
    return true;
}

namespace {
// Lowers bytewise as server_detail::lower does, here for comparing email addresses.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

// Scans every account in the map's order and returns the first whose address matches without
// regard to ASCII case, or nullptr. An empty address matches an account whose email is empty.
const Account* BackendState::accountByEmail(const std::string& email) const {
    const auto wanted = lower(email);
    for (const auto& [uid, account] : accounts) {
        if (lower(account.email) == wanted) {
            return &account;
        }
    }
    return nullptr;
}

Account* BackendState::accountByEmail(const std::string& email) {
    // The const_cast is valid because this overload is reached only through a non-const object.
    return const_cast<Account*>(std::as_const(*this).accountByEmail(email));
}

std::string BackendState::nowRfc3339() const {
    return toRfc3339(now());
}

// Always writes UTC with exactly six fractional digits, in the form YYYY-MM-DDTHH:MM:SS.ffffffZ;
// fromRfc3339 reads that form back.
std::string BackendState::toRfc3339(std::chrono::system_clock::time_point point) {
    const auto seconds = std::chrono::system_clock::to_time_t(point);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(point.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(micros));
    return text;
}

std::optional<std::chrono::system_clock::time_point> BackendState::fromRfc3339(const std::string& text) {
    std::tm utc{};
    char zone = 0;
    int consumed = 0;
    // %n is not counted in sscanf's result, so exactly 6 means all six date and time fields were
    // read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &consumed) != 6) {
        return std::nullopt;
    }
    std::size_t at = static_cast<std::size_t>(consumed);
    long long micros = 0;
    if (at < text.size() && text[at] == '.') {
        // Each digit is weighted by the next power of ten down from 100000. After six digits the
        // scale reaches 0, so ".5" gives 500000 and ".1234567" gives 123456. A '.' with no digits
        // counts as zero.
        long long scale = 100000;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            micros += (text[at] - '0') * scale;
            scale /= 10;
        }
    }
    zone = at < text.size() ? text[at] : 0;
    // Only a 'Z' zone that ends the text is accepted, so offsets such as "+01:00" and any trailing
    // text give nullopt.
    if (zone != 'Z' || at + 1 != text.size()) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0, while the text gives calendar values.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(timegm(&utc)) + std::chrono::microseconds(micros);
}

std::int64_t BackendState::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

namespace fs {

nlohmann::ordered_json string(const std::string& value) {
    return {{"stringValue", value}};
}
// The integer goes out as a decimal string, which is how Firestore's REST JSON carries 64-bit
// integers.
nlohmann::ordered_json integer(std::int64_t value) {
    return {{"integerValue", std::to_string(value)}};
}
nlohmann::ordered_json number(double value) {
    return {{"doubleValue", value}};
}
nlohmann::ordered_json boolean(bool value) {
    return {{"booleanValue", value}};
}
nlohmann::ordered_json null() {
    return {{"nullValue", nullptr}};
}
nlohmann::ordered_json timestamp(const std::string& rfc3339) {
    return {{"timestampValue", rfc3339}};
}

namespace {
// Gives nullptr when fields is not an object, the name is absent, or the field's value is not an
// object.
const nlohmann::ordered_json* field(const Document& doc, const std::string& name) {
    if (!doc.fields.is_object()) {
        return nullptr;
    }
    const auto it = doc.fields.find(name);
    return it == doc.fields.end() || !it->is_object() ? nullptr : &*it;
}
} // namespace

std::optional<std::string> getString(const Document& doc, const std::string& name) {
    const auto* value = field(doc, name);
    if (value && value->contains("stringValue") && (*value)["stringValue"].is_string()) {
        return (*value)["stringValue"].get<std::string>();
    }
    return std::nullopt;
}

// doubleValue is tried first. A string integerValue goes through std::stoll, so trailing text is
// ignored ("12abc" gives 12), while non-numeric or out-of-range text gives nullopt. Integers above
// 2^53 lose precision as a double.
std::optional<double> getNumber(const Document& doc, const std::string& name) {
    const auto* value = field(doc, name);
    if (!value) {
        return std::nullopt;
    }
    if (value->contains("doubleValue") && (*value)["doubleValue"].is_number()) {
        return (*value)["doubleValue"].get<double>();
    }
    if (value->contains("integerValue")) {
        const auto& integerValue = (*value)["integerValue"];
        if (integerValue.is_string()) {
            try {
                return static_cast<double>(std::stoll(integerValue.get<std::string>()));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        if (integerValue.is_number()) {
            return integerValue.get<double>();
        }
    }
    return std::nullopt;
}

std::optional<bool> getBool(const Document& doc, const std::string& name) {
    const auto* value = field(doc, name);
    if (value && value->contains("booleanValue") && (*value)["booleanValue"].is_boolean()) {
        return (*value)["booleanValue"].get<bool>();
    }
    return std::nullopt;
}

// If fields is not an object, for example null, it is replaced by an empty one, and any existing
// field of that name is overwritten.
void set(Document& doc, const std::string& name, nlohmann::ordered_json typedValue) {
    if (!doc.fields.is_object()) {
        doc.fields = nlohmann::ordered_json::object();
    }
    doc.fields[name] = std::move(typedValue);
}

} // namespace fs

} // namespace solvane::local_backend
