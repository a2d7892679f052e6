#include "state.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

namespace solvane::local_backend {

std::string BackendState::randomToken(std::size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string token(length, ' ');
    for (auto& c : token) {
        c = alphabet[pick(engine)];
    }
    return token;
}

std::string BackendState::issueIdToken(const std::string& uid) {
    auto token = "idt." + randomToken();
    idTokens[token] = IssuedToken{uid, now() + idTokenLifetime};
    return token;
}

std::string BackendState::issueRefreshToken(const std::string& uid) {
    auto token = "rft." + randomToken();
    refreshTokens[token] = uid;
    return token;
}

std::optional<std::string> BackendState::uidForIdToken(const std::string& token) const {
    const auto it = idTokens.find(token);
    if (it == idTokens.end() || it->second.expiresAt <= now()) {
        return std::nullopt;
    }
    const auto account = accounts.find(it->second.uid);
    if (account == accounts.end() || account->second.disabled) {
        return std::nullopt;
    }
    return it->second.uid;
}

void BackendState::revokeTokensOf(const std::string& uid) {
    std::erase_if(idTokens, [&](const auto& entry) { return entry.second.uid == uid; });
    std::erase_if(refreshTokens, [&](const auto& entry) { return entry.second == uid; });
}

namespace {
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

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
    return const_cast<Account*>(std::as_const(*this).accountByEmail(email));
}

std::string BackendState::nowRfc3339() const {
    return toRfc3339(now());
}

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

std::int64_t BackendState::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

namespace fs {

nlohmann::ordered_json string(const std::string& value) {
    return {{"stringValue", value}};
}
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

void set(Document& doc, const std::string& name, nlohmann::ordered_json typedValue) {
    if (!doc.fields.is_object()) {
        doc.fields = nlohmann::ordered_json::object();
    }
    doc.fields[name] = std::move(typedValue);
}

} // namespace fs

} // namespace solvane::local_backend
