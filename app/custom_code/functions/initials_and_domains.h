#pragma once
// Small text helpers shared by the settings page, the payment page and the plan cards.

#include <QString>
#include <QStringList>

// The one or two letters of a round avatar: the first letter of the first and of the last
// word, in upper case; "U" when the name is blank.
QString getInitials(const QString& name);

// The domain of an e-mail address: the part after its last "@", as written; empty when there
// is none.
QString emailDomain(const QString& email);

// Whether an address belongs to a public mail provider (only the whole domain after the last
// "@" counts, in its canonical form, identity/identity.h; a subdomain or a longer name does not).
bool isPublicDomain(const QString& email);

// The public mail providers refused corporate plans, in lower case.
const QStringList& publicMailDomains();
