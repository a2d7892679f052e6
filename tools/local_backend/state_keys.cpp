// The keys the backend issues and the addresses it recognises again (see state.h).

#include "state.h"

#include <sodium.h>

#include "identity/identity.h"

namespace solvane::local_backend {

// The caller gets the key text only here; the map keeps just its keyDigest(), so every later
// lookup must hash the presented key the same way. A second call for the same holder adds another
// live key and leaves the first one live.
std::string BackendState::issueOpenRouterKey(const std::string& holder) {
    const std::string key = "sk-or-v1-local-" + randomToken(48);
    liveOpenRouterKeys[keyDigest(key)] = holder;
    return key;
}

void BackendState::revokeOpenRouterKey(const std::string& key) {
    // Empty text is skipped here and in openRouterKeyHolder, so it is never hashed, never erases
    // an entry and never matches one.
    if (!key.empty()) {
        liveOpenRouterKeys.erase(keyDigest(key));
    }
}

bool BackendState::isLiveOpenRouterKey(const std::string& key) const {
    return openRouterKeyHolder(key).has_value();
}

std::optional<std::string> BackendState::openRouterKeyHolder(const std::string& key) const {
    if (key.empty()) {
        return std::nullopt;
    }
    const auto it = liveOpenRouterKeys.find(keyDigest(key));
    return it == liveOpenRouterKeys.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Not const because the hashing key is made on the first call and then kept for the state's
// lifetime, so digests match only within one BackendState. The result is the keyed hash in
// hexadecimal, with twice as many characters as crypto_generichash_BYTES.
std::optional<std::string> BackendState::addressDigest(const std::string& email) {
    const auto mailbox = identity::canonicalMailbox(email);
    if (!mailbox) {
        return std::nullopt;
    }
    if (addressKey_.empty()) {
        addressKey_.resize(crypto_generichash_KEYBYTES);
        randombytes_buf(addressKey_.data(), addressKey_.size());
    }
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(mailbox->data()),
                       mailbox->size(), reinterpret_cast<const unsigned char*>(addressKey_.data()),
                       addressKey_.size());
    char hex[crypto_generichash_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

} // namespace solvane::local_backend
