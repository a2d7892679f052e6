#include "identity/identity.h"

#include "identity/utf16.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace solvane::identity {

namespace {

// The longest text looked at: far past any domain (253 bytes) or address, so that ICU never
// sees a length it cannot hold, and outside text costs a bounded amount.
constexpr std::size_t kLongestText = 4096;

// IDNA as WHATWG URLs and current mail software apply it: ß, ς and the joiners stay what they
// are (non-transitional), host names hold only letters, digits and hyphens in ASCII (STD 3), and
// the bidi and joiner rules of IDNA 2008 hold.
const UIDNA* idna() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* made =
            uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI |
                                UIDNA_CHECK_CONTEXTJ | UIDNA_CHECK_CONTEXTO,
                            &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return instance;
}

// What was wrong, from the first error ICU reports.
std::string problemOf(std::uint32_t errors) {
    struct Reason {
        std::uint32_t bit;
        const char* text;
    };
    static const std::array<Reason, 15> reasons = {{
        {UIDNA_ERROR_EMPTY_LABEL, "it has an empty part between dots"},
        {UIDNA_ERROR_LABEL_TOO_LONG, "a part between dots is longer than 63 characters"},
        {UIDNA_ERROR_DOMAIN_NAME_TOO_LONG, "it is longer than 253 characters"},
        {UIDNA_ERROR_LEADING_HYPHEN, "a part between dots starts with a hyphen"},
        {UIDNA_ERROR_TRAILING_HYPHEN, "a part between dots ends with a hyphen"},
        {UIDNA_ERROR_HYPHEN_3_4, "a part between dots has hyphens as its third and fourth characters"},
        {UIDNA_ERROR_LEADING_COMBINING_MARK, "a part between dots starts with a combining mark"},
        {UIDNA_ERROR_DISALLOWED, "it holds a character that domain names may not hold"},
        {UIDNA_ERROR_PUNYCODE, "a part written in punycode cannot be decoded"},
        {UIDNA_ERROR_LABEL_HAS_DOT, "a part between dots holds a dot"},
        {UIDNA_ERROR_INVALID_ACE_LABEL, "a part written in punycode is not a valid one"},
        {UIDNA_ERROR_BIDI, "it mixes right-to-left and left-to-right text in a way domain names may not"},
        {UIDNA_ERROR_CONTEXTJ, "it holds a joiner where none may stand"},
        {UIDNA_ERROR_CONTEXTO_PUNCTUATION, "it holds a punctuation mark where none may stand"},
        {UIDNA_ERROR_CONTEXTO_DIGITS, "it mixes two kinds of Arabic-Indic digits"},
    }};
    for (const Reason& reason : reasons) {
        if ((errors & reason.bit) != 0) {
            return reason.text;
        }
    }
    return "it is not a domain name";
}

Domain refused(std::string_view text, const std::string& why) {
    std::string problem = "\"";
    problem += printable(text.substr(0, 256));
    problem += "\" is not a valid domain name: ";
    problem += why;
    problem += '.';
    return Domain{{}, std::move(problem)};
}

// The local part as a person means it: compatibility forms and case folded away (full-width
// letters, ligatures, Unicode case), as the domain's own mapping does.
std::optional<std::string> foldedLocalPart(std::string_view local) {
    const auto wide = utf16(local);
    if (!wide) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const auto size = static_cast<std::int32_t>(wide->size());
    std::int32_t length = unorm2_normalize(fold, wide->data(), size, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::u16string folded(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(fold, wide->data(), size, folded.data(), length, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return utf8(folded);
}

// Providers that publish more than sub-addressing: the mailboxes their addresses name.
struct Provider {
    const char* domain;
    const char* mailboxDomain; // the domain its mailboxes are known by
    bool dotsIgnored;          // dots in the local part deliver to the same mailbox
};
constexpr Provider kProviders[] = {
    {"gmail.com", "gmail.com", true},
    {"googlemail.com", "gmail.com", true},
};

} // namespace

Domain normalizeDomain(std::string_view text) {
    if (text.empty()) {
        return Domain{{}, "No domain name was given."};
    }
    if (text.size() > kLongestText) {
        return refused(text, "it is longer than 253 characters");
    }
    const UIDNA* converter = idna();
    if (!converter) {
        return refused(text, "domain names cannot be checked here");
    }
    std::array<char, 512> buffer{};
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(converter, text.data(), static_cast<std::int32_t>(text.size()), buffer.data(),
                               static_cast<std::int32_t>(buffer.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        return refused(text, "it is longer than 253 characters");
    }
    if (U_FAILURE(status)) {
        return refused(text, "it is not UTF-8 text");
    }
    if (info.errors != 0) {
        return refused(text, problemOf(info.errors));
    }
    std::string name(buffer.data(), static_cast<std::size_t>(length));
    // The root's empty label: "example.com." is example.com.
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    if (name.empty()) {
        return refused(text, "it has no name before the dot");
    }
    return Domain{std::move(name), {}};
}

Domain emailDomain(std::string_view address) {
    const auto at = address.rfind('@');
    if (at == std::string_view::npos) {
        return Domain{{}, "The address has no \"@\", so it names no domain."};
    }
    return normalizeDomain(address.substr(at + 1));
}

std::optional<std::string> canonicalMailbox(std::string_view address) {
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    Domain domain = emailDomain(address);
    if (!domain.valid()) {
        return std::nullopt;
    }
    auto local = foldedLocalPart(address.substr(0, at));
    if (!local || local->empty()) {
        return std::nullopt;
    }
    // Sub-addressing: "robin+news" is robin's mailbox. A local part that is all tag stays whole.
    if (const auto plus = local->find('+'); plus != std::string::npos && plus > 0) {
        local->erase(plus);
    }
    for (const Provider& provider : kProviders) {
        if (domain.name == provider.domain) {
            domain.name = provider.mailboxDomain;
            if (provider.dotsIgnored) {
                std::erase(*local, '.');
            }
            break;
        }
    }
    if (local->empty()) {
        return std::nullopt;
    }
    return *local + "@" + domain.name;
}

std::string printable(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Messages are far shorter than ICU's offsets reach; anything past them is left out.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            for (std::int32_t j = start; j < i; ++j) {
                out += "\\x";
                out += digits[bytes[j] >> 4];
                out += digits[bytes[j] & 0xF];
            }
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += "\\u00";
            out += digits[(c >> 4) & 0xF];
            out += digits[c & 0xF];
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

} // namespace solvane::identity
