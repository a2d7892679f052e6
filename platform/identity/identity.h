#pragma once
// The one canonical form of the names that say who someone is: a domain name, the domain of an
// e-mail address, and a mailbox as its provider delivers it. Everything that decides by a domain
// or an address (companies, public mail providers, the once-per-person starter credit, the
// claim an ID token carries) compares these forms and no other, so the same name written another
// way (capitals, Unicode case, full-width letters or dots, a trailing dot, Unicode or punycode)
// is the same name, and two names stay two.
//
// Domains follow IDNA as browsers and mail servers read it (UTS #46, non-transitional, with the
// host-name rules of STD 3, bidi and joiner checks), through ICU. Text is UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace solvane::identity {

// A domain name in its canonical form, or why it is none.
struct Domain {
    std::string name;    // lower-case ASCII, punycode for other scripts, no trailing dot
    std::string problem; // a sentence saying what is wrong; empty when the name is valid

    bool valid() const { return problem.empty(); }
};

// The canonical form of `text` as a domain name: Unicode mapped and lower-cased, each label in
// punycode where it is not ASCII, one trailing dot (the root) dropped. Blanks around it are not
// taken away: a name with a blank is refused like any other name that is not a domain's.
Domain normalizeDomain(std::string_view text);

// The domain of an e-mail address (the part after its last "@") in canonical form. An address
// without "@" or with nothing after it is refused.
Domain emailDomain(std::string_view address);

// The mailbox an address delivers to, as one text for recognising a person again: the canonical
// domain, the local part in Unicode compatibility case-folded form, a "+" tag dropped (the
// sub-addressing every large provider delivers to the same mailbox), and the providers' own
// published equivalences (Gmail ignores dots in the local part, and googlemail.com is gmail.com).
// None when the address is no address (no local part, a domain that is no domain, text that is
// not UTF-8).
std::optional<std::string> canonicalMailbox(std::string_view address);

// `text` as it may be shown in a message or written to a log or a terminal: control characters
// (C0, DEL, C1) as \u001B and bytes that are not UTF-8 as \xFF, so that a name or an address
// from outside cannot move the cursor, recolour a terminal or forge a line of its own.
std::string printable(std::string_view text);

} // namespace solvane::identity
