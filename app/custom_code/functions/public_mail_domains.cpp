/*
 * Turns the compiled-in list text into a set of canonical domain names once and checks asked
 * domains against it; both sides pass through normalizeDomain, so only canonical forms are
 * compared.
 */
#include "custom_code/functions/public_mail_domains.h"

#include <QSet>
#include <QStringList>

#include "identity/identity.h"

extern const char kPublicMailDomainsText[];

namespace {

const QSet<QString>& domains() {
    // Initialised once, on the first call; blank lines, '#' lines and lines that do not normalize
    // to a valid domain are left out.
    static const QSet<QString> listed = [] {
        QSet<QString> set;
        const QStringList lines = QString::fromUtf8(kPublicMailDomainsText).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            // In the canonical form every domain is compared in (the list is written in it).
            const auto domain = solvane::identity::normalizeDomain(line.toStdString());
            if (domain.valid()) {
                set.insert(QString::fromStdString(domain.name));
            }
        }
        return set;
    }();
    return listed;
}

} // namespace

bool isPublicMailProviderDomain(const QString& domain) {
    const auto canonical = solvane::identity::normalizeDomain(domain.trimmed().toStdString());
    return canonical.valid() && domains().contains(QString::fromStdString(canonical.name));
}

qsizetype publicMailProviderCount() {
    return domains().size();
}
