// The keys the backend issues and the addresses it recognises again (see state.h).

#include "state.h"

#include <algorithm>
#include <cctype>

#include <sodium.h>

namespace solvane::local_backend {

std::string BackendState::issueOpenRouterKey(const std::string& holder) {
    const std::string key = "sk-or-v1-local-" + randomToken(48);
    liveOpenRouterKeys[keyDigest(key)] = holder;
    return key;
}

void BackendState::revokeOpenRouterKey(const std::string& key) {
    if (!key.empty()) {
        liveOpenRouterKeys.erase(keyDigest(key));
    }
}

bool BackendState::isLiveOpenRouterKey(const std::string& key) const {
    return !key.empty() && liveOpenRouterKeys.contains(keyDigest(key));
}

std::string BackendState::addressDigest(const std::string& email) {
    if (addressKey_.empty()) {
        addressKey_.resize(crypto_generichash_KEYBYTES);
        randombytes_buf(addressKey_.data(), addressKey_.size());
    }
    std::string address = email;
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(address.data()),
                       address.size(), reinterpret_cast<const unsigned char*>(addressKey_.data()),
                       addressKey_.size());
    char hex[crypto_generichash_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

} // namespace solvane::local_backend
