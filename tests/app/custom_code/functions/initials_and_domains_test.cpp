#include "custom_code/functions/initials_and_domains.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct InitialsCase {
    const char* name;
    const char* expected;
};

TEST(Initials, OneOrTwoLettersFromFirstAndLastWord) {
    const InitialsCase cases[] = {
        {"", "U"},
        {"   ", "U"},
        {"\t\n", "U"},
        {"maria", "M"},
        {"  ana   maria  lopez  ", "AL"},
        {"ana\tlopez", "AL"},
        {"ana\nlopez", "AL"},
        {"ana\u00A0lopez", "AL"}, // a no-break space separates words too
        {"\u00E9lise durand", "\u00C9D"},
        {"\u0645\u0631\u064A\u0645 \u0639\u0644\u064A", "\u0645\u0639"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    }
}

struct DomainCase {
    const char* email;
    bool expected;
};

TEST(PublicDomain, OnlyTheWholeDomainAfterTheLastAtMatches) {
    const DomainCase cases[] = {
        {"", false},
        {"gmail.com", false}, // no "@"
        {"maria@gmail.com", true},
        {"maria@GMAIL.COM  ", true},
        {"team@acme.com", false},
        {"maria@mail.gmail.com", false}, // a subdomain is another domain
        {"maria@gmail.com.ae", false},   // so is a longer name
        {"a@gmail.com@acme.com", false}, // only the part after the last "@" counts
        {"a@acme.com@gmail.com", true},
        // Other spellings of the same domain: a trailing dot, full-width letters and dots, an
        // ideographic full stop; a name that is no domain.
        {"maria@gmail.com.", true},
        {"maria@"
         "\xef\xbd\x87\xef\xbd\x8d\xef\xbd\x81\xef\xbd\x89\xef\xbd\x8c\xef\xbc\x8e\xef\xbd\x83\xef\xbd\x8f"
         "\xef\xbd\x8d",
         true},
        {"maria@gmail\xe3\x80\x82"
         "com",
         true},
        {"maria@gm_ail.com", false},
        {"maria@yahóo.com", false}, // yahóo.com is another domain than yahoo.com
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPublicDomain(QString::fromUtf8(c.email)), c.expected) << c.email;
    }
}

// A company's domain comes from here: the part after the last "@" exactly as the address has it.
TEST(EmailDomain, ThePartAfterTheLastAt) {
    struct Case {
        const char* email;
        const char* domain;
    };
    const Case cases[] = {
        {"lead@haddad.ae", "haddad.ae"},
        {"Ops.Lead@Sub.Haddad.AE", "Sub.Haddad.AE"},
        {"\"a@b\"@corp.test", "corp.test"},
        {"a@haddad.ae@evil.test", "evil.test"},
        {"no-at-sign", ""},
        {"", ""},
        {"trailing@", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(emailDomain(QString::fromUtf8(c.email)), QString::fromUtf8(c.domain)) << c.email;
    }
}

TEST(PublicDomain, ListIsFifteenLowerCaseDomainsWithoutAt) {
    const QStringList& domains = publicMailDomains();
    EXPECT_EQ(domains.size(), 15);
    EXPECT_EQ(QSet<QString>(domains.begin(), domains.end()).size(), 15);
    for (const QString& domain : domains) {
        EXPECT_EQ(domain, domain.toLower().trimmed());
        EXPECT_FALSE(domain.contains(QLatin1Char('@')));
        EXPECT_TRUE(isPublicDomain(QStringLiteral("x@") + domain)) << domain.toStdString();
    }
}

} // namespace
