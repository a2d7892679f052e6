// One canonical form per domain and per mailbox: every spelling of one name gives the same form,
// different names stay different, and what is not a domain is refused with a reason.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "identity/identity.h"

using namespace solvane::identity;

namespace {

// normalizeDomain takes UTF-8 bytes, so spellings built as QString are converted to UTF-8 before
// they are passed in.
std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// Letters, digits and the dot in their full-width forms (U+FF01…), as an East Asian keyboard
// types them.
QString fullWidth(const QString& text) {
    // Printable ASCII from 0x21 to 0x7E moves up by 0xFEE0, so 'a' (0x61) becomes U+FF41 and '.'
    // (0x2E) becomes U+FF0E. The space and non-ASCII characters are kept as they are.
    QString out;
    for (const QChar c : text) {
        out += c.unicode() > 0x20 && c.unicode() < 0x7F ? QChar(char16_t(c.unicode() + 0xFEE0)) : c;
    }
    return out;
}

QString withDots(QString text, char16_t dot) {
    return text.replace(QLatin1Char('.'), QChar(dot));
}

// Capital letters wherever a letter has one of its own: ß has none (its upper case "SS" is
// another name).
QString capitals(const QString& text) {
    QString out;
    for (const QChar c : text) {
        out += c == QChar(u'\u00DF') ? c : c.toUpper();
    }
    return out;
}

// The ways one domain is written by people and programs.
std::vector<std::pair<std::string, std::string>> spellingsOf(const QString& domain) {
    // The title form capitalises only the first character of each dot-separated label, so
    // sub.münchen.de becomes Sub.München.De.
    const QString upper = capitals(domain);
    QStringList labels = domain.split(QLatin1Char('.'));
    for (QString& label : labels) {
        label = capitals(label.left(1)) + label.mid(1);
    }
    const QString title = labels.join(QLatin1Char('.'));
    // Every spelling must give the same form. Case, a trailing root dot, NFD decomposition,
    // full-width characters and the dots U+3002 and U+FF61 are all folded away.
    return {
        {"as written", utf8(domain)},
        {"in capitals", utf8(upper)},
        {"with capital initials", utf8(title)},
        {"with a trailing dot", utf8(domain + QLatin1Char('.'))},
        {"in capitals with a trailing dot", utf8(upper + QLatin1Char('.'))},
        {"decomposed", utf8(domain.normalized(QString::NormalizationForm_D))},
        {"in full-width letters and dots", utf8(fullWidth(domain))},
        {"with ideographic full stops", utf8(withDots(domain, u'\u3002'))},
        {"with half-width ideographic full stops and a trailing one",
         utf8(withDots(domain + QLatin1Char('.'), u'\uFF61'))},
    };
}

// An empty expected form means the base is checked only against its own spellings and against the
// other bases. The pairs faß.de/fass.de, bücher/bucher and münchen/munchen show that ß is not
// turned into ss and accents are not stripped.
TEST(DomainNames, EverySpellingOfADomainHasOneFormAndDifferentDomainsStayApart) {
    // A known canonical form where there is one to check against; the rest are checked against
    // each other.
    const std::map<std::string, std::string> bases = {
        {"yahóo.com", "xn--yaho-sqa.com"},
        {"ünicorp.test", "xn--nicorp-2ya.test"},
        {"bücher.example", "xn--bcher-kva.example"},
        {"gmail.com", "gmail.com"},
        {"north.test", "north.test"},
        {"haddad.ae", "haddad.ae"},
        {"faß.de", "xn--fa-hia.de"},
        {"fass.de", "fass.de"},
        {"bucher.example", "bucher.example"},
        {"sub.münchen.de", ""},
        {"munchen.de", ""},
        {"ελλάδα.gr", ""},
        {"شركة.example", ""},
        {"مثال.إختبار", ""},
        {"例え.テスト", ""},
        {"a1-b2.co.uk", "a1-b2.co.uk"},
    };
    std::set<std::string> forms;
    for (const auto& [base, expected] : bases) {
        SCOPED_TRACE(base);
        const Domain canonical = normalizeDomain(base);
        // ASSERT ends this base on failure, because the checks below read canonical.name.
        ASSERT_TRUE(canonical.valid()) << canonical.problem;
        if (!expected.empty()) {
            EXPECT_EQ(canonical.name, expected);
        }
        // ASCII only, lower case, no trailing dot.
        for (const char c : canonical.name) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
                << canonical.name;
        }
        EXPECT_NE(canonical.name.back(), '.');
        for (const auto& [how, spelling] : spellingsOf(QString::fromStdString(base))) {
            SCOPED_TRACE(how);
            const Domain again = normalizeDomain(spelling);
            EXPECT_TRUE(again.valid()) << again.problem;
            EXPECT_EQ(again.name, canonical.name) << spelling;
        }
        // Its canonical form, however spelled, is itself.
        for (const auto& [how, spelling] : spellingsOf(QString::fromStdString(canonical.name))) {
            SCOPED_TRACE("the canonical form " + how);
            EXPECT_EQ(normalizeDomain(spelling).name, canonical.name) << spelling;
        }
        forms.insert(canonical.name);
    }
    // Collecting each form and comparing the counts catches two bases folded into one form, which
    // the per-base checks would miss.
    EXPECT_EQ(forms.size(), bases.size()) << "two different domains were given one form";
}

TEST(DomainNames, WhatIsNoDomainIsRefusedWithAReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason; // a piece of the problem's sentence
    };
    // Lengths are counted on the canonical form. 63+1+63+1+63+1+62 makes 254 characters, one past
    // 253, and a 64-character label is one past 63.
    const std::vector<Case> cases = {
        {"nothing", "", "No domain name was given"},
        {"the root alone", ".", "empty part"},
        {"two dots", "gmail..com", "empty part"},
        {"two trailing dots", "gmail.com..", "empty part"},
        {"a leading dot", ".gmail.com", "empty part"},
        {"a leading hyphen", "-gmail.com", "starts with a hyphen"},
        {"a trailing hyphen", "gmail-.com", "ends with a hyphen"},
        {"an underscore", "exa_mple.com", "may not hold"},
        {"a blank before", " gmail.com", "may not hold"},
        {"a blank inside", "gm ail.com", "may not hold"},
        {"an at sign", "a@gmail.com", "may not hold"},
        {"a slash", "gmail.com/x", "may not hold"},
        {"a control character",
         "gm\x1b"
         "ail.com",
         "may not hold"},
        {"punycode that decodes to nothing", "xn--zzzz.com", "punycode"},
        {"a label of 64 characters", std::string(64, 'a') + ".com", "longer than 63"},
        {"a name of 254 characters",
         std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
             std::string(62, 'd'),
         "longer than 253"},
        {"bytes that are not UTF-8",
         "gm\xff"
         "ail.com",
         "may not hold"},
        {"a right-to-left label mixed with left-to-right letters",
         "\xd9\x85"
         "a.com",
         "right-to-left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Domain domain = normalizeDomain(c.text);
        EXPECT_FALSE(domain.valid());
        // A refused domain carries no name, only the problem sentence.
        EXPECT_TRUE(domain.name.empty());
        EXPECT_NE(domain.problem.find(c.reason), std::string::npos) << domain.problem;
        // The sentence shows what was given without letting it steer a terminal.
        for (const char byte : domain.problem) {
            EXPECT_FALSE(byte == '\x1b' || byte == '\xff') << domain.problem;
        }
    }
    // The longest names that are still names.
    EXPECT_TRUE(normalizeDomain(std::string(63, 'a') + ".com").valid());
    // 63+1+63+1+63+1+61 is 253 characters, exactly the limit.
    EXPECT_TRUE(normalizeDomain(std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                std::string(63, 'c') + "." + std::string(61, 'd'))
                    .valid());
}

TEST(DomainNames, TheDomainOfAnAddressIsThePartAfterItsLastAt) {
    EXPECT_EQ(emailDomain("ya@Yahóo.com.").name, "xn--yaho-sqa.com");
    EXPECT_EQ(emailDomain("\"a@b\"@Haddad.AE").name, "haddad.ae");
    EXPECT_EQ(emailDomain("a@haddad.ae@evil.test").name, "evil.test");
    EXPECT_FALSE(emailDomain("no-at-sign").valid());
    EXPECT_FALSE(emailDomain("trailing@").valid());
    EXPECT_FALSE(emailDomain("a@exa_mple.com").valid());
}

TEST(Mailboxes, OnePersonsAddressesGiveOneMailboxAndOthersStayApart) {
    // Each group is one mailbox; no two groups share one.
    const std::vector<std::vector<std::string>> people = {
        {"robin@gmail.com", "r.o.b.i.n@gmail.com", "robin+1@gmail.com", "robin@googlemail.com",
         "robin@gmail.com.", "ROBIN@GMAIL.COM", "Rob.In+news+more@GoogleMail.com.",
         "\xef\xbd\x92obin@gmail.com" /* full-width r */, "robin@\xef\xbd\x87mail.com"},
        {"robinson@gmail.com", "robin.son@gmail.com"},
        {"robin.x@outlook.com", "Robin.X+shop@Outlook.com", "robin.x@outlook.com."},
        {"robinx@outlook.com"}, // dots count at providers that do not publish otherwise
        {"robin@gmail.co"},
        {"omar@ünicorp.test", "Omar@Ünicorp.test", "omar+team@xn--nicorp-2ya.test"},
        {"öztürk@haddad.ae", "ÖZTÜRK@haddad.ae", "o\xcc\x88zt\xc3\xbcrk@haddad.ae" /* decomposed */},
        {"ozturk@haddad.ae"},
        {"+tag@haddad.ae"}, // an address that is all tag keeps it
    };
    // Maps each mailbox to the first group that produced it. A second group with the same form
    // fails emplace and is reported along with both addresses.
    std::map<std::string, std::size_t> owner;
    for (std::size_t person = 0; person < people.size(); ++person) {
        // Each address is compared with the form of its group's first address. One exact form is
        // pinned separately below.
        const auto first = canonicalMailbox(people[person].front());
        ASSERT_TRUE(first) << people[person].front();
        for (const std::string& address : people[person]) {
            SCOPED_TRACE(address);
            const auto mailbox = canonicalMailbox(address);
            ASSERT_TRUE(mailbox);
            EXPECT_EQ(*mailbox, *first);
        }
        const auto [it, fresh] = owner.emplace(*first, person);
        EXPECT_TRUE(fresh) << *first << " is the mailbox of two people: " << people[it->second].front()
                           << " and " << people[person].front();
    }
    EXPECT_EQ(*canonicalMailbox("Rob.In+news@GoogleMail.com."), "robin@gmail.com");
    // No mailbox is produced for an empty address, a missing local part or domain, an invalid
    // domain, or a local part that is not UTF-8.
    for (const char* none : {"", "robin", "@gmail.com", "robin@", "robin@exa_mple.com", "\xff@gmail.com"}) {
        EXPECT_FALSE(canonicalMailbox(none)) << none;
    }
}

TEST(Printable, ControlCharactersAndBrokenBytesAreShownAsEscapes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain@haddad.ae", "plain@haddad.ae"},
        {"a\x1b[31mred@x.test", "a\\u001B[31mred@x.test"},
        {"line\r\nForged: yes", "line\\u000D\\u000AForged: yes"},
        {"bell\x07\x7f", "bell\\u0007\\u007F"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\u009B2J"},
        {"broken \xff\xfe", "broken \\xFF\\xFE"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"ünicode ok ✓", "ünicode ok ✓"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable(c.text), c.shown);
    }
}

} // namespace
