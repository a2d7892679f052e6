#pragma once
// The public mail providers for whose domains no company can be registered: the maintained list
// of public_mail_domains.txt (generated from a registry package), compiled in. The backend's
// rules and functions refuse the same list; this lets onboarding say so before anything is
// written.

#include <QString>

// Whether `domain` (an e-mail address's part after its last "@"; surrounding blanks and its
// spelling do not count: it is compared in canonical form, identity/identity.h) is a listed
// provider's. Only whole domains match.
bool isPublicMailProviderDomain(const QString& domain);
// How many domains the list holds.
qsizetype publicMailProviderCount();
